// The project's areas as the product runs see them: in the order of the document's area
// collection, with their templates, template layers and outlines.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/photogrammetry/CPgon.h"

class CLadrimoDoc;
class CReconstructionArea;
class CReconstructionTemplate;

// Every area of the document (holes included), in the enumeration order of its area map.
std::vector<CReconstructionArea*> ProjectAreas(const CLadrimoDoc& document);

// The application's template of the area's template name (exact), or null.
CReconstructionTemplate* FindAreaTemplate(const CLadrimoDoc& document, const CReconstructionArea& area);

// The drawing's layer "Template_<name>", or 0 when the drawing has none.
uint64_t FindTemplateLayer(const CLadrimoDoc& document, const char* templateName);

// The area's outline vertices as one contour.
CPgon AreaOutline(const CReconstructionArea& area);

// The union of the outlines of the enabled areas whose template is "Holes"; empty when there is
// none. With onlyKnownTemplate, only holes whose template the application knows count.
CPgon UnionOfHoles(const CLadrimoDoc& document, bool onlyKnownTemplate);

// The area of the area's polyline on the drawing in km² (square project units / 1,000,000); 0
// when it has no polyline.
double AreaSquareKilometres(const CReconstructionArea& area);

// Selects (1) or deselects (0) the area's outline and updates the drawing.
void SelectAreaOutline(const CLadrimoDoc& document, const CReconstructionArea& area, int select);

// A session-log line after a message pump, as the runs write them.
void LogRunMessage(const char* text);
