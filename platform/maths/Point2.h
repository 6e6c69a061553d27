// A point of the plane (x, y): ground positions, and pixel positions as (column, row).
#pragma once

#include "platform/maths/Tuple.h"

namespace Wml {

template <class Real>
class Point2 : public Tuple<2, Real, Point2<Real>> {
 public:
  Point2() = default;
  Point2(Real x, Real y) {
    X() = x;
    Y() = y;
  }
  template <class Other>
  Point2(const Tuple<2, Real, Other>& other) {  // NOLINT: tuples of one size convert implicitly
    this->CopyFrom(other);
  }

  Real& X() { return this->m_tuple[0]; }
  Real X() const { return this->m_tuple[0]; }
  Real& Y() { return this->m_tuple[1]; }
  Real Y() const { return this->m_tuple[1]; }
};

}  // namespace Wml
