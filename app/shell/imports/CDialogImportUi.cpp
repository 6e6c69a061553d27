/*
 * Answers the area and tile imports with modal dialogs, where a cancel returns FALSE and leaves
 * the output argument alone. ConversionStarted and ConversionEnded form a pair around the
 * converter's run: the first opens the wait window, the second removes it. ProjectChanged then
 * refreshes the result pane and saves.
 */
#include "app/shell/imports/CDialogImportUi.h"

#include <QProgressDialog>

#include "app/shell/frame/CLadrimoFrame.h"
#include "app/shell/frame/CProjectDocument.h"
#include "app/shell/imports/CShapeFileFieldsDlg.h"
#include "app/shell/panes/COutResultView.h"
#include "app/shell/panes/CTemplateSelectorDlg.h"
#include "platform/mfc-ui/CFileDialog.h"

namespace {

constexpr const char* kAreaFilter =
    "Area file (*.dwg;*.dxf;*.shp)|*.dwg;*.dxf;*.shp|DWG file (*.dwg)|*.dwg|DXF file (*.dxf)|*.dxf|"
    "SHP file (*.shp)|*.shp||";
constexpr const char* kTileFilter =
    "Tile file (*.dwg;*.dxf)|*.dwg;*.dxf|DWG file (*.dwg)|*.dwg|DXF file (*.dxf)|*.dxf||";

}  // namespace

CDialogImportUi::CDialogImportUi(QWidget* parent) : m_pParent(parent) {}

// Defined here, where QProgressDialog is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
CDialogImportUi::~CDialogImportUi() = default;

BOOL CDialogImportUi::AskImportFile(FileKind kind, CString& path) {
  CFileDialog dialog(TRUE, "*.dwg", nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST,
                     kind == kAreaFile ? kAreaFilter : kTileFilter, m_pParent);
  if (dialog.DoModal() != IDOK) return FALSE;
  path = dialog.GetPathName();
  return TRUE;
}

BOOL CDialogImportUi::SelectTemplate(CString& name) {
  CTemplateSelectorDlg dialog(m_pParent);
  if (dialog.DoModal() != IDOK) return FALSE;
  name = dialog.GetTemplateName();
  return TRUE;
}

BOOL CDialogImportUi::SelectShapefileField(const CStringArray& fields, CString& field) {
  CShapeFileFieldsDlg dialog(m_pParent);
  // The dialog gets the address of the list, which stays valid because DoModal returns before this
  // method does.
  dialog.SetFields(&fields);
  if (dialog.DoModal() != IDOK) return FALSE;
  field = dialog.GetFieldName();
  return TRUE;
}

void CDialogImportUi::ConversionStarted(int* abort) {
  // Equal limits of 0 make Qt show a busy bar without a percentage.
  m_pWait = std::make_unique<QProgressDialog>("Converting drawing..", "Cancel", 0, 0, m_pParent);
  m_pWait->setWindowTitle("Import");
  m_pWait->setWindowModality(Qt::WindowModal);
  // Qt otherwise waits some seconds before it shows a progress dialog.
  m_pWait->setMinimumDuration(0);
  m_pWait->setMinimumWidth(320);
  // The lambda keeps the raw pointer, so *abort must stay valid until ConversionEnded destroys the
  // dialog.
  QObject::connect(m_pWait.get(), &QProgressDialog::canceled, [abort] { *abort = 1; });
  m_pWaitInput = std::make_unique<CQtMessagePump::CAbortButtonScope>(m_pWait.get());
  m_pWait->show();
}

void CDialogImportUi::ConversionEnded() {
  // The scope was built on the dialog's pointer, so it goes first.
  m_pWaitInput.reset();
  m_pWait.reset();
}

BOOL CDialogImportUi::ProjectChanged(CLadrimoDoc& document) {
  CProjectDocument* project = CProjectDocument::FromProject(&document);
  // A document without a project window falls back to the base class. With one, a missing frame
  // skips only the refresh, not the save.
  if (!project) return CImportUi::ProjectChanged(document);
  if (CLadrimoFrame* frame = project->GetFrame()) frame->GetOutResultView().Refresh();
  return project->DoFileSave();
}
