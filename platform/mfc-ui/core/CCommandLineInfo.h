// The standard command line of an MFC program, MFC's CCommandLineInfo and ParseCommandLine:
// the first argument that is not a switch names a file to open; the switches MFC knows ("/p",
// "/pt", "/dde", "/Embedding", "/Automation", "/Register", "/Unregister" and the restart
// manager's) change the shell command; any other switch ("/restart") is ignored. Without a file
// the command is FileNew. Switches start with '-' or '/'; since Linux paths start with '/' too,
// an argument such as "/home/user/p.qzr" (a further '/', or an existing file) is a file.
#pragma once

#include <vector>

#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

class CCommandLineInfo {
 public:
  enum ShellCommand {
    FileNew,
    FileOpen,
    FilePrint,
    FilePrintTo,
    FileDDE,
    AppRegister,
    AppUnregister,
    FileNothing,
    RestartByRestartManager,
  };

  virtual ~CCommandLineInfo() = default;

  // Takes one argument: the text without its '/' or '-' when flag is TRUE.
  virtual void ParseParam(const char* param, BOOL flag, BOOL last);

  // Parses the arguments after the program name (argv[1..argc-1]).
  void ParseArguments(int argc, const char* const* argv);

  ShellCommand m_nShellCommand = FileNew;
  CString m_strFileName;
  CString m_strPrinterName;
  CString m_strDriverName;
  CString m_strPortName;
  BOOL m_bShowSplash = TRUE;
  BOOL m_bRunEmbedded = FALSE;
  BOOL m_bRunAutomated = FALSE;

 private:
  int m_printToArguments = 0;
};
