/*
 * Stores a camera passport with its distortion as one list of five numbers, in the order k1, k2,
 * p1, p2, k3. Both directions go through the same pair of array methods, which keeps that order in
 * one place.
 */
#include "platform/photogrammetry/CCVCCameraPassport.h"

#include <vector>

#include "platform/photogrammetry/CPassportText.h"

void CCVCCameraPassport::GetDistortionCoefficients(double coefficients[5]) const {
  coefficients[0] = GetK1();
  coefficients[1] = GetK2();
  coefficients[2] = GetP1();
  coefficients[3] = GetP2();
  coefficients[4] = GetK3();
}

void CCVCCameraPassport::SetDistortionCoefficients(const double coefficients[5]) {
  // SetDistortion takes k3 third, so index 4 moves ahead of the tangential pair at 2 and 3.
  SetDistortion(coefficients[0], coefficients[1], coefficients[4], coefficients[2], coefficients[3]);
}

bool CCVCCameraPassport::WriteValues(fenx::CPassportText& text) const {
  WriteIdentity(text);
  WritePixelGeometry(text);
  double c[5];
  GetDistortionCoefficients(c);
  text.SetNumbers("Distortion", std::vector<double>(c, c + 5));
  return true;
}

bool CCVCCameraPassport::ReadValues(const fenx::CPassportText& text) {
  std::vector<double> c;
  if (!ReadIdentity(text) || !ReadPixelGeometry(text) || !text.Numbers("Distortion", 5, c)) return false;
  SetDistortionCoefficients(c.data());
  return true;
}
