// The converter's window: a narrow dialog holding one progress bar, captioned with the title.
// 100 ms after it opens it converts the drawing (timer 100), showing the kit's progress on the
// bar, and ends with IDOK when the output was written, IDCANCEL otherwise. What was left out (what
// the output cannot hold, and for a DWG drawing what the DWG reader does not read) is listed under
// the bar as soon as it is known, for as long as the conversion then runs: the window ends by
// itself and waits for no reader, so the list is told for good on standard error (CWendrixApp)
// and in the import's summary.
#pragma once

#include <string>

#include "converter/DrawingConversion.h"
#include "platform/mfc-ui/CDialogEx.h"
#include "platform/mfc/CString.h"

class CTimeToCompleteBar;
class QLabel;

class CWendrixDlg : public CDialogEx {
  Q_OBJECT

 public:
  CWendrixDlg(const CString& title, const CString& input, const CString& output, QWidget* parent = nullptr);

  CTimeToCompleteBar& ProgressBar() { return *m_progress; }
  // The lines under the bar that say what was left out; hidden until something is.
  QLabel& LeftOutLabel() { return *m_leftOut; }
  // What the conversion did (after the dialog ended).
  const DrawingConversion& Result() const { return m_result; }

  // The kit's load/save event: the current dialog's bar shows the stage and percentage (mode 0
  // "Converting file..", mode 1 "Saving file.."). Does nothing without a current dialog.
  static void OnCadLoadSave(uint64_t drawing, int mode, int stage, int percent);

  // Makes the dialog the current one while the scope lives (the time of a conversion).
  class CCurrentScope {
   public:
    explicit CCurrentScope(CWendrixDlg* dialog);
    ~CCurrentScope();
    CCurrentScope(const CCurrentScope&) = delete;
    CCurrentScope& operator=(const CCurrentScope&) = delete;
  };

 protected:
  BOOL OnInitDialog() override;
  void OnTimer(UINT_PTR id) override;

 private:
  void ShowLeftOut(const std::string& leftOut);

  CString m_input;
  CString m_output;
  CString m_title;
  CTimeToCompleteBar* m_progress;
  QLabel* m_leftOut;
  DrawingConversion m_result;
};
