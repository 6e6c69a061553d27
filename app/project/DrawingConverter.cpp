// Starting the drawing converter and waiting for it.
#include "app/project/DrawingConverter.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/drawing/DrawingConverterReport.h"
#include "platform/tools/GRV_PumpMessages.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr auto kWaitStep = std::chrono::milliseconds(20);
constexpr auto kTerminateGrace = std::chrono::seconds(1);

// Where the converter is looked for: <program folder>/wendrix/wendrix, where the build and the
// installation put it, and <program folder>/wendrix.
std::vector<fs::path> ConverterPlaces() {
  std::error_code error;
  const fs::path folder = fs::read_symlink("/proc/self/exe", error).parent_path();
  return {folder / "wendrix" / "wendrix", folder / "wendrix"};
}

bool IsExecutable(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error) && access(path.c_str(), X_OK) == 0;
}

// The caller's environment with the converter's window sent off screen: it runs hidden, as the
// application starts it.
std::vector<std::string> HiddenEnvironment() {
  std::vector<std::string> variables;
  for (char** entry = environ; entry && *entry; ++entry) {
    if (std::string(*entry).rfind("QT_QPA_PLATFORM=", 0) != 0) variables.emplace_back(*entry);
  }
  variables.emplace_back("QT_QPA_PLATFORM=offscreen");
  return variables;
}

// The converter missing, and where it was looked for: the default places when program is one of
// them, else program itself.
CString MissingConverterText(const CString& program) {
  std::vector<fs::path> places = ConverterPlaces();
  if (std::find(places.begin(), places.end(), fs::path(program.GetString())) == places.end())
    places = {fs::path(program.GetString())};
  CString text = "the drawing converter Wendrix was not found: it was looked for at ";
  for (size_t i = 0; i < places.size(); ++i) text += (i == 0 ? "" : " and at ") + CString(places[i].string());
  return text;
}

// True when the child has ended (or cannot be waited for); it is left unreaped.
bool HasEnded(pid_t child) {
  siginfo_t ended{};
  int result = 0;
  while ((result = waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOHANG | WNOWAIT)) != 0 &&
         errno == EINTR) {
  }
  return result != 0 || ended.si_pid != 0;
}

