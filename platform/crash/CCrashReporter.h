// The local crash reporter of the programs: when the process crashes it writes a text report
// (program, version, time, the kind of crash, the named properties the program added, and the
// stack of the crashing thread with file and line where known) into the user's data folder,
// <common application data>/CrashReports, and nothing is sent anywhere. With the restart flag a
// program that ran for at least a minute is started again with its restart switch. The report's
// "Address" is the faulting address of a fault, or "sent by process N" for a signal that a process
// sent (another program's kill, or the program's own raise or abort).
//
// Crashes caught: SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT (abort, failed assertions) and
// std::terminate (uncaught exceptions, pure virtual calls). SIGINT and SIGTERM are how Linux
// asks a program to stop, not crashes, and are left alone. After the report the signal takes
// its default course (the process ends as it would have, core dump included).
//
// The report holds the stack twice: first the raw frames (address, module and offset, for
// addr2line), written without allocating, since a crash may have damaged the heap; then the
// frames resolved to functions and source lines. A fault while resolving (or anywhere in the
// reporter) ends that part instead of the report. A jump outside the program's code (a call
// through a freed object) is read from the caller that jumped. Standard error names the report
// before it is written and once it is complete.
//
// Install once from the main thread at start-up; AddProperty before a crash; thread-safe
// afterwards (a crash in any thread is reported once).
#pragma once

#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

// Install flags (the values of the Windows reporter's flags that this one honours).
enum : DWORD {
  CR_INST_TERMINATE_HANDLER = 0x2,
  CR_INST_SIGABRT_HANDLER = 0x80,
  CR_INST_SIGFPE_HANDLER = 0x100,
  CR_INST_SIGILL_HANDLER = 0x200,
  CR_INST_SIGSEGV_HANDLER = 0x800,
  CR_INST_ALL_POSSIBLE_HANDLERS = 0x1FFF,
  CR_INST_APP_RESTART = 0x10000,
};

// The kinds of crash, as the report names them (the Windows reporter's exception-type codes).
enum : int {
  CR_SEH_EXCEPTION = 0,
  CR_CPP_TERMINATE_CALL = 1,
  CR_CPP_SIGABRT = 7,
  CR_CPP_SIGFPE = 8,
  CR_CPP_SIGILL = 9,
  CR_CPP_SIGSEGV = 11,
};

struct CrashInstallInfo {
  CString appName;
  CString appVersion;
  CString emailSubject;  // the report's subject line
  CString emailTo;       // shown in the report as whom to send it to; never used to send
  DWORD flags = CR_INST_ALL_POSSIBLE_HANDLERS;
  CString restartCmdLine;            // the restart switch ("/restart")
  CString reportFolder;              // empty: <common application data>/CrashReports
  int minSecondsBeforeRestart = 60;  // a program that crashes sooner is not restarted
};

class CCrashReporter {
 public:
  // 0 on success; non-zero (GetLastErrorText says why) when already installed or the report
  // folder cannot be created.
  static int Install(const CrashInstallInfo& info);
  // 0 on success; non-zero when nothing was installed.
  static int Uninstall();
  static bool IsInstalled();

  // Adds a named property to the report (the text is copied). 0 on success.
  static int AddProperty(const char* name, const char* value);

  static CString GetLastErrorText();
  // The folder the reports go to (empty before Install).
  static CString GetReportFolder();

  // The legend of the exception-type codes ("0 structured (SEH) exception\n...;"), the value
  // of the property "ExceptionTypeMeaning".
  static CString ExceptionTypeLegend();
};
