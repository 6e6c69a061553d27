// Drawings: creation, deletion, state and extent.
#include "platform/drawing/CCadRegistry.h"
#include "platform/drawing/CadGeometry.h"

// Apart from creation, each call here resolves a handle through the process-wide registry and then
// works on the drawing found. When none is found, the getters return 0 and the two Put calls do
// nothing.
uint64_t CadCreate() { return CadRegistry().AddDrawing()->Handle(); }

void CadDelete(uint64_t drawing) { CadRegistry().RemoveDrawing(drawing); }

void CadPutDirty(uint64_t drawing, int dirty) {
  if (CCadDrawing* d = CadRegistry().Drawing(drawing)) d->m_dirty = dirty != 0;
}

int CadGetDirty(uint64_t drawing) {
  const CCadDrawing* d = CadRegistry().Drawing(drawing);
  return d && d->m_dirty ? 1 : 0;
}

int CadGetExtents(uint64_t drawing, double* left, double* bottom, double* right, double* top) {
  const CCadDrawing* d = CadRegistry().Drawing(drawing);
  double l, b, r, t;
  if (!d || !d->Extents(l, b, r, t)) return 0;
  // Reached only when an extent exists, so after a return of 0 the caller's four values are as
  // they were.
  CadCopyBox(l, b, r, t, left, bottom, right, top);
  return 1;
}

void CadPutLwDisplay(uint64_t drawing, int on) {
  if (CCadDrawing* d = CadRegistry().Drawing(drawing)) d->m_lineweightDisplay = on != 0;
}

int CadGetLwDisplay(uint64_t drawing) {
  const CCadDrawing* d = CadRegistry().Drawing(drawing);
  return d && d->m_lineweightDisplay ? 1 : 0;
}
