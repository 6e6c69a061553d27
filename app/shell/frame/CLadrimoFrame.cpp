/*
 * Runs the window of one open project: the constructor makes the panes and registers the command
 * handlers, then OnCreate docks the panes, makes the floating windows and starts listening for
 * keys. The handlers look the document up when they run, since no document can have this frame yet
 * at registration, and hand the work to the drawing kit, the product hooks or the run functions.
 * Reconstruction and grid runs that report success end in SaveAndRefresh. The screenshot commands
 * and the key filter share m_CaptureSession, which is above 0 while a timed capture runs and -1
 * otherwise.
 */
#include "app/shell/frame/CLadrimoFrame.h"

#include <QApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QResizeEvent>

#include "app/common/SessionLog.h"
#include "app/project/CLadrimoAppModel.h"
#include "app/project/CReconstructionArea.h"
#include "app/project/CVorlImage.h"
#include "app/shell/CFloatingOverviewDlg.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/LadrimoCommands.h"
#include "app/shell/OpenWithDesktop.h"
#include "app/shell/frame/CProjectDocument.h"
#include "app/shell/frame/FrameResources.h"
#include "app/shell/frame/IScreenShotManager.h"
#include "app/shell/frame/ProductHooks.h"
#include "app/shell/frame/ProductRuns.h"
#include "app/shell/frame/ProjectInfo.h"
#include "app/shell/panes/COutResultView.h"
#include "app/shell/panes/CPropertiesWnd.h"
#include "app/shell/panes/CTemplateView.h"
#include "app/shell/panes/ProjectTreeActions.h"
#include "platform/drawing/Cad.h"
#include "platform/mfc-ui/CWinAppEx.h"
#include "platform/mfc-ui/core/AfxMessageBox.h"
#include "platform/mfc-ui/core/CDocTemplate.h"
#include "platform/tools/GRV_PumpMessages.h"

using namespace ladrimo;

namespace {

constexpr DWORD kPaneStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | CBRS_FLOAT_MULTI;
constexpr int kHighlightColour = 7;
constexpr int kHighlightLineweight = 50;

// The QPointer turns null by itself when the window is destroyed, so GetLastCloudWindow cannot
// return a dangling pointer. The window of an earlier frame does not take its place.
QPointer<QWidget> g_lastCloudWindow;

// Undoes HighlightOutline. An area without an outline handle (0) is skipped, so the loops over the
// area map need no test of their own.
void ResetOutline(const CReconstructionArea& area) {
  if (!area.m_hOutline) return;
  CadEntityPutBorder(area.m_hOutline, 0);
  CadEntityPutBorderColor(area.m_hOutline, CadSeekColor(static_cast<uint32_t>(area.m_Color)));
  CadEntityPutLineweight(area.m_hOutline, kCadLineweightDefault);
}

// Sets the same three properties that ResetOutline puts back. A property added here has to be
// reset there too, or it stays on areas that lose the highlight.
void HighlightOutline(const CReconstructionArea& area) {
  if (!area.m_hOutline) return;
  CadEntityPutBorder(area.m_hOutline, 1);
  CadEntityPutBorderColor(area.m_hOutline, kHighlightColour);
  CadEntityPutLineweight(area.m_hOutline, kHighlightLineweight);
}

// Null is accepted, because a QPointer whose window has already been deleted arrives here as null.
void ToggleWindow(QWidget* window) {
  if (window) window->setVisible(!window->isVisible());
}

}  // namespace

// The pane objects must exist before RegisterCommands runs, because RegisterWindowCommands copies
// their pointers into its handlers. Their windows follow later, in CreatePanes.
CLadrimoFrame::CLadrimoFrame() {
  InitFrameResources();
  setObjectName("ProjectFrame");
  m_pTemplateView = new CTemplateView;
  m_pOutResultView = new COutResultView;
  m_pPropertiesWnd = new CPropertiesWnd;
  RegisterCommands();
}

