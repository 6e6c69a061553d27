// The Qt presenter of AfxMessageBox: a QMessageBox with the buttons, icon and default button of
// the MFC type, captioned with the application's display name.
#pragma once

#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

class CQtMessageBox {
 public:
  // Makes AfxMessageBox show Qt message boxes; call after the QApplication exists.
  static void Install();

  // Shows the box modally over the active window and returns the ID of the button chosen
  // (IDOK, IDYES, ...). Off the user-interface thread nothing is shown and the default button
  // answers.
  static int Show(const CString& text, UINT type);
};
