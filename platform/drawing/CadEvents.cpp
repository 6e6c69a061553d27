/*
 * Keeps one handler per event in a single table and calls it when the kit raises that event. The
 * CadOnEvent functions fill the table: a new registration replaces the one before, and null
 * switches the event off. The CadRaise functions pass through Raise, which brings back the answer
 * that a handler leaves with CadSetReturnInt. Table and answer are plain globals without a lock,
 * so registering, raising and answering belong on one thread.
 */
#include "platform/drawing/CadEvents.h"

namespace {

struct Handlers {
  CadEventDrawImage drawImage = nullptr;
  CadEventPolyFill polyFill = nullptr;
  CadEventMouseMove mouseMove = nullptr;
  CadEventMouseButton mouseDown = nullptr;
  CadEventMouseButton mouseUp = nullptr;
  CadEventEntityCreated entityCreated = nullptr;
  CadEventViewChanged viewChanged = nullptr;
  CadEventArea area = nullptr;
  CadEventLoadSave loadSave = nullptr;
};

// Shared by all drawings, so a handler tells them apart by the drawing handle it gets as its first
// argument.
Handlers g_handlers;
// The answer of the handler being called; each call saves and restores the outer one.
int g_answer = 0;

// If a handler answers 1 and then causes an inner event answered with 5, the inner call keeps 1 in
// outer, returns 5 and puts 1 back, so the outer call still returns 1.
template <typename Handler, typename... Args>
int Raise(Handler handler, Args... args) {
  if (handler == nullptr) return 0;
  const int outer = g_answer;
  // Without this reset, a handler that sets no answer would seem to give the one of the event
  // around it.
  g_answer = 0;
  handler(args...);
  const int answer = g_answer;
  g_answer = outer;
  return answer;
}

}  // namespace

void CadOnEventDrawImage(CadEventDrawImage handler) { g_handlers.drawImage = handler; }
void CadOnEventPolyFill(CadEventPolyFill handler, int) { g_handlers.polyFill = handler; }
void CadOnEventMouseMove(CadEventMouseMove handler) { g_handlers.mouseMove = handler; }
void CadOnEventMouseDown(CadEventMouseButton handler) { g_handlers.mouseDown = handler; }
void CadOnEventMouseUp(CadEventMouseButton handler) { g_handlers.mouseUp = handler; }
void CadOnEventEntityCreated(CadEventEntityCreated handler) { g_handlers.entityCreated = handler; }
void CadOnEventViewChanged(CadEventViewChanged handler) { g_handlers.viewChanged = handler; }
void CadOnEventArea(CadEventArea handler) { g_handlers.area = handler; }
void CadOnEventLoadSave(CadEventLoadSave handler) { g_handlers.loadSave = handler; }
// The last call within a handler wins. Outside a handler the value reaches nobody, because Raise
// resets it before calling the next one.
void CadSetReturnInt(int value) { g_answer = value; }

int CadRaiseDrawImage(uint64_t drawing, void* dc, int l, int t, int r, int b, int imageCode, int left,
                      int bottom, int width, int height) {
  return Raise(g_handlers.drawImage, drawing, dc, l, t, r, b, imageCode, left, bottom, width, height);
}

int CadRaisePolyFill(uint64_t drawing, uint64_t entity, void* userPtr, void* dc, const CadPoint* points,
                     const int* counts, int polygons, uint32_t colour) {
  return Raise(g_handlers.polyFill, drawing, entity, userPtr, dc, points, counts, polygons, colour);
}

// The answer is dropped here and in the functions below; only the image and fill events hand it
// back.
void CadRaiseMouseMove(uint64_t drawing, uint64_t window, int buttons, int winX, int winY, double x,
                       double y) {
  Raise(g_handlers.mouseMove, drawing, window, buttons, winX, winY, x, y);
}

void CadRaiseMouseDown(uint64_t drawing, uint64_t window, int button, int buttons, int winX, int winY,
                       double x, double y) {
  Raise(g_handlers.mouseDown, drawing, window, button, buttons, winX, winY, x, y);
}

void CadRaiseMouseUp(uint64_t drawing, uint64_t window, int button, int buttons, int winX, int winY, double x,
                     double y) {
  Raise(g_handlers.mouseUp, drawing, window, button, buttons, winX, winY, x, y);
}

void CadRaiseEntityCreated(uint64_t drawing, uint64_t entity) {
  Raise(g_handlers.entityCreated, drawing, entity);
}

void CadRaiseViewChanged(uint64_t drawing, uint64_t window) {
  Raise(g_handlers.viewChanged, drawing, window);
}

void CadRaiseArea(uint64_t drawing, double area, double perimeter) {
  Raise(g_handlers.area, drawing, area, perimeter);
}

void CadRaiseLoadSave(uint64_t drawing, int mode, int stage, int percent) {
  Raise(g_handlers.loadSave, drawing, mode, stage, percent);
}
