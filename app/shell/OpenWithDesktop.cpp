#include "app/shell/OpenWithDesktop.h"

#include <system_error>

#include "platform/mfc-ui/core/AfxMessageBox.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/CStringArray.h"
#include "platform/tools/GRV_Shell.h"

namespace fs = std::filesystem;

namespace {

// What xdg-open's failure means for the document (its exit statuses as its manual gives them).
CString OpenerFailedText(const fs::path& document, const GRV_ShellFailure& failure) {
  CString text;
  if (failure.signal != 0) {
    text.Format("The desktop's opener xdg-open was ended by signal %d.", failure.signal);
    return text;
  }
  std::error_code error;
  const bool folder = fs::is_directory(document, error);
  const char* meaning = nullptr;
  switch (failure.exitStatus) {
    case 2:
      meaning = "it did not find it";
      break;
    case 3:  // a required tool could not be found
      meaning = folder ? "no file manager is installed to show it" : "no program is installed to open it";
      break;
    case 4:  // the action failed
      meaning = folder ? "no file manager could show it" : "no program for this type of file could open it";
      break;
    default:
      break;
  }
  text.Format("The desktop's opener xdg-open failed (exit status %d)", failure.exitStatus);
  return text + (meaning ? CString(": ") + meaning : CString()) + ".";
}

}  // namespace

bool OpenWithDesktop(const fs::path& document, const char* verb, int show) {
  GRV_ShellFailure failure;
  if (GRV_ShellExecute(document.c_str(), CStringArray(), verb, show, &failure)) return true;
  // A command that opened nothing without a word leaves the user clicking again; the path lets
  // them open it some other way.
  CString why;
  switch (failure.kind) {
    case GRV_ShellFailure::kMissing:
      why = "It does not exist.";
      break;
    case GRV_ShellFailure::kOpenerFailed:
      why = OpenerFailedText(document, failure);
      break;
    default:
      why =
          "The desktop's opener xdg-open is missing or cannot be started.\nIt comes with the package "
          "xdg-utils.";
      break;
  }
  AfxMessageBox(CString("Unable to open '") + document.c_str() + "'\n" + why, MB_OK | MB_ICONWARNING);
  return false;
}
