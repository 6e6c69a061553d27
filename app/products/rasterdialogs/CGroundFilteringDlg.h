// "Ground Filtering": the progress window of the ground filter of one area. Started modally by
// the project tree's "Extract ground" and "Generate DTM"; from its timer it asks for the
// parameters (CMCCGroundFilterParametersDlg) and runs FilterGroundToDTM with its two bars (the
// eight steps, the progress inside a step). Abort (shown when the caller gives an abort flag)
// asks "Abort process?" and sets the flag, which the run reads between its steps and in its loops.
// Ends with IDOK after a DTM was made or the parameters were cancelled, IDCANCEL otherwise; a
// failed or aborted run shows "Unable to filter this DEM. Please check the input data consistency"
// and logs it.
#pragma once

#include "app/products/common/CProductRunDlg.h"

class CButtonST;
class CReconstructionArea;
class CTimeToCompleteBar;

class CGroundFilteringDlg : public CProductRunDlg {
  Q_OBJECT

 public:
  CGroundFilteringDlg(CReconstructionArea* area, QWidget* parent, int* abortFlag);

  CTimeToCompleteBar* StepBar() const { return m_stepBar; }
  CTimeToCompleteBar* WorkBar() const { return m_workBar; }
  CButtonST* AbortButton() const { return m_abort; }

  // The parameters dialog, created by the run; tests reach it through this hook before it is
  // shown (it is modal), to press its buttons.
  static void (*s_ParametersShown)(class CMCCGroundFilterParametersDlg& dialog);

 protected:
  bool PrepareRun() override;
  int Run() override;
  void PlaceWindow() override;
  void OnCancel() override;

 private:
  void OnAbort();

  CReconstructionArea* m_area;
  CTimeToCompleteBar* m_stepBar = nullptr;
  CTimeToCompleteBar* m_workBar = nullptr;
  CButtonST* m_abort = nullptr;
};