// The filter goes first, so that no key event reaches a frame that is being taken down. The two
// windows are made with the main window as parent, not the frame, so they are deleted here
// explicitly; the checks skip one that is already gone.
CLadrimoFrame::~CLadrimoFrame() {
  qApp->removeEventFilter(this);
  if (m_pRasterWindow) delete m_pRasterWindow;
  if (m_pCloudWindow) delete m_pCloudWindow;
  m_pScreenShotManager.reset();
}

QWidget* CLadrimoFrame::GetLastCloudWindow() { return g_lastCloudWindow; }

// Searches the documents of the first document template for the one whose frame is this; the cast
// skips documents of another class. Null is a normal result, for example before a document is
// attached to the frame, so callers have to test it.
CProjectDocument* CLadrimoFrame::GetFrameDocument() const {
  CWinApp* application = AfxGetApp();
  if (!application || application->GetDocTemplateCount() == 0) return nullptr;
  CDocTemplate* docTemplate = application->GetDocTemplate(0);
  for (int i = 0; i < docTemplate->GetDocumentCount(); ++i) {
    auto* document = dynamic_cast<CProjectDocument*>(docTemplate->GetDocument(i));
    if (document && document->GetFrame() == this) return document;
  }
  return nullptr;
}

// --- Creation ---

int CLadrimoFrame::OnCreate() {
  // As in MFC, -1 reports that the window could not be created. The base class goes first, because
  // the panes are created inside its window.
  if (CMDIChildWndEx::OnCreate() == -1) return -1;
  setDockNestingEnabled(true);
  if (!CreatePanes()) return -1;
  // The casts give the list one element type; three different pane pointers would not form a list
  // for the loop.
  for (CDockablePane* pane :
       {static_cast<CDockablePane*>(m_pOutResultView), static_cast<CDockablePane*>(m_pTemplateView),
        static_cast<CDockablePane*>(m_pPropertiesWnd)}) {
    pane->EnableDocking(CBRS_ALIGN_ANY);
  }
  tabifyDockWidget(m_pTemplateView, m_pOutResultView);
  for (CDockablePane* pane :
       {static_cast<CDockablePane*>(m_pTemplateView), static_cast<CDockablePane*>(m_pOutResultView),
        static_cast<CDockablePane*>(m_pPropertiesWnd)}) {
    pane->ShowPane(TRUE, FALSE, TRUE);
  }
  // Comes after the ShowPane calls, which activate the panes in turn, so that the project tree
  // ends up as the front tab of the left group.
  m_pOutResultView->raise();
  CreateFloatingWindows();
  // Installed on the application, because a key press goes to the focused child widget and not to
  // the frame. It comes last, once the screenshot manager that OnCaptureKeys uses has had its
  // chance to be made.
  qApp->installEventFilter(this);
  return 0;
}

// Stops at the first pane that cannot be created; OnCreate then returns -1, before any docking or
// floating window is set up.
BOOL CLadrimoFrame::CreatePanes() {
  const QRect rect(0, 0, 200, 200);
  if (!m_pOutResultView->Create("Vorl Manager", this, rect, TRUE, ID_PROJECT_PANE, kPaneStyle | CBRS_LEFT))
    return FALSE;
  if (!m_pTemplateView->Create("Template", this, rect, TRUE, ID_TEMPLATES_PANE, kPaneStyle | CBRS_LEFT))
    return FALSE;
  if (!m_pPropertiesWnd->Create("Properties", this, rect, TRUE, ID_PROPERTIES_PANE,
                                kPaneStyle | CBRS_RIGHT)) {
    return FALSE;
  }
  const auto* application = dynamic_cast<CWinAppEx*>(AfxGetApp());
  SetDockingWindowIcons(application ? application->m_bHiColorIcons : TRUE);
  return TRUE;
}

