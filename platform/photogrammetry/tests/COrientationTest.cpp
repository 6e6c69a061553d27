/*
 * Checks how an oriented camera maps ground points to pixels and back, and how the rays of two
 * such cameras are intersected. The helpers take the interior orientation from one synthetic
 * passport, with or without lens distortion, and the exterior orientation from Euler angles and a
 * centre. Results are compared with their own inverse, with OpenCV's projection, with
 * hand-computed nadir geometry and with known ground points. The remaining tests pin down what
 * comes back when there is no answer: infinite or NaN coordinates, or a 0 result that leaves
 * earlier state alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <random>
#include <vector>

#include "platform/photogrammetry/CBCCCameraPassport.h"
#include "platform/photogrammetry/COrientation.h"
#include "platform/photogrammetry/CStereoCollinearity.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A 6000 x 4000 camera with a 35 mm lens and 6 micrometre pixels, principal point off centre.
CBCCCameraPassport MakePassport(bool distorted) {
  CBCCCameraPassport passport;
  passport.SetName("test camera");
  passport.SetRasterSize(6000, 4000);
  passport.SetPixelSize(0.006);
  passport.SetFocalLength(35.0);
  passport.SetPrincipalPoint(3012.25, 1987.5);
  // The arguments are three radial terms followed by two tangential ones; the OpenCV test lists
  // the same numbers in OpenCV's order, with the third radial term last.
  if (distorted) passport.SetDistortion(-0.15, 0.08, -0.02, 0.001, -0.0007);
  return passport;
}

fenx::COrientation MakeOrientation(bool distorted, double omega, double phi, double kappa,
                                   const Wml::Point3<double>& centre) {
  const CBCCCameraPassport passport = MakePassport(distorted);
  fenx::COrientation orientation(1.0);
  // EXPECT is used because ASSERT macros can't return from a function with a result. The passport
  // is a local, so the orientation must not depend on it after this function returns.
  EXPECT_EQ(orientation.BuildINT(&passport, 0.0), 1);
  Wml::Matrix3<double> rotation;
  rotation.FromEulerAnglesXYZ(omega, phi, kappa);
  orientation.SetRotMat(rotation);
  orientation.SetN(centre);
  return orientation;
}

struct Attitude {
  double omega, phi, kappa;
};

// Angles are in radians. Quarter turns put near-zero cosines into the matrix, and with phi at pi /
// 2 the first and third rotations turn about the same axis, so code that recovered angles from the
// matrix would show up here.
const Attitude kAttitudes[] = {{0, 0, 0},
                               {0, 0, kPi / 2},
                               {kPi / 2, 0, 0},
                               {0, kPi / 2, 0},
                               {-kPi / 2, 0.1, kPi / 2},
                               {0.3, -0.2, 2.5},
                               {kPi / 2, kPi / 2, kPi / 2}};

// Map-sized coordinates expose lost precision: doubles near 4180000 are about 5e-10 apart, which
// still leaves room for the 1e-6 tolerances below.
const Wml::Point3<double> kCentre(512000.5, 4180000.25, 1200.0);

}  // namespace

TEST(COrientation, GroundPixelRayRoundTripsBelowAMillipixel) {
  for (const bool distorted : {false, true}) {
    for (const Attitude& a : kAttitudes) {
      SCOPED_TRACE(testing::Message()
                   << "distorted " << distorted << " angles " << a.omega << " " << a.phi << " " << a.kappa);
      const fenx::COrientation orientation = MakeOrientation(distorted, a.omega, a.phi, a.kappa, kCentre);
      double worstPixel = 0.0, worstGround = 0.0;
      for (int i = 0; i <= 6; ++i) {
        for (int j = 0; j <= 4; ++j) {
          // The 7 x 5 grid includes the outermost pixels, 0 to 5999 and 0 to 3999, where
          // distortion acts most strongly.
          const Wml::Point2<double> pixel(i * 5999.0 / 6, j * 3999.0 / 4);
          const Wml::Vector3<double> ray = orientation.PixToVec3d(pixel);
          ASSERT_NEAR(ray.Length(), 1.0, 1e-12);
          // The ray has unit length and points from the camera into the scene, so this point is
          // 850 units from the centre.
          const Wml::Point3<double> ground = kCentre + ray * 850.0;
          const Wml::Point2<double> back = orientation.Pt3dToPix(ground);
          worstPixel = std::max(worstPixel, (back - pixel).Length());
          // PixToPt3d cuts the ray with a horizontal plane. For a nearly level ray a tiny angular
          // error moves that cut very far, so such rays are left out of the ground comparison.
          if (std::abs(ray.Z()) > 0.1) {
            worstGround = std::max(worstGround, (orientation.PixToPt3d(pixel, ground.Z()) - ground).Length());
          }
          // The route through image-plane coordinates must end at the same pixel as the direct
          // one.
          const Wml::Point2<double> viaFiducial = orientation.FidToPix(orientation.Pt3dToFid(ground));
          ASSERT_NEAR((viaFiducial - back).Length(), 0.0, 1e-9);
        }
      }
      EXPECT_LT(worstPixel, 1e-6);
      EXPECT_LT(worstGround, 1e-6);
    }
  }
}

TEST(COrientation, ProjectsAsOpenCVDoesWithTheSameCalibration) {
  // OpenCV's camera frame has y and z opposite to ours: x_cv = diag(1, -1, -1) R^T (P - N).
  const fenx::COrientation orientation = MakeOrientation(true, 0.05, -0.08, 0.7, kCentre);
  const CBCCCameraPassport passport = MakePassport(true);
  const Wml::Matrix3<double>& r = orientation.GetRotMat();
  cv::Matx33d rcv;
  for (int i = 0; i < 3; ++i) {
    // This transposes the rotation and negates its second and third rows. Two negated rows keep
    // the determinant at +1, so Rodrigues still receives a proper rotation.
    for (int j = 0; j < 3; ++j) rcv(i, j) = (i == 0 ? 1.0 : -1.0) * r(j, i);
  }
  cv::Vec3d rvec;
  cv::Rodrigues(rcv, rvec);
  const double f = 35.0 / 0.006;
  const cv::Matx33d k(f, 0, 3012.25, 0, f, 1987.5, 0, 0, 1);
  // OpenCV expects k1, k2, p1, p2, k3, hence the -0.02 at the end.
  const std::vector<double> dist = {-0.15, 0.08, 0.001, -0.0007, -0.02};

  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-300.0, 300.0);
  std::vector<cv::Point3d> world;
  // Heights run from 40 to 160, so the points lie 1040 to 1160 below the camera.
  for (int i = 0; i < 200; ++i)
    world.emplace_back(kCentre.X() + u(rng), kCentre.Y() + u(rng), 100.0 + u(rng) * 0.2);
  std::vector<cv::Point2d> expected;
  // OpenCV works relative to the camera here so that the large coordinates cost no precision.
  std::vector<cv::Point3d> local;
  for (const auto& p : world) local.emplace_back(p.x - kCentre.X(), p.y - kCentre.Y(), p.z - kCentre.Z());
  // The translation is zero because the camera centre has already been subtracted from the points.
  cv::projectPoints(local, rvec, cv::Vec3d(0, 0, 0), k, dist, expected);
  for (size_t i = 0; i < world.size(); ++i) {
    const Wml::Point2<double> pixel = orientation.Pt3dToPix({world[i].x, world[i].y, world[i].z});
    ASSERT_NEAR(pixel.X(), expected[i].x, 1e-6) << i;
    ASSERT_NEAR(pixel.Y(), expected[i].y, 1e-6) << i;
    // The passport's pixel mapping turns the undistorted orientation's pixel into the same raw one.
    fenx::COrientation ideal(1.0);
    ideal.BuildINTWithoutDistortion(&passport, 0.0);
    ideal.SetRotMat(orientation.GetRotMat());
    ideal.SetN(kCentre);
    const Wml::Point2<double> raw =
        passport.IdealToRawPixel(ideal.Pt3dToPix({world[i].x, world[i].y, world[i].z}));
    ASSERT_NEAR((raw - pixel).Length(), 0.0, 1e-9);
  }
}

TEST(COrientation, NadirCameraAxesAndPixelGeometry) {
  const fenx::COrientation o = MakeOrientation(false, 0, 0, 0, kCentre);
  const Wml::Point2<double> below = o.Pt3dToPix({kCentre.X(), kCentre.Y(), 200.0});
  EXPECT_NEAR(below.X(), 3012.25, 1e-9);
  EXPECT_NEAR(below.Y(), 1987.5, 1e-9);
  EXPECT_GT(o.Pt3dToPix({kCentre.X() + 10, kCentre.Y(), 200.0}).X(), below.X());  // east is right
  EXPECT_LT(o.Pt3dToPix({kCentre.X(), kCentre.Y() + 10, 200.0}).Y(), below.Y());  // north is up
  // 1000 m below a 35 mm lens with 6 micrometre pixels: 10 m are 10 / 1000 * 35 / 0.006 pixels.
  EXPECT_NEAR(o.Pt3dToPix({kCentre.X() + 10, kCentre.Y(), 200.0}).X() - below.X(), 10.0 / 1000 * 35 / 0.006,
              1e-9);
  // In the image plane the same 10 m are 10 / 1000 * 35 = 0.35 mm; divided by 0.006 that is about
  // 58.33 pixels.
  EXPECT_NEAR(o.Pt3dToFid({kCentre.X() + 10, kCentre.Y(), 200.0}).X(), 0.35, 1e-12);
  EXPECT_EQ(o.GetPixToFidMatrix()(0, 0), 0.006);
  EXPECT_NEAR(o.GetFocalLength(), 35.0, 0);
  int w = 0, h = 0;
  o.GetRasterSize(w, h);
  EXPECT_EQ(w, 6000);
  EXPECT_EQ(h, 4000);
  const Wml::Point2<double> p(123.5, 3456.25);
  EXPECT_NEAR((o.FidToPix(o.PixToFid(p)) - p).Length(), 0.0, 1e-9);
}

TEST(COrientation, PointsBehindTheCameraHaveNoImage) {
  const fenx::COrientation o = MakeOrientation(true, 0, 0, 0, kCentre);
  // Dividing by the negative depth without a check would give a mirrored pixel about 5 / 100 * 35
  // / 0.006 = 292 columns from the principal point, well inside the raster. The negated range test
  // below also accepts NaN.
  const Wml::Point2<double> above = o.Pt3dToPix({kCentre.X() + 5, kCentre.Y(), kCentre.Z() + 100});
  EXPECT_FALSE(above.X() >= 0 && above.X() <= 5999);
  EXPECT_TRUE(std::isinf(o.Pt3dToFid({kCentre.X(), kCentre.Y(), kCentre.Z()}).X()));
  EXPECT_TRUE(std::isnan(o.PixToPt3d({3000, 2000}, kCentre.Z() + 10).X()));
  // A horizontal camera never reaches a height level with it.
  const fenx::COrientation level = MakeOrientation(false, kPi / 2, 0, 0, kCentre);
  // In doubles cos(kPi / 2) is about 6e-17, so the ray's Z need not be exactly zero. The answer
  // must still be NaN and not some enormously distant point.
  EXPECT_TRUE(std::isnan(level.PixToPt3d({3012.25, 1987.5}, kCentre.Z() - 10).X()));
}

TEST(COrientation, InteriorOrientationNeedsAUsablePassport) {
  fenx::COrientation o(1.0);
  CBCCCameraPassport passport = MakePassport(true);
  EXPECT_EQ(o.BuildINTWithoutDistortion(nullptr, 0.0), 0);
  EXPECT_EQ(o.BuildINTWithoutDistortion(&passport, 0.5), 1);
  // The second argument is added to the passport's focal length: 35 + 0.5.
  EXPECT_EQ(o.GetFocalLength(), 35.5);
  EXPECT_FALSE(o.HasDistortion());
  EXPECT_EQ(o.BuildINT(&passport, 0.0), 1);
  EXPECT_TRUE(o.HasDistortion());
  // A zero focal length makes the passport unusable. The refused build has to keep the 35.0 set by
  // the successful one before it.
  passport.SetFocalLength(0.0);
  EXPECT_EQ(o.BuildINT(&passport, 0.0), 0);
  EXPECT_EQ(o.GetFocalLength(), 35.0);  // unchanged
}

TEST(CStereoCollinearity, RecoversGroundPointsOfASyntheticPair) {
  for (const bool distorted : {false, true}) {
    const fenx::COrientation left = MakeOrientation(distorted, 0.02, -0.03, 0.1, kCentre);
    const fenx::COrientation right =
        MakeOrientation(distorted, -0.01, 0.04, 0.05, {kCentre.X() + 600.0, kCentre.Y() + 20.0, 1210.0});
    const fenx::CStereoCollinearity pair(&left, &right);
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> x(0.0, 600.0), y(-300.0, 300.0), z(80.0, 350.0);
    double worst = 0.0;
    for (int i = 0; i < 300; ++i) {
      const Wml::Point3<double> truth(kCentre.X() + x(rng), kCentre.Y() + y(rng), z(rng));
      Wml::Point3<double> found;
      // Both pixels are projections of the same point, so the two rays meet there except for
      // rounding, and the intersection must return it.
      ASSERT_EQ(pair.Intersect(left.Pt3dToPix(truth), right.Pt3dToPix(truth), found), 1);
      worst = std::max(worst, (found - truth).Length());
    }
    EXPECT_LT(worst, 1e-6) << "distorted " << distorted;
  }
}

TEST(CStereoCollinearity, RefusesParallelDivergingAndInvalidRays) {
  const fenx::COrientation left = MakeOrientation(false, 0, 0, 0, kCentre);
  const fenx::COrientation right =
      MakeOrientation(false, 0, 0, 0, {kCentre.X() + 600.0, kCentre.Y(), 1200.0});
  const fenx::CStereoCollinearity pair(&left, &right);
  // A recognisable value shows that a refused intersection doesn't write to its output.
  const Wml::Point3<double> untouched(1, 2, 3);
  Wml::Point3<double> ground = untouched;
  const Wml::Point2<double> principal(3012.25, 1987.5);
  EXPECT_EQ(pair.Intersect(principal, principal, ground), 0);  // both rays straight down
  // Left ray leaning west, right ray leaning east: they meet only above the cameras.
  EXPECT_EQ(pair.Intersect({1000, 1987.5}, {5000, 1987.5}, ground), 0);
  EXPECT_EQ(pair.Intersect({NAN, 1.0}, principal, ground), 0);
  EXPECT_EQ(ground, untouched);
  EXPECT_EQ(fenx::CStereoCollinearity(nullptr, &right).Intersect(principal, principal, ground), 0);
}
