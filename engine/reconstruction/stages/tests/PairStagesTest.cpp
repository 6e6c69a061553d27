// Rectification and dense matching of real pairs of a synthetic block, and the tables of their
// window sizes, method choice and search ranges.
#include <gtest/gtest.h>
#include <opencv2/core/core_c.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <vector>

#include "engine/reconstruction/CGdalImageOpener.h"
#include "engine/reconstruction/CPairImageCache.h"
#include "engine/reconstruction/TileFootprint.h"
#include "engine/reconstruction/stages/CMatcherAdmission.h"
#include "engine/reconstruction/stages/CPairWindowReader.h"
#include "engine/reconstruction/stages/CTilePairRectifier.h"
#include "engine/reconstruction/stages/CTileTrace.h"
#include "engine/reconstruction/stages/CensusPairMatching.h"
#include "engine/reconstruction/stages/DisparityRange.h"
#include "engine/reconstruction/stages/PairDisparity.h"
#include "engine/reconstruction/stages/PairRaster.h"
#include "engine/reconstruction/stages/RectifiedPair.h"
#include "engine/reconstruction/stages/SgbmPairMatching.h"
#include "engine/reconstruction/stages/tests/CSyntheticFrameArea.h"
#include "testing/TemporaryFolder.h"

namespace {

using quivane::testing::SyntheticSceneOptions;
using quivane::testing::TemporaryFolder;
using stage_tests::CSyntheticFrameArea;

// --- Tables ---

struct SizeCase {
  // overlapWidth and factor go in. Wf is the expected width at full size and w the width after
  // reduction by factor, so Wf is w times factor.
  double overlapWidth;
  int factor;
  int Wf, w;
};

class WindowSizes : public testing::TestWithParam<SizeCase> {};

TEST_P(WindowSizes, MultiplesOfFourAtEveryScale) {
  const SizeCase c = GetParam();
  int Wf = 0, H = 0, w = 0, h = 0;
  CTilePairRectifier::WindowSize(c.overlapWidth, 801.7, c.factor, Wf, H, w, h);
  EXPECT_EQ(Wf, c.Wf);
  EXPECT_EQ(w, c.w);
  // Only the width is cut to a multiple of four. The height just loses its fraction, and its
  // reduced form is an integer division: 801 / 2 = 400.
  EXPECT_EQ(H, 801);
  EXPECT_EQ(h, 801 / c.factor);
}

// The rounding happens at the reduced size and is then scaled back up. 1022 at factor 4 gives 255,
// cut to 252, and 252 x 4 = 1008; at factor 2 it gives 511, cut to 508, and so 1016. A width of 7
// at factor 2 gives 3, which cuts to 0.
INSTANTIATE_TEST_SUITE_P(Table, WindowSizes,
                         testing::Values(SizeCase{1001.0, 2, 1000, 500}, SizeCase{1022.0, 2, 1016, 508},
                                         SizeCase{1003.9, 1, 1000, 1000}, SizeCase{1022.0, 4, 1008, 252},
                                         SizeCase{7.0, 2, 0, 0}));

// The template's outlier and spike settings hide their methods in negative numbers; the rules name
// them.
TEST(PairRasterRules, FromTheTemplateSettings) {
  struct OutlierCase {
    int setting;
    bool percentileFilter;
    PairOutlierMethod method;
    int minNeighbours;
  };
  // Zero and positive settings are the minimum itself, while -2, -3 and -4 select other methods.
  // The setting -4 means the percentile method only with percentileFilter on; without it, and for
  // -1 and -5 here, the rule falls back to the neighbour method with a minimum of 0.
  const OutlierCase outliers[] = {
      {5, false, PairOutlierMethod::kMinNeighbours, 5}, {1, true, PairOutlierMethod::kMinNeighbours, 1},
      {0, false, PairOutlierMethod::kMinNeighbours, 0}, {-1, true, PairOutlierMethod::kMinNeighbours, 0},
      {-2, false, PairOutlierMethod::kStatistical, 0},  {-3, true, PairOutlierMethod::kNone, 0},
      {-4, true, PairOutlierMethod::kPercentile, 0},    {-4, false, PairOutlierMethod::kMinNeighbours, 0},
      {-5, true, PairOutlierMethod::kMinNeighbours, 0},
  };
  for (const OutlierCase& c : outliers) {
    const PairOutlierRule rule = OutlierRuleFromSetting(c.setting, c.percentileFilter);
    EXPECT_EQ(rule.method, c.method) << c.setting << (c.percentileFilter ? " with" : " without")
                                     << " percentile";
    EXPECT_EQ(rule.minNeighbours, c.minNeighbours) << c.setting;
  }

  struct SpikeCase {
    int setting;
    SpikeCleaning cleaning;
    int pixels;
  };
  // Positive settings are the area in pixels, and both negative ones give 1024. The setting 0 is
  // checked after the loop, for its cleaning alone, because no area applies when nothing is
  // cleaned.
  const SpikeCase spikes[] = {
      {256, SpikeCleaning::kBelowArea, 256},
      {1, SpikeCleaning::kBelowArea, 1},
      {-1, SpikeCleaning::kBelowArea, 1024},
      {-300, SpikeCleaning::kBelowArea, 1024},
  };
  for (const SpikeCase& c : spikes) {
    const SpikeAreaRule rule = SpikeAreaRuleFromSetting(c.setting);
    EXPECT_EQ(rule.cleaning, c.cleaning) << c.setting;
    EXPECT_EQ(rule.pixels, c.pixels) << c.setting;
  }
  EXPECT_EQ(SpikeAreaRuleFromSetting(0).cleaning, SpikeCleaning::kNone);
  // The settings' defaults are the template's -1 and 256.
  const PairRasterSettings defaults;
  EXPECT_EQ(defaults.outliers.method, PairOutlierMethod::kMinNeighbours);
  EXPECT_EQ(defaults.outliers.minNeighbours, 0);
  EXPECT_EQ(defaults.spikeArea.cleaning, SpikeCleaning::kBelowArea);
  EXPECT_EQ(defaults.spikeArea.pixels, 256);
}

// disparity is the setting. Where it is positive the range starts at minus half of it: 40 starts
// at -20, and 300 at -150. The cases with 0 or -1 take the range from the measured offsets or,
// without any, from a default.
struct RangeCase {
  bool census;
  int disparity, factor, greyWidth;
  MeasuredOffsets offsets;
  int minDisparity, numDisparities;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RangeCase. Without it a failing case would be reported as raw bytes.
void PrintTo(const RangeCase& c, std::ostream* os) {
  *os << (c.census ? "census" : "sgbm") << " D=" << c.disparity << " f=" << c.factor
      << " width=" << c.greyWidth << (c.offsets.measured ? " measured " : " unmeasured ") << c.offsets.low
      << ".." << c.offsets.high;
}

class DisparityRanges : public testing::TestWithParam<RangeCase> {};

TEST_P(DisparityRanges, FromSettingOrOffsets) {
  const RangeCase c = GetParam();
  const DisparityRange range = c.census ? CensusDisparityRange(c.disparity, c.factor, c.greyWidth, c.offsets)
                                        : SgbmDisparityRange(c.disparity, c.factor, c.greyWidth, c.offsets);
  EXPECT_EQ(range.minDisparity, c.minDisparity);
  EXPECT_EQ(range.numDisparities, c.numDisparities);
  // OpenCV's semi-global block matcher accepts only disparity counts divisible by 16; the census
  // ranges keep the same rule.
  EXPECT_EQ(range.numDisparities % 16, 0);
}

const MeasuredOffsets kUnmeasured{};
const MeasuredOffsets kTenToTwenty{true, 10, 20};

// For block matching, offsets from 10 start at 10 - 16 = -6; widening the 32 disparities to 64
// puts half of the extra 32 below, which gives -22. For census, offsets -5..40 with 32 on each
// side span -37..72, which is 109 and is rounded up to 112. The setting 300 is held at 256
// disparities but still starts at -150.
INSTANTIATE_TEST_SUITE_P(
    Table, DisparityRanges,
    testing::Values(
        // Semi-global block matching: 16 pixels of margin, a default range widened to 64.
        RangeCase{false, -1, 1, 500, kTenToTwenty, -22, 64},
        RangeCase{false, 0, 1, 500, kTenToTwenty, -6, 32},
        RangeCase{false, -1, 1, 1200, kUnmeasured, -100, 208},
        RangeCase{false, -1, 2, 300, kUnmeasured, -25, 64}, RangeCase{false, -1, 4, 60, kUnmeasured, -26, 64},
        RangeCase{false, 40, 1, 500, kUnmeasured, -20, 48},
        // Census: 32 pixels of margin, at most 256 disparities.
        RangeCase{true, -1, 1, 500, MeasuredOffsets{true, -5, 40}, -37, 112},
        RangeCase{true, -1, 1, 500, kTenToTwenty, -22, 80},
        RangeCase{true, 300, 1, 500, kUnmeasured, -150, 256},
        RangeCase{true, -1, 1, 300, kUnmeasured, -32, 64}, RangeCase{true, 0, 1, 300, kUnmeasured, -32, 64}));

// Where known is false, ChooseMethod must refuse the algorithm, and the method and turned entries
// of that row are not looked at.
struct MethodCase {
  RectificationAlgo algo;
  double rightKappaDegrees;  // the right camera's heading; the baseline runs east
  bool known;
  int method;
  bool turned;
};

class MethodChoice : public testing::TestWithParam<MethodCase> {};

TEST_P(MethodChoice, FollowsBaselineAndHeadings) {
  const MethodCase c = GetParam();
  fenx::COrientation left(0.01), right(0.01);
  left.SetN(Wml::Point3<double>(0, 0, 1000));
  right.SetN(Wml::Point3<double>(400, 30, 1000));  // azimuth 4.3 degrees
  Wml::Matrix3<double> rotation;
  // The left camera is turned by 0.05 radians, about 2.9 degrees, which keeps it close to the
  // baseline. What separates the cases is the right camera: a heading of 10 degrees is about 6 off
  // the baseline, one of 40 about 36.
  rotation.FromEulerAnglesXYZ(0.0, 0.0, 0.05);
  left.SetRotMat(rotation);
  rotation.FromEulerAnglesXYZ(0.0, 0.0, c.rightKappaDegrees * M_PI / 180.0);
  right.SetRotMat(rotation);
  imageStruct a, b;
  a.pOrientation = &left;
  b.pOrientation = &right;
  // Starts at a value no case expects, so a choice that reports success without setting the method
  // is caught.
  int method = -7;
  bool turned = false;
  ASSERT_EQ(CTilePairRectifier::ChooseMethod(c.algo, a, b, method, turned), c.known);
  if (!c.known) return;
  EXPECT_EQ(method, c.method);
  EXPECT_EQ(turned, c.turned);
}

// With the right camera near the baseline, both the automatic and the turned setting take method 1
// unturned. At 40 degrees the automatic setting changes to method 0, while the turned one stays
// with method 1 and turns the window. The plain setting gives method 0 even there.
INSTANTIATE_TEST_SUITE_P(Table, MethodChoice,
                         testing::Values(MethodCase{RECTIFICATION_AUTO, 10.0, true, 1, false},
                                         MethodCase{RECTIFICATION_AUTO, 40.0, true, 0, false},
                                         MethodCase{RECTIFICATION_TURNED, 10.0, true, 1, false},
                                         MethodCase{RECTIFICATION_TURNED, 40.0, true, 1, true},
                                         MethodCase{RECTIFICATION_PLAIN, 40.0, true, 0, false},
                                         MethodCase{static_cast<RectificationAlgo>(2), 0.0, false, 0,
                                                    false}));

// --- Real pairs of the synthetic block ---

class PairStages : public testing::Test {
 protected:
  // Builds the scene once per test suite, since it is shared by all tests of the suite. It runs
  // again for the suite of the derived fixture PairRectification, which uses the same two
  // pointers. The folder has to exist before the area, which is given its path.
  static void SetUpTestSuite() {
    s_Folder = new TemporaryFolder("pair-scene");
    s_Area = new CSyntheticFrameArea(SyntheticSceneOptions::Small(), s_Folder->Path());
  }
  static void TearDownTestSuite() {
    // Deleted in reverse order of creation, so the area goes while its folder still exists.
    delete s_Area;
    delete s_Folder;
  }