// The same SVG icons serve both values of the flag.
void CLadrimoFrame::SetDockingWindowIcons(BOOL /*hiColorIcons*/) {
  m_pTemplateView->SetIcon(QIcon(":/ladrimo/icons/templates.svg"));
  m_pOutResultView->SetIcon(QIcon(":/ladrimo/icons/vorl-manager.svg"));
  m_pPropertiesWnd->SetIcon(QIcon(":/mfc-ui/icons/properties.svg"));
}

// The raster window is made in any case. The 3-D window and the screenshot manager depend on their
// hooks, so m_pCloudWindow and m_pScreenShotManager may stay null, and code that uses them has to
// check first. The windows stay hidden until a toggle command shows them.
void CLadrimoFrame::CreateFloatingWindows() {
  QWidget* mainWindow = AfxGetMainWnd();
  m_pRasterWindow = new CFloatingOverviewDlg(mainWindow);
  m_pRasterWindow->hide();
  ProductHooks& hooks = GetProductHooks();
  if (hooks.createCloudWindow) {
    m_pCloudWindow = hooks.createCloudWindow(mainWindow);
    if (m_pCloudWindow) {
      m_pCloudWindow->hide();
      g_lastCloudWindow = m_pCloudWindow;
    }
  }
  // The hook hands over ownership: the unique_ptr deletes the manager with the frame.
  if (hooks.createScreenshotManager) m_pScreenShotManager.reset(hooks.createScreenshotManager(mainWindow));
}

void CLadrimoFrame::resizeEvent(QResizeEvent* event) {
  CMDIChildWndEx::resizeEvent(event);
  ApplyPaneMinimumSizes(event->size().width());
  // Once the frame has its first real size, the side panes get room for their texts.
  if (!m_PanesSized && event->size().width() >= 800) {
    // Set once and not cleared again, so that later resizes keep the widths the user has dragged.
    m_PanesSized = true;
    // The template pane stands for the whole left tab group, whose tabs share one width. The
    // minimum widths set above still hold: in a frame 2000 pixels wide the minimum is 300, so the
    // left side gets 300 and not 260.
    resizeDocks({m_pTemplateView, m_pPropertiesWnd}, {260, 320}, Qt::Horizontal);
  }
}

// The panes keep at least 15 % of the frame's width (and 200 pixels of height).
void CLadrimoFrame::ApplyPaneMinimumSizes(int frameWidth) {
  // The cast drops the fraction: a frame of 1999 pixels gives 299, not 300.
  const int width = static_cast<int>(frameWidth * 0.15);
  for (CDockablePane* pane :
       {static_cast<CDockablePane*>(m_pTemplateView), static_cast<CDockablePane*>(m_pOutResultView),
        static_cast<CDockablePane*>(m_pPropertiesWnd)}) {
    pane->setMinimumSize(width, 200);
  }
}

// --- Highlighting ---

void CLadrimoFrame::HighlightTemplateAreas(const char* templateName) {
  CProjectDocument* document = GetFrameDocument();
  if (!document) return;
  // Each area is set one way or the other, so an earlier highlight needs no record of its own. A
  // name that no area has clears all highlights.
  for (auto* pair = document->m_Areas.PGetFirstAssoc(); pair; pair = document->m_Areas.PGetNextAssoc(pair)) {
    if (pair->value->m_TemplateName == templateName) {
      HighlightOutline(*pair->value);
    } else {
      ResetOutline(*pair->value);
    }
  }
}

