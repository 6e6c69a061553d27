// File steps of the ground filter's pipeline.
#include "app/products/rasters/GroundFilterSteps.h"

#include <gdal_priv.h>
#include <opencv2/core/core_c.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "app/products/rasters/DtmWindows.h"
#include "platform/gridlib/CGridGaps.h"
#include "platform/las/CLasReader.h"
#include "platform/las/CLasTextReader.h"
#include "platform/las/CLasWriter.h"
#include "platform/mfc/CProgressCtrl.h"
#include "platform/mfc/FilePaths.h"
#include "platform/mfc/TProgressTimeToComplete.h"
#include "platform/tools/GRV_PumpMessages.h"

namespace {

// Moves heights between rasters and point files: the DSM's valid cells go out as text points, the
// text becomes a LAS file, and the ground points of a classified LAS file come back as DTM cells,
// whose gaps are then filled and smoothed. The export's count and height range feed the LAS header
// and progress. The DTM must already exist on the DSM's grid, preset to no-data, because
// rasterising touches only cells that receive a ground point. A false return stands for an abort
// as well as for a failed read or write.
constexpr int kExportBlock = 128;
constexpr int kCacheBlock = 2048;
constexpr const char* kLasSoftware = "Jurla - Tavrel Software";

bool Aborted(const int* abortFlag) { return abortFlag && *abortFlag; }

void Progress(CProgressCtrl* bar, int position) {
  if (bar) bar->SetPos(position);
}

// A new loop: the bar's range, and when it is the application's bar, its clock (so the time
// remaining covers this loop).
void StartProgress(CProgressCtrl* bar, int upper) {
  if (!bar) return;
  if (auto* timed = dynamic_cast<TProgressTimeToComplete*>(bar)) timed->RestartClock();
  bar->SetRange32(0, upper);
  bar->SetPos(0);
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// "%lf %lf %lf\n" with a decimal point whatever the program's locale (the user's, which Qt sets,
// may write a decimal comma that the LAS text reader would not read back).
bool WritePointLine(std::FILE* file, double x, double y, double z) {
  char line[3 * 330];  // room for any double in fixed notation
  char* end = line;
  for (const double value : {x, y, z}) {
    if (end != line) *end++ = ' ';
    // Each value takes at most 317 characters (sign, 309 digits, point, 6 decimals), so three fit
    // with their spaces; the limit two bytes before the end keeps room for the newline.
    const std::to_chars_result result =
        std::to_chars(end, line + sizeof(line) - 2, value, std::chars_format::fixed, 6);
    if (result.ec != std::errc()) return false;
    end = result.ptr;
  }
  *end++ = '\n';
  return std::fwrite(line, 1, end - line, file) == static_cast<std::size_t>(end - line);
}

// Percent of done in total, for the bars that show percentages.
int Percent(std::uint64_t done, std::uint64_t total) {
  // 5 of 8 gives 62. An empty total counts as finished, which also avoids dividing by zero, and
  // the cap holds when more points arrive than were announced.
  return total ? static_cast<int>(std::min<std::uint64_t>(100, done * 100 / total)) : 100;
}

// The 2048 x 2048 block of the DTM that the last point fell into.
class CBlockCache {
 public:
  explicit CBlockCache(GDALRasterBand& band) : m_band(band) {}

  // The caller must have checked that the cell lies in the band, and must call Flush after the
  // last Put, since nothing else writes the final block. A later point in the same cell replaces
  // the earlier one.
  bool Put(int column, int row, float value) {
    const int bx = column / kCacheBlock, by = row / kCacheBlock;
    if (bx != m_bx || by != m_by) {
      // The old block has to be written first, because Load replaces both the buffer and the
      // origin that Flush uses.
      if (!Flush() || !Load(bx, by)) return false;
    }
    // In a band 5000 cells wide, column 4500 falls into block 2, which starts at 4096 and is 904
    // wide; with row 100 the index is 100 * 904 + 404 = 90804.
    m_cells[static_cast<std::size_t>(row - m_y) * m_width + (column - m_x)] = value;
    return true;
  }

  bool Flush() {
    // A negative index means that no block has been loaded yet, so there is nothing to write.
    if (m_bx < 0) return true;
    return m_band.RasterIO(GF_Write, m_x, m_y, m_width, m_height, m_cells.data(), m_width, m_height,
                           GDT_Float32, 0, 0) == CE_None;
  }

 private:
  bool Load(int bx, int by) {
    m_bx = bx, m_by = by;
    m_x = bx * kCacheBlock, m_y = by * kCacheBlock;
    m_width = std::min(kCacheBlock, m_band.GetXSize() - m_x);
    m_height = std::min(kCacheBlock, m_band.GetYSize() - m_y);
    m_cells.resize(static_cast<std::size_t>(m_width) * m_height);
    // The block's present cells are read because Flush writes it back whole: without them, points
    // stored on an earlier visit to this block would be lost.
    return m_band.RasterIO(GF_Read, m_x, m_y, m_width, m_height, m_cells.data(), m_width, m_height,
                           GDT_Float32, 0, 0) == CE_None;
  }

  GDALRasterBand& m_band;
  int m_bx = -1, m_by = -1, m_x = 0, m_y = 0, m_width = 0, m_height = 0;
  std::vector<float> m_cells;
};

// Reads a window of band 1 into a float image preset to the no-data value.
bool ReadWindow(GDALDataset& dataset, const DtmWindow& window, double noData, cv::Mat& image) {
  image.create(window.height, window.width, CV_32F);
  image.setTo(noData);
  return dataset.GetRasterBand(1)->RasterIO(GF_Read, window.x, window.y, window.width, window.height,
                                            image.data, window.width, window.height, GDT_Float32, 0,
                                            0) == CE_None;
}

}  // namespace

bool IsNoData(double value, double noData) {
  // NaN compares unequal even to itself, so it needs its own test; an infinite no-data value
  // matches infinities of either sign.
  if (std::isnan(noData)) return std::isnan(value);
  if (std::isinf(noData)) return std::isinf(value);
  return value == noData;
}

bool ExportDsmPoints(GDALDataset& grid, double noData, const std::filesystem::path& text,
                     CProgressCtrl* workBar, const int* abortFlag, DsmPointExport& exported) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(text.c_str(), "w"));
  if (!file) return false;
  double g[6] = {0, 1, 0, 0, 0, -1};
  grid.GetGeoTransform(g);
  GDALRasterBand* band = grid.GetRasterBand(1);
  const int width = grid.GetRasterXSize(), height = grid.GetRasterYSize();
  const int blocksX = (width + kExportBlock - 1) / kExportBlock,
            blocksY = (height + kExportBlock - 1) / kExportBlock;
  StartProgress(workBar, blocksX * blocksY);
  exported = DsmPointExport();
  // Inverted extremes let the first height set both. With no valid cell they stay inverted, so
  // they mean something only when count is above zero.
  exported.minHeight = std::numeric_limits<double>::max();
  exported.maxHeight = -std::numeric_limits<double>::max();
  std::vector<float> cells(kExportBlock * kExportBlock);
  bool written = true;
  for (int by = 0; by < blocksY && written; ++by) {
    for (int bx = 0; bx < blocksX && written; ++bx) {
      Progress(workBar, by * blocksX + bx);
      GRV_PumpMessages();
      if (Aborted(abortFlag)) return false;
      const int x0 = bx * kExportBlock, y0 = by * kExportBlock;
      const int w = std::min(kExportBlock, width - x0), h = std::min(kExportBlock, height - y0);
      if (band->RasterIO(GF_Read, x0, y0, w, h, cells.data(), w, h, GDT_Float32, 0, 0) != CE_None)
        return false;
      for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
          const double z = cells[static_cast<std::size_t>(r) * w + c];
          // NaN and infinite heights are dropped even when the no-data value is an ordinary
          // number, as they would spoil the height range and the text.
          if (IsNoData(z, noData) || !std::isfinite(z)) continue;
          // The point sits on the cell's origin corner, without a half-cell shift, and
          // RasteriseGroundPoints relies on that when it rounds back. With origin 500 and cells of
          // 2.5, column 4 gives x = 510.
          const double x = g[0] + (x0 + c) * g[1], y = g[3] + (y0 + r) * g[5];
          written = written && WritePointLine(file.get(), x, y, z);
          exported.minHeight = std::min(exported.minHeight, z);
          exported.maxHeight = std::max(exported.maxHeight, z);
          ++exported.count;
        }
      }
    }
  }
  Progress(workBar, blocksX * blocksY);
  // Buffered text may reach the disk only on closing, so the file is taken from its guard and the
  // result of fclose counts as part of the export.
  return std::fclose(file.release()) == 0 && written;
}

