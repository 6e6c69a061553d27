#include <gtest/gtest.h>
#include <opencv2/core/core_c.h>

#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "engine/reconstruction/CAreaVorler.h"
#include "engine/reconstruction/CPairImageCache.h"
#include "engine/reconstruction/pipelines/CCensusImageOpener.h"
#include "engine/reconstruction/stages/CPairWindowReader.h"
#include "platform/photogrammetry/CCameraPassport.h"
#include "testing/TemporaryFolder.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// A distorted camera (about 10 px of barrel distortion in the corners) whose image is a smooth
// random texture, held by one cache whole (loaded and corrected by the census opener) and by another
// as a dataset only (a byte budget of 0), as when the whole image does not fit the budget.
class IdealWindows : public testing::Test {
 protected:
  void SetUp() override {
    cv::Mat texture(kHeight, kWidth, CV_8UC3);
    cv::randu(texture, cv::Scalar::all(0), cv::Scalar::all(256));
    cv::GaussianBlur(texture, texture, cv::Size(0, 0), 3.0);
    cv::normalize(texture, texture, 0, 255, cv::NORM_MINMAX);
    const std::string path = (m_Folder / "raw.tif").string();
    ASSERT_TRUE(cv::imwrite(path, texture));

    m_Passport.reset(CCameraPassport::New(CPT_BCC));
    m_Passport->SetRasterSize(kWidth, kHeight);
    m_Passport->SetPrincipalPoint(kWidth / 2 + 3.0, kHeight / 2 - 2.0);
    m_Passport->SetPixelSize(0.01);
    m_Passport->SetFocalLength(2.0);  // 200 pixels
    m_Passport->SetDistortion(-0.04, 0.0, 0.0, 0.0005, 0.0);
    ASSERT_TRUE(m_Passport->NeedsImageCorrection());

    m_Record.name = "raw";
    m_Record.path = path.c_str();
    m_Record.pPassport = m_Passport.get();
    m_Record.index = 0;
    m_Record.width = kWidth;
    m_Record.height = kHeight;
    m_Images.Add(&m_Record);
    m_Opener = std::make_unique<CCensusImageOpener>(m_Images);
    m_WholeCache = std::make_unique<CPairImageCache>(1, 1, 64, size_t{1} << 30, m_Opener.get());
    m_DatasetCache = std::make_unique<CPairImageCache>(1, 1, 64, 0, m_Opener.get());
    m_WholeCache->RegisterTileImages(0, {0});
    m_DatasetCache->RegisterTileImages(0, {0});
  }

  cv::Mat Read(CPairImageCache& cache, bool ideal, const CvRect& rect, cv::Size size) const {
    cv::Mat window(size, CV_8UC3, cv::Scalar::all(77));
    IplImage header = cvIplImage(window);
    const CPairWindowReader reader(&cache, true, ideal);
    EXPECT_TRUE(reader.Read(m_Record, rect, &header));
    return window;
  }

  static double MeanDifference(const cv::Mat& a, const cv::Mat& b) {
    const cv::Scalar mean = cv::mean(cv::abs(a - b) + cv::abs(b - a));
    return (mean[0] + mean[1] + mean[2]) / 3.0;
  }

  quivane::testing::TemporaryFolder m_Folder{"window-reader"};
  std::unique_ptr<CCameraPassport> m_Passport;
  imageStruct m_Record;
  CArray<imageStruct*> m_Images;
  std::unique_ptr<CCensusImageOpener> m_Opener;
  std::unique_ptr<CPairImageCache> m_WholeCache, m_DatasetCache;
};

struct WindowCase {
  CvRect rect;
  cv::Size size;
  double tolerance;  // mean grey difference between the two ways of reading
};

// A window read from the file shows the corrected image, as a window cut from the corrected whole
// image does: at full size, reduced, and reaching beyond the raster. Read uncorrected, it does not.
TEST_F(IdealWindows, DatasetWindowsMatchCorrectedWholeImages) {
  const WindowCase cases[] = {
      {cvRect(40, 30, 100, 80), cv::Size(100, 80), 0.5},
      {cvRect(230, 170, 90, 70), cv::Size(90, 70), 0.5},
      {cvRect(-20, -10, 120, 90), cv::Size(120, 90), 0.5},
      {cvRect(0, 0, kWidth, kHeight), cv::Size(kWidth / 2, kHeight / 2), 2.5},
  };
  ASSERT_TRUE(m_WholeCache->GetBytesHeld() > 0);
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rect.x << "," << c.rect.y << " " << c.rect.width << "x"
                                    << c.rect.height << " -> " << c.size);
    const cv::Mat whole = Read(*m_WholeCache, true, c.rect, c.size);
    const cv::Mat ideal = Read(*m_DatasetCache, true, c.rect, c.size);
    const cv::Mat raw = Read(*m_DatasetCache, false, c.rect, c.size);
    EXPECT_LT(MeanDifference(whole, ideal), c.tolerance);
    EXPECT_GT(MeanDifference(whole, raw), 4 * c.tolerance);
  }
}

// Read reduced, a window keeps the pixel grid: with a distortion too small to move anything, the
// corrected read gives the plain read exactly (a shift of a fraction of a pixel would not).
TEST_F(IdealWindows, ReducedReadsKeepThePixelGrid) {
  m_Passport->SetDistortion(-1e-9, 0.0, 0.0, 0.0, 0.0);
  ASSERT_TRUE(m_Passport->NeedsImageCorrection());
  for (const CvRect rect : {cvRect(0, 0, kWidth, kHeight), cvRect(21, 13, 200, 160)}) {
    const cv::Size size(rect.width / 2, rect.height / 2);
    const cv::Mat ideal = Read(*m_DatasetCache, true, rect, size);
    const cv::Mat raw = Read(*m_DatasetCache, false, rect, size);
    EXPECT_EQ(cv::norm(ideal, raw, cv::NORM_INF), 0.0) << rect.x;
  }
}

// Without a distortion the passport asks for no correction and both readers read the file as it is.
TEST_F(IdealWindows, UndistortedImagesAreReadAsTheyAre) {
  m_Passport->SetDistortion(0.0, 0.0, 0.0, 0.0, 0.0);
  const CvRect rect = cvRect(10, 20, 150, 100);
  const cv::Mat ideal = Read(*m_DatasetCache, true, rect, cv::Size(150, 100));
  const cv::Mat raw = Read(*m_DatasetCache, false, rect, cv::Size(150, 100));
  EXPECT_EQ(cv::norm(ideal, raw, cv::NORM_INF), 0.0);
}

}  // namespace
