/*
 * Settles the matching algorithm and the thread count before a run; the second function loops on a
 * dialog until it has a usable answer.
 */
#include "app/products/reconstruction/ReconstructionChoices.h"

#include "app/common/dialogs/CInputValueDlg.h"
#include "platform/mfc-ui/core/AfxMessageBox.h"
#include "platform/tools/GRV_Strings.h"

TileAlgorithm ChooseReconstructionAlgorithm(bool hasCameraPassport, int partialRun) {
  // Tested first, so partialRun has no effect without a passport.
  if (!hasCameraPassport) return TileAlgorithm::kRpc;
  return partialRun ? TileAlgorithm::kSgbm : TileAlgorithm::kCensus;
}

int AskThreadCount(int maximum, QWidget* parent) {
  for (;;) {
    CInputValueDlg question(maximum, parent);
    question.m_Caption = "Number of working CPU threads";
    if (question.DoModal() != IDOK) return -1;
    int threads = -1;
    // Text that does not convert becomes -1, which the range check rejects like 0.
    if (!GRV_StringToInt(question.GetValue(), &threads)) threads = -1;
    if (threads >= 1 && threads <= maximum) return threads;
    CString message;
    message.Format("Invalid nbumber of threads.\nIt must be set between 1 and %d", maximum);
    AfxMessageBox(message, MB_ICONEXCLAMATION);
  }
}