bool WriteDsmLas(const std::filesystem::path& text, const std::filesystem::path& las, GDALDataset& grid,
                 const DsmPointExport& exported, const std::string& wkt, CProgressCtrl* workBar,
                 const int* abortFlag) {
  CLasTextReader reader;
  if (!reader.Open(text, "xyz")) return false;
  LasHeader header = reader.Header();
  LasHeader::SetText(header.systemIdentifier, kLasSoftware);
  LasHeader::SetText(header.generatingSoftware, kLasSoftware);
  double g[6] = {0, 1, 0, 0, 0, -1};
  grid.GetGeoTransform(g);
  // The horizontal bounds are those of the whole grid, not of the points. The row step g[5] is
  // taken as negative, which makes the grid's origin the maximum y.
  header.minX = g[0];
  header.maxX = g[0] + grid.GetRasterXSize() * g[1];
  header.maxY = g[3];
  header.minY = g[3] + grid.GetRasterYSize() * g[5];
  header.minZ = exported.count ? exported.minHeight : 0.0;
  header.maxZ = exported.count ? exported.maxHeight : 0.0;
  LasVariableRecord projection;
  projection.userId = kLasProjectionUserId;
  projection.recordId = kLasOgcWktRecordId;
  projection.data.assign(wkt.begin(), wkt.end());
  header.variableRecords.push_back(projection);
  header.SetCreationDateToday();

  CLasWriter writer;
  if (!writer.Open(las, header)) return false;
  StartProgress(workBar, 100);
  LasPoint point;
  std::uint64_t done = 0;
  int percent = 0;
  bool ok = true;
  while (ok && reader.ReadPoint(point)) {
    ok = writer.WritePoint(point);
    ++done;
    // The abort flag is looked at only when the percentage changes; between changes, messages are
    // still pumped at multiples of 100 points.
    const int now = Percent(done, exported.count);
    if (now != percent) {
      percent = now;
      Progress(workBar, percent);
      GRV_PumpMessages();
      if (Aborted(abortFlag)) ok = false;
    } else if (done % 100 == 0) {
      GRV_PumpMessages();
    }
  }
  // An abort and a failed write both end here: the writer is closed before its partial file is
  // removed.
  if (!ok) {
    writer.Close();
    RemoveQuietly(las);
    return false;
  }
  return writer.Close();
}

