// The answers of the project window to the imports of areas and tiles: the open-file dialog, the
// template selector, the shapefile attribute dialog, a "Converting drawing.." window with Cancel
// while the converter runs, and the project's save and tree refresh after an import.
// User-interface thread only.
#pragma once

#include <memory>

#include "app/project/CImportUi.h"
#include "platform/mfc-ui/CQtMessagePump.h"

class QProgressDialog;
class QTimer;
class QWidget;

class CDialogImportUi : public CImportUi {
 public:
  explicit CDialogImportUi(QWidget* parent);
  ~CDialogImportUi() override;

  BOOL AskImportFile(FileKind kind, CString& path) override;
  BOOL SelectTemplate(CString& name) override;
  BOOL SelectShapefileField(const CStringArray& fields, CString& field) override;
  void ConversionStarted(int* abort) override;
  void ConversionEnded() override;
  BOOL ProjectChanged(CLadrimoDoc& document) override;

  // The wait window while the converter runs (null otherwise), for tests.
  QProgressDialog* ConversionWindow() const { return m_pWait.get(); }

 private:
  QWidget* m_pParent;
  std::unique_ptr<QProgressDialog> m_pWait;
  // The converter's wait pumps messages, which drop user input elsewhere: Cancel must get through.
  std::unique_ptr<CQtMessagePump::CAbortButtonScope> m_pWaitInput;
};
