/*
 * Walks the areas once and asks at most one question: consent to delete is remembered in deleteAll
 * and covers the areas that follow.
 */
#include "app/products/common/PreviousResults.h"

#include "app/products/common/CPreviousReconstructionDlg.h"

BOOL ResolvePreviousResults(const std::vector<CReconstructionArea*>& areas, const PreviousResults& results,
                            QWidget* parent, BOOL* deleted) {
  if (deleted) *deleted = FALSE;
  bool deleteAll = false;
  for (CReconstructionArea* area : areas) {
    if (!results.has(*area)) continue;
    if (!deleteAll) {
      CPreviousReconstructionDlg question(parent);
      const INT_PTR answer = question.DoModal();
      // Reached only before anything was erased, because the question is not put again after a
      // consent.
      if (answer == CPreviousReconstructionDlg::kSkipIfPresent) return TRUE;
      // An answer other than the two named ones counts as a cancel.
      if (answer != CPreviousReconstructionDlg::kDeleteAndProceed) return FALSE;
      deleteAll = true;
    }
    results.erase(*area);
    if (deleted) *deleted = TRUE;
  }
  return TRUE;
}
