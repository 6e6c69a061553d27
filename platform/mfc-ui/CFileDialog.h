// The file open and save dialogs (MFC's CFileDialog) on QFileDialog (Qt's own dialog, the same on
// every desktop and drivable in tests).
//
// The filter is MFC's: pairs of text and patterns separated by '|', ending in "||"
// ("XYZ File (*.xyz)|*.xyz||"). The default extension is added to a typed name without one.
// Flags: OFN_OVERWRITEPROMPT asks before replacing a file, OFN_FILEMUSTEXIST and OFN_PATHMUSTEXIST
// accept existing files and folders only; the others are accepted and need nothing here.
// User-interface thread only.
#pragma once

#include <QFileDialog>

#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

enum : DWORD {
  OFN_READONLY = 0x00000001u,
  OFN_OVERWRITEPROMPT = 0x00000002u,
  OFN_HIDEREADONLY = 0x00000004u,
  OFN_PATHMUSTEXIST = 0x00000800u,
  OFN_FILEMUSTEXIST = 0x00001000u,
  OFN_EXPLORER = 0x00080000u,
};

class CFileDialog : public QFileDialog {
  Q_OBJECT

 public:
  CFileDialog(BOOL openFileDialog, const char* defaultExtension = nullptr, const char* fileName = nullptr,
              DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const char* filter = nullptr,
              QWidget* parent = nullptr);

  // IDOK with a file chosen, IDCANCEL otherwise.
  INT_PTR DoModal();
  // The chosen file's full path (the default extension added when the name had none).
  CString GetPathName() const;

  // The Qt name filters of an MFC filter ("XYZ File (*.xyz)|*.xyz||" -> "XYZ File (*.xyz)").
  static QStringList NameFilters(const char* filter);

 private:
  CString m_defaultExtension;
};
