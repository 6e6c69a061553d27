#include "platform/photogrammetry/PassportFormat.h"

#include "platform/photogrammetry/CCameraPassport.h"

namespace fenx {

const char* PassportKindName(int type) {
  switch (type) {
    case CPT_BCC:
      return "BCC";
    case CPT_CVC:
      return "CVC";
    case CPT_CVCMSP:
      return "CVCC";
    case CPT_RDR:
      return "RDR";
    default:
      return "";
  }
}

const char* PassportFileExtension(int type) {
  switch (type) {
    case CPT_BCC:
      return ".bcc";
    case CPT_CVC:
      return ".cvc";
    case CPT_CVCMSP:
      return ".cvcc";
    case CPT_RDR:
      return ".rdr";
    default:
      return "";
  }
}

// In pixels (OpenCV's convention) the sensor centre lies at ((width - 1) / 2, (height - 1) / 2).
// With f the focal length in mm, millimetre coordinates (x, y up) and normalised OpenCV coordinates
// (xn, yn down) relate by x = f xn, y = -f yn, which turns the certificate's coefficients into
// k1 = K1 f^2, k2 = K2 f^4, k3 = K3 f^6, p1 = -P1 f, p2 = P2 f.
bool WriteCertificateValues(const CCameraPassport& passport, CPassportText& text) {
  const double f = passport.GetFocalLength(), p = passport.GetPixelSize();
  if (!(f > 0.0) || !(p > 0.0)) return false;
  const int width = passport.GetRasterWidth(), height = passport.GetRasterHeight();
  text.SetInteger("RasterWidth", width);
  text.SetInteger("RasterHeight", height);
  text.SetNumber("PixelSize", p);
  text.SetNumber("FocalLength", f);
  text.SetNumber("PrincipalPointOffsetX", (passport.GetPrincipalPointX() - (width - 1) / 2.0) * p);
  text.SetNumber("PrincipalPointOffsetY", -(passport.GetPrincipalPointY() - (height - 1) / 2.0) * p);
  const double f2 = f * f;
  text.SetNumber("RadialK1", passport.GetK1() / f2);
  text.SetNumber("RadialK2", passport.GetK2() / (f2 * f2));
  text.SetNumber("RadialK3", passport.GetK3() / (f2 * f2 * f2));
  text.SetNumber("DecenteringP1", -passport.GetP1() / f);
  text.SetNumber("DecenteringP2", passport.GetP2() / f);
  return true;
}

bool ReadCertificateValues(const CPassportText& text, CCameraPassport& passport) {
  int width = 0, height = 0;
  double p = 0, f = 0, x0 = 0, y0 = 0, k1 = 0, k2 = 0, k3 = 0, p1 = 0, p2 = 0;
  if (!text.Integer("RasterWidth", width) || !text.Integer("RasterHeight", height) || width < 0 ||
      height < 0 || !text.Number("PixelSize", p) || !text.Number("FocalLength", f) ||
      !text.Number("PrincipalPointOffsetX", x0) || !text.Number("PrincipalPointOffsetY", y0) ||
      !text.Number("RadialK1", k1) || !text.Number("RadialK2", k2) || !text.Number("RadialK3", k3) ||
      !text.Number("DecenteringP1", p1) || !text.Number("DecenteringP2", p2)) {
    return false;
  }
  if (!(f > 0.0) || !(p > 0.0)) return false;
  passport.SetRasterSize(width, height);
  passport.SetPixelSize(p);
  passport.SetFocalLength(f);
  passport.SetPrincipalPoint((width - 1) / 2.0 + x0 / p, (height - 1) / 2.0 - y0 / p);
  const double f2 = f * f;
  passport.SetDistortion(k1 * f2, k2 * f2 * f2, k3 * f2 * f2 * f2, -p1 * f, p2 * f);
  return true;
}

}  // namespace fenx
