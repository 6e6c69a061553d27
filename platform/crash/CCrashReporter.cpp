#include "platform/crash/CCrashReporter.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/tools/GRV_Folders.h"

#define BACKWARD_HAS_DW 1
#include <backward.hpp>

namespace {

struct Signal {
  int number;
  DWORD flag;
  int exceptionType;
  const char* name;
};

const Signal kSignals[] = {
    {SIGSEGV, CR_INST_SIGSEGV_HANDLER, CR_CPP_SIGSEGV, "SIGSEGV (invalid storage access)"},
    {SIGBUS, CR_INST_SIGSEGV_HANDLER, CR_CPP_SIGSEGV, "SIGBUS (invalid storage access)"},
    {SIGFPE, CR_INST_SIGFPE_HANDLER, CR_CPP_SIGFPE, "SIGFPE (floating point exception)"},
    {SIGILL, CR_INST_SIGILL_HANDLER, CR_CPP_SIGILL, "SIGILL (illegal instruction)"},
    {SIGABRT, CR_INST_SIGABRT_HANDLER, CR_CPP_SIGABRT, "SIGABRT (abort)"},
};

// Everything the handler needs is prepared at install time.
struct State {
  std::mutex mutex;
  bool installed = false;
  CrashInstallInfo info;
  std::string header;  // the report's fixed part, properties included
  std::string folder;
  std::vector<std::string> arguments;  // of this process, for the restart
  std::chrono::steady_clock::time_point start;
  std::terminate_handler previousTerminate = nullptr;
  struct sigaction previous[std::size(kSignals)] = {};
  std::unique_ptr<char[]> alternateStack;  // not zeroed: its pages are taken only when used
  CString lastError;
};

State& TheState() {
  static State* state = new State;  // never destroyed: a crash may come during exit
  return *state;
}

std::atomic<bool> g_reporting{false};

std::vector<std::string> ProcessArguments() {
  std::vector<std::string> arguments;
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  std::string argument;
  while (std::getline(cmdline, argument, '\0')) arguments.push_back(argument);
  return arguments;
}

std::string TimeText(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[64];
  std::strftime(text, sizeof(text), format, &local);
  return text;
}

// Writes the report of the crash; returns its path (empty when it could not be written).
std::string WriteReport(State& state, int exceptionType, const char* what, void* context, void* errorAddress,
                        void* faultAddress) {
  const std::string path = state.folder + "/" + std::string(state.info.appName.GetString()) + "_" +
                           TimeText("%Y%m%d-%H%M%S") + "_" + std::to_string(getpid()) + ".txt";
  FILE* file = std::fopen(path.c_str(), "w");
  if (!file) return std::string();
  std::fprintf(file, "%s", state.header.c_str());
  std::fprintf(file, "Time: %s\n", TimeText("%Y-%m-%d %H:%M:%S").c_str());
  std::fprintf(file, "Exception type: %d (%s)\n", exceptionType, what);
  if (faultAddress) std::fprintf(file, "Address: %p\n", faultAddress);
  std::fprintf(file, "\n");
  std::fflush(file);  // the text above survives a second fault while the stack is read
  backward::StackTrace stack;
  if (errorAddress) {
    stack.load_from(errorAddress, 64, context, faultAddress);
  } else {
    stack.load_here(64);
  }
  backward::Printer printer;
  printer.address = true;
  printer.object = false;
  printer.color_mode = backward::ColorMode::never;
  printer.print(stack, file);
  std::fclose(file);
  return path;
}

// Starts the program again with its restart switch, detached, when it ran long enough.
void RestartIfAsked(const State& state) {
  if (!(state.info.flags & CR_INST_APP_RESTART) || state.arguments.empty()) return;
  const auto ran =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - state.start);
  if (ran.count() < state.info.minSecondsBeforeRestart) return;
  const pid_t child = fork();
  if (child != 0) return;
  setsid();
  const std::string program = state.arguments.front();
  const std::string restart = state.info.restartCmdLine.GetString();
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(restart.c_str()), nullptr};
  execv("/proc/self/exe", argv);
  _exit(127);
}

void Report(int exceptionType, const char* what, void* context, void* errorAddress, void* faultAddress) {
  if (g_reporting.exchange(true)) return;  // one report, from the first crashing thread
  State& state = TheState();
  const std::string path = WriteReport(state, exceptionType, what, context, errorAddress, faultAddress);
  if (!path.empty())
    std::fprintf(stderr, "%s crashed; the report is in %s\n", state.info.appName.GetString(), path.c_str());
  RestartIfAsked(state);
}

void OnSignal(int number, siginfo_t* info, void* context) {
  State& state = TheState();
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    if (kSignals[i].number != number) continue;
    void* errorAddress = nullptr;
#ifdef REG_RIP
    errorAddress = reinterpret_cast<void*>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#endif
    Report(kSignals[i].exceptionType, kSignals[i].name, context, errorAddress,
           info ? info->si_addr : nullptr);
    // The signal's own course: default action, raised again.
    sigaction(number, &state.previous[i], nullptr);
    signal(number, SIG_DFL);
    raise(number);
    return;
  }
}

