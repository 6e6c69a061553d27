// A vector of space (x, y, z): directions, normals, differences of points.
#pragma once

#include "platform/maths/Tuple.h"

namespace Wml {

template <class Real>
class Vector3 : public Tuple<3, Real, Vector3<Real>> {
 public:
  Vector3() = default;
  Vector3(Real x, Real y, Real z) {
    X() = x;
    Y() = y;
    Z() = z;
  }
  template <class Other>
  Vector3(const Tuple<3, Real, Other>& other) {  // NOLINT: tuples of one size convert implicitly
    this->CopyFrom(other);
  }

  Real& X() { return this->m_tuple[0]; }
  Real X() const { return this->m_tuple[0]; }
  Real& Y() { return this->m_tuple[1]; }
  Real Y() const { return this->m_tuple[1]; }
  Real& Z() { return this->m_tuple[2]; }
  Real Z() const { return this->m_tuple[2]; }

  // The right-handed cross product this x other.
  Vector3 Cross(const Vector3& other) const {
    return Vector3(Y() * other.Z() - Z() * other.Y(), Z() * other.X() - X() * other.Z(),
                   X() * other.Y() - Y() * other.X());
  }
  // The cross product scaled to unit length (zero when the vectors are parallel).
  Vector3 UnitCross(const Vector3& other) const {
    Vector3 cross = Cross(other);
    cross.Normalize();
    return cross;
  }
};

}  // namespace Wml
