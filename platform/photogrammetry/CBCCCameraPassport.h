// A camera passport in OpenCV's calibration convention, each value a field of its own (the kind the
// passport editor writes; file extension .bcc).
#pragma once

#include "platform/photogrammetry/CCameraPassport.h"

class CBCCCameraPassport : public CCameraPassport {
 public:
  CBCCCameraPassport() = default;

  CameraPassportType GetType() const override { return CPT_BCC; }
  CCameraPassport* Clone() const override { return new CBCCCameraPassport(*this); }

 protected:
  bool WriteValues(fenx::CPassportText& text) const override;
  bool ReadValues(const fenx::CPassportText& text) override;
};
