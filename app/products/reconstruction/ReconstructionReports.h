// What a reconstruction run reports: the area report (report.txt in the area folder, for each
// area reconstructed), the run report (report.txt in the project folder), the summary box and the
// closing log line.
#pragma once

#include <filesystem>
#include <vector>

#include "engine/reconstruction/CAreaVorler.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/CStringArray.h"

class CReconstructionArea;
class CReconstructionTemplate;

// The outcome of a run: each area's results in processing order (areas that passed their set-up),
// whether the user aborted and whether earlier results were deleted.
struct ReconstructionRunOutcome {
  std::vector<Reconstruction_Results> results;
  bool aborted = false;
  bool overwrote = false;
  CString elapsed;  // the run's time, as the tools library's clock gives it
  // The processing library's lines of the run ("Area <name>: ..."): why a set-up was refused, why a
  // tile gave no output; and the run's own reason when every tile of an area failed.
  CStringArray log;

  // The lines of the log about one area.
  CStringArray AreaLog(const CString& areaName) const;

  int Succeeded() const;
  int Failed() const;
  // The areas reconstructed: the sum of their results' bounding-box areas / 1,000,000 (an area not
  // reconstructed is counted as skipped, and its km² with it).
  double SquareKilometres() const;
  // The 3-D points of the areas reconstructed (those of an area not reconstructed count with it).
  long long Points() const;
};

// "AREA RECONSTRUCTION" with the area, its template's parameters, the tile counts, whether the area
// was reconstructed ("Process": "Done" or "Not reconstructed") and the log lines about it, written
// to file (the area folder's report.txt), for every area whose set-up passed, so that a failed area
// tells its reasons too. FALSE when it cannot be written.
BOOL WriteAreaReconstructionReport(const CReconstructionArea& area, const CReconstructionTemplate& tpl,
                                   const Reconstruction_Results& results, const CStringArray& log,
                                   const std::filesystem::path& file);

// "PROCESS INFORMATION" of the whole run, with the run's log lines, between the tools library's
// common header and data, written to file (the project folder's report.txt). FALSE when it cannot
// be written.
BOOL WriteReconstructionRunReport(const ReconstructionRunOutcome& outcome, const std::filesystem::path& file);

// The summary box's text ("Reconstruction process result:" and the counts that are above 0).
CString FormatReconstructionSummary(const ReconstructionRunOutcome& outcome);
// "*** Reconstruction process finished: ... ***".
CString FormatReconstructionFinishedLine(const ReconstructionRunOutcome& outcome);

// "Warning: area '%s' not reconstructed", with the rule that failed it when it was its tiles (as
// many failed as gave heights, or more), not a cancel.
CString NotReconstructedLine(const CString& areaName, const Reconstruction_Results& results, bool aborted);

// Why the tiles of an area that was not reconstructed (failed of tiles failed) may have failed: a
// tile (tileSize x 2^rasterLevel grid cells of gsd, as the library lays them) wider than the widest
// image footprint (the narrower side of its bounding box, footprintWidth) fits in no image. Empty
// when the tile fits.
CString TileWiderThanFootprintsReason(const CString& areaName, int failed, int tiles, int tileSize,
                                      int rasterLevel, double gsd, double footprintWidth);