bool RasteriseGroundPoints(const std::filesystem::path& las, GDALDataset& dtm, CProgressCtrl* workBar,
                           const int* abortFlag) {
  CLasReader reader;
  if (!reader.Open(las)) return false;
  double g[6] = {0, 1, 0, 0, 0, -1};
  dtm.GetGeoTransform(g);
  const int width = dtm.GetRasterXSize(), height = dtm.GetRasterYSize();
  const std::uint64_t total = reader.Header().pointRecordCount;
  CBlockCache cache(*dtm.GetRasterBand(1));
  StartProgress(workBar, 100);
  LasPoint point;
  std::uint64_t done = 0;
  int percent = 0;
  while (reader.ReadPoint(point)) {
    const int now = Percent(++done, total);
    if (now != percent) {
      Progress(workBar, percent = now);
      GRV_PumpMessages();
      if (Aborted(abortFlag)) return false;
    }
    if (point.classification != kLasClassGround) continue;
    // This reverses the export's placement: (510 - 500) / 2.5 is column 4 again, and rounding
    // absorbs small coordinate differences from the LAS file.
    const double column = std::round((point.x - g[0]) / g[1]), row = std::round((point.y - g[3]) / g[5]);
    // The range is tested on doubles, before the casts, so that NaN or a huge value never reaches
    // the conversion to int.
    if (!(column >= 0 && column < width && row >= 0 && row < height)) continue;
    if (!cache.Put(static_cast<int>(column), static_cast<int>(row), static_cast<float>(point.z)))
      return false;
  }
  // Reading fewer points than the header announces counts as failure, and the last cached block is
  // then not written.
  return reader.PointsRead() == total && cache.Flush();
}

