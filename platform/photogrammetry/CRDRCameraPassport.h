// A camera passport in the convention of aerial calibration certificates: principal point as an
// offset from the sensor centre and the distortion on millimetre image coordinates (file extension
// .rdr). In memory it holds the same values as every passport (see CCameraPassport); the file
// holds them converted (see docs/camera-passports.md).
#pragma once

#include "platform/photogrammetry/CCameraPassport.h"

class CRDRCameraPassport : public CCameraPassport {
 public:
  CRDRCameraPassport() = default;

  CameraPassportType GetType() const override { return CPT_RDR; }
  CCameraPassport* Clone() const override { return new CRDRCameraPassport(*this); }

 protected:
  // Writing needs a positive focal length and pixel size.
  bool WriteValues(fenx::CPassportText& text) const override;
  bool ReadValues(const fenx::CPassportText& text) override;
};
