// Viewing rays and multi-ray intersection for images with rational polynomial coefficients, on
// hand-made affine-like models with known ground points and on the real Pleiades pair.
#include <gdal.h>
#include <gdal_alg.h>
#include <gtest/gtest.h>
#include <ogr_spatialref.h>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "engine/stereo/geometry/CRPCIntersection.h"
#include "engine/stereo/geometry/RpcRays.h"
#include "testing/TestData.h"

namespace {

// An affine model around (7 E, 45 N, 500 m): sample = 500 + 500 (L + along H),
// line = 500 + 500 (-P + across H), with L, P, H the normalised longitude, latitude and height.
// `along` and `across` tilt the view, as different orbits do.
GDALRPCInfoV2 AffineModel(double along, double across, double heightScale = 500.0) {
  GDALRPCInfoV2 model{};
  model.dfLINE_OFF = 500.0;
  model.dfSAMP_OFF = 500.0;
  model.dfLAT_OFF = 45.0;
  model.dfLONG_OFF = 7.0;
  model.dfHEIGHT_OFF = 500.0;
  model.dfLINE_SCALE = 500.0;
  model.dfSAMP_SCALE = 500.0;
  model.dfLAT_SCALE = 0.01;
  model.dfLONG_SCALE = 0.01;
  model.dfHEIGHT_SCALE = heightScale;
  model.adfSAMP_NUM_COEFF[1] = 1.0;  // L
  model.adfSAMP_NUM_COEFF[3] = along;
  model.adfSAMP_DEN_COEFF[0] = 1.0;
  model.adfLINE_NUM_COEFF[2] = -1.0;  // P
  model.adfLINE_NUM_COEFF[3] = across;
  model.adfLINE_DEN_COEFF[0] = 1.0;
  model.dfMIN_LONG = -180.0;
  model.dfMIN_LAT = -90.0;
  model.dfMAX_LONG = 180.0;
  model.dfMAX_LAT = 90.0;
  model.dfERR_BIAS = -1.0;
  model.dfERR_RAND = -1.0;
  return model;
}

struct Transformer {
  explicit Transformer(const GDALRPCInfoV2& model)
      : handle(GDALCreateRPCTransformerV2(&model, FALSE, 0.0, nullptr)) {}
  ~Transformer() { GDALDestroyRPCTransformer(handle); }
  void* handle;
};

// Geographic (longitude, latitude) to UTM zone `zone` north or south, in GIS axis order.
std::unique_ptr<OGRCoordinateTransformation> GeographicToUtm(int zone, bool north) {
  OGRSpatialReference geographic, utm;
  geographic.importFromEPSG(4326);
  utm.importFromEPSG((north ? 32600 : 32700) + zone);
  geographic.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  utm.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  return std::unique_ptr<OGRCoordinateTransformation>(OGRCreateCoordinateTransformation(&geographic, &utm));
}

Wml::Point2<double> ToPixel(void* transformer, const Wml::Point3<double>& ground) {
  double x = ground.X(), y = ground.Y(), z = ground.Z();
  int success = 0;
  GDALRPCTransform(transformer, TRUE, 1, &x, &y, &z, &success);
  EXPECT_TRUE(success);
  return {x, y};
}

Wml::Point3<double> ToUtm(OGRCoordinateTransformation& toUtm, const Wml::Point3<double>& ground) {
  double x = ground.X(), y = ground.Y();
  EXPECT_TRUE(toUtm.Transform(1, &x, &y));
  return {x, y, ground.Z()};
}

// Three views of the scene: along-track forward and backward, and one tilted across track.
struct ThreeViews {
  std::vector<GDALRPCInfoV2> models = {AffineModel(0.25, 0.02), AffineModel(-0.2, -0.01),
                                       AffineModel(0.05, 0.3)};
  std::vector<std::unique_ptr<Transformer>> transformers;
  std::vector<void*> handles;
  ThreeViews() {
    for (const GDALRPCInfoV2& model : models) {
      transformers.push_back(std::make_unique<Transformer>(model));
      handles.push_back(transformers.back()->handle);
    }
  }
};

const std::vector<Wml::Point3<double>> kGroundPoints = {
    {7.0, 45.0, 500.0}, {7.004, 44.997, 812.5}, {6.993, 45.006, 123.25}, {7.0071, 45.0042, 1460.0}};

TEST(CRPCIntersection, RecoversGroundPointsFromTwoAndThreeRays) {
  ThreeViews views;
  const std::unique_ptr<OGRCoordinateTransformation> toUtm = GeographicToUtm(32, true);
  ASSERT_NE(toUtm, nullptr);
  for (int count : {2, 3}) {
    CRPCIntersection geographic(count, views.models.data(), views.handles.data(), nullptr);
    CRPCIntersection projected(count, views.models.data(), views.handles.data(), toUtm.get());
    for (const Wml::Point3<double>& truth : kGroundPoints) {
      std::vector<Wml::Point2<double>> pixels;
      for (int i = 0; i < count; ++i)
        pixels.push_back(ToPixel(views.handles[static_cast<std::size_t>(i)], truth));
      std::vector<const Wml::Point2<double>*> observations;
      for (const Wml::Point2<double>& p : pixels) observations.push_back(&p);

      Wml::Point3<double> ground;
      ASSERT_EQ(geographic.Intersect(observations.data(), nullptr, ground), 1) << count;
      EXPECT_NEAR(ground.X(), truth.X(), 1e-7) << count;  // about a centimetre
      EXPECT_NEAR(ground.Y(), truth.Y(), 1e-7) << count;
      EXPECT_NEAR(ground.Z(), truth.Z(), 0.01) << count;

      Wml::Point3<double> map;
      ASSERT_EQ(projected.Intersect(observations.data(), nullptr, map), 1) << count;
      const Wml::Point3<double> expected = ToUtm(*toUtm, truth);
      EXPECT_NEAR(map.X(), expected.X(), 0.01) << count;
      EXPECT_NEAR(map.Y(), expected.Y(), 0.01) << count;
      EXPECT_NEAR(map.Z(), expected.Z(), 0.01) << count;
    }
  }
}

TEST(CRPCIntersection, UsesOnlyImagesWithObservationAndTransformer) {
  ThreeViews views;
  const Wml::Point3<double> truth = kGroundPoints[1];
  std::vector<Wml::Point2<double>> pixels;
  for (void* handle : views.handles) pixels.push_back(ToPixel(handle, truth));
  const Wml::Point2<double>* all[3] = {&pixels[0], &pixels[1], &pixels[2]};
  const Wml::Point3<double> untouched(-1.0, -2.0, -3.0);

  std::vector<void*> withoutFirst = views.handles;
  withoutFirst[0] = nullptr;
  CRPCIntersection three(3, views.models.data(), withoutFirst.data(), nullptr);
  Wml::Point3<double> ground = untouched;
  ASSERT_EQ(three.Intersect(all, nullptr, ground), 1) << "the other two images intersect";
  EXPECT_NEAR(ground.Z(), truth.Z(), 0.01);

  CRPCIntersection two(2, views.models.data(), withoutFirst.data(), nullptr);
  ground = untouched;
  EXPECT_EQ(two.Intersect(all, nullptr, ground), 0) << "one usable image";
  EXPECT_EQ(ground, untouched);

  CRPCIntersection full(3, views.models.data(), views.handles.data(), nullptr);
  const Wml::Point2<double>* onlyOne[3] = {nullptr, &pixels[1], nullptr};
  EXPECT_EQ(full.Intersect(onlyOne, nullptr, ground), 0);
  EXPECT_EQ(full.Intersect(nullptr, nullptr, ground), 0);
  EXPECT_EQ(ground, untouched);

  CRPCIntersection single(1, views.models.data(), views.handles.data(), nullptr);
  EXPECT_EQ(single.Intersect(all, nullptr, ground), 0) << "an object for fewer than two images";
}

// With the first image skipped, each weight still belongs to its own image's ray: the result is
// the weighted point of the two remaining rays, pulled towards the heavier one.
TEST(CRPCIntersection, WeightsFollowTheirImages) {
  ThreeViews views;
  std::vector<void*> handles = views.handles;
  handles[0] = nullptr;
  const Wml::Point3<double> truth = kGroundPoints[2];
  const Wml::Point2<double> second = ToPixel(views.handles[1], truth);
  // Half a pixel across the epipolar direction: the two rays no longer meet.
  const Wml::Point2<double> third = ToPixel(views.handles[2], truth) + Wml::Point2<double>(0.5, 0.0);
  const Wml::Point2<double>* observations[3] = {nullptr, &second, &third};
  const double weights[3] = {1000.0, 1.0, 9.0};

  CRPCIntersection intersection(3, views.models.data(), handles.data(), nullptr);
  Wml::Point3<double> ground;
  ASSERT_EQ(intersection.Intersect(observations, weights, ground), 1);

  Wml::Ray3<double> rays[2];
  const Wml::Point2<double>* pixels[2] = {&second, &third};
  for (int i = 0; i < 2; ++i) {
    Wml::Point3<double> origin;
    Wml::Vector3<double> direction;
    ASSERT_TRUE(
        RpcImageRay(&views.models[i + 1], views.handles[i + 1], nullptr, *pixels[i], origin, direction));
    rays[i] = Wml::Ray3<double>(origin, direction);
  }
  const double ownWeights[2] = {1.0, 9.0};
  const double shiftedWeights[2] = {1000.0, 1.0};
  Wml::Point3<double> expected, wrong;
  ASSERT_EQ(IntersectRays(rays, ownWeights, 2, expected), 1);
  ASSERT_EQ(IntersectRays(rays, shiftedWeights, 2, wrong), 1);
  EXPECT_NEAR(ground.X(), expected.X(), 1e-12);
  EXPECT_NEAR(ground.Y(), expected.Y(), 1e-12);
  EXPECT_NEAR(ground.Z(), expected.Z(), 1e-9);
  EXPECT_GT(std::fabs(expected.Z() - wrong.Z()), 0.1) << "the weights make a difference";
}

TEST(CRPCIntersection, ParallelRaysAreRefused) {
  ThreeViews views;
  const std::vector<GDALRPCInfoV2> same = {views.models[0], views.models[0]};
  const std::vector<void*> handles = {views.handles[0], views.handles[0]};
  const Wml::Point2<double> pixel(410.0, 377.0);
  const Wml::Point2<double>* observations[2] = {&pixel, &pixel};
  CRPCIntersection intersection(2, same.data(), handles.data(), nullptr);
  Wml::Point3<double> ground(1.0, 2.0, 3.0);
  EXPECT_EQ(intersection.Intersect(observations, nullptr, ground), 0);
  EXPECT_EQ(ground, Wml::Point3<double>(1.0, 2.0, 3.0));

  // Parallel in map coordinates, from different origins and in opposite senses.
  const Wml::Ray3<double> parallel[3] = {
      {Wml::Vector3<double>(360000.0, 5000000.0, 900.0), Wml::Vector3<double>(0.6, 0.0, -0.8)},
      {Wml::Vector3<double>(360050.0, 5000020.0, 900.0), Wml::Vector3<double>(0.6, 0.0, -0.8)},
      {Wml::Vector3<double>(359990.0, 4999990.0, 100.0), Wml::Vector3<double>(-0.6, 0.0, 0.8)}};
  EXPECT_EQ(IntersectRays(parallel, nullptr, 3, ground), 0);
  EXPECT_EQ(IntersectRays(parallel, nullptr, 1, ground), 0);
  EXPECT_EQ(ground, Wml::Point3<double>(1.0, 2.0, 3.0));
}

// A failed transform drops that observation only: a pixel whose ground position lies beyond the
// pole cannot be brought into UTM.
TEST(CRPCIntersection, FailedTransformDropsTheObservation) {
  ThreeViews views;
  const std::unique_ptr<OGRCoordinateTransformation> toUtm = GeographicToUtm(32, true);
  const Wml::Point3<double> truth = kGroundPoints[3];
  const Wml::Point2<double> first = ToPixel(views.handles[0], truth);
  const Wml::Point2<double> second = ToPixel(views.handles[1], truth);
  const Wml::Point2<double> beyondThePole(500.0, -2.5e6);

  Wml::Point3<double> origin;
  Wml::Vector3<double> direction;
  EXPECT_FALSE(
      RpcImageRay(&views.models[2], views.handles[2], toUtm.get(), beyondThePole, origin, direction));

  CRPCIntersection three(3, views.models.data(), views.handles.data(), toUtm.get());
  const Wml::Point2<double>* observations[3] = {&first, &second, &beyondThePole};
  Wml::Point3<double> ground;
  ASSERT_EQ(three.Intersect(observations, nullptr, ground), 1);
  const Wml::Point3<double> expected = ToUtm(*toUtm, truth);
  EXPECT_NEAR(ground.X(), expected.X(), 0.01);
  EXPECT_NEAR(ground.Y(), expected.Y(), 0.01);
  EXPECT_NEAR(ground.Z(), expected.Z(), 0.01);

  CRPCIntersection two(2, views.models.data() + 1, views.handles.data() + 1, toUtm.get());
  const Wml::Point2<double>* failing[2] = {&second, &beyondThePole};
  EXPECT_EQ(two.Intersect(failing, nullptr, ground), 0);
}

TEST(RpcImageRay, SpansTwiceTheHeightScaleOrAThousandMetres) {
  struct Case {
    double heightScale;
    double upper;
  };
  for (const Case& c : {Case{500.0, 1500.0}, Case{0.0, 1500.0}, Case{200.0, 900.0}}) {
    const GDALRPCInfoV2 model = AffineModel(0.25, 0.02, c.heightScale == 0.0 ? 500.0 : c.heightScale);
    Transformer transformer(model);
    GDALRPCInfoV2 described = model;  // the ray's heights come from the record handed in
    described.dfHEIGHT_SCALE = c.heightScale;
    Wml::Point3<double> origin;
    Wml::Vector3<double> direction;
    ASSERT_TRUE(RpcImageRay(&described, transformer.handle, nullptr, {321.0, 654.0}, origin, direction));
    EXPECT_DOUBLE_EQ(origin.Z(), c.upper) << c.heightScale;
    EXPECT_NEAR(direction.Length(), 1.0, 1e-12);
    EXPECT_LT(direction.Z(), 0.0) << "downwards";
    // The ray passes through the pixel's ground point at the height offset.
    const double t = (500.0 - origin.Z()) / direction.Z();
    const Wml::Point2<double> back = ToPixel(transformer.handle, origin + direction * t);
    EXPECT_NEAR(back.X(), 321.0, 1e-6);
    EXPECT_NEAR(back.Y(), 654.0, 1e-6);
  }
}

// Objects on different threads share the caller's handles and transformation; each builds its
// own, so the results equal the serial ones.
TEST(CRPCIntersection, ObjectsOnSeveralThreadsAgreeWithTheSerialResult) {
  ThreeViews views;
  const std::unique_ptr<OGRCoordinateTransformation> toUtm = GeographicToUtm(32, true);
  std::vector<Wml::Point2<double>> first, second;
  for (int i = 0; i < 200; ++i) {
    const Wml::Point3<double> ground(6.996 + 0.00004 * i, 44.996 + 0.00003 * i, 300.0 + 4.0 * i);
    first.push_back(ToPixel(views.handles[0], ground));
    second.push_back(ToPixel(views.handles[1], ground));
  }
  auto run = [&](std::vector<Wml::Point3<double>>& out) {
    CRPCIntersection intersection(2, views.models.data(), views.handles.data(), toUtm.get());
    for (std::size_t i = 0; i < first.size(); ++i) {
      const Wml::Point2<double>* observations[2] = {&first[i], &second[i]};
      Wml::Point3<double> ground;
      if (intersection.Intersect(observations, nullptr, ground)) out.push_back(ground);
    }
  };
  std::vector<Wml::Point3<double>> serial;
  run(serial);
  ASSERT_EQ(serial.size(), first.size());
  std::vector<std::vector<Wml::Point3<double>>> results(4);
  std::vector<std::thread> threads;
  for (auto& result : results) threads.emplace_back([&run, &result] { run(result); });
  for (std::thread& thread : threads) thread.join();
  for (const auto& result : results) EXPECT_EQ(result, serial);
}

// The real Pleiades pair: a ground point projected into both images by their own RPCs comes back
// from the two rays in UTM 40 S. A ray is the chord of the model's curved line of sight between
// the heights 1295 m and 3925 m: exact at its ends, and about 3 cm off sideways at mid heights,
// which this pair's small base-to-height ratio turns into some 0.27 m of height.
TEST(CRPCIntersection, RealPleiadesPair) {
  const std::filesystem::path paths[2] = {quivane::testing::DataPath("rpc/img_01.tif"),
                                          quivane::testing::DataPath("rpc/img_02.tif")};
  if (paths[0].empty() || paths[1].empty())
    GTEST_SKIP() << "the Pleiades pair (rpc/img_01.tif, img_02.tif) is missing";
  GDALAllRegister();
  std::vector<GDALRPCInfoV2> models(2);
  for (int i = 0; i < 2; ++i) {
    GDALDatasetH dataset = GDALOpen(paths[i].c_str(), GA_ReadOnly);
    ASSERT_NE(dataset, nullptr);
    ASSERT_TRUE(GDALExtractRPCInfoV2(GDALGetMetadata(dataset, "RPC"), &models[static_cast<std::size_t>(i)]));
    GDALClose(dataset);
  }
  Transformer left(models[0]), right(models[1]);
  void* handles[2] = {left.handle, right.handle};
  const std::unique_ptr<OGRCoordinateTransformation> toUtm = GeographicToUtm(40, false);
  CRPCIntersection intersection(2, models.data(), handles, toUtm.get());
  CRPCIntersection geographic(2, models.data(), handles, nullptr);
  struct Case {
    Wml::Point3<double> ground;
    double heightTolerance;
  };
  const Case cases[] = {{{55.6506840, -21.2319918, 2328.0}, 0.35},
                        {{55.6490, -21.2300, 2275.0}, 0.35},
                        {{55.6515, -21.2315, 2370.0}, 0.35},
                        {{55.6515, -21.2315, 1300.0}, 0.05},
                        {{55.6498, -21.2307, 3900.0}, 0.05}};
  for (const Case& c : cases) {
    const Wml::Point2<double> a = ToPixel(left.handle, c.ground);
    const Wml::Point2<double> b = ToPixel(right.handle, c.ground);
    const Wml::Point2<double>* observations[2] = {&a, &b};
    Wml::Point3<double> ground;
    ASSERT_EQ(intersection.Intersect(observations, nullptr, ground), 1);
    const Wml::Point3<double> expected = ToUtm(*toUtm, c.ground);
    EXPECT_NEAR(ground.X(), expected.X(), 0.05) << c.ground.Z();
    EXPECT_NEAR(ground.Y(), expected.Y(), 0.05) << c.ground.Z();
    EXPECT_NEAR(ground.Z(), expected.Z(), c.heightTolerance) << c.ground.Z();

    // Without a transformation the rays are in degrees and metres: nearly parallel in that mixed
    // space (eigenvalue ratio about 1e-12 here), still intersected, but with distances measured
    // mostly in metres of height the chord's error is no longer small at its ends.
    ASSERT_EQ(geographic.Intersect(observations, nullptr, ground), 1);
    EXPECT_NEAR(ground.X(), c.ground.X(), 1e-6) << c.ground.Z();
    EXPECT_NEAR(ground.Y(), c.ground.Y(), 1e-6) << c.ground.Z();
    EXPECT_NEAR(ground.Z(), c.ground.Z(), 0.35) << c.ground.Z();
  }
}

}  // namespace
