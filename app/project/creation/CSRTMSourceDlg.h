// "SRTM Source": the folder of SRTM tiles that project creation searches first (the profile
// setting "SRTM"/"Folder"), with the readable GeoTIFF tiles of a picked folder listed, and the
// "Use Remote Source" flag ("SRTM"/"UseRemoteSRTM", "1" or "0").
//
// While "Use Remote Source" is checked the folder controls are disabled and OK stores only the
// flag; unchecked, OK stores the flag and the folder, which must hold at least one *.tif file.
// The dialog writes the settings itself; Cancel writes nothing.
#pragma once

#include <memory>

#include "platform/mfc-ui/CDialog.h"
#include "platform/mfc/CString.h"

namespace Ui {
class CSRTMSourceDlg;
}

class CSRTMSourceDlg : public CDialog {
  Q_OBJECT

 public:
  explicit CSRTMSourceDlg(QWidget* parent = nullptr);
  ~CSRTMSourceDlg() override;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  void OnPickFolder();
  void OnRemoteClicked();
  // Lists the *.tif files of the folder that GDAL opens; the number listed.
  int ListReadableTiles(const CString& folder);
  CString Folder() const;

  std::unique_ptr<Ui::CSRTMSourceDlg> m_ui;
};
