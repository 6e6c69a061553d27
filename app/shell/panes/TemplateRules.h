// The templates pane's rules on the application's templates: the two fixed templates "Default"
// and "Holes" that must always exist, adding a template, removing templates with their areas or
// handing their areas to "Default", and the drawing layer of every template.
//
// A template's file is <template folder>/<name>.qzrt; its layer is "Template_<name>", except
// "Holes", whose layer is "Holes"; a layer is made with the template's colour and locked.
// "Default" and "Holes" are never removed. Messages go through AfxMessageBox.
// User-interface thread only.
#pragma once

#include <vector>

#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

class CLadrimoAppModel;
class CLadrimoDoc;
class CReconstructionTemplate;

constexpr const char* kDefaultTemplate = "Default";
constexpr const char* kHolesTemplate = "Holes";

// "Holes" for the template "Holes", "Template_<name>" for any other.
CString TemplateLayerName(const char* templateName);
// TRUE for "Default" and "Holes" without regard to case (the templates no edit reaches).
BOOL IsFixedTemplate(const char* name);

// Makes the template's layer in the project's drawing when missing (colour, locked).
void CreateTemplateLayer(CLadrimoDoc& document, const CReconstructionTemplate& item);
// The same for every template of the application.
void CreateTemplateLayers(const CLadrimoAppModel& app, CLadrimoDoc& document);

// Ensures the fixed template's file: nothing when it exists; otherwise the template ("Default":
// the defaults in white; "Holes": red with every parameter zero) is written and entered in the
// map, taking the next command id. When the map already holds the template it is kept and only
// its file is written again. Shows "Unable to add 'default' template" or "Unable to add 'holes'
// template" when the file cannot be written. Returns the template added, null when none was.
CReconstructionTemplate* EnsureFixedTemplate(CLadrimoAppModel& app, CLadrimoDoc* document, const char* name);

// Adds a template of that name with the defaults (green): "A template name is needed" for an
// empty name, "A template with this name already exists" for a name in the map (exact
// comparison), "Unable to add new template with this name" when the name cannot name a file or
// the file cannot be written. The template's layer is made in the project when there is one.
// Returns the template, null when refused.
CReconstructionTemplate* AddNewTemplate(CLadrimoAppModel& app, CLadrimoDoc* document, const char* name);

// Removes the named templates (fixed ones skipped) with their files, and the areas of each from
// the project and its drawing (their folders stay on disk).
void RemoveTemplatesWithAreas(CLadrimoAppModel& app, CLadrimoDoc& document,
                              const std::vector<CString>& names);
// Removes the named templates (fixed ones skipped) with their files; their areas take the
// template "Default" and its colour. Does nothing when the map has no "Default". TRUE when done.
BOOL RemoveTemplatesToDefault(CLadrimoAppModel& app, CLadrimoDoc& document,
                              const std::vector<CString>& names);

// Recolours an area's outline with an RGB value (the kit's colour for it).
void RecolourOutline(uint64_t outline, int32_t rgb);