  // Opener and cache are new for every test, so no test depends on what an earlier one loaded.
  // Every image is registered under tile 0 by its position in the array.
  void SetUp() override {
    ASSERT_TRUE(s_Area->IsValid());
    CArray<imageStruct*>& images = s_Area->Images();
    m_Opener = std::make_unique<CGdalImageOpener>(images);
    m_Cache = std::make_unique<CPairImageCache>(static_cast<int>(images.GetSize()), 1, 64, 0, m_Opener.get());
    std::vector<int> all;
    for (int i = 0; i < images.GetSize(); ++i) all.push_back(i);
    m_Cache->RegisterTileImages(0, all);
  }

  static const imageStruct& Image(const char* name) {
    const CArray<imageStruct*>& images = s_Area->Images();
    for (INT_PTR i = 0; i < images.GetSize(); ++i)
      if (images[i]->name == name) return *images[i];
    // ADD_FAILURE records the failure without leaving the function, which ASSERT macros could not
    // do here because a value is returned. The first image then stands in so that the reference
    // stays valid.
    ADD_FAILURE() << name;
    return *images[0];
  }

  // Reference-surface points on a 23 x 23 grid over an 80 m square midway between two images.
  static CArray<Wml::Point3<double>> Samples(const imageStruct& a, const imageStruct& b, bool truth = false) {
    const Wml::Point3<double> pa = a.pOrientation->GetN(), pb = b.pOrientation->GetN();
    const double cx = (pa.X() + pb.X()) / 2, cy = (pa.Y() + pb.Y()) / 2;
    CArray<Wml::Point3<double>> samples;
    // 23 points per side over 80 m are 80 / 22, about 3.6 m, apart and make 529 samples.
    for (int j = 0; j < 23; ++j)
      for (int i = 0; i < 23; ++i) {
        const double x = cx - 40 + i * 80.0 / 22, y = cy - 40 + j * 80.0 / 22;
        // The flag changes only the height. With the same two images, sample i of both versions
        // therefore shares its x and y, and the versions differ just by the terrain's distance
        // from the reference surface.
        const double z = truth ? s_Area->Scene().TruthHeight(x, y) : s_Area->Scene().ReferenceHeight(x, y);
        samples.Add(Wml::Point3<double>(x, y, z));
      }
    return samples;
  }

