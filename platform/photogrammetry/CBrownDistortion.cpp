/*
 * Applies the lens model directly and inverts it by iteration, since the inverse has no closed
 * form. The pixel versions move a position to normalised coordinates, call these and scale back.
 */
#include "platform/photogrammetry/CBrownDistortion.h"

#include <cmath>

namespace fenx {

void CBrownDistortion::Distort(double x, double y, double& xd, double& yd) const {
  const double r2 = x * x + y * y;
  // With only k1 = 0.1 set, the point (0.5, 0) has r2 = 0.25 and radial = 1.025, so xd = 0.5125.
  const double radial = 1.0 + r2 * (m_k1 + r2 * (m_k2 + r2 * m_k3));
  xd = x * radial + 2.0 * m_p1 * x * y + m_p2 * (r2 + 2.0 * x * x);
  yd = y * radial + m_p1 * (r2 + 2.0 * y * y) + 2.0 * m_p2 * x * y;
}

bool CBrownDistortion::Undistort(double xd, double yd, double& x, double& y) const {
  // The distorted position is the first guess, and already the answer when all coefficients are 0.
  x = xd, y = yd;
  if (IsZero()) return true;
  constexpr int kMaxIterations = 30;
  constexpr double kTolerance = 1e-14;
  for (int i = 0; i < kMaxIterations; ++i) {
    const double r2 = x * x + y * y;
    const double radial = 1.0 + r2 * (m_k1 + r2 * (m_k2 + r2 * m_k3));
    const double dRadial = m_k1 + r2 * (2.0 * m_k2 + 3.0 * m_k3 * r2);  // d radial / d(r^2)
    double fx = 0.0, fy = 0.0;
    Distort(x, y, fx, fy);
    fx -= xd, fy -= yd;
    // Jacobian of the distortion at (x, y).
    const double jxx = radial + 2.0 * x * x * dRadial + 2.0 * m_p1 * y + 6.0 * m_p2 * x;
    const double jxy = 2.0 * x * y * dRadial + 2.0 * m_p1 * x + 2.0 * m_p2 * y;
    const double jyx = 2.0 * x * y * dRadial + 2.0 * m_p1 * x + 2.0 * m_p2 * y;
    const double jyy = radial + 2.0 * y * y * dRadial + 6.0 * m_p1 * y + 2.0 * m_p2 * x;
    const double det = jxx * jyy - jxy * jyx;
    // Written as a negation so that a NaN determinant fails too.
    if (!(std::abs(det) > 1e-12)) return false;
    // Cramer's rule solves Jacobian * (dx, dy) = residual for the Newton step.
    const double dx = (jyy * fx - jxy * fy) / det;
    const double dy = (jxx * fy - jyx * fx) / det;
    x -= dx, y -= dy;
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    // A determinant below zero means the solution lies past the fold, where the mapping is
    // mirrored.
    if (std::abs(dx) < kTolerance && std::abs(dy) < kTolerance) return det > 0.0;
  }
  return false;
}

Wml::Point2<double> CBrownDistortion::DistortPixel(const Wml::Point2<double>& ideal, double cx, double cy,
                                                   double f) const {
  if (IsZero()) return ideal;
  double xd = 0.0, yd = 0.0;
  Distort((ideal.X() - cx) / f, (ideal.Y() - cy) / f, xd, yd);
  return {cx + f * xd, cy + f * yd};
}

Wml::Point2<double> CBrownDistortion::UndistortPixel(const Wml::Point2<double>& raw, double cx, double cy,
                                                     double f) const {
  if (IsZero()) return raw;
  double x = 0.0, y = 0.0;
  // The result is ignored on purpose: x and y are filled in either way.
  Undistort((raw.X() - cx) / f, (raw.Y() - cy) / f, x, y);
  return {cx + f * x, cy + f * y};
}

}  // namespace fenx
