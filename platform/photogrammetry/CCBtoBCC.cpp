/*
 * Turns a calibration certificate into a BCC passport by reading the text, checking its kind and
 * filling a passport field by field.
 */
#include "platform/photogrammetry/CCBtoBCC.h"

#include "platform/photogrammetry/CBCCCameraPassport.h"
#include "platform/photogrammetry/PassportFormat.h"

int CCBtoBCC(const CString& path, CBCCCameraPassport* passport) {
  if (passport == nullptr) return 0;
  fenx::CPassportText text;
  if (!text.Read(path.ToStdString(), fenx::kCertificateMagic, fenx::kPassportFormatVersion) ||
      text.Kind() != "CCB") {
    return 0;
  }
  // Work is done on a local copy, so any failure leaves the caller's passport untouched.
  CBCCCameraPassport converted;
  std::string name;
  if (!text.Text("Name", name) || !fenx::ReadCertificateValues(text, converted)) return 0;
  converted.SetName(name);
  std::string value;
  // These fields are optional: a missing one keeps its default, while the name and the calibration
  // values are required.
  if (text.Text("CameraModel", value)) converted.SetCameraModel(value);
  if (text.Text("CameraSerialNumber", value)) converted.SetCameraSerialNumber(value);
  if (text.Text("LensSerialNumber", value)) converted.SetLensSerialNumber(value);
  if (text.Text("CalibrationDate", value)) converted.SetCalibrationDate(value);
  if (text.Text("SensorType", value)) converted.SetSensorType(SensorTypeFromName(value.c_str()));
  if (!converted.HasValuesInRange()) return 0;  // the conversion from millimetres overflowed
  *passport = converted;
  return 1;
}
