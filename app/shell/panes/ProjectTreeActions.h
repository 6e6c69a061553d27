// What the project tree pane's check boxes and commands do to the project, without the tree:
// visibility cascades, the show/hide-all commands, the removal of areas and holes, the questions
// the pane asks and the rules that enable its commands. Areas are always named, never kept.
// User-interface thread only.
#pragma once

#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

class CLadrimoDoc;
class CReconstructionArea;

// The area of that name, or null.
CReconstructionArea* FindArea(const CLadrimoDoc* document, const char* name);

// "Raster Overview" box: the overview image is shown or hidden.
void SetOverviewVisible(CLadrimoDoc& document, bool visible);
// An area's or a hole's box: its enabled and visible flags, its outline, and its DSM and DTM
// (their flags and images) all take the state.
void SetAreaChecked(CReconstructionArea& area, bool checked);
// A DSM or DTM box: the area's flag and the image's visibility.
void SetDSMChecked(CReconstructionArea& area, bool checked);
void SetDTMChecked(CReconstructionArea& area, bool checked);

// "&Show All Items" / "Hi&de All Items": every area, holes included, gets its enabled and visible
// flags set (cleared) and its outline shown (hidden); DSM images follow their own flag.
void ShowAllAreas(CLadrimoDoc& document, bool show);
// The same for the holes only.
void ShowAllHoles(CLadrimoDoc& document, bool show);

// "Re&move Area": deletes the area's data, erases its outline and removes and destroys it.
void RemoveArea(CLadrimoDoc& document, const char* name);
// "Remove &Hole": the same for a hole, then the drawing is purged.
void RemoveHole(CLadrimoDoc& document, const char* name);
// Forgets the rasters placed for the area (their records keep a pointer to it).
void ForgetAreaRasters(CLadrimoDoc& document, const CReconstructionArea* area);

// The questions.
CString ResetAreaQuestion(const CReconstructionArea& area);
CString RemoveAreaQuestion(const CReconstructionArea& area);

// Enablement.
BOOL HasAreas(const CLadrimoDoc* document);
BOOL HasReconstructedArea(const CLadrimoDoc* document);
// TRUE when the project folder holds the run report, report.txt or report.html.
BOOL HasRunReport(const CLadrimoDoc* document);

// The sampling step of the overview mosaic from the profile's "Raster"/"resampleFactor": exactly
// "Low" 20, "Medium" 10, "High" 5, anything else 10.
double OverviewStepFromSetting(const char* setting);
