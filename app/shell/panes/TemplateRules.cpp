/*
 * Keeps four things in step when templates come and go: the application's template map, the
 * template files, the drawing's layers and the areas that name a template. Adding writes the file
 * first and enters the map only when that worked. Removing deals with a template's areas first,
 * erasing them or handing them to "Default", and then deletes its file, map entry and object.
 */
#include "app/shell/panes/TemplateRules.h"

#include <filesystem>
#include <system_error>

#include "app/project/CLadrimoAppModel.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/CReconstructionArea.h"
#include "app/project/CReconstructionTemplate.h"
#include "app/project/ProjectNames.h"
#include "app/shell/panes/ProjectTreeActions.h"
#include "platform/drawing/Cad.h"
#include "platform/mfc-ui/core/AfxMessageBox.h"
#include "platform/mfc/FilePaths.h"

namespace {

constexpr uint32_t kLayerLineType = 0xEE6BA7FD;

void Warn(const char* text) { AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION); }

// A template of the name with the pane's defaults for it.
CReconstructionTemplate* MakeTemplate(const char* name) {
  // The caller owns the new template until it is entered in the map, and must delete it when it is
  // not.
  auto* item = new CReconstructionTemplate();
  item->m_Name = name;
  if (CString(name) == kDefaultTemplate) item->m_Color = 0xFFFFFF;
  if (CString(name) == kHolesTemplate) {
    // Red sits in the low byte of the colour value.
    item->m_Color = 0x0000FF;
    item->m_Step = 0.0;
    item->m_TileSize = item->m_TileOverlap = 0;
    item->m_BaselineFactor = 0.0;
    item->m_UseFiducialPenalty = false;
    item->m_AngularPenalty = 0.0;
    item->m_StereoMultiView = item->m_MatchingWindowSize = item->m_Disparity = 0;
    item->m_CleanOutliersSampleRadius = item->m_CleanOutliersMinPoints = item->m_CleanOutliersMinArea = 0;
    item->m_FillHoles = false;
  }
  return item;
}

void DeleteTemplate(CLadrimoAppModel& app, const CString& name) {
  CReconstructionTemplate* item = app.FindTemplate(name);
  if (!item) return;
  // The error code keeps a missing or undeletable file from throwing; the template leaves the map
  // either way.
  std::error_code error;
  std::filesystem::remove(app.TemplateFilePath(name).ToStdString(), error);
  app.m_Templates.RemoveKey(name);
  delete item;
}

// Returns copies of the names, so that callers can remove areas from the map without disturbing a
// walk through it.
std::vector<CString> AreasOfTemplate(const CLadrimoDoc& document, const CString& templateName) {
  std::vector<CString> names;
  for (auto* pair = document.m_Areas.PGetFirstAssoc(); pair; pair = document.m_Areas.PGetNextAssoc(pair)) {
    if (pair->value->m_TemplateName == templateName) names.push_back(pair->key);
  }
  return names;
}

}  // namespace

CString TemplateLayerName(const char* templateName) {
  if (CString(templateName) == kHolesTemplate) return kHolesTemplate;
  CString name;
  name.Format("Template_%s", templateName);
  return name;
}

BOOL IsFixedTemplate(const char* name) {
  const CString text(name);
  return text.CompareNoCase(kDefaultTemplate) == 0 || text.CompareNoCase(kHolesTemplate) == 0;
}

void RecolourOutline(uint64_t outline, int32_t rgb) {
  if (outline) CadEntityPutColor(outline, CadSeekColor(static_cast<uint32_t>(rgb)));
}

void CreateTemplateLayer(CLadrimoDoc& document, const CReconstructionTemplate& item) {
  const CString name = TemplateLayerName(item.m_Name);
  // An existing layer is left as it is, colour included, so repeated calls add nothing.
  if (CadGetLayerByName(document.m_hDrawing, name)) return;
  const uint64_t layer =
      CadAddLayer(document.m_hDrawing, name, CadSeekColor(static_cast<uint32_t>(item.m_Color)),
                  kLayerLineType, kCadLineweightDefault);
  if (layer) CadLayerPutLock(layer, 1);
}

void CreateTemplateLayers(const CLadrimoAppModel& app, CLadrimoDoc& document) {
  for (auto* pair = app.m_Templates.PGetFirstAssoc(); pair; pair = app.m_Templates.PGetNextAssoc(pair)) {
    CreateTemplateLayer(document, *pair->value);
  }
}

