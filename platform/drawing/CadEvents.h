// Calling the programs' event handlers (registered through Cad.h) from inside the kit.
//
// Each Raise function calls the registered handler, if any, and returns its answer
// (CadSetReturnInt), 0 without a handler or an answer. Handlers may call the kit again, and
// events may nest: each call has its own answer.
#pragma once

#include <cstdint>

#include "platform/drawing/Cad.h"

int CadRaiseDrawImage(uint64_t drawing, void* dc, int l, int t, int r, int b, int imageCode, int left,
                      int bottom, int width, int height);
int CadRaisePolyFill(uint64_t drawing, uint64_t entity, void* userPtr, void* dc, const CadPoint* points,
                     const int* counts, int polygons, uint32_t colour);
void CadRaiseMouseMove(uint64_t drawing, uint64_t window, int buttons, int winX, int winY, double x,
                       double y);
void CadRaiseMouseDown(uint64_t drawing, uint64_t window, int button, int buttons, int winX, int winY,
                       double x, double y);
void CadRaiseMouseUp(uint64_t drawing, uint64_t window, int button, int buttons, int winX, int winY, double x,
                     double y);
void CadRaiseEntityCreated(uint64_t drawing, uint64_t entity);
void CadRaiseViewChanged(uint64_t drawing, uint64_t window);
void CadRaiseArea(uint64_t drawing, double area, double perimeter);
void CadRaiseLoadSave(uint64_t drawing, int mode, int stage, int percent);
