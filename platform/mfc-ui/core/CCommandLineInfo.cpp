#include "platform/mfc-ui/core/CCommandLineInfo.h"

#include <cstring>
#include <filesystem>

void CCommandLineInfo::ParseParam(const char* param, BOOL flag, BOOL /*last*/) {
  const CString text(param);
  if (flag) {
    m_printToArguments = 0;
    if (text.CompareNoCase("pt") == 0) {
      m_nShellCommand = FilePrintTo;
      m_printToArguments = 3;
    } else if (text.CompareNoCase("p") == 0) {
      m_nShellCommand = FilePrint;
    } else if (text.CompareNoCase("dde") == 0) {
      m_nShellCommand = FileDDE;
    } else if (text.CompareNoCase("Embedding") == 0) {
      m_bRunEmbedded = TRUE;
      m_bShowSplash = FALSE;
    } else if (text.CompareNoCase("Automation") == 0) {
      m_bRunAutomated = TRUE;
      m_bShowSplash = FALSE;
    } else if (text.CompareNoCase("Register") == 0 || text.CompareNoCase("Regserver") == 0) {
      m_nShellCommand = AppRegister;
    } else if (text.CompareNoCase("Unregister") == 0 || text.CompareNoCase("Unregserver") == 0) {
      m_nShellCommand = AppUnregister;
    } else if (text.Left(23).CompareNoCase("RestartByRestartManager") == 0) {
      m_nShellCommand = RestartByRestartManager;
    }
    return;
  }
  if (m_printToArguments > 0) {
    // "/pt file printer driver port": the three texts after the file.
    if (m_strFileName.IsEmpty()) {
      m_strFileName = text;
      return;
    }
    CString* targets[] = {&m_strPrinterName, &m_strDriverName, &m_strPortName};
    *targets[3 - m_printToArguments] = text;
    --m_printToArguments;
    return;
  }
  if (m_strFileName.IsEmpty()) m_strFileName = text;
  if (m_nShellCommand == FileNew && !m_strFileName.IsEmpty()) m_nShellCommand = FileOpen;
}

namespace {

// A switch starts with '-', or with '/' as on Windows; a Linux path starts with '/' too, so a
// '/' argument that holds a further '/' or names an existing file is a path, not a switch.
bool IsSwitch(const char* argument) {
  if (argument[0] == '\0' || argument[1] == '\0') return false;
  if (argument[0] == '-') return true;
  if (argument[0] != '/') return false;
  std::error_code error;
  return std::strchr(argument + 1, '/') == nullptr && !std::filesystem::exists(argument, error);
}

}  // namespace

void CCommandLineInfo::ParseArguments(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    const BOOL flag = IsSwitch(argument) ? TRUE : FALSE;
    ParseParam(flag ? argument + 1 : argument, flag, i == argc - 1);
  }
}