// A null result is not always a failure: it also means that the file was already there, or that
// only the file of a template in the map was written again.
CReconstructionTemplate* EnsureFixedTemplate(CLadrimoAppModel& app, CLadrimoDoc* document, const char* name) {
  const CString path = app.TemplateFilePath(name);
  if (PathExists(path)) return nullptr;
  CReconstructionTemplate* existing = app.FindTemplate(name);
  CReconstructionTemplate* item = existing ? existing : MakeTemplate(name);
  if (!WriteTemplateFile(path, *item)) {
    Warn(CString(name) == kDefaultTemplate ? "Unable to add 'default' template"
                                           : "Unable to add 'holes' template");
    // Only a template made here is deleted; an existing one still belongs to the map.
    if (!existing) delete item;
    return nullptr;
  }
  if (existing) return nullptr;
  // The command id is taken after the file is written, so a failed attempt uses none up.
  item->m_CommandID = app.m_NextTemplateCommandId++;
  app.m_Templates.SetAt(item->m_Name, item);
  if (document) CreateTemplateLayer(*document, *item);
  return item;
}

CReconstructionTemplate* AddNewTemplate(CLadrimoAppModel& app, CLadrimoDoc* document, const char* name) {
  const CString text(name);
  if (text.IsEmpty()) {
    Warn("A template name is needed");
    return nullptr;
  }
  // Must come before the write, which would otherwise go to the file of the template already in
  // the map.
  if (app.FindTemplate(text)) {
    Warn("A template with this name already exists");
    return nullptr;
  }
  // The name is set afterwards, so the special values MakeTemplate gives to the fixed names do not
  // apply and the new template keeps the ordinary defaults.
  CReconstructionTemplate* item = MakeTemplate("");
  item->m_Name = text;
  // The name is checked first, so no path is built or written from one that cannot name a file.
  if (!IsValidTemplateName(text) || !WriteTemplateFile(app.TemplateFilePath(text), *item)) {
    delete item;
    Warn("Unable to add new template with this name");
    return nullptr;
  }
  item->m_CommandID = app.m_NextTemplateCommandId++;
  app.m_Templates.SetAt(item->m_Name, item);
  if (document) CreateTemplateLayer(*document, *item);
  return item;
}

void RemoveTemplatesWithAreas(CLadrimoAppModel& app, CLadrimoDoc& document,
                              const std::vector<CString>& names) {
  for (const CString& name : names) {
    if (name == kDefaultTemplate || name == kHolesTemplate) continue;
    for (const CString& areaName : AreasOfTemplate(document, name)) {
      // The names were just gathered from this map and each is removed once, so the lookup finds
      // its area.
      CReconstructionArea* area = FindArea(&document, areaName);
      // Its outline and grids leave the drawing; its folder stays on disk.
      for (uint64_t entity : {area->m_hOutline, area->m_hDSMImage, area->m_hDTMImage}) {
        if (entity) CadEntityErase(entity, 1);
      }
      // The raster records are matched by the area's pointer and keep it, so they have to go
      // before the delete.
      ForgetAreaRasters(document, area);
      document.m_Areas.RemoveKey(areaName);
      delete area;
    }
    // A name listed twice does no harm: the second time it has no areas left, and DeleteTemplate
    // finds no template and returns.
    DeleteTemplate(app, name);
  }
}

BOOL RemoveTemplatesToDefault(CLadrimoAppModel& app, CLadrimoDoc& document,
                              const std::vector<CString>& names) {
  // Looked up before any change, so a FALSE result leaves everything untouched. The pointer stays
  // valid through the loop because "Default" is skipped and never deleted.
  const CReconstructionTemplate* fallback = app.FindTemplate(kDefaultTemplate);
  if (!fallback) return FALSE;
  for (const CString& name : names) {
    if (name == kDefaultTemplate || name == kHolesTemplate) continue;
    for (const CString& areaName : AreasOfTemplate(document, name)) {
      CReconstructionArea* area = FindArea(&document, areaName);
      area->m_TemplateName = kDefaultTemplate;
      // An area and its outline each hold their own colour, so changing the template's name alone
      // would leave the old one showing.
      area->m_Color = fallback->m_Color;
      RecolourOutline(area->m_hOutline, area->m_Color);
    }
    DeleteTemplate(app, name);
  }
  return TRUE;
}
