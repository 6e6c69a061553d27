// The tiled grid writer frame: builds one large single-band GeoTIFF grid block by block.
#pragma once

// A run lays square blocks over the inputs' extent (fitted to the area polygon), computes each
// block's heights through a CGridBlockBuilder, masks them by the area polygon, the holes and an
// optional mask raster at each cell's upper-left corner, merges them into the output and builds
// NEAREST overviews at the end. The output is a tiled Float32 GeoTIFF (".gtif") with no-data -9999,
// georeferenced in GDAL's convention: a value stands for its cell's area, centred on the point
// where the member computed it (see TiledGridOptions::valuesAtCellCorners).
//
// Resume: when a log name is given, a log beside the output records the run's inputs, every
// processed block, the builder's finishing work and the overviews (see CResumeLog.h). A run that
// finds an output of the same geometry and a log of the same inputs (names, sizes, modification
// times) resumes after the last block whose outcome the log records and repeats the final steps
// the log does not record as done; otherwise it deletes both and starts afresh. Since each step is
// logged only once its cells are in the file (a block's after a flush, the finishing work's and the
// overviews' after the file was closed), a run stopped by cancel, a failed write or a kill and then
// resumed gives the same grid as one uninterrupted run.
//
// Failures: every block write, the finishing work, the overview build and the final close are
// checked; a failure (a full disk, say) returns 0 and keeps the log for a resume. A run that does
// not complete, refused or failed or cancelled, says why in a line of the grid log (GridLog.h).
//
// Cancel: the caller's flag (may be null) is read between blocks; a cancelled run closes the
// output, removes its block rectangles and returns 0, leaving the partial output and the log for
// a later resume.
//
// Threads: a run executes on the calling thread (the application's user-interface thread) and
// keeps its window alive with GRV_PumpMessages; only the builders' gridders start thread teams.

#include <filesystem>
#include <string>
#include <vector>

#include "engine/clouds/CGridBlockBuilder.h"
#include "engine/clouds/GridTypes.h"
#include "engine/common/CStatus.h"
#include "platform/mfc/CStringArray.h"

class CPgon;
class CProgressCtrl;

namespace quivane::clouds {

class CAreaMask;
class CGridProgress;
class CGridRaster;
class CResumeLog;
struct GridRasterGeometry;

// The caller's arguments, as the exported builders receive them. Every pointer may be null
// unless said otherwise.
struct TiledGridRequest {
  CStringArray* inputs = nullptr;  // required, non-empty; unusable entries are removed from it
  CString outputPath;              // extension ".gtif" in any letter case
  double cellSize = 0;             // ground size of one cell, > 0
  CPgon* area = nullptr;           // restricts the extent and masks the cells outside
  CPgon* holes = nullptr;          // masks the cells inside
  CProgressCtrl* progress = nullptr;
  int* cancel = nullptr;
  GridPreviewFunc preview = nullptr;
  ProgressFunc progressCallback = nullptr;
  void* drawing = nullptr;  // drawing-kit drawing and layer: both given, block rectangles are drawn
  void* layer = nullptr;
  IplImage* mask = nullptr;                  // 8-bit single-channel; 0 = no data
  const double* maskGeoTransform = nullptr;  // GDAL order; elements 0, 1, 3 and 5 are used
};

// The request of the exported builders' arguments, in the order they take them.
TiledGridRequest MakeTiledGridRequest(CStringArray* inputs, const CString& outputPath, double cellSize,
                                      CPgon* area, CPgon* holes, CProgressCtrl* progress, int* cancel,
                                      GridPreviewFunc preview, void* drawing, void* layer,
                                      ProgressFunc progressCallback, IplImage* mask,
                                      const double* maskGeoTransform);

// The member's variants of the frame's steps.
struct TiledGridOptions {
  enum class CancelCheck { kBeforeBlock, kAfterProgress, kNever };
  enum class PreviewIndex { kTileFromStart, kProcessedFromStart, kTileOfAll };