void CLadrimoFrame::HighlightArea(CReconstructionArea* area) {
  CProjectDocument* document = GetFrameDocument();
  if (!document || !area) return;
  // Lineweights have to be displayed for the heavier highlighted outline to stand out by its
  // width.
  CadPutLwDisplay(document->m_hDrawing, 1);
  for (auto* pair = document->m_Areas.PGetFirstAssoc(); pair; pair = document->m_Areas.PGetNextAssoc(pair)) {
    // Areas are compared by address, so the argument has to be the object held in the document's
    // map; a copy would highlight nothing.
    if (pair->value == area) {
      HighlightOutline(*area);
    } else {
      ResetOutline(*pair->value);
    }
  }
  if (!m_pPropertiesWnd->GetGridCtrl()) return;
  // The grid is selected before GetCurrentGrid is asked for it. UpdateData(FALSE) follows the load
  // because, as in MFC, it moves values from the data to the display.
  m_pPropertiesWnd->SelectGrid(CPropertiesWnd::AreaGrid);
  m_pPropertiesWnd->GetCurrentGrid()->LoadFromObject(area);
  m_pPropertiesWnd->UpdateData(FALSE);
  CadUpdate(document->m_hDrawing);
}

// --- Commands ---

void CLadrimoFrame::RegisterCommands() {
  RegisterWindowCommands();
  RegisterLayerCommands();
  RegisterProductCommands();
  RegisterScreenshotCommands();
  OnCommand(ID_MEASURE_DISTANCE, [this] {
    if (CProjectDocument* document = GetFrameDocument()) {
      CadExecute(document->m_hDrawing, CadGetWindow(document->m_hDrawing), kCadCmdMeasureDistance);
    }
  });
  OnCommand(ID_MEASURE_AREA, [this] {
    if (CProjectDocument* document = GetFrameDocument()) {
      CadExecute(document->m_hDrawing, CadGetWindow(document->m_hDrawing), kCadCmdMeasureArea);
    }
  });
  OnCommand(ID_DRAW_PROFILE, [] {});
  OnCommand(ID_SETUP_TILES, [] {});
  OnCommand(ID_DRAW_AREA, [this] { OnDrawArea(false); });
  OnCommand(ID_DRAW_HOLE, [this] { OnDrawArea(true); });
  OnCommand(ID_ADD_TEMPLATE, [this] {
    if (GetFrameDocument()) m_pTemplateView->AddTemplate();
  });
  OnCommand(ID_PROJECT_INFO, [this] { ShowProjectInfo(); });
  OnCommand(ID_IMPORT_AREAS, [this] { OnImport(false); });
  OnCommand(ID_IMPORT_TILES, [this] { OnImport(true); });
}

// Measures the import by counting the areas or tiles before and after the hook runs. With 12 areas
// before and 15 after, the log reads "Areas imported: 3 added, 15 in the project"; an unchanged or
// lower count logs nothing.
void CLadrimoFrame::OnImport(bool tiles) {
  CProjectDocument* document = GetFrameDocument();
  if (!document) return;
  const auto& import = tiles ? GetProductHooks().importTiles : GetProductHooks().importAreas;
  if (!IsAvailable(import, tiles ? "Importing tiles" : "Importing areas")) return;
  const auto count = [document, tiles] {
    return tiles ? document->m_Tiles.GetCount() : document->m_Areas.GetCount();
  };
  const int before = static_cast<int>(count());
  import(*document, "");
  // The import says itself why it added nothing; the log keeps what it added.
  const int after = static_cast<int>(count());
  if (after <= before) return;
  CString line;
  line.Format("%s imported: %d added, %d in the project", tiles ? "Tiles" : "Areas", after - before, after);
  GRV_PumpMessages();
  LogSessionMessage(line);
}