  // A ground point in the rectified left and right images.
  static void Rectified(const RectifiedPair& pair, const imageStruct& left, const imageStruct& right,
                        const Wml::Point3<double>& ground, cv::Point2d& inLeft, cv::Point2d& inRight) {
    // The left point goes through the pair's own mapping, but the right one is built up step by
    // step: ground to image pixel, pixel to the reduced window by offset and factor, then the turn
    // if there is one, then into the rectified frame. The order matters, because MRinv leads from
    // the rectified frame to the window after its turn.
    const Wml::Point2<double> l = left.pOrientation->Pt3dToPix(ground),
                              r = right.pOrientation->Pt3dToPix(ground);
    inLeft = pair.LeftToRectified(cv::Point2d(l.X(), l.Y()));
    cv::Point2d window((r.X() - pair.x0R) / pair.factor, (r.Y() - pair.y0R) / pair.factor);
    if (pair.turned) window = MapPoint(pair.rightTurn, window);
    // MRinv maps rectified pixels back to the window, so its inverse is needed to go forwards.
    inRight = MapPoint(pair.MRinv.inv(), window);
  }

  // The pair rectified plainly at full size from `samples`.
  bool RectifyPlain(const imageStruct& left, const imageStruct& right,
                    const CArray<Wml::Point3<double>>& samples, RectifiedPair& pair,
                    CTileTrace& trace) const {
    // Reader and rectifier live only for this call, while pair and trace belong to the caller.
    // Only success or failure is passed on; a test that needs the reason calls Rectify itself.
    const CPairWindowReader reader(m_Cache.get(), false);
    CTilePairRectifier rectifier(samples, 1, RECTIFICATION_PLAIN, reader);
    return rectifier.Rectify(left, right, pair, trace).IsOk();
  }

