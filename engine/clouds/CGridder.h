// CGridder: the library's grid class, static functions that repair and build raster grids.
#pragma once

#include <opencv2/core/types_c.h>

#include "engine/clouds/GridTypes.h"
#include "platform/maths/Point2.h"
#include "platform/mfc/CArray.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/CStringArray.h"

class CProgressCtrl;

// Called by CGridder::GroundFilter once per filtered tile with the DSM tile, its filtered tile
// (32-bit float, -9999 where none; valid during the call only) and the filter's cancel flag, which
// the callback sets to non-zero to stop the run.
typedef void (*GroundFilterPreviewFunc)(IplImage* dsmTile, IplImage* filteredTile, int* cancel);
// The grid class's further callbacks: accepted and never called.
typedef int (*GridValueFunc)(double* value);

// Images are OpenCV IplImages addressed through their row stride. All functions keep no state
// between calls and may run on any thread, each on its own images; those that run long pump the
// calling thread's messages (GRV_PumpMessages). Further members (the ground filter and the DSM
// gridder of cloud files) are declared below with their own implementation files.
class CGridder {
 public:
  // The hole fillers stop after this many passes unless told otherwise.
  static constexpr int kMaxFillPasses = 128;

  CGridder() = default;
  ~CGridder() = default;

  // Fills the empty cells (value 0) of an 8-bit single-channel grid from the 8 x 8 block of cells
  // whose top-left corner lies 4 cells left of and above the cell, in passes (at most 128) that
  // each read the grid as it stood at the start of the pass, until a pass fills nothing. A block
  // whose non-zero values spread by 4 or less gives their inverse-square-distance mean; a wider
  // spread splits them into a lower and an upper cluster and gives the upper cluster's mean when
  // `upperCluster` is non-zero, else the lower's (values truncated). With a mask (8-bit, same size),
  // only cells whose mask is non-zero are filled. The 4 outermost rows and columns keep their values.
  // Returns a new image that the caller releases (cvReleaseImage), or null when `image` is null or
  // not 8-bit single-channel, or the mask does not match it. The input is not changed.
  static IplImage* FillHoles(IplImage* image, IplImage* mask, int upperCluster);

  // Fills the empty cells (kNoDataHeight, -9999) of a 32-bit float single-channel height grid in
  // the same passes: a block whose valid values spread by at most 4 x tolerance gives their
  // inverse-square-distance mean, a wider spread the lower cluster's mean unless the upper cluster
  // holds more than four times as many values. Every other value, zero and negative heights
  // included, is a height. The image's region of interest is cleared and on return the input
  // holds the same values as the result. Returns a new image (caller releases), or null when
  // `image` is null, not 32-bit float single-channel, or holds no height at all. At most
  // `maxPasses` passes run (the grid builders of cloud files stop at 64).
  static IplImage* FillHoles32f(IplImage* image, double tolerance, int maxPasses = kMaxFillPasses);

  // Erases, in an 8-bit single-channel grid, every region whose contour (outer boundaries and
  // hole boundaries alike) encloses less than `areaLimit` square cells: the polygon of such a
  // contour is filled with 0, boundary included. Values 0 and 1 are background. In place; an
  // image that is null or not 8-bit single-channel is left alone.
  static void CleanSpikes(IplImage* image, double areaLimit);

  // Turns a DSM (any single-band raster GDAL reads, with a geotransform; -9999 = no height) into a
  // terrain grid of the same size and georeference at `output`: a tiled Float32 GeoTIFF (128 x 128
  // blocks, no-data -9999, the input's geotransform and coordinate system, NEAREST overviews).
  // In tiles of 1024 cells laid every 768, cells that stand above the mean of their neighbourhood
  // of about objectSize (ground units) are removed and filled from the lower cells around them
  // (m_FilterTile, heights quantised to 256 levels of the tile's range); each tile joins the tiles
  // above and left of it along a watershed seam; then every cell takes the mean of 36 samples of
  // its 21 x 21 neighbourhood. The outer 10 rows at the top, 10 columns at each side and 21 rows at
  // the bottom of every tile are left out of that mean, so the grid's own border of that width stays
  // -9999. Tiles narrower or lower than 32 cells are not filtered. The work is done in a temporary
  // grid beside the output, deleted at the end, and the terrain grid is written under a temporary
  // name beside it that takes the output's name when complete (both marked temporaries of the
  // output, AtomicFile.h, created exclusively; those of killed runs are swept when the next run
  // starts).
  // `secondOutput` and the two value callbacks are not used. The preview (may be null) receives each
  // DSM tile and its filtered tile; setting its flag stops the run. Returns 1 when the output is
  // complete; 0 when the input cannot be read or has no geotransform, a grid cannot be created or
  // written, or the run is stopped (no temporary grid is then left, and an older output stays as it
  // was). Progress: the tile number of each stage. Runs on the calling thread and pumps its messages.
  static int GroundFilter(CString input, CString output, CString secondOutput, float objectSize,
                          CProgressCtrl* progress, GroundFilterPreviewFunc preview, GridValueFunc unused1,
                          GridValueFunc unused2);

  // Builds a DSM GeoTIFF at `output` (extension ".gtif" in any letter case) over the union of the
  // cloud files' header bounds, (int)(width / cell) x (int)(height / cell) cells from (xmin, ymax).
  // Each file is rasterised into its own tile (the highest-numbered point of a cell wins; negative
  // heights are left out), cleared of height patches of less than 64 cells, joined to what the grid
  // holds along a watershed seam (half and half when the tile's shorter side is below 60 cells),
  // optionally hole-filled (FillHoles32f with the cell size as tolerance), cut to the area polygon
  // minus the holes (cells tested at their upper-left corner), and written; parts of a tile beyond
  // the grid are left out. Also writes "grid.tfw" (the grid's upper-left corner and cell size) in the
  // output's folder. `preview` (may be null) receives (grid window, previewData, file index, file
  // count) after each file. Returns 1 when written; 0 for a null list, another extension, no
  // readable cloud header (nothing is then written) or a grid that cannot be created. Files that
  // cannot be read are left out. Runs on the calling thread and pumps its messages.
  static int DSMGridFromCloudFiles(CStringArray* files, CString output, double cellSize,
                                   CArray<Wml::Point2<double>>* area,
                                   CArray<CArray<Wml::Point2<double>>*>* holes, int fillHoles,
                                   CProgressCtrl* progress, int* previewData, GridPreviewFunc preview,
                                   GridValueFunc unused1, GridValueFunc unused2);

 protected:
  // Filters one DSM tile (32-bit float, -9999 = none) into `output` (same size): grey levels of the
  // tile's height range are thresholded against their mean over a window of about objectSize /
  // cellSize cells (odd, at least 3); the cells above it, and those without a height, are filled
  // from the 8 x 8 blocks around them, favouring the lower of two height clusters, over
  // `iterations` rounds; the result is taken back to heights where the tile has one. A tile without
  // heights, or whose heights are all equal, is copied unchanged; images that are not 32-bit float
  // single-channel of one size are left alone. The form without iterations runs two and pumps no
  // messages.
  static void m_FilterTile(IplImage* dsm, IplImage* output, float cellSize, float objectSize, int iterations);
  static void m_FilterTile(IplImage* dsm, IplImage* output, float cellSize, float objectSize);

 private:
  CStringArray m_strings;  // kept for the layout of the class; no function uses it
};