void CLadrimoFrame::RegisterWindowCommands() {
  // The inner handlers capture target by value, because they run long after this helper's
  // parameter is gone.
  const auto pane = [this](UINT id, CDockablePane* target) {
    OnCommand(id, [target] { target->ShowPane(!target->IsVisible(), FALSE, TRUE); });
    OnUpdateCommand(id, [target](CCmdUI* ui) { ui->SetCheck(target->IsVisible()); });
  };
  pane(ID_VORL_MANAGER, m_pOutResultView);
  pane(ID_TEMPLATES_WND, m_pTemplateView);
  pane(ID_PROPERTIES_WND, m_pPropertiesWnd);
  // The window handlers read the QPointer members at each call instead of copying them, so a
  // window deleted meanwhile shows as unchecked and is not touched.
  OnCommand(ID_TOGGLE_RASTER_WINDOW, [this] { ToggleWindow(m_pRasterWindow); });
  OnUpdateCommand(ID_TOGGLE_RASTER_WINDOW,
                  [this](CCmdUI* ui) { ui->SetCheck(m_pRasterWindow && m_pRasterWindow->isVisible()); });
  OnCommand(ID_TOGGLE_CLOUD_WINDOW, [this] {
    if (IsAvailable(m_pCloudWindow, "The 3D model window")) ToggleWindow(m_pCloudWindow);
  });
  OnUpdateCommand(ID_TOGGLE_CLOUD_WINDOW,
                  [this](CCmdUI* ui) { ui->SetCheck(m_pCloudWindow && m_pCloudWindow->isVisible()); });
}

void CLadrimoFrame::RegisterLayerCommands() {
  OnCommand(ID_TOGGLE_FOOTPRINTS, [this] { OnToggleFootprints(); });
  OnUpdateCommand(ID_TOGGLE_FOOTPRINTS, [this](CCmdUI* ui) {
    CProjectDocument* document = GetFrameDocument();
    ui->Enable(document != nullptr);
    // The first image's layer stands for all of them, as OnToggleFootprints flips the layers
    // together. Without images, or when the first one has no layer, the mark is off.
    const auto* first = document ? document->m_Images.PGetFirstAssoc() : nullptr;
    ui->SetCheck(first && first->value->m_hFootprintLayer &&
                 CadLayerGetVisible(first->value->m_hFootprintLayer));
  });
  // The handlers keep the name pointer and not a copy of the text, so the name must outlive the
  // frame, as the string literals below do. The layer is looked up at each update, so the command
  // is greyed until the drawing has that layer.
  const auto layerToggle = [this](UINT id, const char* name, bool overview) {
    OnCommand(id, [this, name, overview] { OnToggleLayer(name, overview); });
    OnUpdateCommand(id, [this, name](CCmdUI* ui) {
      CProjectDocument* document = GetFrameDocument();
      const uint64_t layer = document ? CadGetLayerByName(document->m_hDrawing, name) : 0;
      ui->Enable(layer != 0);
      ui->SetCheck(layer && CadLayerGetVisible(layer));
    });
  };
  layerToggle(ID_TOGGLE_RASTER_OVERVIEW, "PatchMosaic", true);
  layerToggle(ID_TOGGLE_HOLES, "Holes", false);
}

void CLadrimoFrame::RegisterProductCommands() {
  OnCommand(ID_BUILD_OVERVIEW, [this] { OnBuildOverview(); });
  OnUpdateCommand(ID_BUILD_OVERVIEW, [this](CCmdUI* ui) {
    CProjectDocument* document = GetFrameDocument();
    ui->Enable(document && document->m_AllImagesLoaded);
  });
  OnCommand(ID_BUILD_AREA, [this] {
    CProjectDocument* document = GetFrameDocument();
    // The project is saved and the tree rebuilt only when the run returns true. The screenshot
    // manager passed along is null when its hook gave none.
    if (document && RunReconstruction(this, *document, nullptr, TRUE, m_pScreenShotManager.get())) {
      SaveAndRefresh(*document);
    }
  });
  OnUpdateCommand(ID_BUILD_AREA, [this](CCmdUI* ui) { ui->Enable(HasAreas(GetFrameDocument())); });
  OnCommand(ID_BUILD_DSM, [this] { OnBuildGrid(kGridModeDsm); });
  OnCommand(ID_BUILD_DTM, [this] { OnBuildGrid(kGridModeDtm); });
  // One handler serves both grid commands, since both need an area that has already been
  // reconstructed.
  const auto withResults = [this](CCmdUI* ui) { ui->Enable(HasReconstructedArea(GetFrameDocument())); };
  OnUpdateCommand(ID_BUILD_DSM, withResults);
  OnUpdateCommand(ID_BUILD_DTM, withResults);
  OnCommand(ID_FILTER_GROUND_FROM_DSM, [this] {
    const auto& filter = GetProductHooks().filterGroundFromDsmFile;
    // The open document is only a condition here: the filter receives the frame, not the project.
    if (GetFrameDocument() && IsAvailable(filter, "The ground filter")) filter(this);
  });
}