  static CTileTrace Trace() { return CTileTrace(nullptr, cv::getTickCount(), false, nullptr, 0); }

  static TemporaryFolder* s_Folder;
  static CSyntheticFrameArea* s_Area;
  // The cache is given a bare pointer to the opener. Members are destroyed in reverse order of
  // declaration, so this order makes the cache go first.
  std::unique_ptr<CGdalImageOpener> m_Opener;
  std::unique_ptr<CPairImageCache> m_Cache;
};

TemporaryFolder* PairStages::s_Folder = nullptr;
CSyntheticFrameArea* PairStages::s_Area = nullptr;

// rowTolerance limits the median row difference between the two rectified images; nine tenths of
// the samples must stay within twice that value.
struct RectifyCase {
  const char* left;
  const char* right;
  RectificationAlgo algo;
  int factor;
  int method;
  bool turned;
  double rowTolerance;  // pixels of the rectified images
};

// Names the pair in failure reports. GoogleTest looks it up through the namespace of RectifyCase,
// so the two must stay together.
void PrintTo(const RectifyCase& c, std::ostream* os) {
  *os << c.left << "-" << c.right << " algo " << c.algo << " f " << c.factor;
}

class PairRectification : public PairStages, public testing::WithParamInterface<RectifyCase> {};

// The reference surface's samples fall on one row of both rectified images (method 1 maps the right
// window by one homography, so samples off its plane keep some parallax across rows as well).
TEST_P(PairRectification, SamplesShareTheirRows) {
  const RectifyCase c = GetParam();
  const imageStruct& left = Image(c.left);
  const imageStruct& right = Image(c.right);
  const CArray<Wml::Point3<double>> samples = Samples(left, right);
  const CPairWindowReader reader(m_Cache.get(), false);
  CTilePairRectifier rectifier(samples, c.factor, c.algo, reader);
  RectifiedPair pair;
  CTileTrace trace = Trace();
  ASSERT_TRUE(rectifier.Rectify(left, right, pair, trace));
  EXPECT_EQ(pair.method, c.method);
  EXPECT_EQ(pair.turned, c.turned);
  // Divisibility by four times the factor at full size is what leaves the reduced width w a
  // multiple of four.
  EXPECT_EQ(pair.Wf % (4 * c.factor), 0);
  EXPECT_EQ(pair.w * c.factor, pair.Wf);
  ASSERT_TRUE(pair.leftWindow && pair.rectLeft && pair.rectRight);
  EXPECT_EQ(pair.rectLeft->width, pair.rectRight->width);

  std::vector<double> rowErrors;
  for (INT_PTR i = 0; i < samples.GetSize(); ++i) {
    cv::Point2d l, r;
    Rectified(pair, left, right, samples[i], l, r);
    // Samples that fall outside the rectified left image say nothing about row alignment and are
    // skipped. The check for more than 200 errors below keeps the statistics from resting on a
    // handful of samples.
    if (l.x < 0 || l.y < 0 || l.x >= pair.rectLeft->width || l.y >= pair.rectLeft->height) continue;
    rowErrors.push_back(std::fabs(l.y - r.y));
  }
  ASSERT_GT(rowErrors.size(), 200u);
  std::sort(rowErrors.begin(), rowErrors.end());
  // Median and ninth decile are read from the sorted list: with 300 errors these are entries 150
  // and 270. A few outlying samples therefore cannot fail the test, as a limit on the maximum
  // would.
  EXPECT_LT(rowErrors[rowErrors.size() / 2], c.rowTolerance);
  EXPECT_LT(rowErrors[rowErrors.size() * 9 / 10], 2 * c.rowTolerance);
}

INSTANTIATE_TEST_SUITE_P(Pairs, PairRectification,
                         testing::Values(RectifyCase{"s1_02", "s1_03", RECTIFICATION_PLAIN, 1, 0, false, 0.3},
                                         RectifyCase{"s1_02", "s1_03", RECTIFICATION_PLAIN, 2, 0, false, 0.3},
                                         RectifyCase{"s1_02", "s1_03", RECTIFICATION_AUTO, 1, 1, false, 1.0},
                                         RectifyCase{"s1_03", "s2_02", RECTIFICATION_PLAIN, 1, 0, false, 0.3},
                                         RectifyCase{"s1_03", "s2_02", RECTIFICATION_TURNED, 1, 1, true, 1.0},
                                         RectifyCase{"s1_03", "s2_02", RECTIFICATION_TURNED, 2, 1, true,
                                                     1.0}));

// Exactly 128 samples seen by both images are enough; 127 are not.
TEST(PadAndShiftGreyPair, NeedsTheRightImageTenPixelsWiderThanTheShift) {
  // |minDisparity| 20: a right image of 30 columns leaves 10 to shift, one of 29 only 9.
  for (const int rightWidth : {29, 30}) {
    ImagePtr left(cvCreateImage(cvSize(40, 8), IPL_DEPTH_8U, 1)),
        right(cvCreateImage(cvSize(rightWidth, 8), IPL_DEPTH_8U, 1));
    cvSet(left.get(), cvScalarAll(50));
    cvSet(right.get(), cvScalarAll(90));
    PairDisparity out;
    out.greyLeft = left.get();
    out.greyRight = right.get();
    out.minDisparity = -20;
    ImagePtr paddedLeft, shiftedRight;
    EXPECT_EQ(PadAndShiftGreyPair(out, IPL_DEPTH_8U, paddedLeft, shiftedRight), rightWidth == 30)
        << rightWidth;
    out.greyLeft = out.greyRight = nullptr;  // the images belong to the test
  }
}

TEST_F(PairStages, NeedsAtLeast128Correspondences) {
  const imageStruct& left = Image("s1_02");
  const imageStruct& right = Image("s1_03");
  const CArray<Wml::Point3<double>> all = Samples(left, right);
  // The samples both images see, every third one so that they still spread over the overlap.
  std::vector<Wml::Point3<double>> seen;
  // Keeps samples that project into columns 0 to 399 and rows 0 to 299 of both images, so that
  // each one handed to the rectifier counts as a correspondence and the number given is the number
  // seen.
  for (INT_PTR i = 0; i < all.GetSize(); ++i) {
    const Wml::Point2<double> l = left.pOrientation->Pt3dToPix(all[i]),
                              r = right.pOrientation->Pt3dToPix(all[i]);
    if (l.X() >= 0 && l.Y() >= 0 && l.X() <= 399 && l.Y() <= 299 && r.X() >= 0 && r.Y() >= 0 &&
        r.X() <= 399 && r.Y() <= 299)
      seen.push_back(all[i]);
  }
  // The loop below reads up to index 3 x 127 = 381, so 384 entries are enough for both counts.
  ASSERT_GE(seen.size(), 3 * 128u);
  const CPairWindowReader reader(m_Cache.get(), false);
  for (int count : {128, 127}) {
    CArray<Wml::Point3<double>> samples;
    for (int i = 0; i < count; ++i) samples.Add(seen[static_cast<size_t>(3 * i)]);
    CTilePairRectifier rectifier(samples, 1, RECTIFICATION_PLAIN, reader);
    RectifiedPair pair;
    CTileTrace trace = Trace();
    const quivane::CStatus rectified = rectifier.Rectify(left, right, pair, trace);
    EXPECT_EQ(rectified.IsOk(), count == 128) << count;
    // Success carries an empty reason. On failure the text has to name both the number found and
    // the number needed.
    EXPECT_EQ(rectified.Reason(),
              count == 128
                  ? ""
                  : "too few correspondences (127 reference samples seen by both images, 128 needed)");
  }
}

// An image that failed to open (or is not in the cache) skips every pair that needs it.
TEST_F(PairStages, PairsOfAnImageThatCannotBeReadAreSkipped) {
  // A copy keeps the name and the camera of s1_02, so its geometry still works and the message
  // names that image. Only the index changes, to one that SetUp did not register with the cache.
  imageStruct missing = Image("s1_02");
  missing.index = 99;
  const CArray<Wml::Point3<double>> samples = Samples(missing, Image("s1_03"));
  const CPairWindowReader reader(m_Cache.get(), false);
  CTilePairRectifier rectifier(samples, 1, RECTIFICATION_PLAIN, reader);
  RectifiedPair pair;
  CTileTrace trace = Trace();
  EXPECT_EQ(rectifier.Rectify(missing, Image("s1_03"), pair, trace).Reason(),
            "the window of s1_02 cannot be read");
  // The same image now stands on the right: either side must be named as the cause, and neither
  // failure may leave a left window behind.
  EXPECT_EQ(rectifier.Rectify(Image("s1_03"), missing, pair, trace).Reason(),
            "the window of s1_02 cannot be read");
  EXPECT_EQ(pair.leftWindow, nullptr);
  // The same rectifier and the same pair object still work after two failures, so a failed pair
  // does not spoil the next one.
  EXPECT_TRUE(rectifier.Rectify(Image("s1_02"), Image("s1_03"), pair, trace));
}

// Both matchers find the disparity that the truth gives: a truth point at (x, y) of the rectified
// left image lies at (x - d, y) of the rectified right one.
TEST_F(PairStages, APairNeedsPointsAtSevenAndAHalfPercentOfItsSamplePositions) {
  // Without a disparity no sample gives a point: the pair fails, and its reason names the fewest
  // points it needed, 7.5 % of the positions sampled (every pixel of the window but a 3-pixel rim).
  const imageStruct& left = Image("s1_02");
  const imageStruct& right = Image("s1_03");
  RectifiedPair pair;
  CTileTrace trace = Trace();
  ASSERT_TRUE(RectifyPlain(left, right, Samples(left, right), pair, trace));
  PairDisparity disparity;
  SgbmMatchSettings match;
  ASSERT_TRUE(MatchPairSgbm(pair, match, disparity, trace));
  // The matching above serves to give the disparity its images at the right size; every value is
  // now overwritten with the marker for no disparity.
  cvSet(disparity.disparity, cvScalarAll(-9999.0));
  // A rim of 3 pixels on both sides takes 6 off each direction. A window of 400 x 300 would have
  // 394 x 294 = 115836 positions and need 8687 points, the fraction being cut off.
  const int64_t positions = static_cast<int64_t>(pair.Wf - 6) * (pair.H - 6);
  TileFootprint footprint;
  PairRasterSettings settings;
  settings.cellSize = 0.5;
  settings.pointStep = 1;
  // Outlier removal, spike cleaning and hole filling are switched off, so the count of points is
  // what decides the result.
  settings.outliers.method = PairOutlierMethod::kNone;
  settings.spikeArea.cleaning = SpikeCleaning::kNone;
  settings.fillHoles = false;
  TileRasters tile;
  // The name given here becomes the prefix of the failure text checked below.
  tile.StartPair("pair 0");
  EXPECT_FALSE(MakePairRaster(0, *left.pOrientation, *right.pOrientation, pair, disparity, footprint,
                              settings, nullptr, tile, trace));
  ASSERT_EQ(tile.pairFailures.size(), 1u);
  EXPECT_EQ(tile.pairFailures[0], "pair 0: too few points (0 of " +
                                      std::to_string(static_cast<int64_t>(positions * 0.075)) + " needed)");
}

TEST_F(PairStages, MatchersFindTheTruthDisparity) {
  const imageStruct& left = Image("s1_02");
  const imageStruct& right = Image("s1_03");
  const CArray<Wml::Point3<double>> samples = Samples(left, right);
  // The pair is rectified from reference heights, but the matchers are judged at the true heights,
  // since the images show the true terrain.
  const CArray<Wml::Point3<double>> truth = Samples(left, right, true);
  CMatcherAdmission admission(64000, 1);
  for (bool census : {false, true}) {
    // Each round rectifies anew, because matching uses up the rectified images: rectLeft is null
    // afterwards.
    RectifiedPair pair;
    CTileTrace trace = Trace();
    ASSERT_TRUE(RectifyPlain(left, right, samples, pair, trace));
    PairDisparity disparity;
    SgbmMatchSettings settings;
    settings.windowSize = 5;
    ASSERT_TRUE(census ? MatchPairCensus(pair, -1, admission, nullptr, nullptr, disparity, trace)
                       : MatchPairSgbm(pair, settings, disparity, trace));
    EXPECT_EQ(pair.rectLeft, nullptr);
    ASSERT_TRUE(disparity.disparity && disparity.scaled && disparity.contentMask);

    std::vector<double> errors;
    int measured = 0;
    for (INT_PTR i = 0; i < truth.GetSize(); ++i) {
      cv::Point2d l, r;
      Rectified(pair, left, right, truth[i], l, r);
      const int x = static_cast<int>(std::lround(l.x)), y = static_cast<int>(std::lround(l.y));
      if (x < 0 || y < 0 || x >= disparity.disparity->width || y >= disparity.disparity->height) continue;
      // Counts each truth point inside the image before asking whether a disparity exists there,
      // so that the share of matched points can be checked as well as their accuracy.
      ++measured;
      const double d = cvGetReal2D(disparity.disparity, y, x);
      // Both markers for a missing disparity are skipped, values that are not finite and -9999,
      // since one loop serves both matchers.
      if (!std::isfinite(d) || d == -9999.0) continue;
      errors.push_back(std::fabs(d - (l.x - r.x)));
    }
    ASSERT_GT(measured, 200) << census;
    // More than 40 % of the points must have a disparity: with 250 measured, at least 101. Without
    // this limit a matcher that answered only in a few easy places would pass on accuracy alone.
    EXPECT_GT(errors.size(), measured * 4u / 10) << census;
    std::sort(errors.begin(), errors.end());
    // The median error must stay under half a pixel and the eighth decile under 1.5, which leaves
    // room for wrong matches in the remaining fifth.
    EXPECT_LT(errors[errors.size() / 2], 0.5) << census;
    EXPECT_LT(errors[errors.size() * 8 / 10], 1.5) << census;
  }
}

// The census stage keeps disparities only inside the fully searched column band where both padded
// images have content, and marks exactly those pixels in its content mask.
TEST_F(PairStages, CensusBandAndContentMask) {
  const imageStruct& left = Image("s1_02");
  const imageStruct& right = Image("s1_03");
  const CArray<Wml::Point3<double>> samples = Samples(left, right);
  RectifiedPair pair;
  CTileTrace trace = Trace();
  ASSERT_TRUE(RectifyPlain(left, right, samples, pair, trace));
  PairDisparity disparity;
  CMatcherAdmission admission(64000, 1);
  ASSERT_TRUE(MatchPairCensus(pair, 64, admission, nullptr, nullptr, disparity, trace));
  EXPECT_EQ(disparity.minDisparity, -32);
  EXPECT_EQ(disparity.numDisparities, 64);
  EXPECT_EQ(disparity.disparity->width % 4, 0);
  // Outside these columns part of the search would leave the right image, as the partner of x lies
  // at x - d. With disparities from -32 and 64 of them the band starts at column 32; in an image
  // 400 wide it ends at 399 - 32 = 367.
  const int first = disparity.minDisparity + disparity.numDisparities;
  const int last = disparity.disparity->width - 1 + disparity.minDisparity;
  int inBand = 0;
  for (int y = 0; y < disparity.disparity->height; ++y)
    for (int x = 0; x < disparity.disparity->width; ++x) {
      const double d = cvGetReal2D(disparity.disparity, y, x);
      const double mask = cvGetReal2D(disparity.contentMask, y, x);
      const bool band = x >= first && x <= last;
      // Outside the band both images must say so: no disparity, and a mask of 0.
      if (!band) {
        EXPECT_TRUE(std::isnan(d)) << x << "," << y;
        EXPECT_EQ(mask, 0.0) << x << "," << y;
      }
      if (std::isfinite(d)) {
        EXPECT_EQ(mask, 255.0);
        // The lowest disparity of the range itself must not appear as a result, hence greater than
        // and not equal.
        EXPECT_GT(d, disparity.minDisparity);
        // The scaled image holds the distance from dmin times scale, with the fraction cut off and
        // not rounded.
        EXPECT_EQ(cvGetReal2D(disparity.scaled, y, x), std::trunc((d - disparity.dmin) * disparity.scale));
      }
      inBand += band && mask == 255.0;
    }
  // Makes sure there were enough pixels with content in the band; an empty result would satisfy
  // the checks in the loop.
  EXPECT_GT(inBand, 1000);
}

// The shifted right image must keep at least 10 columns.
TEST_F(PairStages, CensusRefusesARightImageNarrowerThanItsShift) {
  RectifiedPair pair;
  pair.rectLeft = cvCreateImage(cvSize(45, 30), IPL_DEPTH_8U, 3);
  pair.rectRight = cvCreateImage(cvSize(45, 30), IPL_DEPTH_8U, 3);
  cvSet(pair.rectLeft, cvScalarAll(100));
  cvSet(pair.rectRight, cvScalarAll(100));
  PairDisparity disparity;
  CMatcherAdmission admission(64000, 1);
  CTileTrace trace = Trace();
  // A shift by 40 leaves 45 - 40 = 5 columns, fewer than the 10 required.
  EXPECT_FALSE(MatchPairCensus(pair, 80, admission, nullptr, nullptr, disparity, trace));  // minDisparity -40
  // A refused pair must not stay counted as running, or it would take room from later ones.
  EXPECT_EQ(admission.GetRunning(), 0);
}

// The height direction follows the pair's geometry: of two truth points, the one with the larger
// disparity lies lower exactly when the direction is 1. Rays that never meet (one camera twice)
// give no direction, and the pair then gives no raster.
TEST_F(PairStages, HeightDirectionFollowsTheGeometry) {
  const imageStruct& left = Image("s1_02");
  const imageStruct& right = Image("s1_03");
  const CArray<Wml::Point3<double>> samples = Samples(left, right);
  RectifiedPair pair;
  CTileTrace trace = Trace();
  ASSERT_TRUE(RectifyPlain(left, right, samples, pair, trace));
  const int direction = HeightDirection(*left.pOrientation, *right.pOrientation, pair);
  ASSERT_TRUE(direction == 0 || direction == 1);

  // Entry 264 of the 529 samples is the middle of the 23 x 23 grid, midway between the two
  // cameras.
  const Wml::Point3<double> centre = samples[samples.GetSize() / 2];
  double disparity[2];
  for (int k = 0; k < 2; ++k) {
    cv::Point2d l, r;
    // The two points differ by 30 m in height alone, so the change in disparity comes from height
    // and gives the expected direction independently of HeightDirection.
    Rectified(pair, left, right, Wml::Point3<double>(centre.X(), centre.Y(), centre.Z() + 30.0 * k), l, r);
    disparity[k] = l.x - r.x;
  }
  // disparity[1] belongs to the point 30 m higher.
  EXPECT_EQ(direction, disparity[1] < disparity[0] ? 1 : 0);

  EXPECT_EQ(HeightDirection(*left.pOrientation, *left.pOrientation, pair), -1);
  PairDisparity matched;
  SgbmMatchSettings settings;
  settings.windowSize = 5;
  // The disparity comes from the real pair, so what keeps MakePairRaster from giving a raster is
  // the left camera passed for both sides.
  ASSERT_TRUE(MatchPairSgbm(pair, settings, matched, trace));
  TileFootprint footprint;
  PairRasterSettings raster;
  raster.cellSize = 1.0;
  TileRasters tile;
  EXPECT_FALSE(MakePairRaster(0, *left.pOrientation, *left.pOrientation, pair, matched, footprint, raster,
                              nullptr, tile, trace));
  EXPECT_TRUE(tile.rasters.empty());
}

}  // namespace
