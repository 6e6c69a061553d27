/*
 * Validates a camera passport by returning at the first failed check, and builds the name that the
 * last check tests. CheckNewPassportValues calls NewPassportName only after the four texts are
 * known to be non-empty, so the tested name has no missing part.
 */
#include "app/project/NewPassportChecks.h"

#include "platform/photogrammetry/CCameraPassport.h"
#include "platform/tools/GRV_Files.h"

CString CheckNewPassportValues(const CCameraPassport& p) {
  // Written as !(x > 0) rather than x <= 0 so that a NaN, for which x > 0 is false, is refused
  // too.
  if (!(p.GetFocalLength() > 0.0)) return "Invalid focal length!";
  if (!(p.GetPixelSize() > 0.0) || p.GetPixelSize() > 1.0) return "Invalid pixel size value!";
  if (p.GetCameraModel().IsEmpty() || p.GetCameraSerialNumber().IsEmpty() ||
      p.GetLensSerialNumber().IsEmpty() || p.GetCalibrationDate().IsEmpty()) {
    return "Please check\n- Camera name\n- Camera serial number\n- lens serial number\n- calibration "
           "date\nvalues";
  }
  if (p.GetRasterWidth() <= 0 || p.GetRasterHeight() <= 0) return "Invalid camera raster size!";
  // Both edges count as inside: with a width of 6000, x = 0 and x = 6000 pass and 6000.5 is
  // refused.
  if (p.GetPrincipalPointX() < 0.0 || p.GetPrincipalPointX() > p.GetRasterWidth() ||
      p.GetPrincipalPointY() < 0.0 || p.GetPrincipalPointY() > p.GetRasterHeight()) {
    return "Invalid Principal Point coordinates!";
  }
  // The name becomes a file name in the store: a '/' (a date typed 12/05/2020) would put it
  // elsewhere.
  if (GRV_IsValidFileName(NewPassportName(p)) != 0) {
    return "Invalid passport name!\nCamera name, serial numbers and calibration date cannot contain\n"
           "/ \\ : * ? \" < > | or end with a dot or a blank.";
  }
  return CString();
}

CString NewPassportName(const CCameraPassport& p) {
  CString name;
  name.Format("%s-%s-%s-%s", p.GetCameraModel().GetString(), p.GetCameraSerialNumber().GetString(),
              p.GetLensSerialNumber().GetString(), p.GetCalibrationDate().GetString());
  return name;
}
