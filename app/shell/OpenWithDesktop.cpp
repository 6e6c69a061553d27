#include "app/shell/OpenWithDesktop.h"

#include <system_error>

#include "platform/mfc-ui/core/AfxMessageBox.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/CStringArray.h"
#include "platform/tools/GRV_Shell.h"

namespace fs = std::filesystem;

bool OpenWithDesktop(const fs::path& document, const char* verb, int show) {
  if (GRV_ShellExecute(document.c_str(), CStringArray(), verb, show)) return true;
  // A command that opened nothing without a word leaves the user clicking again; the path lets
  // them open it some other way.
  std::error_code error;
  CString text;
  if (!fs::exists(document, error)) {
    text.Format("Unable to open '%s'\nIt does not exist.", document.c_str());
  } else {
    text.Format("Unable to open '%s'\nThe desktop's opener xdg-open is missing or cannot be started.\n"
                "It comes with the package xdg-utils.",
                document.c_str());
  }
  AfxMessageBox(text, MB_OK | MB_ICONWARNING);
  return false;
}
