// "SRTM Source": the folder of SRTM tiles that project creation searches first (the profile
// setting "SRTM"/"Folder"), with the readable GeoTIFF tiles of a picked folder listed.
//
// The program has no remote source of tiles: "Use Remote Source" is shown unchecked and disabled,
// the folder can always be chosen, and OK stores "SRTM"/"UseRemoteSRTM" as "0" with the folder,
// which must hold at least one *.tif file. The dialog writes the settings itself; Cancel writes
// nothing.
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
  // Lists the *.tif files of the folder that GDAL opens; the number listed.
  int ListReadableTiles(const CString& folder);
  CString Folder() const;

  std::unique_ptr<Ui::CSRTMSourceDlg> m_ui;
};
