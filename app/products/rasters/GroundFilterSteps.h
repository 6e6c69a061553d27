// The steps of the ground filter's pipeline (FilterGroundToDTM) that work on files only: the DSM's
// cells as points (text, then LAS), the ground points back onto a grid, the gap filling and
// smoothing of that grid. Each step reports to the work bar (may be null), pumps the thread's
// messages and stops early when the abort flag (pointer may be null) is set; the caller checks the
// flag after each step.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

class CProgressCtrl;
class GDALDataset;

// The heights of the exported cells.
struct DsmPointExport {
  std::uint64_t count = 0;
  double minHeight = 0.0, maxHeight = 0.0;
};

// Cells equal to the no-data value are not heights (NaN cells when it is NaN, infinite ones when
// it is infinite).
bool IsNoData(double value, double noData);

// Writes one line "%lf %lf %lf\n" (x, y of the cell's upper-left corner, height) per valid cell of
// band 1 of the grid, read in blocks of 128 x 128 (block rows from the top); the work bar counts
// blocks. false when the text cannot be written or the run was aborted.
bool ExportDsmPoints(GDALDataset& grid, double noData, const std::filesystem::path& text,
                     CProgressCtrl* workBar, const int* abortFlag, DsmPointExport& exported);

// Writes the points of the text file as a LAS 1.2 file: system identifier and generating software
// "Jurla - Tavrel Software", the grid's extent as the horizontal bounds, the exported heights as
// the vertical ones and the WKT as the "LASF_Projection" record 2112 (no terminating zero). The work
// bar shows the percentage of the expected points. false on a read or write failure or an abort
// (no LAS file is then left).
bool WriteDsmLas(const std::filesystem::path& text, const std::filesystem::path& las, GDALDataset& grid,
                 const DsmPointExport& exported, const std::string& wkt, CProgressCtrl* workBar,
                 const int* abortFlag);

// Puts every ground point (class 2) of the LAS file into the nearest cell of band 1 of the DTM
// (the last point of a cell wins; points outside are dropped), through a cache of 2048 x 2048
// blocks. The work bar shows the percentage of points. false when the file cannot be read, a write
// fails or the run was aborted.
bool RasteriseGroundPoints(const std::filesystem::path& las, GDALDataset& dtm, CProgressCtrl* workBar,
                           const int* abortFlag);

// Fills the DTM's gaps where the resampled DSM has heights (CGridGaps) and smooths it (bilateral
// filter, aperture 11, sigmas 10 and 20), window by window (DtmWindows); cells that are no-data in
// the DSM stay no-data. The work bar counts windows. false on a read or write failure or an abort.
bool FillAndSmoothDtm(GDALDataset& dtm, GDALDataset& resampledDsm, double noData, CProgressCtrl* workBar,
                      const int* abortFlag);