// Ends the child and whatever it started (it leads a process group of its own: a converter behind
// a launcher script is ended with the script): SIGTERM, then SIGKILL when it has not ended within
// the grace time. The group is killed while the ended child is still unreaped, so that its number
// cannot have been given to another process yet.
void EndChild(pid_t child) {
  kill(-child, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + kTerminateGrace;
  while (!HasEnded(child) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(kWaitStep);
  kill(-child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

// True when the converter ended by itself with exit status 0 (or how it ended is not known).
bool EndedWell(int status) { return status == -1 || (WIFEXITED(status) && WEXITSTATUS(status) == 0); }

// How the converter failed, for the user: its signal, or its exit status and, when it left
// nothing usable, that it did not write the converted drawing. output: whether it left a file.
CString FailedConversionText(int status, bool output) {
  CString text = "the drawing converter ended without writing the converted drawing";
  if (status == -1) return text;
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    const char* name = sigabbrev_np(signal);
    text.Format("the drawing converter was ended by signal %d (SIG%s)", signal, name ? name : "?");
  } else if (WIFEXITED(status)) {
    text.Format("the drawing converter ended with exit status %d", WEXITSTATUS(status));
    if (!output) text += " without writing the converted drawing";
  }
  return text;
}

// The reading end of a pipe that takes the converter's standard error; closed with the object.
class CErrorPipe {
 public:
  CErrorPipe() {
    if (pipe2(m_ends, O_CLOEXEC) != 0) m_ends[0] = m_ends[1] = -1;
    if (m_ends[0] >= 0) fcntl(m_ends[0], F_SETFL, O_NONBLOCK);
  }
  ~CErrorPipe() {
    CloseWritingEnd();
    if (m_ends[0] >= 0) close(m_ends[0]);
  }
  CErrorPipe(const CErrorPipe&) = delete;
  CErrorPipe& operator=(const CErrorPipe&) = delete;

  // Makes the child's standard error the pipe.
  void Redirect(posix_spawn_file_actions_t& actions) const {
    if (m_ends[1] >= 0) posix_spawn_file_actions_adddup2(&actions, m_ends[1], 2);
  }
  // After the start: only the child writes.
  void CloseWritingEnd() {
    if (m_ends[1] >= 0) close(m_ends[1]);
    m_ends[1] = -1;
  }
  // Takes what is waiting (the child blocks when the pipe is full).
  void Drain(std::string* into) {
    char buffer[4096];
    ssize_t n = 0;
    while (m_ends[0] >= 0 && (n = read(m_ends[0], buffer, sizeof buffer)) > 0)
      if (into) into->append(buffer, static_cast<size_t>(n));
  }

 private:
  int m_ends[2] = {-1, -1};
};

// Waits for the child, pumping messages and taking its standard error; false when it was aborted.
// status receives how it ended (-1 when that is not known).
bool WaitForChild(pid_t child, const int* abort, CErrorPipe& errors, std::string* messages, int& status) {
  status = -1;
  for (;;) {
    errors.Drain(messages);
    int ended = 0;
    const pid_t reaped = waitpid(child, &ended, WNOHANG);
    if (reaped == child || (reaped < 0 && errno != EINTR)) {
      if (reaped == child) status = ended;
      errors.Drain(messages);
      return true;
    }
    if (abort && *abort) {
      EndChild(child);
      return false;
    }
    GRV_PumpMessages();
    std::this_thread::sleep_for(kWaitStep);
  }
}

}  // namespace

CString DefaultDrawingConverterPath() {
  const std::vector<fs::path> places = ConverterPlaces();
  for (const fs::path& place : places) {
    if (IsExecutable(place)) return CString(place.string());
  }
  return CString(places[0].string());
}

int RunDrawingConverter(const CString& input, const CString& output, const CString& title,
                        const CString& program, const int* abort, std::string* messages, CString* failure) {
  CString ignored;
  CString& why = failure ? *failure : ignored;
  why.Empty();
  if (!IsExecutable(program.GetString())) {
    why = MissingConverterText(program);
    return 0;
  }
  std::error_code error;
  if (fs::exists(output.GetString(), error) && !fs::remove(output.GetString(), error)) {
    why = "the file " + output + " exists and could not be deleted";
    return 0;
  }

  std::vector<std::string> arguments = {program.ToStdString(), input.ToStdString(), output.ToStdString(),
                                        title.ToStdString()};
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = HiddenEnvironment();
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);

  CErrorPipe errors;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  errors.Redirect(actions);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t child = 0;
  const bool started =
      posix_spawn(&child, program.GetString(), &actions, &attributes, argv.data(), envp.data()) == 0;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  errors.CloseWritingEnd();
  if (!started) {
    why = "the drawing converter " + program + " could not be started";
    return 0;
  }
  int status = -1;
  if (!WaitForChild(child, abort, errors, messages, status)) {
    fs::remove_all(output.GetString(), error);
    return 0;
  }
  // A converter that failed (a signal, a nonzero exit status) may have left its output unfinished:
  // what it left is not the converted drawing, nor is anything but a file.
  const bool file = fs::is_regular_file(output.GetString(), error);
  if (EndedWell(status) && file) return 1;
  fs::remove_all(output.GetString(), error);
  why = FailedConversionText(status, file);
  return 0;
}

int RunDrawingConverter(const CString& input, const CString& output, const CString& title) {
  return RunDrawingConverter(input, output, title, DefaultDrawingConverterPath(), nullptr);
}

DrawingConverterReport ReadDrawingConverterReport(const std::string& messages) {
  DrawingConverterReport report;
  std::istringstream lines(messages);
  const std::string leftOut = kConverterLeftOut, notConverted = kConverterNotConverted;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(leftOut, 0) == 0) report.leftOut.Add(CString(line.substr(leftOut.size())));
    if (line.rfind(notConverted, 0) == 0) report.failure = CString(line.substr(notConverted.size()));
  }
  return report;
}
