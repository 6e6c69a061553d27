#include "platform/crash/CCrashReporter.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <unwind.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

constexpr int kMaxFrames = 64;

// Everything the handler needs is prepared at install time: a crash may have damaged the heap,
// so the handler allocates nothing until the raw stack is written.
struct State {
  std::mutex mutex;
  bool installed = false;
  CrashInstallInfo info;
  std::string appName;
  std::string header;  // the report's fixed part, properties included
  std::string folder;
  std::string restartProgram;  // this process's argv[0], for the restart
  std::string restartSwitch;
  bool canRestart = false;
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
// The thread writing the report: a fault of the reporter itself (on a damaged heap, say) comes
// back into the handler on that thread.
std::atomic<long> g_reportingThread{0};
// Armed while the stack is resolved to source lines, the part most likely to fault again.
sigjmp_buf g_resolveJump;
std::atomic<bool> g_resolveArmed{false};

long ThreadId() { return static_cast<long>(syscall(SYS_gettid)); }

std::vector<std::string> ProcessArguments() {
  std::vector<std::string> arguments;
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  std::string argument;
  while (std::getline(cmdline, argument, '\0')) arguments.push_back(argument);
  return arguments;
}

void WriteAll(int fd, const char* text, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, text, size);
    if (written <= 0) return;
    text += written;
    size -= static_cast<std::size_t>(written);
  }
}

void WriteText(int fd, const char* text) { WriteAll(fd, text, std::strlen(text)); }

// snprintf into a buffer on the stack, then written out.
template <class... Args>
void WriteFormat(int fd, const char* format, Args... args) {
  char text[1024];
  const int length = std::snprintf(text, sizeof text, format, args...);
  if (length > 0) WriteAll(fd, text, std::min(static_cast<std::size_t>(length), sizeof text - 1));
}

void TimeText(const char* format, char* text, std::size_t size) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  if (std::strftime(text, size, format, &local) == 0 && size > 0) text[0] = '\0';
}

// The return addresses of the calling thread, most recent first, from the interrupted code on:
// frames before `from` (the reporter's own and the signal trampoline) are dropped when `from`
// is among them. Return addresses are moved back into their call instruction, as debuggers
// show them.
struct RawStack {
  void* frames[kMaxFrames];
  int count = 0;
};

_Unwind_Reason_Code CollectFrame(_Unwind_Context* context, void* data) {
  auto* stack = static_cast<RawStack*>(data);
  if (stack->count >= kMaxFrames) return _URC_END_OF_STACK;
  int exact = 0;
  std::uintptr_t ip = _Unwind_GetIPInfo(context, &exact);
  if (ip == 0) return _URC_END_OF_STACK;
  if (!exact) --ip;
  stack->frames[stack->count++] = reinterpret_cast<void*>(ip);
  return _URC_NO_REASON;
}

void CaptureStack(RawStack& stack, void* from) {
  stack.count = 0;
  _Unwind_Backtrace(&CollectFrame, &stack);
  for (int i = 0; from != nullptr && i < stack.count; ++i) {
    if (stack.frames[i] != from) continue;
    std::copy(stack.frames + i, stack.frames + stack.count, stack.frames);
    stack.count -= i;
    break;
  }
}

// One line per frame with the module and the offset in it, which addr2line turns into a source
// line even when nothing else of the report could be written.
void WriteRawStack(int fd, const RawStack& stack) {
  WriteText(fd, "Frames (most recent first):\n");
  for (int i = 0; i < stack.count; ++i) {
    Dl_info module{};
    if (dladdr(stack.frames[i], &module) != 0 && module.dli_fname != nullptr) {
      const auto offset = reinterpret_cast<std::uintptr_t>(stack.frames[i]) -
                          reinterpret_cast<std::uintptr_t>(module.dli_fbase);
      WriteFormat(fd, "#%-2d %p %s+0x%lx%s%s\n", i, stack.frames[i], module.dli_fname,
                  static_cast<unsigned long>(offset), module.dli_sname != nullptr ? " in " : "",
                  module.dli_sname != nullptr ? module.dli_sname : "");
    } else {
      WriteFormat(fd, "#%-2d %p (outside any module)\n", i, stack.frames[i]);
    }
  }
  WriteText(fd, "\n");
}

