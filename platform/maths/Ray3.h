// A ray of space: an origin and a direction (unit length where the maker normalised it). The
// points of the ray are Origin() + t * Direction() for t >= 0.
#pragma once

#include "platform/maths/Vector3.h"

namespace Wml {

template <class Real>
class Ray3 {
 public:
  Ray3() = default;
  Ray3(const Vector3<Real>& origin, const Vector3<Real>& direction)
      : m_origin(origin), m_direction(direction) {}

  Vector3<Real>& Origin() { return m_origin; }
  const Vector3<Real>& Origin() const { return m_origin; }
  Vector3<Real>& Direction() { return m_direction; }
  const Vector3<Real>& Direction() const { return m_direction; }

 private:
  Vector3<Real> m_origin;
  Vector3<Real> m_direction;
};

}  // namespace Wml
