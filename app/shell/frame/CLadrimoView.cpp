/*
 * Shows the project's drawing in a canvas of the drawing kit and turns a drawn outline into an
 * area. OnInitialUpdate creates the kit window, and GetCanvas finds the canvas from its handle for
 * resizing and printing. ShowTemplateMenu offers the templates; the chosen id comes back as a
 * command through OnCmdMsg to OnTemplateCommand, which takes the waiting outline, asks for a name
 * and creates the area. The print commands and the preview share RenderDrawing.
 */
#include "app/shell/frame/CLadrimoView.h"

#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QResizeEvent>

#include "app/common/dialogs/CInputValueDlg.h"
#include "app/project/CLadrimoAppModel.h"
#include "app/project/CReconstructionArea.h"
#include "app/project/CReconstructionTemplate.h"
#include "app/shell/frame/CLadrimoFrame.h"
#include "app/shell/frame/CProjectDocument.h"
#include "app/shell/frame/DrawingEvents.h"
#include "app/shell/frame/NewAreaRules.h"
#include "app/shell/panes/COutResultView.h"
#include "app/shell/panes/TemplateRules.h"
#include "platform/drawing/Cad.h"
#include "platform/drawing/qt/CCadCanvas.h"
#include "platform/mfc-ui/core/AfxMessageBox.h"
#include "platform/mfc-ui/core/WindowConstants.h"

namespace {

constexpr UINT kFirstTemplateCommand = CLadrimoAppModel::kFirstTemplateCommandId;
const QColor kDrawingBackground(28, 32, 38);

}  // namespace

CLadrimoView::CLadrimoView() {
  setObjectName("DrawingView");
  setMinimumSize(200, 150);
  OnCommand(ID_FILE_PRINT, [this] { Print(true); });
  OnCommand(ID_FILE_PRINT_DIRECT, [this] { Print(false); });
  OnCommand(ID_FILE_PRINT_PREVIEW, [this] { PrintPreview(); });
}

CLadrimoView::~CLadrimoView() {
  if (m_pTemplateMenu) delete m_pTemplateMenu;
  // The kit window is destroyed only while its canvas can still be found for the handle.
  if (m_hWindow && GetCanvas()) CadWndDestroy(m_hWindow);
  m_hWindow = 0;
}

CProjectDocument* CLadrimoView::GetProjectDocument() const {
  return dynamic_cast<CProjectDocument*>(GetDocument());
}

CCadCanvas* CLadrimoView::GetCanvas() const {
  return m_hWindow ? CCadCanvas::FromWindow(m_hWindow) : nullptr;
}

void CLadrimoView::OnInitialUpdate() {
  CView::OnInitialUpdate();
  CProjectDocument* document = GetProjectDocument();
  // The test of m_hWindow keeps a repeated initial update from creating a second kit window.
  if (!document || m_hWindow) return;
  const QRect client = rect();
  m_hWindow = CadWndCreate(document->m_hDrawing, reinterpret_cast<uint64_t>(static_cast<QWidget*>(this)), 0,
                           client.left(), client.top(), client.width(), client.height());
  if (CCadCanvas* canvas = GetCanvas()) {
    // A dark ground, as drawing programs have it: white, yellow and the false colours stand out,
    // and the kit draws colour 7 white on it.
    canvas->SetBackground(kDrawingBackground);
    canvas->show();
    // Mouse events go to the canvas and not to this view, so the view has to filter them to notice
    // the user's first click or wheel turn.
    canvas->installEventFilter(this);
  }
  CadWinSetFocus(m_hWindow);
  CadExecute(document->m_hDrawing, m_hWindow, kCadCmdZoomExtents);
  // Comes after the zoom, so that merely opening the project does not leave the drawing marked as
  // changed.
  CadPutDirty(document->m_hDrawing, 0);
  m_FitOnResize = true;
}

void CLadrimoView::resizeEvent(QResizeEvent* event) {
  CView::resizeEvent(event);
  if (!m_hWindow || !GetCanvas()) return;
  CadWndResize(m_hWindow, 0, 0, event->size().width(), event->size().height());
  CProjectDocument* document = GetProjectDocument();
  if (m_FitOnResize && document) {
    // The flag is restored rather than cleared, since the drawing may hold real changes by now;
    // fitting the view must neither add a change nor hide one.
    const int dirty = CadGetDirty(document->m_hDrawing);
    CadExecute(document->m_hDrawing, m_hWindow, kCadCmdZoomExtents);
    CadPutDirty(document->m_hDrawing, dirty);
  }
}

bool CLadrimoView::eventFilter(QObject* watched, QEvent* event) {
  // The user's first click or wheel turn in the drawing ends the fitting on resize.
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::Wheel) m_FitOnResize = false;
  return CView::eventFilter(watched, event);
}

BOOL CLadrimoView::OnCmdMsg(UINT id, int code, CCmdUI* ui) {
  // Takes a template id only while an outline waits for its template. Update requests, lower ids
  // and ids that arrive without an outline go the normal way through the base class.
  if (id >= kFirstTemplateCommand && code == CN_COMMAND && GetJustDrawnEntity() && GetProjectDocument()) {
    OnTemplateCommand(id);
    return TRUE;
  }
  return CView::OnCmdMsg(id, code, ui);
}