// The frames as backward-cpp's printer reads a stack trace.
struct RecordedStack {
  const RawStack& raw;
  std::size_t size() const { return static_cast<std::size_t>(raw.count); }
  backward::Trace operator[](std::size_t index) const { return backward::Trace(raw.frames[index], index); }
  void* const* begin() const { return raw.count > 0 ? raw.frames : nullptr; }
  std::size_t thread_id() const { return 0; }
};

// The stack with functions, source files and lines (from the debug information). This reads
// files and allocates: a fault here returns to the handler, which jumps back to end it.
void WriteResolvedStack(int fd, const RawStack& stack) {
  if (sigsetjmp(g_resolveJump, 1) != 0) {
    g_resolveArmed = false;
    WriteText(fd,
              "\n(The stack could not be resolved further: reading it faulted. The frames above locate the "
              "crash.)\n");
    return;
  }
  g_resolveArmed = true;
  FILE* file = fdopen(dup(fd), "w");
  if (file != nullptr) {
    RecordedStack recorded{stack};
    backward::Printer printer;
    printer.address = true;
    printer.object = false;
    printer.color_mode = backward::ColorMode::never;
    printer.print(recorded, file);
    std::fclose(file);
  }
  g_resolveArmed = false;
}

// Where a signal came from. A fault raised by the processor carries the faulting address; a signal
// that a process sent (kill, raise, abort) carries the sender's process id in the same place.
struct SignalOrigin {
  bool sent = false;
  pid_t sender = 0;
  void* faultAddress = nullptr;
};

SignalOrigin OriginOf(const siginfo_t* info) {
  SignalOrigin origin;
  if (info == nullptr) return origin;
  if (info->si_code <= 0) {  // SI_USER, SI_QUEUE, SI_TKILL ...: sent, not raised by a fault
    origin.sent = true;
    origin.sender = info->si_pid;
  } else {
    origin.faultAddress = info->si_addr;
  }
  return origin;
}

// Writes the report of the crash into `path`; the raw frames first, with nothing allocated.
void WriteReport(const State& state, const char* path, int exceptionType, const char* what,
                 const RawStack& stack, const SignalOrigin& origin, void* wildJump) {
  // A new file, created exclusively: whatever already stands under the name (a link too) is
  // neither followed nor overwritten. (Nothing that allocates can run here, so the report is
  // written in place; a cut-short report still tells what it holds.)
  const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return;
  WriteAll(fd, state.header.data(), state.header.size());
  char now[64];
  TimeText("%Y-%m-%d %H:%M:%S", now, sizeof now);
  WriteFormat(fd, "Time: %s\n", now);
  WriteFormat(fd, "Exception type: %d (%s)\n", exceptionType, what);
  if (origin.sent) {
    WriteFormat(fd, "Address: sent by process %d\n", static_cast<int>(origin.sender));
  } else if (origin.faultAddress != nullptr) {
    WriteFormat(fd, "Address: %p\n", origin.faultAddress);
  }
  if (wildJump != nullptr) {
    WriteFormat(fd,
                "The program jumped to %p, outside its code (a call through a freed or damaged object); the "
                "stack starts at the call.\n",
                wildJump);
  }
  WriteText(fd, "\n");
  WriteRawStack(fd, stack);
  WriteResolvedStack(fd, stack);
  close(fd);
}

// Starts the program again with its restart switch, detached, when it ran long enough.
void RestartIfAsked(const State& state) {
  if (!(state.info.flags & CR_INST_APP_RESTART) || !state.canRestart) return;
  const auto ran =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - state.start);
  if (ran.count() < state.info.minSecondsBeforeRestart) return;
  const pid_t child = fork();
  if (child != 0) return;
  setsid();
  char* argv[] = {const_cast<char*>(state.restartProgram.c_str()),
                  const_cast<char*>(state.restartSwitch.c_str()), nullptr};
  execv("/proc/self/exe", argv);
  _exit(127);
}

