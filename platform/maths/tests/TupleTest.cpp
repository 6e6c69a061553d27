/*
 * Checks how the small value types work together: conversions between points and vectors,
 * arithmetic, normalising, and planes and rays built on them. The inputs are mostly small numbers
 * with exact results, so many comparisons can be exact.
 */
#include <gtest/gtest.h>

#include "platform/maths/WmlMath.h"

namespace {

TEST(WmlTuple, PointsAndVectorsMix) {
  const Wml::Point3<double> a(1.0, 2.0, 3.0);
  const Wml::Point3<double> b(4.0, 6.0, 3.0);
  Wml::Vector3<double> d = b - a;  // a difference of points is stored as a vector
  EXPECT_EQ(d, Wml::Vector3<double>(3.0, 4.0, 0.0));
  EXPECT_DOUBLE_EQ(d.Length(), 5.0);
  const Wml::Point3<double> middle = (a + b) / 2.0;
  EXPECT_EQ(middle, Wml::Point3<double>(2.5, 4.0, 3.0));
  // d * 0.5 is a vector; it converts implicitly to the point that operator+ of a takes.
  const Wml::Point3<double> moved = a + d * 0.5;  // a point plus a vector is a point
  EXPECT_EQ(moved, middle);
  EXPECT_EQ(2.0 * d, d + d);

  // Normalize changes d in place and returns its former length, so d is a unit vector from here
  // on.
  EXPECT_DOUBLE_EQ(d.Normalize(), 5.0);
  EXPECT_NEAR(d.Length(), 1.0, 1e-15);
  Wml::Vector3<double> zero;
  EXPECT_EQ(zero.Normalize(), 0.0);
  EXPECT_EQ(zero, Wml::Vector3<double>(0.0, 0.0, 0.0));

  const Wml::Vector3<double> x(1, 0, 0), y(0, 1, 0);
  EXPECT_EQ(x.Cross(y), Wml::Vector3<double>(0, 0, 1));
  EXPECT_EQ(Wml::Vector3<double>(2, 0, 0).UnitCross(Wml::Vector3<double>(0, 3, 0)),
            Wml::Vector3<double>(0, 0, 1));

  Wml::Point2<double> pixel(10.5, 20.25);
  pixel.X() += 1.0;
  EXPECT_EQ(pixel[0], 11.5);
  const Wml::Point4<double> box(1, 2, 3, 4);
  EXPECT_EQ(box.W(), 4.0);
}

TEST(WmlPlaneAndRay, PlaneThroughThreePoints) {
  // The edges (1, 0, 0) and (0, 1, 0) have the cross product (0, 0, 1), so the order of the points
  // makes the normal face up.
  const Wml::Plane3<double> plane(Wml::Vector3<double>(0, 0, 5), Wml::Vector3<double>(1, 0, 5),
                                  Wml::Vector3<double>(0, 1, 5));
  EXPECT_EQ(plane.GetNormal(), Wml::Vector3<double>(0, 0, 1));
  EXPECT_DOUBLE_EQ(plane.GetConstant(), 5.0);
  EXPECT_DOUBLE_EQ(plane.DistanceTo(Wml::Vector3<double>(3, 3, 7)), 2.0);
  EXPECT_EQ(plane.WhichSide(Wml::Vector3<double>(3, 3, 1)), -1);

  // Parallel edges give a zero cross product, which normalising leaves at zero instead of dividing
  // by zero.
  const Wml::Plane3<double> collinear(Wml::Vector3<double>(0, 0, 0), Wml::Vector3<double>(1, 1, 1),
                                      Wml::Vector3<double>(2, 2, 2));
  EXPECT_EQ(collinear.GetNormal(), Wml::Vector3<double>(0, 0, 0));

  Wml::Ray3<double> ray;
  ray.Origin() = Wml::Point3<double>(1, 2, 3);
  ray.Direction() = Wml::Vector3<double>(0, 0, -1);
  EXPECT_EQ(ray.Origin().Z(), 3.0);
}

}  // namespace
