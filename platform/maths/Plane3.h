// A plane of space: the points X with Dot(normal, X) = constant. The normal has unit length
// when the plane was made from points or from a normal and a point.
#pragma once

#include "platform/maths/Vector3.h"

namespace Wml {

template <class Real>
class Plane3 {
 public:
  // The plane z = 0.
  Plane3() : m_normal(Real(0), Real(0), Real(1)) {}
  // The normal is taken as given.
  Plane3(const Vector3<Real>& normal, Real constant) : m_normal(normal), m_constant(constant) {}
  // The plane with this normal (scaled to unit length) through the point.
  Plane3(const Vector3<Real>& normal, const Vector3<Real>& point) : m_normal(normal) {
    m_normal.Normalize();
    m_constant = m_normal.Dot(point);
  }
  // The plane through three points, its normal (p1 - p0) x (p2 - p0) scaled to unit length;
  // the normal is zero when the points lie on one line.
  Plane3(const Vector3<Real>& p0, const Vector3<Real>& p1, const Vector3<Real>& p2)
      : m_normal((p1 - p0).UnitCross(p2 - p0)), m_constant(m_normal.Dot(p0)) {}

  const Vector3<Real>& GetNormal() const { return m_normal; }
  Real GetConstant() const { return m_constant; }
  void SetNormal(const Vector3<Real>& normal) { m_normal = normal; }
  void SetConstant(Real constant) { m_constant = constant; }

  // Signed distance of the point, positive on the side the normal points to (exact for a unit
  // normal, else scaled by its length).
  Real DistanceTo(const Vector3<Real>& point) const { return m_normal.Dot(point) - m_constant; }

  // +1, -1 or 0 as the point lies on the normal's side, on the other side or on the plane.
  int WhichSide(const Vector3<Real>& point) const {
    const Real distance = DistanceTo(point);
    return (distance > Real(0)) - (distance < Real(0));
  }

 private:
  Vector3<Real> m_normal;
  Real m_constant = Real(0);
};

}  // namespace Wml