void CLadrimoFrame::RegisterScreenshotCommands() {
  OnCommand(ID_SCREENSHOT, [this] { CaptureScreenshot(); });
  OnCommand(ID_START_CAPTURING, [this] { OnStartCapturing(); });
  // Start needs a session below 1 and stop one above 0, so exactly one of the two commands is
  // enabled at a time.
  OnUpdateCommand(ID_START_CAPTURING, [this](CCmdUI* ui) { ui->Enable(m_CaptureSession < 1); });
  OnCommand(ID_STOP_CAPTURING, [this] { OnStopCapturing(); });
  OnUpdateCommand(ID_STOP_CAPTURING, [this](CCmdUI* ui) { ui->Enable(m_CaptureSession > 0); });
  OnCommand(ID_OPEN_SCREENSHOTS_FOLDER, [this] {
    if (!IsAvailable(m_pScreenShotManager, "Screenshots")) return;
    const CString folder = m_pScreenShotManager->GetFolder();
    if (!folder.IsEmpty()) OpenWithDesktop(folder.GetString(), "explore", 5);
  });
  OnCommand(ID_SCREENSHOTS_DIALOG, [this] {
    if (IsAvailable(m_pScreenShotManager, "Screenshots")) m_pScreenShotManager->ShowManager();
  });
}

void CLadrimoFrame::SaveAndRefresh(CLadrimoDoc& document) {
  document.DoFileSave();
  m_pOutResultView->Refresh();
}

void CLadrimoFrame::OnBuildOverview() {
  if (CProjectDocument* document = GetFrameDocument()) RunOverviewMosaic(this, *document);
}

void CLadrimoFrame::OnBuildGrid(int mode) {
  CProjectDocument* document = GetFrameDocument();
  if (document && RunGridBuild(this, *document, nullptr, mode)) SaveAndRefresh(*document);
}

void CLadrimoFrame::OnDrawArea(bool hole) {
  CProjectDocument* document = GetFrameDocument();
  if (!document) return;
  // Set before the polyline command starts, because CLadrimoView::OnTemplateCommand reads it when
  // it handles the outline: 1 takes the holes template whatever the command id, 0 the template
  // with the chosen id. The value stays until the next drawing command.
  document->m_HolesMode = hole ? 1 : 0;
  CadExecute(document->m_hDrawing, CadGetWindow(document->m_hDrawing), kCadCmdPolyline);
  if (!hole) SaveAndRefresh(*document);
}

void CLadrimoFrame::OnToggleFootprints() {
  CProjectDocument* document = GetFrameDocument();
  if (!document) return;
  // Each layer is flipped from its own state, not set to a common one, so layers that differ
  // before still differ afterwards. This relies on images not sharing a layer: two images with the
  // same one would flip it twice and leave it as it was.
  for (auto* pair = document->m_Images.PGetFirstAssoc(); pair;
       pair = document->m_Images.PGetNextAssoc(pair)) {
    if (const uint64_t layer = pair->value->m_hFootprintLayer)
      CadLayerPutVisible(layer, CadLayerGetVisible(layer) ? 0 : 1);
  }
  CadUpdate(document->m_hDrawing);
}

