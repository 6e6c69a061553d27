/*
 * Projects ground points to image pixels and pixels back to rays or ground points for one frame
 * image. The path runs through fiducial coordinates, millimetres about the principal point with y
 * up: ground to fiducial to ideal pixel to raw pixel, and the reverse for rays. SetInterior and
 * the BuildINT methods fill the focal length, pixel geometry and distortion that both directions
 * share, while m_N and m_R place the camera. A point with no image comes back as infinity and a
 * ray with no crossing as NaN, so callers must test for finite results.
 */
#include "platform/photogrammetry/COrientation.h"

#include <cmath>
#include <limits>

#include "platform/photogrammetry/CCameraPassport.h"

namespace fenx {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Applies the upper two rows; the third is taken as 0, 0, 1, as SetPixelGeometry builds it.
Wml::Point2<double> Affine(const Wml::Matrix3<double>& m, const Wml::Point2<double>& p) {
  return {m(0, 0) * p.X() + m(0, 1) * p.Y() + m(0, 2), m(1, 0) * p.X() + m(1, 1) * p.Y() + m(1, 2)};
}

}  // namespace

// Zero, negative and NaN sizes fall back to 1, since SetPixelGeometry divides by the size.
COrientation::COrientation(double pixelSize) {
  SetPixelGeometry(pixelSize > 0.0 ? pixelSize : 1.0, 0.0, 0.0);
}

int COrientation::BuildINTWithoutDistortion(const CCameraPassport* passport, double focalCorrection) {
  if (passport == nullptr) return 0;
  if (!SetInterior(passport->GetRasterWidth(), passport->GetRasterHeight(),
                   passport->GetFocalLength() + focalCorrection, passport->GetPixelSize(),
                   passport->GetPrincipalPointX(), passport->GetPrincipalPointY())) {
    return 0;
  }
  return 1;
}

int COrientation::BuildINT(const CCameraPassport* passport, double focalCorrection) {
  if (!BuildINTWithoutDistortion(passport, focalCorrection)) return 0;
  // Must follow the call above, because SetInterior clears the distortion.
  m_Distortion = passport->GetDistortion();
  return 1;
}

int COrientation::SetInterior(int width, int height, double focalLength, double pixelSize, double principalX,
                              double principalY) {
  // The negated comparisons also catch NaN. Nothing is changed before this test, so a refused call
  // keeps the former interior.
  if (!(focalLength > 0.0) || !(pixelSize > 0.0) || !std::isfinite(focalLength) ||
      !std::isfinite(pixelSize)) {
    return 0;
  }
  m_Width = width;
  m_Height = height;
  m_FocalLength = focalLength;
  m_Distortion = CBrownDistortion();
  SetPixelGeometry(pixelSize, principalX, principalY);
  return 1;
}

void COrientation::SetPixelGeometry(double pixelSize, double principalX, double principalY) {
  m_PixelSize = pixelSize;
  m_PrincipalX = principalX;
  m_PrincipalY = principalY;
  // The sign of y flips because pixel rows run down and fiducial y runs up. With pixel size 0.005
  // and principal point (2000, 1500), pixel (2100, 1400) gives (0.5, 0.5), and m_FidToPix takes it
  // back.
  m_PixToFid = Wml::Matrix3<double>(pixelSize, 0, -principalX * pixelSize, 0, -pixelSize,
                                    principalY * pixelSize, 0, 0, 1);
  m_FidToPix = Wml::Matrix3<double>(1 / pixelSize, 0, principalX, 0, -1 / pixelSize, principalY, 0, 0, 1);
}

Wml::Point2<double> COrientation::Pt3dToFid(const Wml::Point3<double>& ground) const {
  const Wml::Vector3<double> offset = ground - m_N;
  const Wml::Vector3<double> camera = offset * m_R;  // R^T (P - N)
  // The camera looks along its negative Z, so a point level with or behind the projection centre
  // has no image. With focal length 50, camera point (10, 0, -1000) lands at x = 0.5.
  if (!(camera.Z() < 0.0)) return {kInf, kInf};
  return {-m_FocalLength * camera.X() / camera.Z(), -m_FocalLength * camera.Y() / camera.Z()};
}

Wml::Point2<double> COrientation::Pt3dToPix(const Wml::Point3<double>& ground) const {
  return FidToPix(Pt3dToFid(ground));
}

Wml::Point2<double> COrientation::FidToPix(const Wml::Point2<double>& fiducial) const {
  // Infinity must not reach the affine step, where 0 times infinity would turn it into NaN.
  if (!std::isfinite(fiducial.X()) || !std::isfinite(fiducial.Y())) return {kInf, kInf};
  return AddDistortion(Affine(m_FidToPix, fiducial));
}

Wml::Point2<double> COrientation::PixToFid(const Wml::Point2<double>& pixel) const {
  return Affine(m_PixToFid, RemoveDistortion(pixel));
}

Wml::Vector3<double> COrientation::PixToVec3d(const Wml::Point2<double>& pixel) const {
  const Wml::Point2<double> fiducial = PixToFid(pixel);
  Wml::Vector3<double> direction = m_R * Wml::Vector3<double>(fiducial.X(), fiducial.Y(), -m_FocalLength);
  direction.Normalize();
  return direction;
}

Wml::Point3<double> COrientation::PixToPt3d(const Wml::Point2<double>& pixel, double height) const {
  const Wml::Vector3<double> direction = PixToVec3d(pixel);
  if (!(std::abs(direction.Z()) > 1e-12)) return {kNaN, kNaN, kNaN};  // level ray: no crossing
  // The direction has unit length, so t is the distance along the ray: from height 1000 down to
  // 200 with a direction Z of -0.8 it is 1000. A t of zero or less would put the crossing at or
  // behind the camera.
  const double t = (height - m_N.Z()) / direction.Z();
  if (!(t > 0.0) || !std::isfinite(t)) return {kNaN, kNaN, kNaN};
  return m_N + direction * t;
}

Wml::Point2<double> COrientation::AddDistortion(const Wml::Point2<double>& ideal) const {
  return m_Distortion.DistortPixel(ideal, m_PrincipalX, m_PrincipalY, m_FocalLength / m_PixelSize);
}

Wml::Point2<double> COrientation::RemoveDistortion(const Wml::Point2<double>& raw) const {
  return m_Distortion.UndistortPixel(raw, m_PrincipalX, m_PrincipalY, m_FocalLength / m_PixelSize);
}

}  // namespace fenx
