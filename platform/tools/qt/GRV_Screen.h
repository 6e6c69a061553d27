// The tools library's texts about the screen and the graphics adapters, for the crash reports
// and the programs' own use. They need the QApplication of a program with windows; without one
// (or without a screen) they give "unknown" texts, 0 sizes and no adapters.
// User-interface thread only.
#pragma once

#include "platform/mfc/CString.h"
#include "platform/mfc/CStringArray.h"
#include "platform/mfc/MfcTypes.h"

// The primary screen's colour depth, such as "24 bits per pixel".
CString GRV_GetPixelDepth();

// The primary screen's size in pixels, such as "1600 x 1000".
CString GRV_GetResolution();

// The primary screen's size in pixels (0 x 0 without a screen).
void GRV_GetScreenSize(int& width, int& height);

// The graphics adapters as OpenGL names them ("Mesa llvmpipe (LLVM 15.0.6, 256 bits), OpenGL
// 4.5"), one per entry of list (emptied first); returns their number.
int GRV_GetDisplayAdaptersList(CStringArray& list);
