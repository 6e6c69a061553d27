/*
 * Exercises CStereoMatch::match on synthetic image pairs with known disparity, and on pairs it has
 * to refuse or abandon. Most tests generate a pair with MakeStereogram, run it through Match,
 * which converts between cv::Mat and IplImage, and compare the outcome with the truth or with
 * another run. In the float result NaN marks a pixel without disparity, and an empty Mat from
 * Match stands for a null return. The threaded cancel test records its observations in globals
 * through a message pump hook, so it resets them before each run.
 */
#include <gtest/gtest.h>
#include <opencv2/core/core_c.h>

#include <cmath>
#include <cstring>
#include <future>
#include <limits>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <thread>

#include "engine/stereo/matcher/CStereoMatch.h"
#include "engine/stereo/matcher/tests/RandomDotStereogram.h"
#include "platform/photogrammetry/ImagePtr.h"
#include "platform/tools/GRV_PumpMessages.h"

namespace stereo_matching {
namespace {

using testing::MakeStereogram;
using testing::ShareWithin;
using testing::Stereogram;

using Image = ImagePtr;

// The IplImage header merely borrows the Mat's pixels; the clone has its own, so the returned
// image does not depend on mat staying alive.
Image ToImage(const cv::Mat& mat) {
  IplImage header = cvIplImage(mat);
  return Image(cvCloneImage(&header));
}

// cvCreateImage leaves the pixels uninitialised, hence the explicit zeroing.
Image Blank(int width, int height, int depth, int channels) {
  Image image(cvCreateImage(cvSize(width, height), depth, channels));
  cvSetZero(image.get());
  return image;
}

// The ratio is handed out even when match returns null, which lets the cancel test check it. It
// starts at -1, so a run that never wrote it can be told apart from one that wrote 0.
cv::Mat Match(const cv::Mat& left, const cv::Mat& right, int count, bool threads, float* ratio = nullptr,
              int* cancel = nullptr) {
  Image l = ToImage(left);
  Image r = ToImage(right);
  IplImage* pair[2] = {l.get(), r.get()};
  float consistency = -1.0f;
  Image result(CStereoMatch().match(pair, count, threads, consistency, cancel));
  if (ratio) *ratio = consistency;
  // cvarrToMat gives a view of pixels that `result` frees on return, so the clone is required.
  return result ? cv::cvarrToMat(result.get()).clone() : cv::Mat();
}

// Pixels whose window and disparity range lie inside both images.
cv::Rect Interior(const cv::Mat& image, int count) {
  // For a 200 x 120 image and a count of 32 this is columns 36 .. 195 and rows 4 .. 115: the
  // disparity range is left out on the left side, and a margin of 4 pixels on every side.
  return cv::Rect(count + 4, 4, image.cols - count - 8, image.rows - 8);
}

TEST(CStereoMatch, RefusesPairsItCannotMatch) {
  // The rows aim at one condition each. For instance 272 is a multiple of 8, so it cannot be
  // refused for the reason that 12 is, and the small images use a count of 8.
  const struct Case {
    const char* name;
    int width[2];
    int height;
    int depth[2];
    int channels[2];
    int count;
  } cases[] = {
      {"float images", {40, 40}, 20, {IPL_DEPTH_32F, IPL_DEPTH_32F}, {1, 1}, 16},
      {"different depths", {40, 40}, 20, {IPL_DEPTH_8U, IPL_DEPTH_16U}, {1, 1}, 16},
      {"different sizes", {40, 41}, 20, {IPL_DEPTH_8U, IPL_DEPTH_8U}, {1, 1}, 16},
      {"different channels", {40, 40}, 20, {IPL_DEPTH_8U, IPL_DEPTH_8U}, {1, 3}, 16},
      {"16-bit colour", {40, 40}, 20, {IPL_DEPTH_16U, IPL_DEPTH_16U}, {3, 3}, 16},
      {"two channels", {40, 40}, 20, {IPL_DEPTH_8U, IPL_DEPTH_8U}, {2, 2}, 16},
      {"count not a multiple of 8", {40, 40}, 20, {IPL_DEPTH_8U, IPL_DEPTH_8U}, {1, 1}, 12},
      {"count 0", {40, 40}, 20, {IPL_DEPTH_8U, IPL_DEPTH_8U}, {1, 1}, 0},
      {"count beyond the selection buffer", {40, 40}, 20, {IPL_DEPTH_8U, IPL_DEPTH_8U}, {1, 1}, 272},
      {"8 columns", {8, 8}, 20, {IPL_DEPTH_8U, IPL_DEPTH_8U}, {1, 1}, 8},
      {"2 rows", {40, 40}, 2, {IPL_DEPTH_8U, IPL_DEPTH_8U}, {1, 1}, 8},
  };
  for (const Case& c : cases) {
    Image left = Blank(c.width[0], c.height, c.depth[0], c.channels[0]);
    Image right = Blank(c.width[1], c.height, c.depth[1], c.channels[1]);
    IplImage* pair[2] = {left.get(), right.get()};
    // An arbitrary marker: a refused pair must leave the ratio untouched, unlike a cancelled run,
    // which sets it to 0.
    float consistency = 42.0f;
    EXPECT_EQ(CStereoMatch().match(pair, c.count, false, consistency, nullptr), nullptr) << c.name;
    EXPECT_EQ(consistency, 42.0f) << c.name;
  }
  Image left = Blank(40, 20, IPL_DEPTH_8U, 1);
  // A missing second image must also be refused.
  IplImage* pair[2] = {left.get(), nullptr};
  float consistency = 42.0f;
  EXPECT_EQ(CStereoMatch().match(pair, 16, false, consistency, nullptr), nullptr);
}

TEST(CStereoMatch, RandomDotStereogramsOfConstantAndPlanarDisparity) {
  // Over the 200 x 120 image the plane rises from 4.5 in the first pixel to about 20.0 in the
  // last, well inside the count of 32. Each surface runs with and without threads.
  const struct Case {
    const char* name;
    double a, b, c;  // d = a + b x + c y
    bool threads;
  } cases[] = {
      {"constant 7 px", 7.0, 0.0, 0.0, false},
      {"constant 7 px, strips", 7.0, 0.0, 0.0, true},
      {"plane", 4.5, 0.06, 0.03, false},
      {"plane, strips", 4.5, 0.06, 0.03, true},
  };
  for (const Case& c : cases) {
    const Stereogram pair = MakeStereogram(
        200, 120, [&c](double x, double y) { return c.a + c.b * x + c.c * y; }, 3);
    float ratio = 0.0f;
    const cv::Mat result = Match(pair.left, pair.right, 32, c.threads, &ratio);
    ASSERT_FALSE(result.empty()) << c.name;
    EXPECT_GE(ShareWithin(result, pair.disparity, Interior(result, 32), 1.0), 0.95) << c.name;
    // The sub-pixel refinement brings nearly all of them within half a pixel.
    EXPECT_GE(ShareWithin(result, pair.disparity, Interior(result, 32), 0.5), 0.95) << c.name;
    EXPECT_GE(ratio, 0.8f) << c.name;
  }
}

TEST(CStereoMatch, SixteenBitPairsMatchLikeEightBitPairs) {
  const Stereogram pair = MakeStereogram(
      160, 90, [](double x, double) { return 6.0 + 0.05 * x; }, 5);
  const struct Case {
    const char* name;
    int depth;
    double scale;
    double offset;  // signed pixels span -12000 .. 13500: compared as signed values
  } cases[] = {{"16u", CV_16U, 200.0, 7.0}, {"16s", CV_16S, 100.0, -12000.0}};
  for (const Case& c : cases) {
    cv::Mat left, right;
    // Grey value v becomes 200 v + 7 in the unsigned case, so at least 7, and 100 v - 12000 in the
    // signed case, where values up to 120 end at 0 or below.
    pair.left.convertTo(left, c.depth, c.scale, c.offset);
    pair.right.convertTo(right, c.depth, c.scale, c.offset);
    const cv::Mat result = Match(left, right, 32, false);
    ASSERT_FALSE(result.empty()) << c.name;
    // The black-border mask saturates grey values to 8 bits: pixels below 2 get no disparity.
    cv::Mat truth = pair.disparity.clone();
    cv::Mat grey8;
    left.convertTo(grey8, CV_8U);
    // In the signed case this removes grey values 0 .. 120 from the truth; in the unsigned case
    // nothing, as no pixel falls below 7. The share demanded below is scaled by `usable`, the part
    // of the region that keeps a truth value.
    truth.setTo(std::numeric_limits<float>::quiet_NaN(), grey8 <= 1);
    const cv::Rect region = Interior(result, 32);
    const double usable = static_cast<double>(cv::countNonZero(grey8(region) > 1)) / region.area();
    EXPECT_GE(ShareWithin(result, truth, region, 1.0), 0.95 * usable) << c.name;
    // Without this a pair masked almost entirely would pass the check above with next to nothing
    // matched.
    EXPECT_GT(usable, 0.3) << c.name;
  }
}

TEST(CStereoMatch, ColourPairMatchesAsItsGreyImage) {
  const Stereogram pair = MakeStereogram(
      120, 60, [](double, double) { return 5.0; }, 9);
  cv::Mat left3, right3;
  cv::cvtColor(pair.left, left3, cv::COLOR_GRAY2RGB);
  cv::cvtColor(pair.right, right3, cv::COLOR_GRAY2RGB);
  const cv::Mat grey = Match(pair.left, pair.right, 16, false);
  const cv::Mat colour = Match(left3, right3, 16, false);
  ASSERT_EQ(grey.size(), colour.size());
  // Comparing bytes lets NaN pixels count as equal, which == would not. Match returns clones,
  // whose rows are contiguous, so one call covers the image.
  EXPECT_EQ(std::memcmp(grey.data, colour.data, grey.total() * sizeof(float)), 0);
}

TEST(CStereoMatch, BlackBorderPixelsGetNoDisparity) {
  const Stereogram pair = MakeStereogram(
      160, 80, [](double, double) { return 6.0; }, 13);
  cv::Mat left = pair.left.clone();
  cv::Mat right = pair.right.clone();
  // Grey values 1 and 2 scattered over the texture of both views.
  for (int y = 0; y < left.rows; ++y) {
    for (int x = 0; x < left.cols; ++x) {
      const std::uint8_t v = left.at<std::uint8_t>(y, x);
      // v is read once before either change, so a pixel is altered at most once. Both views are
      // treated alike, which keeps corresponding pixels similar.
      if (v % 10 == 0) left.at<std::uint8_t>(y, x) = 1;
      if (v % 10 == 5) left.at<std::uint8_t>(y, x) = 2;
    }
  }
  const cv::Mat result = Match(left, right, 16, false);
  ASSERT_FALSE(result.empty());
  int ones = 0, twos = 0, twos_matched = 0;
  for (int y = 0; y < left.rows; ++y) {
    // Starts 24 columns in, the count of 16 plus 8, to stay clear of the left edge, where the
    // disparity range reaches outside the other image.
    for (int x = 24; x < left.cols; ++x) {
      const std::uint8_t v = left.at<std::uint8_t>(y, x);
      const bool matched = !std::isnan(result.at<float>(y, x));
      if (v == 1) {
        ++ones;
        EXPECT_FALSE(matched) << x << "," << y;
      } else if (v == 2) {
        ++twos;
        twos_matched += matched;
      }
    }
  }
  // Makes sure the loop met enough pixels of value 1 to mean something. Together with the next
  // check it pins the limit between 1 and 2: no 1 may be matched, while more than half of the 2s
  // must be.
  EXPECT_GT(ones, 100);
  EXPECT_GT(twos_matched, twos / 2);
}

// Images whose rows are padded (a width that is not a multiple of 4) or that are a region of
// interest of larger images match as their packed pixels do.
TEST(CStereoMatch, PaddedRowsAndRegionsOfInterestMatchAsPackedPixels) {
  const Stereogram pair = MakeStereogram(
      61, 40, [](double, double) { return 5.0; }, 4);
  const cv::Mat packed = Match(pair.left, pair.right, 16, false);  // ToImage pads rows to 64 bytes
  ASSERT_FALSE(packed.empty());
  const cv::Rect area(7, 3, pair.left.cols, pair.left.rows);
  Image left = Blank(80, 50, IPL_DEPTH_8U, 1);
  Image right = Blank(80, 50, IPL_DEPTH_8U, 1);
  // The target region has the size and type of the source, so copyTo writes straight into the
  // larger image's pixels instead of allocating. The region of interest is set afterwards, because
  // cvarrToMat would then return that region alone and `area` would no longer fit.
  pair.left.copyTo(cv::cvarrToMat(left.get())(area));
  pair.right.copyTo(cv::cvarrToMat(right.get())(area));
  cvSetImageROI(left.get(), cvRect(area.x, area.y, area.width, area.height));
  cvSetImageROI(right.get(), cvRect(area.x, area.y, area.width, area.height));
  IplImage* images[2] = {left.get(), right.get()};
  float consistency = -1.0f;
  Image result(CStereoMatch().match(images, 16, false, consistency, nullptr));
  ASSERT_TRUE(result);
  const cv::Mat region = cv::cvarrToMat(result.get());
  ASSERT_EQ(region.size(), packed.size());
  // Goes row by row because the result's rows may be padded, 61 floats being 244 bytes, while the
  // packed clone's are not.
  for (int y = 0; y < packed.rows; ++y) {
    ASSERT_EQ(std::memcmp(region.ptr<float>(y), packed.ptr<float>(y), packed.cols * sizeof(float)), 0) << y;
  }
}

TEST(CStereoMatch, CancelFlag) {
  const Stereogram pair = MakeStereogram(
      100, 40, [](double, double) { return 5.0; }, 2);
  // The flag is up before the call, so the run must end with no result and a ratio of 0. A lowered
  // flag and a null pointer must both let it finish.
  int cancel = 1;
  float ratio = -1.0f;
  EXPECT_TRUE(Match(pair.left, pair.right, 16, false, &ratio, &cancel).empty());
  EXPECT_EQ(ratio, 0.0f);
  cancel = 0;
  EXPECT_FALSE(Match(pair.left, pair.right, 16, false, &ratio, &cancel).empty());
  EXPECT_FALSE(Match(pair.left, pair.right, 16, false, &ratio, nullptr).empty());
}

// The final scans pump the calling thread's messages before their first row; the hook notes
// whether the cancel was up by then. (The hook is a plain function, so its record is global.)
int g_cancel = 0;
// Counts hook calls in the current run; only the first one records whether the cancel was up.
int g_scan_pumps = 0;
bool g_scans_began_after_cancel = false;

void OnScanPump() {
  if (++g_scan_pumps == 1) g_scans_began_after_cancel = __atomic_load_n(&g_cancel, __ATOMIC_RELAXED) != 0;
}

// A cancel raised from another thread while the pass runs stops the pass there: match returns
// null without starting its final scans. (Should that thread be held up past the whole pass, the
// scans begin before the flag is up and the run proves nothing either way.)
TEST(CStereoMatch, CancelFromAnotherThreadStopsThePass) {
  // A large image and a count of 64 make the pass long enough for the other thread to raise the
  // flag while it runs.
  const Stereogram pair = MakeStereogram(
      1200, 600, [](double, double) { return 20.0; }, 21);
  for (const bool threads : {false, true}) {
    Image left = ToImage(pair.left);
    Image right = ToImage(pair.right);
    IplImage* images[2] = {left.get(), right.get()};
    g_cancel = 0;
    g_scan_pumps = 0;
    g_scans_began_after_cancel = false;
    // Installed before match is called, so that the first pump is not missed.
    GRV_SetPumpMessagesHook(OnScanPump);
    std::promise<void> calling;
    // The thread waits for the promise, which is fulfilled right before match is called. Its
    // start-up time therefore mostly falls outside the pass, and the flag cannot go up before that
    // point.
    std::thread canceller([matching = calling.get_future()] {
      matching.wait();
      __atomic_store_n(&g_cancel, 1, __ATOMIC_RELAXED);
    });
    calling.set_value();
    float consistency = -1.0f;
    Image result(CStereoMatch().match(images, 64, threads, consistency, &g_cancel));
    // Joining first ensures the store to g_cancel is over before the next round resets it; a late
    // one would cancel that run from the start.
    canceller.join();
    // Removes the hook so that later calls to match no longer change the counters.
    GRV_SetPumpMessagesHook(nullptr);
    EXPECT_FALSE(result) << "threads " << threads;
    EXPECT_EQ(consistency, 0.0f) << "threads " << threads;
    // Also holds when the hook never ran, which is the expected course of a pass stopped in time.
    EXPECT_FALSE(g_scans_began_after_cancel) << "threads " << threads << ": the pass ran on past the cancel";
  }
}

}  // namespace
}  // namespace stereo_matching
