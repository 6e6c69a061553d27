// The Brown lens distortion model as OpenCV uses it (radial k1, k2, k3; tangential p1, p2).
#pragma once

#include "platform/maths/Point2.h"

namespace fenx {

// Works on normalised image coordinates of OpenCV's camera frame: x to the right, y down, at unit
// distance along the optical axis, so that pixel = (cx + f x, cy + f y) with f the focal length in
// pixels and (cx, cy) the principal point. With r^2 = x^2 + y^2 and
// radial = 1 + k1 r^2 + k2 r^4 + k3 r^6, an ideal point (x, y) is seen at
//   xd = x radial + 2 p1 x y + p2 (r^2 + 2 x^2)
//   yd = y radial + p1 (r^2 + 2 y^2) + 2 p2 x y.
// A plain value; thread-safe.
class CBrownDistortion {
 public:
  CBrownDistortion() = default;
  CBrownDistortion(double k1, double k2, double k3, double p1, double p2)
      : m_k1(k1), m_k2(k2), m_k3(k3), m_p1(p1), m_p2(p2) {}

  double K1() const { return m_k1; }
  double K2() const { return m_k2; }
  double K3() const { return m_k3; }
  double P1() const { return m_p1; }
  double P2() const { return m_p2; }

  // True when every coefficient is 0: ideal and distorted positions coincide.
  bool IsZero() const { return m_k1 == 0.0 && m_k2 == 0.0 && m_k3 == 0.0 && m_p1 == 0.0 && m_p2 == 0.0; }

  // The distorted position of an ideal point.
  void Distort(double x, double y, double& xd, double& yd) const;

  // The ideal point seen at a distorted position, by Newton's method (converged to 1e-14 in
  // normalised units, far below a thousandth of a pixel). Returns false, with the best estimate,
  // where the model has no single inverse (beyond the radius at which a strong distortion folds
  // back); a distorted position never lies there within the calibrated image.
  bool Undistort(double xd, double yd, double& x, double& y) const;

  // The same two steps on pixel positions (column, row) of an image with the principal point
  // (cx, cy) and the focal length f in pixels (f > 0). With every coefficient 0 the position is
  // returned as it is; UndistortPixel gives the best estimate where Undistort fails.
  Wml::Point2<double> DistortPixel(const Wml::Point2<double>& ideal, double cx, double cy, double f) const;
  Wml::Point2<double> UndistortPixel(const Wml::Point2<double>& raw, double cx, double cy, double f) const;

 private:
  double m_k1 = 0.0, m_k2 = 0.0, m_k3 = 0.0, m_p1 = 0.0, m_p2 = 0.0;
};

}  // namespace fenx
