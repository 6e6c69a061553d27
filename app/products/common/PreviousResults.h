// The question about results of an earlier run, as every product run asks it ("Previous Data
// Found", CPreviousReconstructionDlg), over the areas the run has listed.
//
// The areas are checked in order; the first one that has results asks the question:
//   Cancel              the run ends at once (the function returns FALSE);
//   Delete and proceed  that area's results are deleted, and without asking again those of every
//                       later area that has results;
//   Skip if present     nothing is deleted and no further area is checked.
// A one-area run passes that one area (or none, when it is not to be asked about).
// User-interface thread only.
#pragma once

#include <functional>
#include <vector>

#include "platform/mfc/MfcTypes.h"

class CReconstructionArea;
class QWidget;

struct PreviousResults {
  std::function<bool(CReconstructionArea&)> has;    // the area has results of the run's kind
  std::function<void(CReconstructionArea&)> erase;  // deletes them
};

// FALSE when the user cancelled. deleted: TRUE when results were deleted (may be null).
BOOL ResolvePreviousResults(const std::vector<CReconstructionArea*>& areas, const PreviousResults& results,
                            QWidget* parent, BOOL* deleted);
