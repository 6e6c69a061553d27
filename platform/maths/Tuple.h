// The common part of the small value types of the maths library (points and vectors of 2 to 4
// components): element access, component-wise arithmetic, dot product and length.
//
// Derived is the concrete type (Point3<double>, Vector3<double>, ...), which the arithmetic
// returns. Tuples of the same size convert into each other implicitly, so a point minus a point
// can be stored in a vector and a point plus a vector is a point. Components start at zero.
#pragma once

#include <cassert>
#include <cmath>

namespace Wml {

template <int N, class Real, class Derived>
class Tuple {
 public:
  Real& operator[](int i) {
    assert(i >= 0 && i < N);
    return m_tuple[i];
  }
  const Real& operator[](int i) const {
    assert(i >= 0 && i < N);
    return m_tuple[i];
  }
  Real* Data() { return m_tuple; }
  const Real* Data() const { return m_tuple; }

  Derived operator+(const Derived& other) const {
    Derived result;
    for (int i = 0; i < N; ++i) result.m_tuple[i] = m_tuple[i] + other.m_tuple[i];
    return result;
  }
  Derived operator-(const Derived& other) const {
    Derived result;
    for (int i = 0; i < N; ++i) result.m_tuple[i] = m_tuple[i] - other.m_tuple[i];
    return result;
  }
  Derived operator*(Real scalar) const {
    Derived result;
    for (int i = 0; i < N; ++i) result.m_tuple[i] = m_tuple[i] * scalar;
    return result;
  }
  // Division by zero gives infinities, as for the components themselves.
  Derived operator/(Real scalar) const {
    Derived result;
    for (int i = 0; i < N; ++i) result.m_tuple[i] = m_tuple[i] / scalar;
    return result;
  }
  Derived operator-() const {
    Derived result;
    for (int i = 0; i < N; ++i) result.m_tuple[i] = -m_tuple[i];
    return result;
  }
  friend Derived operator*(Real scalar, const Derived& tuple) { return tuple * scalar; }

  Derived& operator+=(const Derived& other) {
    for (int i = 0; i < N; ++i) m_tuple[i] += other.m_tuple[i];
    return Self();
  }
  Derived& operator-=(const Derived& other) {
    for (int i = 0; i < N; ++i) m_tuple[i] -= other.m_tuple[i];
    return Self();
  }
  Derived& operator*=(Real scalar) {
    for (int i = 0; i < N; ++i) m_tuple[i] *= scalar;
    return Self();
  }
  Derived& operator/=(Real scalar) {
    for (int i = 0; i < N; ++i) m_tuple[i] /= scalar;
    return Self();
  }

  // Exact comparison of every component.
  bool operator==(const Derived& other) const {
    for (int i = 0; i < N; ++i) {
      if (m_tuple[i] != other.m_tuple[i]) return false;
    }
    return true;
  }
  bool operator!=(const Derived& other) const { return !(*this == other); }

  Real Dot(const Derived& other) const {
    Real sum = Real(0);
    for (int i = 0; i < N; ++i) sum += m_tuple[i] * other.m_tuple[i];
    return sum;
  }
  Real SquaredLength() const { return Dot(Self()); }
  Real Length() const { return std::sqrt(SquaredLength()); }

  // Scales to unit length and returns the length before; a zero tuple stays zero and gives 0.
  Real Normalize() {
    const Real length = Length();
    if (length > Real(0)) {
      for (int i = 0; i < N; ++i) m_tuple[i] /= length;
    } else {
      for (int i = 0; i < N; ++i) m_tuple[i] = Real(0);
    }
    return length;
  }

 protected:
  Tuple() = default;

  template <class Other>
  void CopyFrom(const Tuple<N, Real, Other>& other) {
    for (int i = 0; i < N; ++i) m_tuple[i] = other[i];
  }

  Real m_tuple[N] = {};

 private:
  Derived& Self() { return static_cast<Derived&>(*this); }
  const Derived& Self() const { return static_cast<const Derived&>(*this); }
};

}  // namespace Wml
