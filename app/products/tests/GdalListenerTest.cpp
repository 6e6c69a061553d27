// GDAL's progress shown in windows: a real GDAL copy moves the bar to 100 and shows the
// percentage; a repeated percentage changes nothing; a set cancel flag stops GDAL.
#include <gdal_priv.h>
#include <gdal_utils.h>
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>

#include "app/products/display/CGDALListener.h"
#include "app/products/tests/ProductFixtures.h"
#include "testing/TemporaryFolder.h"

namespace {

// Copies the grid with gdal_translate's library call, reporting through the listener; true when
// the copy was written.
bool Translate(const std::filesystem::path& source, const std::filesystem::path& target, CGDALListener& listener) {
  GDALDatasetH input = GDALOpen(source.c_str(), GA_ReadOnly);
  if (!input) return false;
  GDALTranslateOptions* options = GDALTranslateOptionsNew(nullptr, nullptr);
  GDALTranslateOptionsSetProgress(options, GDALProgressToWindows, &listener);
  GDALDatasetH output = GDALTranslate(target.c_str(), input, options, nullptr);
  GDALTranslateOptionsFree(options);
  GDALClose(input);
  if (output) GDALClose(output);
  return output != nullptr;
}

TEST(GdalListener, ACopyMovesTheBarToTheEndACancelStopsIt) {
  quivane::testing::TemporaryFolder folder("gdal-listener");
  products::testing::WriteFloatGrid(folder.Path() / "in.tif", 64, 64, 0.0, 64.0, 1.0,
                                    [](int column, int row) { return static_cast<float>(column + row); });
  QProgressBar bar;
  QLabel percentage, message;
  CGDALListener listener;
  listener.m_pProgress = &bar;
  listener.m_pPercentage = &percentage;
  listener.m_pMessage = &message;
  ASSERT_TRUE(Translate(folder.Path() / "in.tif", folder.Path() / "out.tif", listener));
  EXPECT_EQ(bar.value(), 100);
  EXPECT_EQ(percentage.text(), "100 %");
  EXPECT_EQ(listener.m_LastPercentage, 100);

  // 0.999 shows 99; the same percentage again leaves the windows as they are.
  GDALProgressToWindows(0.999, nullptr, &listener);
  EXPECT_EQ(percentage.text(), "99 %");
  percentage.setText("untouched");
  GDALProgressToWindows(0.995, nullptr, &listener);
  EXPECT_EQ(percentage.text(), "untouched");
  EXPECT_EQ(GDALProgressToWindows(0.5, "msg", nullptr), 1);

  CGDALListener cancelled;
  cancelled.m_Cancel = 1;
  EXPECT_FALSE(Translate(folder.Path() / "in.tif", folder.Path() / "stopped.tif", cancelled));
}

}  // namespace
