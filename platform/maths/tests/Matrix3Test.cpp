/*
 * Checks the 3 x 3 matrix: inversion, products, and conversion to and from Euler angles. Results
 * that pass through rounding are compared by their largest entry difference, while small integer
 * cases are compared exactly. The angle tests first fix the sign and order convention, then go
 * from angles to matrix and back, and treat gimbal lock separately because the angles are not
 * unique there.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "platform/maths/Matrix3.h"
#include "platform/maths/Point3.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

double MaxDifference(const Wml::Matrix3<double>& a, const Wml::Matrix3<double>& b) {
  double worst = 0.0;
  for (int i = 0; i < 9; ++i) worst = std::max(worst, std::fabs(a.Data()[i] - b.Data()[i]));
  return worst;
}

TEST(WmlMatrix3, InverseOfRandomMatrices) {
  // The fixed seed repeats the same matrices on each run with a given standard library.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> entry(-10.0, 10.0);
  int checked = 0;
  for (int trial = 0; trial < 200; ++trial) {
    Wml::Matrix3<double> m;
    for (int i = 0; i < 9; ++i) m.Data()[i] = entry(random);
    if (std::fabs(m.Determinant()) < 1.0) continue;  // keep the condition modest
    const Wml::Matrix3<double> inverse = m.Inverse();
    EXPECT_LT(MaxDifference(m * inverse, Wml::Matrix3<double>::Identity()), 1e-10);
    EXPECT_LT(MaxDifference(inverse * m, Wml::Matrix3<double>::Identity()), 1e-10);
    ++checked;
  }
  // Guards against the determinant filter skipping so many trials that the loop proves little.
  EXPECT_GT(checked, 100);

  // Large map coordinates in the normal equations must not count as singular.
  const Wml::Matrix3<double> scaled = Wml::Matrix3<double>(4e6, 1, 0, 1, 3e6, 2, 0, 2, 5e6);
  // The determinant is about 6e19, far above the singularity limit 1e-14 * (5e6)^3 = 1.25e6.
  EXPECT_LT(MaxDifference(scaled * scaled.Inverse(), Wml::Matrix3<double>::Identity()), 1e-12);
}

TEST(WmlMatrix3, SingularMatricesInvertToZero) {
  // In double, 1 + 1e-17 rounds to 1, so the third case has two equal rows. In the NaN case fmax
  // ignores the NaN and the scale is 1; the test for a finite determinant is what rejects it.
  const Wml::Matrix3<double> cases[] = {
      Wml::Matrix3<double>(),                                   // zero
      Wml::Matrix3<double>(1, 2, 3, 2, 4, 6, 1, 0, 1),          // two rows dependent
      Wml::Matrix3<double>(1, 1, 1, 1, 1, 1 + 1e-17, 0, 0, 1),  // dependent within rounding
      Wml::Matrix3<double>(NAN, 0, 0, 0, 1, 0, 0, 0, 1),
  };
  for (const auto& m : cases) EXPECT_EQ(m.Inverse(), Wml::Matrix3<double>::Zero());
}

TEST(WmlMatrix3, ProductsAndTranspose) {
  const Wml::Matrix3<double> a(1, 2, 3, 4, 5, 6, 7, 8, 10);
  const Wml::Matrix3<double> b(0, 1, 0, -1, 0, 0, 0, 0, 2);
  EXPECT_EQ(a.Transpose()(0, 1), 4.0);
  EXPECT_EQ(a.TransposeTimes(b), a.Transpose() * b);
  EXPECT_EQ(a.TimesTranspose(b), a * b.Transpose());
  EXPECT_EQ((a * b)(2, 2), 20.0);
  // By the first row: 1 * (50 - 48) - 2 * (40 - 42) + 3 * (32 - 35) = -3.
  EXPECT_DOUBLE_EQ(a.Determinant(), -3.0);
  const Wml::Point3<double> p(1, 0, -1);
  EXPECT_EQ(a * p, Wml::Point3<double>(-2, -2, -3));  // column vector
  EXPECT_EQ(p * a, Wml::Point3<double>(-6, -6, -7));  // row vector
  EXPECT_EQ(a[2][2], 10.0);
  EXPECT_EQ(a.GetColumn(1), Wml::Vector3<double>(2, 5, 8));
}

TEST(WmlMatrix3, EulerAnglesFollowTheXyzConvention) {
  // A quarter turn about z takes the x axis to the y axis.
  Wml::Matrix3<double> r;
  r.FromEulerAnglesXYZ(0.0, 0.0, kPi / 2);
  const Wml::Vector3<double> turned = r * Wml::Vector3<double>(1, 0, 0);
  EXPECT_NEAR(turned.X(), 0.0, 1e-15);
  EXPECT_NEAR(turned.Y(), 1.0, 1e-15);

  // R = Rx * Ry * Rz, built here from the single-axis rotations.
  const double x = 0.3, y = -0.7, z = 2.1;
  Wml::Matrix3<double> rx, ry, rz, r3;
  rx.FromEulerAnglesXYZ(x, 0, 0);
  ry.FromEulerAnglesXYZ(0, y, 0);
  rz.FromEulerAnglesXYZ(0, 0, z);
  r3.FromEulerAnglesXYZ(x, y, z);
  EXPECT_LT(MaxDifference(r3, rx * ry * rz), 1e-15);
  EXPECT_NEAR(rx(2, 1), std::sin(x), 1e-15);  // counter-clockwise about x
}

TEST(WmlMatrix3, EulerRoundTrips) {
  // The angles stay inside (-pi, pi) and the tilts just short of pi/2, so each rotation has one
  // set of angles and the same numbers must come back. At 1.5707 the sine is still about 5e-9
  // below 1, which avoids the gimbal-lock branch.
  const double angles[] = {-3.1, -2.0, -1.5, -0.4, 0.0, 0.01, 0.9, 1.55, 2.5, 3.1};
  const double tilts[] = {-1.5707, -1.2, -0.3, 0.0, 0.2, 1.0, 1.5707};
  for (double x : angles) {
    for (double y : tilts) {
      for (double z : angles) {
        Wml::Matrix3<double> r;
        r.FromEulerAnglesXYZ(x, y, z);
        EXPECT_LT(MaxDifference(r.TransposeTimes(r), Wml::Matrix3<double>::Identity()), 1e-14);
        EXPECT_NEAR(r.Determinant(), 1.0, 1e-14);
        double ox = 0, oy = 0, oz = 0;
        EXPECT_TRUE(r.ToEulerAnglesXYZ(ox, oy, oz));
        EXPECT_NEAR(ox, x, 1e-9);
        EXPECT_NEAR(oy, y, 1e-9);
        EXPECT_NEAR(oz, z, 1e-9);
      }
    }
  }
}

// At y = pi/2 the matrix depends on x + z, so 0.4 and -0.3 come back as x = 0.1, z = 0. At -pi/2
// it depends on x - z, giving x = 0.7. The angles differ from the input, hence the comparison of
// matrices.
TEST(WmlMatrix3, EulerAtGimbalLockRebuildsTheRotation) {
  for (double y : {kPi / 2, -kPi / 2}) {
    Wml::Matrix3<double> r;
    r.FromEulerAnglesXYZ(0.4, y, -0.3);
    double x = 0, yOut = 0, z = 0;
    EXPECT_FALSE(r.ToEulerAnglesXYZ(x, yOut, z));
    EXPECT_EQ(z, 0.0);
    Wml::Matrix3<double> rebuilt;
    rebuilt.FromEulerAnglesXYZ(x, yOut, z);
    EXPECT_LT(MaxDifference(r, rebuilt), 1e-12);
  }
}

}  // namespace
