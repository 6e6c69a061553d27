/*
 * Creates the one shared hook table, empty, on the first call, and shows the message for a missing
 * feature.
 */
#include "app/shell/frame/ProductHooks.h"

#include "platform/mfc-ui/core/AfxMessageBox.h"

ProductHooks& GetProductHooks() {
  static ProductHooks hooks;
  return hooks;
}

void ReportNotAvailable(const char* feature) {
  CString text;
  text.Format("%s is not available yet.", feature);
  AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
}