void OnTerminate() {
  std::string what = "terminate() call";
  if (std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& error) {
      what += ": uncaught exception: ";
      what += error.what();
    } catch (...) {
      what += ": uncaught exception";
    }
  }
  Report(CR_CPP_TERMINATE_CALL, what.c_str(), nullptr, nullptr, nullptr);
  signal(SIGABRT, SIG_DFL);  // abort ends the process without a second report
  std::abort();
}

std::string DefaultFolder() {
  char buffer[4096] = {};
  if (!GRV_GetSpecialFolder(buffer, sizeof(buffer), CSIDL_COMMON_APPDATA, 1, 0)) return std::string();
  return std::string(buffer) + "/CrashReports";
}

}  // namespace

CString CCrashReporter::ExceptionTypeLegend() {
  static const char* const kMeanings[] = {"structured (SEH) exception",
                                          "terminate() call",
                                          "unexpected() call",
                                          "pure virtual function call",
                                          "new operator fault",
                                          "buffer overrun",
                                          "invalid parameter",
                                          "SIGABRT (abort)",
                                          "SIGFPE (floating point exception)",
                                          "SIGILL (illegal instruction)",
                                          "SIGINT",
                                          "SIGSEGV (invalid storage access)",
                                          "SIGTERM (termination request)"};
  CString legend;
  for (std::size_t code = 0; code < std::size(kMeanings); ++code) {
    if (code > 0) legend += "\n";
    legend.AppendFormat("%d %s", static_cast<int>(code), kMeanings[code]);
  }
  legend += ";";
  return legend;
}

int CCrashReporter::Install(const CrashInstallInfo& info) {
  State& state = TheState();
  const std::lock_guard<std::mutex> lock(state.mutex);
  if (state.installed) {
    state.lastError = "The crash reporter is already installed.";
    return 1;
  }
  const std::string folder =
      info.reportFolder.IsEmpty() ? DefaultFolder() : std::string(info.reportFolder.GetString());
  std::error_code error;
  if (folder.empty() ||
      (!std::filesystem::create_directories(folder, error) && !std::filesystem::is_directory(folder))) {
    state.lastError.Format("Cannot create the crash report folder \"%s\".", folder.c_str());
    return 2;
  }
  state.info = info;
  state.folder = folder;
  state.arguments = ProcessArguments();
  state.start = std::chrono::steady_clock::now();
  CString header;
  header.Format("%s crash report\nApplication: %s\nVersion: %s\nSubject: %s\nSend to: %s\nProcess: %d\n",
                info.appName.GetString(), info.appName.GetString(), info.appVersion.GetString(),
                info.emailSubject.GetString(), info.emailTo.GetString(), static_cast<int>(getpid()));
  state.header = header.GetString();
  state.header += "\nProperties:\n";

  // A stack overflow needs a stack of its own to report on; reading the debug information takes
  // a deep one.
  constexpr std::size_t kAlternateStackSize = 8u << 20;
  if (!state.alternateStack) state.alternateStack.reset(new char[kAlternateStackSize]);
  stack_t alternate{};
  alternate.ss_sp = state.alternateStack.get();
  alternate.ss_size = kAlternateStackSize;
  sigaltstack(&alternate, nullptr);
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    if (!(info.flags & kSignals[i].flag)) continue;
    struct sigaction action {};
    action.sa_sigaction = &OnSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(kSignals[i].number, &action, &state.previous[i]);
  }
  if (info.flags & CR_INST_TERMINATE_HANDLER) state.previousTerminate = std::set_terminate(&OnTerminate);
  state.installed = true;
  g_reporting = false;
  return 0;
}

int CCrashReporter::Uninstall() {
  State& state = TheState();
  const std::lock_guard<std::mutex> lock(state.mutex);
  if (!state.installed) {
    state.lastError = "The crash reporter is not installed.";
    return 1;
  }
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    if (state.info.flags & kSignals[i].flag) sigaction(kSignals[i].number, &state.previous[i], nullptr);
  }
  if (state.info.flags & CR_INST_TERMINATE_HANDLER) std::set_terminate(state.previousTerminate);
  state.installed = false;
  return 0;
}

bool CCrashReporter::IsInstalled() {
  State& state = TheState();
  const std::lock_guard<std::mutex> lock(state.mutex);
  return state.installed;
}

int CCrashReporter::AddProperty(const char* name, const char* value) {
  State& state = TheState();
  const std::lock_guard<std::mutex> lock(state.mutex);
  if (!state.installed || !name || !*name) {
    state.lastError = "Properties need an installed reporter and a name.";
    return 1;
  }
  std::string text = value ? value : "";
  // Multi-line values are indented under their name.
  std::string indented;
  for (char ch : text) {
    indented += ch;
    if (ch == '\n') indented += "    ";
  }
  state.header += "  " + std::string(name) + " = " + indented + "\n";
  return 0;
}

CString CCrashReporter::GetLastErrorText() {
  State& state = TheState();
  const std::lock_guard<std::mutex> lock(state.mutex);
  return state.lastError;
}

CString CCrashReporter::GetReportFolder() {
  State& state = TheState();
  const std::lock_guard<std::mutex> lock(state.mutex);
  return state.folder.c_str();
}
