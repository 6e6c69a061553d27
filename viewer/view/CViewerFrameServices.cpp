/*
 * Holds the one frame pointer that views share; it is stored, never deleted here.
 */
#include "viewer/view/CViewerFrameServices.h"

namespace {
CViewerFrameServices* g_services = nullptr;  // user-interface thread only
}

CViewerFrameServices* GetViewerFrameServices() { return g_services; }
void SetViewerFrameServices(CViewerFrameServices* services) { g_services = services; }