  std::string logFileName;  // in the output's folder; empty: no log
  bool resume = true;       // false: the output is always created anew and the log never read
  bool deleteLogOnSuccess = true;
  bool fitToArea = true;          // intersect the extent with the area's box, drop inputs outside
  bool activeBlockTable = false;  // blocks outside the area or inside the holes are not counted
  bool fillByWindows = false;     // fill a new output by 1024 x 1024 windows and reopen it
  CancelCheck cancelCheck = CancelCheck::kBeforeBlock;
  bool drawBlocks = false;
  std::string reopenFailureText = " - unable to reopen dtm file";
  bool maskAreaAndHoles = true;
  bool maskRaster = false;
  PreviewIndex previewIndex = PreviewIndex::kTileFromStart;
  std::string projectionWkt;  // set on a new output when not empty; a resumed output must carry it
  // The member computes each cell's height at the cell's upper-left corner (the fusions of tile
  // rasters) rather than over the cell. The layout the member sees (blocks, cells, the masks' test
  // points) is then laid half a cell inside the file's cells, so that those corners are the centres
  // of the file's cells: the file keeps the frame's georeferencing, and a GIS, which reads a
  // GeoTIFF value as standing for its cell's area, centred, shows every height at the point where
  // it was computed. (At the file cells' own corners the heights would show half a cell south-east
  // of their points, the top row's corners would lie above the extent, and tile rasters whose
  // pixels line up with the grid would be read exactly on their pixels' edges.)
  bool valuesAtCellCorners = false;
};

class CTiledGridWriter {
 public:
  CTiledGridWriter(const TiledGridRequest& request, const TiledGridOptions& options,
                   CGridBlockBuilder& builder);

  // 1 when the grid was completed; 0 on a refused argument, no usable input, a failure to create,
  // write or reopen the output, or cancel, with the reason in the grid log.
  int Run();

 private:
  // The run's steps; failed for any of the reasons above.
  CStatus Build();
  CStatus CheckRequest();
  void MeasureInputs(CGridProgress& progress);
  void FitToArea(CGridProgress& progress, const CAreaMask& areaMask);
  CStatus LayOut(const CAreaMask& areaMask);
  // The raster's size and corners from the inputs' extent; failed when it is too large for a grid.
  CStatus LayRaster();
  // Cuts the builder's blocks to the raster, snaps their rectangles to their windows and marks and
  // counts the active ones.
  void FitBlocksToRaster(const CAreaMask& areaMask);
  CStatus OpenOutput(CGridRaster& raster, CResumeLog& log);
  // The temporary of that name that a log records, when it may be resumed into; empty otherwise.
  std::filesystem::path LoggedPartial(const std::string& name) const;
  // Creates the grid under a new temporary name beside the output (m_partialPath).
  CStatus CreatePartial(CGridRaster& raster, const GridRasterGeometry& geometry);
  CStatus RunBlocks(CGridRaster& raster, CResumeLog& log, CGridProgress& progress, const CAreaMask& areaMask);
  // Failed when the run has to stop; a block the builder cannot compute is logged and passed over.
  CStatus ProcessBlock(const TiledGridBlock& block, int tile, int processed, CGridRaster& raster,
                       CResumeLog& log, const CAreaMask& areaMask);
  // Merges the output's stored cells under the block into `image` and writes it back; failed when
  // the output cannot be read or written, with the block's log line ended.
  CStatus MergeAndWrite(const TiledGridBlock& block, CGridRaster& raster, CResumeLog& log, IplImage* image);
  // Hands the written block image to the caller's preview, numbered as the options say.
  void ShowPreview(IplImage* image, int tile, int processed) const;
  // The builder's finishing work, the overviews and the close, each unless the log has it done.
  CStatus FinishOutput(CGridRaster& raster, CResumeLog& log);

  TiledGridRequest m_request;
  TiledGridOptions m_options;
  CGridBlockBuilder& m_builder;
  std::filesystem::path m_outputPath;
  std::filesystem::path m_partialPath;  // where the grid is built, renamed to m_outputPath when complete
  std::filesystem::path m_logPath;

  std::vector<TiledGridInput> m_inputs;  // the usable inputs, in the caller's list order
  int m_inputCount = 0;                  // in the caller's list as given
  int m_unreadableExtents = 0;           // inputs left out because their extent cannot be read
  double m_bounds[4] = {};               // xmin, xmax, ymin, ymax of the grid
  TiledGridRasterLayout m_raster;
  std::vector<TiledGridBlock> m_blocks;
  std::vector<char> m_active;    // per block: counted and processed
  int m_blockCount = 0;          // N, the counted blocks
  int m_start = 0;               // the first tile number this run processes
  bool m_finishingDone = false;  // the resumed log records the finishing work as written
  bool m_overviewsDone = false;  // ... and the overviews
};

}  // namespace quivane::clouds
