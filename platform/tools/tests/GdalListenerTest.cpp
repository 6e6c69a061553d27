// GDAL's progress shown in windows: a real GDAL copy moves the bar to 100 and shows the
// percentage; a repeated percentage changes nothing; a set cancel flag stops GDAL.
#include <gdal_priv.h>
#include <gdal_utils.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/mfc/CHeadlessProgressCtrl.h"
#include "platform/tools/CGDALListener.h"
#include "testing/TemporaryFolder.h"

namespace {

// Copies the grid with gdal_translate's library call, reporting through the listener; true when
// the copy was written.
bool Translate(const std::filesystem::path& source, const std::filesystem::path& target,
               CGDALListener& listener) {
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

// A grid of 64 x 64 cells.
void WriteGrid(const std::filesystem::path& path) {
  GDALDataset* grid =
      GetGDALDriverManager()->GetDriverByName("GTiff")->Create(path.c_str(), 64, 64, 1, GDT_Float32, nullptr);
  std::vector<float> cells(64 * 64);
  for (int k = 0; k < 64 * 64; ++k) cells[k] = static_cast<float>(k % 64 + k / 64);
  EXPECT_EQ(CE_None, grid->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, 64, 64, cells.data(), 64, 64,
                                                      GDT_Float32, 0, 0));
  GDALClose(grid);
}

TEST(GdalListener, ACopyMovesTheBarToTheEndACancelStopsIt) {
  GDALAllRegister();
  quivane::testing::TemporaryFolder folder("gdal-listener");
  WriteGrid(folder.Path() / "in.tif");
  CHeadlessProgressCtrl bar;
  bar.SetRange32(0, 8);  // a range of an earlier step: the copy's first report sets 0 to 100
  std::string percentage, message;
  CGDALListener listener;
  listener.m_pProgress = &bar;
  listener.m_ShowPercentage = [&percentage](const char* text) { percentage = text; };
  listener.m_ShowMessage = [&message](const char* text) { message = text; };
  ASSERT_TRUE(Translate(folder.Path() / "in.tif", folder.Path() / "out.tif", listener));
  EXPECT_EQ(bar.GetPos(), 100);
  int lower = 0, upper = 0;
  bar.GetRange(lower, upper);
  EXPECT_EQ(upper, 100);
  EXPECT_EQ(percentage, "100 %");
  EXPECT_EQ(listener.m_LastPercentage, 100);

  // 0.999 shows 99; the same percentage again leaves the windows as they are.
  GDALProgressToWindows(0.999, "Copying", &listener);
  EXPECT_EQ(percentage, "99 %");
  EXPECT_EQ(message, "Copying");
  percentage = message = "untouched";
  GDALProgressToWindows(0.995, "Copying", &listener);
  EXPECT_EQ(percentage, "untouched");
  EXPECT_EQ(message, "untouched");
  EXPECT_EQ(GDALProgressToWindows(0.5, "msg", nullptr), 1);

  CGDALListener cancelled;
  cancelled.m_Cancel = 1;
  EXPECT_FALSE(Translate(folder.Path() / "in.tif", folder.Path() / "stopped.tif", cancelled));
}

}  // namespace
