// Turning a polyline the user has just drawn into a reconstruction area or a hole: the name
// offered, the names refused, and the area made on its template's layer.
// User-interface thread only.
#pragma once

#include <cstdint>

#include "platform/mfc/CString.h"

class CLadrimoDoc;
class CReconstructionArea;
class CReconstructionTemplate;

// The name offered for a new area: starting from the number of the project's areas, the first
// "%03d" that is not yet an area's name (areas "001" and "003" of two: "002").
CString DefaultAreaName(const CLadrimoDoc& document);

// Why a name (already lower-cased) cannot name a new area: "Invalid area name" when it cannot name
// the area's folder (IsValidAreaName), "Area name already in use" when an area has it in any case;
// empty when it can.
CString AreaNameRefusal(const CLadrimoDoc& document, const char* name);

// Makes the area (a hole for the template "Holes") of the polyline: the polyline becomes its
// outline (restored, on the layer, filled, in the template's colour, with its user record: 10001
// with the name, 10002 with an empty text for a hole) and its vertices the polygon; the area
// enters the document's map under its name. Returns the area.
CReconstructionArea* CreateAreaFromPolyline(CLadrimoDoc& document, uint64_t polyline,
                                            const CReconstructionTemplate& item, uint64_t layer,
                                            const char* name);
