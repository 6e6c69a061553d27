// A 3 x 3 matrix of reals, stored row by row: rotations of orientations, homographies, the
// normal equations of small least-squares problems.
//
// Matrices act on column vectors (M * v). Rotations about one axis turn counter-clockwise when
// looking down the axis towards the origin:
//   Rx(a) = [1 0 0; 0 cos(a) -sin(a); 0 sin(a) cos(a)]
//   Ry(a) = [cos(a) 0 sin(a); 0 1 0; -sin(a) 0 cos(a)]
//   Rz(a) = [cos(a) -sin(a) 0; sin(a) cos(a) 0; 0 0 1]
// and the Euler angles in X, Y, Z order (omega, phi, kappa in radians) give R = Rx * Ry * Rz.
#pragma once

#include <cmath>

#include "platform/maths/Tuple.h"
#include "platform/maths/Vector3.h"

namespace Wml {

template <class Real>
class Matrix3 {
 public:
  // The zero matrix.
  Matrix3() = default;
  Matrix3(Real m00, Real m01, Real m02, Real m10, Real m11, Real m12, Real m20, Real m21, Real m22)
      : m_entry{m00, m01, m02, m10, m11, m12, m20, m21, m22} {}
  // Nine entries, row by row when rowMajor, else column by column.
  explicit Matrix3(const Real entries[9], bool rowMajor = true) {
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) (*this)(r, c) = rowMajor ? entries[3 * r + c] : entries[3 * c + r];
    }
  }
  // Three vectors as the columns (columns true) or the rows of the matrix.
  Matrix3(const Vector3<Real>& v0, const Vector3<Real>& v1, const Vector3<Real>& v2, bool columns) {
    const Vector3<Real>* vectors[3] = {&v0, &v1, &v2};
    for (int i = 0; i < 3; ++i) {
      if (columns) {
        SetColumn(i, *vectors[i]);
      } else {
        SetRow(i, *vectors[i]);
      }
    }
  }

  static Matrix3 Zero() { return Matrix3(); }
  static Matrix3 Identity() { return Matrix3(1, 0, 0, 0, 1, 0, 0, 0, 1); }
  void MakeZero() { *this = Zero(); }
  void MakeIdentity() { *this = Identity(); }

  Real& operator()(int row, int column) { return m_entry[3 * row + column]; }
  Real operator()(int row, int column) const { return m_entry[3 * row + column]; }
  // The row as an array, so that m[row][column] reads an entry.
  Real* operator[](int row) { return m_entry + 3 * row; }
  const Real* operator[](int row) const { return m_entry + 3 * row; }
  // Nine entries, row by row.
  const Real* Data() const { return m_entry; }
  Real* Data() { return m_entry; }

  Vector3<Real> GetRow(int row) const {
    return Vector3<Real>((*this)(row, 0), (*this)(row, 1), (*this)(row, 2));
  }
  Vector3<Real> GetColumn(int column) const {
    return Vector3<Real>((*this)(0, column), (*this)(1, column), (*this)(2, column));
  }
  void SetRow(int row, const Vector3<Real>& v) {
    for (int c = 0; c < 3; ++c) (*this)(row, c) = v[c];
  }
  void SetColumn(int column, const Vector3<Real>& v) {
    for (int r = 0; r < 3; ++r) (*this)(r, column) = v[r];
  }

  Matrix3 operator+(const Matrix3& other) const {
    Matrix3 result;
    for (int i = 0; i < 9; ++i) result.m_entry[i] = m_entry[i] + other.m_entry[i];
    return result;
  }
  Matrix3 operator-(const Matrix3& other) const {
    Matrix3 result;
    for (int i = 0; i < 9; ++i) result.m_entry[i] = m_entry[i] - other.m_entry[i];
    return result;
  }
  Matrix3 operator*(Real scalar) const {
    Matrix3 result;
    for (int i = 0; i < 9; ++i) result.m_entry[i] = m_entry[i] * scalar;
    return result;
  }
  Matrix3 operator/(Real scalar) const { return *this * (Real(1) / scalar); }
  Matrix3 operator-() const { return *this * Real(-1); }
  friend Matrix3 operator*(Real scalar, const Matrix3& m) { return m * scalar; }
  Matrix3& operator+=(const Matrix3& other) { return *this = *this + other; }
  Matrix3& operator-=(const Matrix3& other) { return *this = *this - other; }
  Matrix3& operator*=(Real scalar) { return *this = *this * scalar; }

  Matrix3 operator*(const Matrix3& other) const {
    Matrix3 result;
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) {
        result(r, c) =
            (*this)(r, 0) * other(0, c) + (*this)(r, 1) * other(1, c) + (*this)(r, 2) * other(2, c);
      }
    }
    return result;
  }
  Matrix3& operator*=(const Matrix3& other) { return *this = *this * other; }

  // M * v for a column vector or point; the result has the type of v.
  template <class D>
  D operator*(const Tuple<3, Real, D>& v) const {
    D result;
    for (int r = 0; r < 3; ++r)
      result[r] = (*this)(r, 0) * v[0] + (*this)(r, 1) * v[1] + (*this)(r, 2) * v[2];
    return result;
  }
  // v^T * M for a row vector or point.
  template <class D>
  friend D operator*(const Tuple<3, Real, D>& v, const Matrix3& m) {
    D result;
    for (int c = 0; c < 3; ++c) result[c] = v[0] * m(0, c) + v[1] * m(1, c) + v[2] * m(2, c);
    return result;
  }

  bool operator==(const Matrix3& other) const {
    for (int i = 0; i < 9; ++i) {
      if (m_entry[i] != other.m_entry[i]) return false;
    }
    return true;
  }
  bool operator!=(const Matrix3& other) const { return !(*this == other); }

  Matrix3 Transpose() const {
    Matrix3 result;
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) result(c, r) = (*this)(r, c);
    }
    return result;
  }
  // this^T * other and this * other^T.
  Matrix3 TransposeTimes(const Matrix3& other) const { return Transpose() * other; }
  Matrix3 TimesTranspose(const Matrix3& other) const { return *this * other.Transpose(); }

  Real Determinant() const {
    const Matrix3& m = *this;
    return m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) -
           m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
           m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
  }

  // The transposed matrix of cofactors: Adjoint() * M = Determinant() * I.
  Matrix3 Adjoint() const {
    const Matrix3& m = *this;
    return Matrix3(m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1), m(0, 2) * m(2, 1) - m(0, 1) * m(2, 2),
                   m(0, 1) * m(1, 2) - m(0, 2) * m(1, 1), m(1, 2) * m(2, 0) - m(1, 0) * m(2, 2),
                   m(0, 0) * m(2, 2) - m(0, 2) * m(2, 0), m(0, 2) * m(1, 0) - m(0, 0) * m(1, 2),
                   m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0), m(0, 1) * m(2, 0) - m(0, 0) * m(2, 1),
                   m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0));
  }

  // The inverse, or the zero matrix when the matrix is singular: its determinant is zero, not
  // finite, or negligible against the cube of its largest entry (relative 1e-14), so that a
  // nearly singular system shows up as a zero result rather than as huge numbers.
  Matrix3 Inverse() const {
    Real scale = Real(0);
    for (Real e : m_entry) scale = std::fmax(scale, std::fabs(e));
    const Real determinant = Determinant();
    if (!(scale > Real(0)) || !std::isfinite(determinant) ||
        std::fabs(determinant) <= Real(1e-14) * scale * scale * scale) {
      return Zero();
    }
    return Adjoint() / determinant;
  }

  // Sets the matrix to the rotation Rx(x) * Ry(y) * Rz(z); angles in radians.
  void FromEulerAnglesXYZ(Real x, Real y, Real z) {
    const Real cx = std::cos(x), sx = std::sin(x);
    const Real cy = std::cos(y), sy = std::sin(y);
    const Real cz = std::cos(z), sz = std::sin(z);
    *this = Matrix3(cy * cz, -cy * sz, sy,                                     //
                    cx * sz + sx * sy * cz, cx * cz - sx * sy * sz, -sx * cy,  //
                    sx * sz - cx * sy * cz, sx * cz + cx * sy * sz, cx * cy);
  }

  // The angles (radians) with Rx(x) * Ry(y) * Rz(z) equal to this rotation: x and z in
  // [-pi, pi], y in [-pi/2, pi/2]. Returns false at gimbal lock (y = +-pi/2), where only x + z
  // (or x - z) is determined; z is then 0.
  bool ToEulerAnglesXYZ(Real& x, Real& y, Real& z) const {
    const Matrix3& m = *this;
    const Real halfPi = Real(1.5707963267948966);
    if (m(0, 2) >= Real(1)) {
      x = std::atan2(m(1, 0), m(1, 1));
      y = halfPi;
      z = Real(0);
      return false;
    }
    if (m(0, 2) <= Real(-1)) {
      x = -std::atan2(m(1, 0), m(1, 1));
      y = -halfPi;
      z = Real(0);
      return false;
    }
    x = std::atan2(-m(1, 2), m(2, 2));
    y = std::asin(m(0, 2));
    z = std::atan2(-m(0, 1), m(0, 0));
    return true;
  }

 private:
  Real m_entry[9] = {};
};

}  // namespace Wml
