// What a reconstruction run reports: the area report (report.txt in the area folder, for each
// area reconstructed), the run report (report.txt in the project folder), the summary box and the
// closing log line.
#pragma once

#include <filesystem>
#include <vector>

#include "engine/reconstruction/CAreaVorler.h"
#include "platform/mfc/CString.h"

class CReconstructionArea;
class CReconstructionTemplate;

// The outcome of a run: each area's results in processing order (areas that passed their set-up),
// whether the user aborted and whether earlier results were deleted.
struct ReconstructionRunOutcome {
  std::vector<Reconstruction_Results> results;
  bool aborted = false;
  bool overwrote = false;
  CString elapsed;  // the run's time, as the tools library's clock gives it

  int Succeeded() const;
  int Failed() const;
  double SquareKilometres() const;  // sum of the results' bounding-box areas / 1,000,000
  long long Points() const;
};

// "AREA RECONSTRUCTION" with the area, its template's parameters and the tile counts, written to
// file (the area folder's report.txt). FALSE when it cannot be written.
BOOL WriteAreaReconstructionReport(const CReconstructionArea& area, const CReconstructionTemplate& tpl,
                                   const Reconstruction_Results& results, const std::filesystem::path& file);

// "PROCESS INFORMATION" of the whole run, between the tools library's common header and data,
// written to file (the project folder's report.txt). FALSE when it cannot be written.
BOOL WriteReconstructionRunReport(const ReconstructionRunOutcome& outcome, const std::filesystem::path& file);

// The summary box's text ("Reconstruction process result:" and the counts that are above 0).
CString FormatReconstructionSummary(const ReconstructionRunOutcome& outcome);
// "*** Reconstruction process finished: ... ***".
CString FormatReconstructionFinishedLine(const ReconstructionRunOutcome& outcome);
