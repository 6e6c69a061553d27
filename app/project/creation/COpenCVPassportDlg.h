// "Select your Passport": a new camera passport from calibration values in OpenCV's convention
// (focal length and pixel size in millimetres; K1, K2, K3 radial and P1, P2 tangential; raster
// and principal point in pixels), checked, named "<model>-<camera serial>-<lens serial>-<date>"
// and saved as <passports folder>/<name>.bcc.
//
// The caller sets m_PassportsFolder before DoModal, which returns IDOK once the passport was
// saved (m_SavedFile is then its path) and IDCANCEL otherwise, also when a failed save was not
// retried.
#pragma once

#include <memory>

#include "platform/mfc-ui/CDialog.h"
#include "platform/mfc/CString.h"
#include "platform/photogrammetry/CBCCCameraPassport.h"

namespace Ui {
class COpenCVPassportDlg;
}

class COpenCVPassportDlg : public CDialog {
  Q_OBJECT

 public:
  // The rows of the value list, in order.
  enum Row {
    kCameraModel,
    kCameraSerialNumber,
    kLensSerialNumber,
    kFocalLength,
    kPixelSize,
    kK1,
    kK2,
    kK3,
    kP1,
    kP2,
    kRasterWidth,
    kRasterHeight,
    kPrincipalPointX,
    kPrincipalPointY,
    kCalibrationDate,
    kRowCount
  };

  explicit COpenCVPassportDlg(QWidget* parent = nullptr);
  ~COpenCVPassportDlg() override;

  // The value of a row as typed (tests and callers that prefill).
  void SetValue(Row row, const QString& text);

  CString m_PassportsFolder;
  CString m_SavedFile;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  CString Value(Row row) const;
  void ReadValues();

  std::unique_ptr<Ui::COpenCVPassportDlg> m_ui;
  CBCCCameraPassport m_Passport;
};