void CLadrimoFrame::OnToggleLayer(const char* name, bool overview) {
  CProjectDocument* document = GetFrameDocument();
  const uint64_t layer = document ? CadGetLayerByName(document->m_hDrawing, name) : 0;
  if (!layer) return;
  // The new state is worked out once, so that the layer and the overview check in the project tree
  // get the same value: 0 for a layer that was visible, 1 for a hidden one.
  const int visible = CadLayerGetVisible(layer) ? 0 : 1;
  CadLayerPutVisible(layer, visible);
  CadUpdate(document->m_hDrawing);
  if (overview) m_pOutResultView->SetOverviewCheck(visible);
}

void CLadrimoFrame::ShowProjectInfo() {
  if (CProjectDocument* document = GetFrameDocument()) {
    AfxMessageBox(BuildProjectInfo(*document), MB_OK | MB_ICONINFORMATION);
  }
}

// --- Screenshots ---

void CLadrimoFrame::CaptureScreenshot() {
  CProjectDocument* document = GetFrameDocument();
  if (!document || !IsAvailable(m_pScreenShotManager, "Screenshots")) return;
  const CString capture = m_pScreenShotManager->CaptureOnce();
  GRV_PumpMessages();
  if (capture.IsEmpty()) {
    LogSessionMessage("Screenshot captured");
    AfxMessageBox("Unable to get the screenshot", MB_OK | MB_ICONINFORMATION);
    return;
  }
  // The capture is kept in the project's screenshot folder, where the screenshot manager lists it;
  // the log says which file it is.
  LogSessionMessage(CString("Screenshot captured: ") + capture);
}

void CLadrimoFrame::OnStartCapturing() {
  // A running session blocks a second start, because m_CaptureSession holds a single id and the
  // first session could then no longer be stopped by it.
  if (!IsAvailable(m_pScreenShotManager, "Screenshots") || m_CaptureSession > 0) return;
  const int session = m_pScreenShotManager->StartTimedCapture();
  // A result of 0 or less leaves the member unchanged, so the start command stays enabled for
  // another try.
  if (session > 0) m_CaptureSession = session;
}

void CLadrimoFrame::OnStopCapturing() {
  if (!m_pScreenShotManager) return;
  m_pScreenShotManager->StopTimedCapture(m_CaptureSession);
  // Marks that no session runs; otherwise the start command would stay greyed and Ctrl+Enter would
  // do nothing.
  m_CaptureSession = -1;
}

// The modifiers are tested in order and the first match wins, so Ctrl+Shift+Enter starts a capture
// and does not stop one. Enter without a modifier does nothing. Without a screenshot manager the
// keys are ignored silently, and the single capture by Alt writes no log line here, unlike
// CaptureScreenshot.
void CLadrimoFrame::OnCaptureKeys(Qt::KeyboardModifiers modifiers) {
  if (!m_pScreenShotManager) return;
  if (modifiers & Qt::ControlModifier) {
    if (m_CaptureSession < 1) OnStartCapturing();
  } else if (modifiers & Qt::ShiftModifier) {
    m_pScreenShotManager->StopTimedCapture(m_CaptureSession);
    m_CaptureSession = -1;
  } else if (modifiers & Qt::AltModifier) {
    m_pScreenShotManager->CaptureOnce();
  }
}

// The filter sits on the application, so every open frame sees the key press; isAncestorOf limits
// the action to the frame that holds the focused widget. Qt counts ancestors within one window, so
// a key typed in a pane floated out of the frame is not taken. A held key acts once, because its
// repeats are ignored.
bool CLadrimoFrame::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Qt also delivers a key to the native window object before the widget; the cast gives null
    // for it, and the test below then rejects it.
    auto* widget = qobject_cast<QWidget*>(watched);
    // A key travels up the parents when a window ignores it: act on its first delivery only.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && widget && isAncestorOf(widget) &&
        !key->isAutoRepeat() && widget == QApplication::focusWidget()) {
      OnCaptureKeys(key->modifiers());
    }
  }
  return CMDIChildWndEx::eventFilter(watched, event);  // the key goes on to its window
}
