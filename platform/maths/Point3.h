// A point of space (x, y, z), in the coordinate system of whatever holds it.
#pragma once

#include "platform/maths/Tuple.h"

namespace Wml {

template <class Real>
class Point3 : public Tuple<3, Real, Point3<Real>> {
 public:
  Point3() = default;
  Point3(Real x, Real y, Real z) {
    X() = x;
    Y() = y;
    Z() = z;
  }
  template <class Other>
  Point3(const Tuple<3, Real, Other>& other) {  // NOLINT: tuples of one size convert implicitly
    this->CopyFrom(other);
  }

  Real& X() { return this->m_tuple[0]; }
  Real X() const { return this->m_tuple[0]; }
  Real& Y() { return this->m_tuple[1]; }
  Real Y() const { return this->m_tuple[1]; }
  Real& Z() { return this->m_tuple[2]; }
  Real Z() const { return this->m_tuple[2]; }
};

}  // namespace Wml
