// The passports the passport fuzz drivers make their seeds of.
#pragma once

#include <memory>

#include "platform/photogrammetry/CCVCCameraPassport.h"
#include "platform/photogrammetry/CCVCMSPCameraPassport.h"
#include "platform/photogrammetry/CCameraPassport.h"

namespace quivane::fuzz {

// A passport of the kind with the values of a small-format camera; a multi-spectral one with
// `bands` band passports of the same camera.
inline std::unique_ptr<CCameraPassport> FilledPassport(int type, int bands = 2) {
  const auto fill = [](CCameraPassport& p) {
    p.SetName("fuzz");
    p.SetSensorType(SENSOR_BGRN);
    p.SetRasterSize(6000, 4000);
    p.SetPrincipalPoint(3012.25, 1987.5);
    p.SetPixelSize(0.0039);
    p.SetFocalLength(35.1);
    p.SetDistortion(-0.151, 0.0823, -0.0211, 0.00113, -0.000711);
  };
  std::unique_ptr<CCameraPassport> passport(CCameraPassport::New(type));
  if (type == CPT_CVCMSP) {
    for (int band = 0; band < bands; ++band) {
      auto* b = new CCVCCameraPassport();
      fill(*b);
      static_cast<CCVCMSPCameraPassport*>(passport.get())->AddBandPassport(b);
    }
  }
  fill(*passport);
  return passport;
}

}  // namespace quivane::fuzz
