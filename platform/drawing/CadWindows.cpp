// Windows: creation on a drawing, commands, repainting and the view transform.
#include "platform/drawing/CCadRegistry.h"
#include "platform/drawing/CCadWindowHost.h"
#include "platform/drawing/CadGeometry.h"

namespace {

// While this is null, CadWndCreate makes views without a host, which still have a size and a
// transform but no widget.
CadWindowFactory g_factory = nullptr;

// The view that calls naming only a drawing work on; CadWinSetFocus changes which one it is.
CCadView* CurrentView(uint64_t drawing) { return CadRegistry().ViewOf(drawing); }

template <typename Action>
void ForEachHost(uint64_t drawing, Action action) {
  const CCadDrawing* d = CadRegistry().Drawing(drawing);
  if (!d) return;
  const std::vector<uint64_t> windows = d->m_windows;  // a host may change the list
  // Each handle is looked up again just before use, so a window that an earlier host closed is
  // skipped and its old view is not touched.
  for (uint64_t window : windows) {
    CCadView* view = CadRegistry().View(window);
    if (view && view->m_host) action(*view->m_host);
  }
}

}  // namespace

void CadSetWindowFactory(CadWindowFactory factory) { g_factory = factory; }

uint64_t CadWndCreate(uint64_t drawing, uint64_t parent, int, int x, int y, int width, int height) {
  CCadView* view = CadRegistry().AddView(drawing);
  if (!view) return 0;
  // The view is registered and sized before the factory runs, because the factory receives the
  // window's handle and may already call the kit with it.
  const uint64_t window = view->Handle();
  view->Resize(width, height, true);
  if (g_factory) {
    CCadWindowHost* host = g_factory(window, parent, x, y, width, height);
    if (!host) {
      // Takes the view out again, so a failed creation leaves no window in the drawing's list.
      CadRegistry().RemoveView(window);
      return 0;
    }
    view->m_host = host;
  }
  return window;
}

void CadWndDestroy(uint64_t window) { CadRegistry().RemoveView(window); }

int CadWndResize(uint64_t window, int x, int y, int width, int height) {
  CCadView* view = CadRegistry().View(window);
  if (!view) return 0;
  // A host resizes its view when its widget takes the new size.
  if (view->m_host)
    view->m_host->Place(x, y, width, height);
  else
    view->Resize(width, height);
  return 1;
}

int CadWndGetSize(uint64_t window, int* width, int* height) {
  const CCadView* view = CadRegistry().View(window);
  if (!view) return 0;
  if (width) *width = view->Width();
  if (height) *height = view->Height();
  return 1;
}

uint64_t CadGetWindow(uint64_t drawing) {
  const CCadView* view = CurrentView(drawing);
  return view ? view->Handle() : 0;
}

uint64_t CadWndGetDrawing(uint64_t window) {
  const CCadView* view = CadRegistry().View(window);
  return view ? view->Drawing() : 0;
}

void CadWinSetFocus(uint64_t window) {
  CCadView* view = CadRegistry().View(window);
  if (!view) return;
  // The focused window becomes its drawing's current one.
  if (CCadDrawing* d = CadRegistry().Drawing(view->Drawing())) {
    // The end of the list is the place of the current window: with 3, 5, 7 and the focus going to
    // 3, the order becomes 5, 7, 3. The others keep their order.
    auto& windows = d->m_windows;
    for (auto it = windows.begin(); it != windows.end(); ++it) {
      if (*it == window) {
        windows.erase(it);
        // The erase makes the iterator invalid, so the loop must stop before advancing it.
        break;
      }
    }
    windows.push_back(window);
  }
  // Comes after the reordering, so whatever taking the focus sets off already finds this window at
  // the end of the list.
  if (view->m_host) view->m_host->TakeFocus();
}

// For the commands listed here, 1 means that a view was found and the command passed on, not that
// it changed something; kCadCmdOptions gives 1 even without a host. For the others, StartCommand
// decides.
int CadExecute(uint64_t drawing, uint64_t window, int command) {
  CCadView* view = CadRegistry().ViewOf(drawing, window);
  if (!view) return 0;
  switch (command) {
    case kCadCmdZoomExtents:
      view->ZoomExtents();
      return 1;
    case kCadCmdZoomPrevious:
      view->ZoomPrevious();
      return 1;
    case kCadCmdEnter:
      view->CommandEnter();
      return 1;
    case kCadCmdCancel:
      view->CommandCancel();
      return 1;
    case kCadCmdUndo:
      view->CommandUndo();
      return 1;
    case kCadCmdOptions:
      if (view->m_host) view->m_host->ShowOptions();
      return 1;
    default:
      return view->StartCommand(command) ? 1 : 0;
  }
}

int CadGetCommand(uint64_t window) {
  const CCadView* view = CadRegistry().View(window);
  return view ? view->Command() : 0;
}

// Reaches only windows that have a host. CadFileOpen calls it after a successful read, so new
// content shows without a further call.
void CadRegen(uint64_t drawing) {
  ForEachHost(drawing, [](CCadWindowHost& host) { host.Regenerate(); });
}

void CadUpdate(uint64_t drawing) {
  ForEachHost(drawing, [](CCadWindowHost& host) { host.Repaint(); });
}

int CadGetWinRect(uint64_t drawing, double* left, double* bottom, double* right, double* top) {
  const CCadView* view = CurrentView(drawing);
  if (!view) return 0;
  // Locals take the values first, as the view fills all four while a caller may pass null for the
  // sides it does not want. Without a view, the caller's variables stay untouched.
  double l, b, r, t;
  view->VisibleRect(l, b, r, t);
  CadCopyBox(l, b, r, t, left, bottom, right, top);
  return 1;
}

int CadCoordWinToModel(uint64_t drawing, double winX, double winY, double* x, double* y) {
  const CCadView* view = CurrentView(drawing);
  if (!view) return 0;
  double mx, my;
  view->WinToModel(winX, winY, mx, my);
  if (x) *x = mx;
  if (y) *y = my;
  return 1;
}

int CadCoordModelToWin(uint64_t drawing, double x, double y, double* winX, double* winY) {
  const CCadView* view = CurrentView(drawing);
  if (!view) return 0;
  double wx, wy;
  view->ModelToWin(x, y, wx, wy);
  if (winX) *winX = wx;
  if (winY) *winY = wy;
  return 1;
}

// At 4 pixels per unit, 10 pixels are 2.5 units; CadDistModelToWin turns 2.5 back into 10. Both
// give 0 without a window, which a caller cannot tell from a zero distance.
double CadDistWinToModel(uint64_t drawing, double pixels) {
  const CCadView* view = CurrentView(drawing);
  return view ? pixels / view->PixelsPerUnit() : 0.0;
}

double CadDistModelToWin(uint64_t drawing, double distance) {
  const CCadView* view = CurrentView(drawing);
  return view ? distance * view->PixelsPerUnit() : 0.0;
}

// Gives 0 both when the drawing has no window and when the view refuses the rectangle.
int CadZoomRect(uint64_t drawing, double left, double bottom, double right, double top) {
  CCadView* view = CurrentView(drawing);
  return view && view->ZoomRect(left, bottom, right, top) ? 1 : 0;
}