void CLadrimoView::ShowTemplateMenu() {
  CProjectDocument* document = GetProjectDocument();
  if (!document || !document->m_pApp) return;
  if (m_pTemplateMenu) delete m_pTemplateMenu;
  m_pTemplateMenu = new QMenu(this);
  m_pTemplateMenu->setObjectName("TemplateMenu");
  m_pTemplateMenu->setAttribute(Qt::WA_DeleteOnClose);
  const CTemplateMap& templates = document->m_pApp->m_Templates;
  for (auto* pair = templates.PGetFirstAssoc(); pair; pair = templates.PGetNextAssoc(pair)) {
    // Holes are not offered here: OnTemplateCommand picks their template by m_HolesMode, without
    // looking at the id.
    if (pair->key == kHolesTemplate) continue;
    const UINT id = static_cast<UINT>(pair->value->m_CommandID);
    QAction* action = m_pTemplateMenu->addAction(QString::fromUtf8(pair->key));
    action->setData(id);
    // Run once the menu has closed, as the command message reaches the view after the menu.
    connect(
        action, &QAction::triggered, this, [this, id] { ExecuteCommand(id); }, Qt::QueuedConnection);
  }
  // popup returns at once, so the menu has to live on after this method and is kept in a member.
  m_pTemplateMenu->popup(QCursor::pos());
}

void CLadrimoView::OnTemplateCommand(UINT id) {
  CProjectDocument* document = GetProjectDocument();
  const uint64_t polyline = GetJustDrawnEntity();
  if (!document || !polyline || !document->m_pApp) return;
  // The outline is claimed before anything can fail or a dialog opens, so a second template
  // command cannot use it again. The handle read above stays in use below.
  TakeJustDrawnEntity();
  CLadrimoAppModel& app = *document->m_pApp;
  const CReconstructionTemplate* chosen = nullptr;
  if (document->m_HolesMode) {
    chosen = app.FindTemplate(kHolesTemplate);
  } else {
    // The loop ends at the first template with the id. An id that no template has leaves chosen
    // null, and no area is made.
    for (auto* pair = app.m_Templates.PGetFirstAssoc(); pair && !chosen;
         pair = app.m_Templates.PGetNextAssoc(pair)) {
      if (static_cast<UINT>(pair->value->m_CommandID) == id) chosen = pair->value;
    }
  }
  if (!chosen) return;
  const CString layerName = TemplateLayerName(chosen->m_Name);
  const uint64_t layer = CadGetLayerByName(document->m_hDrawing, layerName);
  if (!layer) {
    // The outline stays drawn, so that the user sees what was not made an area.
    CadEntityErase(polyline, 0);
    CadUpdate(document->m_hDrawing);
    CString text;
    text.Format("No area was made: the drawing of this project has no layer '%s' for the template '%s'",
                layerName.GetString(), chosen->m_Name.GetString());
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    return;
  }

  const CString proposed = DefaultAreaName(*document);
  CString name;
  // Asks until the name is accepted or the user cancels. Each round offers the proposed name
  // again, not the refused one.
  for (;;) {
    CInputValueDlg dialog(proposed, this);
    dialog.m_Caption = "Enter new area name";
    if (dialog.DoModal() != IDOK) return;  // the polyline stays erased; no area
    name = dialog.GetValue();
    // Lowered before the check, so that the name tested is the name stored: "North" is checked and
    // created as "north".
    name.MakeLower();
    const CString refusal = AreaNameRefusal(*document, name);
    if (refusal.IsEmpty()) break;
    AfxMessageBox(refusal, MB_OK | MB_ICONWARNING);
  }
  CreateAreaFromPolyline(*document, polyline, *chosen, layer, name);
  CadRegen(document->m_hDrawing);
  if (CLadrimoFrame* frame = dynamic_cast<CLadrimoFrame*>(GetParentFrame())) {
    // The tree is rebuilt and the project saved after the area exists, so both include it.
    frame->GetOutResultView().Refresh();
    document->DoFileSave();
  }
}

// Prints the canvas as it looks on screen, scaled to the page with its proportions kept and placed
// at the top left. A picture of 800 x 600 on a page of 4000 x 6000 is limited by the width and
// takes 4000 x 3000.
void CLadrimoView::RenderDrawing(QPrinter& printer) {
  CCadCanvas* canvas = GetCanvas();
  if (!canvas) return;
  const QPixmap picture = canvas->grab();
  QPainter painter(&printer);
  const QRect page = painter.viewport();
  QSize size = picture.size();
  size.scale(page.size(), Qt::KeepAspectRatio);
  painter.setViewport(page.x(), page.y(), size.width(), size.height());
  // Maps the picture's pixel coordinates onto the viewport set above, so the drawing call needs no
  // scaling of its own.
  painter.setWindow(picture.rect());
  painter.drawPixmap(0, 0, picture);
}

// Without the dialog the output goes straight to the printer that QPrinter selects by default; a
// cancelled dialog prints nothing.
void CLadrimoView::Print(bool withDialog) {
  QPrinter printer(QPrinter::HighResolution);
  if (withDialog) {
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted) return;
  }
  RenderDrawing(printer);
}

void CLadrimoView::PrintPreview() {
  QPrinter printer(QPrinter::HighResolution);
  QPrintPreviewDialog preview(&printer, this);
  // The preview emits this signal whenever it needs its pages again, for example after a change of
  // paper orientation, so the drawing is rendered anew for the printer it passes.
  connect(&preview, &QPrintPreviewDialog::paintRequested, this,
          [this](QPrinter* target) { RenderDrawing(*target); });
  preview.exec();
}
