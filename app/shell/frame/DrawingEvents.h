// The drawing kit's events as Ladrimo handles them for every project's drawing (registered once
// per process): the rasters painted in false colour or their own colours, translucent fills of
// footprints, areas and holes, the cursor's coordinates (and height) in the status bar, a new
// polyline turned into an area or a hole, and the 3-D model window following the view.
//
//   view changed    unless panning: the clouds of the visible region (ProductHooks::showCloudsInView)
//   draw image      codes 101-999 (area DSMs and DTMs, false colour) and 1000 (overview mosaic)
//   polygon fill    user records 10000 (footprint, alpha 30), 10001 (area, alpha 20, hatched once
//                   reconstructed; nothing for a hidden area), 10002 (hole, alpha 50)
//   mouse move      focus, cursor position, "%.3f, %.3f" (with ", %.3f" for the height under it
//                   where a DSM or DTM was last painted) in status pane 1
//   entity created  the polyline is closed and set aside; the templates are offered (holes mode:
//                   the template "Holes" at once); the chosen one makes the area (CLadrimoView)
//   mouse down/up   middle button: panning
// Every handler finds its project with CProjectDocument::FindDocumentByDrawing.
// User-interface thread only.
#pragma once

#include <cstdint>

#include "platform/mfc/CString.h"

class CLadrimoDoc;

// Registers the handlers with the kit (once; later calls do nothing).
void RegisterDrawingEvents();

// The polyline drawn last and waiting for its template (0 when none), and taking it.
uint64_t GetJustDrawnEntity();
uint64_t TakeJustDrawnEntity();

// The status-bar text of a cursor position of the project's drawing (with the height of the area
// raster painted last under it, when there is one).
CString CursorText(const CLadrimoDoc& document, double x, double y);