bool FillAndSmoothDtm(GDALDataset& dtm, GDALDataset& resampledDsm, double noData, CProgressCtrl* workBar,
                      const int* abortFlag) {
  const std::vector<DtmWindow> windows = DtmWindows(dtm.GetRasterXSize(), dtm.GetRasterYSize());
  StartProgress(workBar, static_cast<int>(windows.size()));
  cv::Mat grid, dsm, mask, smoothed;
  for (std::size_t k = 0; k < windows.size(); ++k) {
    Progress(workBar, static_cast<int>(k));
    GRV_PumpMessages();
    if (Aborted(abortFlag)) return false;
    const DtmWindow& window = windows[k];
    // The DTM is read and written in place, so a window sees what earlier ones wrote in the
    // overlap: the second window of a row starts at 3072 and reads columns up to 3583 already
    // smoothed. Changing the window order can therefore change the result.
    if (!ReadWindow(dtm, window, noData, grid) || !ReadWindow(resampledDsm, window, noData, dsm))
      return false;
    mask.create(grid.size(), CV_8U);
    for (int r = 0; r < dsm.rows; ++r)
      for (int c = 0; c < dsm.cols; ++c)
        mask.at<std::uint8_t>(r, c) = IsNoData(dsm.at<float>(r, c), noData) ? 0 : 255;

    // These headers share the matrices' pixels and own none, so grid and mask must not be
    // reallocated while they are in use.
    IplImage gridHeader = cvIplImage(grid), maskHeader = cvIplImage(mask);
    // A returned image is copied into grid and released here; with none returned, the grid goes on
    // to the smoothing as it is.
    if (IplImage* filled = CGridGaps().Process(&gridHeader, &maskHeader, noData, 0.1)) {
      cv::cvarrToMat(filled).copyTo(grid);
      cvReleaseImage(&filled);
    }
    // The filter cannot work in place, hence the second image. Its diameter of 11 reaches 5 cells,
    // far less than the 512-cell margin, and heights that differ by much more than 10 barely
    // influence one another.
    cv::bilateralFilter(grid, smoothed, 11, 10.0, 20.0);
    // Cells where the DSM has no height go back to no-data, whatever filling and smoothing put
    // there.
    smoothed.setTo(noData, mask == 0);
    GRV_PumpMessages();
    // The rectangle is relative to the window, and its rows keep the full window's stride; cloning
    // packs them, as RasterIO expects with zero spacings.
    const cv::Mat written = smoothed(cv::Rect(window.writeX - window.x, window.writeY - window.y,
                                              window.writeWidth, window.writeHeight))
                                .clone();
    if (dtm.GetRasterBand(1)->RasterIO(GF_Write, window.writeX, window.writeY, window.writeWidth,
                                       window.writeHeight, const_cast<std::uint8_t*>(written.data),
                                       window.writeWidth, window.writeHeight, GDT_Float32, 0, 0) != CE_None) {
      return false;
    }
  }
  Progress(workBar, static_cast<int>(windows.size()));
  return true;
}
