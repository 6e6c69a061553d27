#include "platform/photogrammetry/CStereoCollinearity.h"

#include <cmath>

#include "platform/photogrammetry/COrientation.h"

namespace fenx {

int CStereoCollinearity::Intersect(const Wml::Point2<double>& leftPixel,
                                   const Wml::Point2<double>& rightPixel, Wml::Point3<double>& ground) const {
  if (m_Left == nullptr || m_Right == nullptr) return 0;
  if (!std::isfinite(leftPixel.X()) || !std::isfinite(leftPixel.Y()) || !std::isfinite(rightPixel.X()) ||
      !std::isfinite(rightPixel.Y())) {
    return 0;
  }
  const Wml::Vector3<double> u = m_Left->PixToVec3d(leftPixel);
  const Wml::Vector3<double> v = m_Right->PixToVec3d(rightPixel);
  // Work relative to the left centre, so that large ground coordinates lose no precision.
  const Wml::Vector3<double> w = m_Left->GetN() - m_Right->GetN();
  const double b = u.Dot(v), d = u.Dot(w), e = v.Dot(w);
  const double denominator = 1.0 - b * b;  // sin^2 of the angle between the unit rays
  if (!(denominator > 1e-12)) return 0;
  const double s = (b * e - d) / denominator;
  const double t = (e - b * d) / denominator;
  if (!(s > 0.0) || !(t > 0.0)) return 0;
  const Wml::Vector3<double> onLeft = u * s;
  const Wml::Vector3<double> onRight = v * t - w;
  ground = m_Left->GetN() + (onLeft + onRight) * 0.5;
  return 1;
}

}  // namespace fenx