// `from`: the interrupted instruction (the stack starts there); `wildJump`: where the program
// jumped outside its code, when it did.
void Report(int exceptionType, const char* what, void* from, const SignalOrigin& origin, void* wildJump) {
  if (g_reporting.exchange(true)) return;  // one report, from the first crashing thread
  g_reportingThread = ThreadId();
  const State& state = TheState();
  char stamp[32];
  TimeText("%Y%m%d-%H%M%S", stamp, sizeof stamp);
  char path[4096];
  std::snprintf(path, sizeof path, "%s/%s_%s_%d.txt", state.folder.c_str(), state.appName.c_str(), stamp,
                static_cast<int>(getpid()));
  WriteFormat(STDERR_FILENO, "%s crashed: %s; writing a report to %s\n", state.appName.c_str(), what, path);
  RawStack stack;
  CaptureStack(stack, from);
  WriteReport(state, path, exceptionType, what, stack, origin, wildJump);
  WriteFormat(STDERR_FILENO, "%s crashed; the report is in %s\n", state.appName.c_str(), path);
  RestartIfAsked(state);
}

// A jump to an address outside any code (a virtual call on a freed object, a damaged function
// pointer) faults on the fetch of its first instruction, and the unwinder finds no frame there.
// The call that jumped left its return address on top of the stack: the interrupted context is
// turned into the state after a return, so that the stack is read from the caller on. Returns the
// wild address, or null when the fault was not such a jump (the context is then unchanged).
void* UnwindFromWildJump(ucontext_t* context, const siginfo_t* info) {
#ifdef REG_RIP
  greg_t* registers = context->uc_mcontext.gregs;
  void* pc = reinterpret_cast<void*>(registers[REG_RIP]);
  Dl_info module{};
  if (info == nullptr || info->si_addr != pc || dladdr(pc, &module) != 0) return nullptr;
  void* returnAddress = *reinterpret_cast<void**>(registers[REG_RSP]);
  if (dladdr(returnAddress, &module) == 0) return nullptr;
  registers[REG_RIP] = reinterpret_cast<greg_t>(returnAddress);
  registers[REG_RSP] += sizeof(void*);
  return pc;
#else
  (void)context;
  (void)info;
  return nullptr;
#endif
}

void OnSignal(int number, siginfo_t* info, void* context) {
  if (g_reporting && g_reportingThread == ThreadId()) {
    // The reporter itself faulted (on a damaged heap, say): end the part that faulted, or give up.
    if (g_resolveArmed) siglongjmp(g_resolveJump, 1);
    signal(number, SIG_DFL);
    raise(number);
    return;
  }
  State& state = TheState();
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    if (kSignals[i].number != number) continue;
    auto* machine = static_cast<ucontext_t*>(context);
    const ucontext_t interrupted = *machine;
    const SignalOrigin origin = OriginOf(info);
    void* const wildJump = origin.sent ? nullptr : UnwindFromWildJump(machine, info);
    void* from = nullptr;
#ifdef REG_RIP
    from = reinterpret_cast<void*>(machine->uc_mcontext.gregs[REG_RIP]);
#endif
    Report(kSignals[i].exceptionType, kSignals[i].name, from, origin, wildJump);
    *machine = interrupted;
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
  Report(CR_CPP_TERMINATE_CALL, what.c_str(), nullptr, SignalOrigin(), nullptr);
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
  state.appName = info.appName.GetString();
  state.folder = folder;
  const std::vector<std::string> arguments = ProcessArguments();
  state.canRestart = !arguments.empty();
  state.restartProgram = state.canRestart ? arguments.front() : std::string();
  state.restartSwitch = info.restartCmdLine.GetString();
  state.start = std::chrono::steady_clock::now();
  tzset();  // the handler reads the local time without loading the time zone
  RawStack warmUp;
  CaptureStack(warmUp, nullptr);  // the unwinder loads what it needs now, not in the handler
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
    // SA_NODEFER: a fault of the reporter itself comes back to the handler instead of ending the
    // process without a word.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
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
