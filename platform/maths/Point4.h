// Four numbers (x, y, z, w) kept together, such as a rectangle (xmin, xmax, ymin, ymax) or a
// grid cell with its height and a distance.
#pragma once

#include "platform/maths/Tuple.h"

namespace Wml {

template <class Real>
class Point4 : public Tuple<4, Real, Point4<Real>> {
 public:
  Point4() = default;
  Point4(Real x, Real y, Real z, Real w) {
    X() = x;
    Y() = y;
    Z() = z;
    W() = w;
  }
  template <class Other>
  Point4(const Tuple<4, Real, Other>& other) {  // NOLINT: tuples of one size convert implicitly
    this->CopyFrom(other);
  }

  Real& X() { return this->m_tuple[0]; }
  Real X() const { return this->m_tuple[0]; }
  Real& Y() { return this->m_tuple[1]; }
  Real Y() const { return this->m_tuple[1]; }
  Real& Z() { return this->m_tuple[2]; }
  Real Z() const { return this->m_tuple[2]; }
  Real& W() { return this->m_tuple[3]; }
  Real W() const { return this->m_tuple[3]; }
};

}  // namespace Wml
