/*
 * Stores a camera passport as named text fields, one per distortion coefficient, and loads it
 * back. Writing and reading must use the same keys, so a key changed in one has to change in the
 * other.
 */
#include "platform/photogrammetry/CBCCCameraPassport.h"

#include "platform/photogrammetry/CPassportText.h"

bool CBCCCameraPassport::WriteValues(fenx::CPassportText& text) const {
  WriteIdentity(text);
  text.Comment("Pixels: OpenCV's convention (x right, y down, pixel centres on whole numbers).");
  text.Comment("PixelSize and FocalLength in millimetres; K and P: OpenCV's Brown coefficients.");
  WritePixelGeometry(text);
  text.SetNumber("K1", GetK1());
  text.SetNumber("K2", GetK2());
  text.SetNumber("K3", GetK3());
  text.SetNumber("P1", GetP1());
  text.SetNumber("P2", GetP2());
  return true;
}

bool CBCCCameraPassport::ReadValues(const fenx::CPassportText& text) {
  double k1 = 0, k2 = 0, k3 = 0, p1 = 0, p2 = 0;
  if (!ReadIdentity(text) || !ReadPixelGeometry(text) || !text.Number("K1", k1) || !text.Number("K2", k2) ||
      !text.Number("K3", k3) || !text.Number("P1", p1) || !text.Number("P2", p2)) {
    return false;
  }
  // The distortion is set only once all five coefficients have been read, so it is never a mix of
  // old and new.
  SetDistortion(k1, k2, k3, p1, p2);
  return true;
}
