// What the end-to-end product tests share: pictures of the stages, the answers to the summaries, the
// rasters the jobs write read back, the ground the images see, the Output log's lines and the viewer
// programs the jobs start.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"
#include "platform/photogrammetry/CPgon.h"

class CLadrimoDoc;
class CMainFrame;
class QWidget;

namespace products::testing {

// Saves the widget's picture as <name>.png in $QUIVANE_SCREENSHOT_DIR when that is set.
void Screenshot(QWidget* widget, const char* name);

// Answers the products' summaries with their default button once the progress dialog behind them is
// pictured, and "Close Gaps?" with Yes (for CMessageBoxAnswers).
int AnswerSummaries(const CString& text, UINT type);

// One band of a north-up raster as Float32 values, with its geotransform and no-data value.
struct RasterBand {
  int width = 0;
  int height = 0;
  double transform[6] = {0, 1, 0, 0, 0, -1};
  std::vector<float> values;
  bool hasNoData = false;
  double noData = 0.0;
  // Whether GDAL's mask of the band (no-data value, mask band or alpha) marks the pixel valid.
  std::vector<unsigned char> valid;

  double X(int column) const { return transform[0] + (column + 0.5) * transform[1]; }
  double Y(int row) const { return transform[3] + (row + 0.5) * transform[5]; }
  // The pixel holding (x, y), or false outside the raster.
  bool Pixel(double x, double y, int& column, int& row) const;
  bool IsValid(int column, int row) const { return valid[static_cast<size_t>(row) * width + column] != 0; }
  float At(int column, int row) const { return values[static_cast<size_t>(row) * width + column]; }
};

// Reads band `band` (1 for the first) and its mask; false when the file or band cannot be read.
bool ReadRasterBand(const std::filesystem::path& path, int band, RasterBand& raster);
// The number of bands of a raster (0 when it cannot be opened).
int RasterBandCount(const std::filesystem::path& path);

// The footprints of the project's images, as the application drew them.
std::vector<CPgon> ImageFootprints(const CLadrimoDoc& document);
bool InsideAny(const std::vector<CPgon>& polygons, double x, double y);

// The DSM's cells inside the area and the footprints: those where a tile of the area folder (*.r5,
// any band) measured a height, and how many of these hold a height in the DSM.
struct CellsKept {
  long measured = 0;
  long kept = 0;
  double Percent() const { return measured ? 100.0 * kept / measured : 0.0; }
};
CellsKept DsmCellsKept(const std::filesystem::path& dsm, const std::filesystem::path& tileFolder,
                       const CPgon& area, const std::vector<CPgon>& footprints);

// A grid against an export of it, the export read at the source's cell centres: the source's valid
// cells, those where the export holds no value (lost) or another value (changed), and the source's
// empty cells where the export holds a value (added). An exact copy has the source's size and
// geotransform and none lost, changed or added. valid is -1 when either file cannot be read.
struct ExportComparison {
  long valid = 0;
  long lost = 0;
  long changed = 0;
  long added = 0;
  bool sameGrid = false;  // the same size and geotransform
};
ExportComparison CompareExportWithSource(const std::filesystem::path& source,
                                         const std::filesystem::path& exported);

// The texts of the Output log pane's lines, in order.
std::vector<std::string> OutputLogLines(CMainFrame& frame);
// The first line holding the text, empty for none.
std::string FindLine(const std::vector<std::string>& lines, const std::string& text);

// Waits (pumping the events) until a process of the program (its path, any spelling) runs with the
// argument as its only one; its id, or 0 after `milliseconds`.
pid_t WaitForProcess(const std::filesystem::path& program, const std::string& argument, int milliseconds);
// Ends the process and waits until it is gone; false when it stays.
bool EndProcess(pid_t process);

}  // namespace products::testing
