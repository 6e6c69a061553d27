// The drawing-kit operations of the library, installed by the program.
#include "engine/clouds/CDrawingAccess.h"

#include <atomic>

namespace {
std::atomic<CDrawingAccess*> g_DrawingAccess{nullptr};
}  // namespace

void SetDrawingAccess(CDrawingAccess* access) { g_DrawingAccess.store(access); }

CDrawingAccess* GetDrawingAccess() { return g_DrawingAccess.load(); }
