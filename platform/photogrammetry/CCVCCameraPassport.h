// A camera passport of a computer-vision calibration: OpenCV's convention with the distortion kept
// as one coefficient array in OpenCV's order K1, K2, P1, P2, K3 (file extension .cvc). The band
// passports of a multi-spectral camera are of this kind.
#pragma once

#include "platform/photogrammetry/CCameraPassport.h"

class CCVCCameraPassport : public CCameraPassport {
 public:
  CCVCCameraPassport() = default;

  CameraPassportType GetType() const override { return CPT_CVC; }
  CCameraPassport* Clone() const override { return new CCVCCameraPassport(*this); }

  // The distortion as OpenCV's coefficient array: K1, K2, P1, P2, K3.
  void GetDistortionCoefficients(double coefficients[5]) const;
  void SetDistortionCoefficients(const double coefficients[5]);

  // The values of one band passport inside a multi-spectral passport file (no first line).
  bool WriteBandValues(fenx::CPassportText& text) const { return WriteValues(text); }
  bool ReadBandValues(const fenx::CPassportText& text) { return ReadValues(text); }

 protected:
  bool WriteValues(fenx::CPassportText& text) const override;
  bool ReadValues(const fenx::CPassportText& text) override;
};
