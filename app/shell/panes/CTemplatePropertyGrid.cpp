/*
 * Builds the property rows from a static table, fills them from a template and sends the user's
 * edits back to one. The row names tie the steps together: the table defines them, FindProperty
 * looks them up, and ApplyTemplateEdit receives them to tell which parameter changed. Loading
 * copies values and keeps no pointer to the template, so later calls find the shown template again
 * by its name. An edit goes to the template selected in the templates pane of the owner's frame,
 * which is why the owner must be set before edits can be accepted.
 */
#include "app/shell/panes/CTemplatePropertyGrid.h"

#include "app/project/CLadrimoAppModel.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/CReconstructionArea.h"
#include "app/project/CReconstructionTemplate.h"
#include "app/shell/frame/CLadrimoFrame.h"
#include "app/shell/frame/CProjectDocument.h"
#include "app/shell/panes/CPropertiesWnd.h"
#include "app/shell/panes/CTemplateView.h"
#include "app/shell/panes/TemplatePropertyRules.h"
#include "app/shell/panes/TemplateRules.h"
#include "platform/drawing/Cad.h"
#include "platform/mfc-ui/CMFCPropertyGridColorProperty.h"
#include "platform/mfc-ui/CMFCPropertyGridProperty.h"
#include "platform/mfc-ui/core/AfxMessageBox.h"

namespace {

// One row of the grid. The help may be null, and an empty option list means that no choices are
// added to the row.
struct TemplateProperty {
  const char* group;
  const char* name;
  const char* help;
  std::vector<const char*> options;
};

// The table of the grid, in order ("Color" is made apart).
const std::vector<TemplateProperty>& TemplateProperties() {
  // Rows of one group must stay next to each other, because BuildProperties starts a new group
  // whenever the group name differs from that of the row before. Renaming a row also means
  // changing the FindProperty calls that use its name.
  static const std::vector<TemplateProperty> properties = {
      {"General",
       "Reconstruction Step",
       "DSM reconstruction step (d.u.): the cell of the tiles and of the DSM. Tiles are computed no finer "
       "than "
       "the images' ground sample distance; a finer DSM is interpolated between their cells",
       {}},
      {"General", "Raster Level", "0 - Full resolution\n1 - Half resolution (lower accuracy)", {"0", "1"}},
      {"General", "Template Name", nullptr, {}},
      {"General", "Color", nullptr, {}},
      {"Reconstruction's partition",
       "Tile size",
       "Tile size, expressed in reconstruction steps, to subdivide the process [1200-5000]",
       {}},
      {"Reconstruction's partition",
       "Tile overlap",
       "Amount of overlap between a tile and its adjacent. 1/4 of the tile size is default",
       {}},
      {"Image selection's parameters",
       "Optimal baseline factor",
       "Optimal ratio between baseline and distance [0.05-0.2], 0.1 default",
       {}},
      {"Image selection's parameters",
       "Use fiducial penalty",
       "If true promotes the use of the central part of the images",
       {"true", "false"}},
      {"Image selection's parameters", "Angular pow penalty", "Promotes most aligned images [1.0-3.0]", {}},
      {"Image selection's parameters",
       "Stereo multi view",
       "How many pictures are used for reconstruction process (min 2, stereo pair). -1 enables 'automatic' "
       "evaluation",
       {}},
      {"Matching", "Matching window size", "Correlation window size [5-15], default 5, odd values only", {}},
      {"Matching",
       "Disparity",
       "Disparity search range, [64-tile size/4] pixel, default tile_size/6. -1 enables 'automatic' "
       "evaluation",
       {}},
      {"Matching",
       "Clean outliers sample radius",
       "Clean control occurs within this number of steps (expressed in reconstruction grid units)",
       {}},
      {"Matching",
       "Clean outliers minimum allowed point count",
       "-1/-2 enables 'automatic' evaluation\n-3 disables filter",
       {}},
      {"Matching",
       "Clean outliers minimum allowed area",
       "Clean outliers minimum allowed area, default = 1024 (32x32)",
       {}},
      {"Matching", "Fill holes", "If true fills reconstruction holes", {"true", "false"}},
  };
  return properties;
}

// Fixed two decimals: 0.1 is shown as "0.10" and 0.054 as "0.05", so the text can be coarser than
// the value held by the template.
CString Double(double value) {
  CString text;
  text.Format("%.2f", value);
  return text;
}

CString Int(int value) {
  CString text;
  text.Format("%d", value);
  return text;
}

// The spelling must match the "true" and "false" options in the table.
const char* Flag(bool value) { return value ? "true" : "false"; }

}  // namespace

// While the constructor runs, the virtual calls made inside BuildProperties resolve to this
// class's own versions.
CTemplatePropertyGrid::CTemplatePropertyGrid() { BuildProperties(); }

void CTemplatePropertyGrid::BuildProperties() {
  m_Groups.clear();
  m_Properties.clear();
  m_InControl = false;
  CMFCPropertyGridProperty* group = nullptr;
  for (const TemplateProperty& entry : TemplateProperties()) {
    // Only the group before is compared. The four "General" rows share one group, and "Tile size"
    // then opens "Reconstruction's partition".
    if (!group || group->GetName() != entry.group) {
      group = new CMFCPropertyGridProperty(entry.group);
      m_Groups.push_back(group);
    }
    CMFCPropertyGridProperty* property;
    if (CString(entry.name) == "Color") {
      // Green is only the starting colour; loading a template replaces it. The typed pointer is
      // kept because the colour is read and set through the colour property and not as text.
      m_pColor = new CMFCPropertyGridColorProperty(entry.name, 0x00FF00);
      m_pColor->EnableOtherButton("Other");
      property = m_pColor;
    } else {
      property = new CMFCPropertyGridProperty(entry.name, "", entry.help ? entry.help : "");
      for (const char* option : entry.options) property->AddOption(option);
    }
    group->AddSubItem(property);
    m_Properties.push_back(property);
  }
  // The lookups need the finished property list, so they come after the loop. Enable skips the
  // name row, so this setting lasts when another template is loaded.
  FindProperty("Template Name")->AllowEdit(FALSE);
  FindProperty("Clean outliers sample radius")->Enable(TRUE);
  // Without an application model or a default template the rows stay blank until something is
  // loaded.
  if (CLadrimoAppModel* app = CLadrimoAppModel::GetCurrent()) {
    if (CReconstructionTemplate* fallback = app->FindTemplate(kDefaultTemplate)) LoadFromObject(fallback);
  }
}

void CTemplatePropertyGrid::Rebuild() { BuildProperties(); }

void CTemplatePropertyGrid::LoadFromObject(CObject* object) {
  auto* item = dynamic_cast<CReconstructionTemplate*>(object);
  // Null or an object of another type leaves the shown values and the enabled state as they were.
  if (!item) return;
  ShowValue(FindProperty("Reconstruction Step"), Double(item->m_Step));
  ShowValue(FindProperty("Raster Level"), Int(item->m_RasterLevel));
  ShowValue(FindProperty("Template Name"), item->m_Name);
  m_pColor->SetColor(static_cast<COLORREF>(item->m_Color));
  // The loaded colour becomes the original value, so the control, which marks modified properties,
  // does not mark a colour that was merely loaded.
  m_pColor->SetOriginalValue(m_pColor->GetValue());
  m_pColor->Redraw();
  ShowValue(FindProperty("Tile size"), Int(item->m_TileSize));
  ShowValue(FindProperty("Tile overlap"), Int(item->m_TileOverlap));
  ShowValue(FindProperty("Optimal baseline factor"), Double(item->m_BaselineFactor));
  ShowValue(FindProperty("Use fiducial penalty"), Flag(item->m_UseFiducialPenalty));
  ShowValue(FindProperty("Angular pow penalty"), Double(item->m_AngularPenalty));
  ShowValue(FindProperty("Stereo multi view"), Int(item->m_StereoMultiView));
  ShowValue(FindProperty("Matching window size"), Int(item->m_MatchingWindowSize));
  ShowValue(FindProperty("Disparity"), Int(item->m_Disparity));
  ShowValue(FindProperty("Clean outliers sample radius"), Int(item->m_CleanOutliersSampleRadius));
  ShowValue(FindProperty("Clean outliers minimum allowed point count"), Int(item->m_CleanOutliersMinPoints));
  ShowValue(FindProperty("Clean outliers minimum allowed area"), Int(item->m_CleanOutliersMinArea));
  ShowValue(FindProperty("Fill holes"), Flag(item->m_FillHoles));
  // The same rows serve one template after another, so this must run on each load: it locks them
  // for a fixed template and unlocks them again for the next ordinary one.
  Enable(!IsFixedTemplate(item->m_Name));
}

void CTemplatePropertyGrid::FollowApplicationTemplates() {
  CLadrimoAppModel* app = CLadrimoAppModel::GetCurrent();
  // The shown name is the only link to the template, so a name that is still found means nothing
  // has to change.
  if (!app || app->FindTemplate(FindProperty("Template Name")->GetValue())) return;
  if (CReconstructionTemplate* fallback = app->FindTemplate(kDefaultTemplate)) {
    LoadFromObject(fallback);
  } else {
    // The values of the removed template stay visible but can no longer be edited.
    Enable(FALSE);
  }
}

void CTemplatePropertyGrid::Enable(BOOL enable) {
  for (CMFCPropertyGridProperty* property : m_Properties) {
    if (property->GetName() == "Template Name") continue;
    property->Enable(enable);
    property->AllowEdit(enable);
    property->Redraw();
  }
}

// Returns -1 when the owner, property, frame or document is absent or the template is fixed, and 0
// when no template is selected. Other edits return what the colour handler or the edit rules give.
LRESULT CTemplatePropertyGrid::OnPropertyChanged(WPARAM /*wParam*/, CMFCPropertyGridProperty* property) {
  if (!m_pOwner || !property) return -1;
  auto* frame = dynamic_cast<CLadrimoFrame*>(m_pOwner->GetFrame());
  if (!frame) return -1;
  CProjectDocument* document = frame->GetFrameDocument();
  if (!document) return -1;
  CReconstructionTemplate* target = frame->GetTemplateView().GetSelectedTemplate();
  if (!target) return 0;
  if (IsFixedTemplate(target->m_Name)) return -1;
  // The colour row is recognised by its pointer and handled before the text rules, since its value
  // is a number that is stored directly.
  if (property == m_pColor) {
    target->m_Color = static_cast<int32_t>(m_pColor->GetColor());
    return OnColorChanged(*target);
  }
  const TemplateEditResult result = ApplyTemplateEdit(*target, property->GetName(), property->GetValue(),
                                                      static_cast<int>(document->m_Images.GetCount()));
  // The message is shown whatever the result code is; an empty one means there is nothing to tell
  // the user.
  if (!result.message.IsEmpty()) AfxMessageBox(result.message, MB_OK | MB_ICONINFORMATION);
  return result.result;
}

// Uses the frame and the document without checks, because OnPropertyChanged has already made sure
// of both.
LRESULT CTemplatePropertyGrid::OnColorChanged(CReconstructionTemplate& target) {
  auto* frame = dynamic_cast<CLadrimoFrame*>(m_pOwner->GetFrame());
  CProjectDocument* document = frame->GetFrameDocument();
  for (auto* pair = document->m_Areas.PGetFirstAssoc(); pair; pair = document->m_Areas.PGetNextAssoc(pair)) {
    CReconstructionArea* area = pair->value;
    // Areas refer to their template by name, so the name decides which ones take the new colour.
    if (area->m_TemplateName != target.m_Name) continue;
    area->m_Color = target.m_Color;
    RecolourOutline(area->m_hOutline, area->m_Color);
  }
  // One update after the loop covers all the recoloured outlines.
  CadUpdate(document->m_hDrawing);
  return 0;
}

void CTemplatePropertyGrid::ResetToDefaults() {
  const CString name = FindProperty("Template Name")->GetValue();
  CLadrimoAppModel* app = CLadrimoAppModel::GetCurrent();
  CReconstructionTemplate* target = app ? app->FindTemplate(name) : nullptr;
  if (IsFixedTemplate(name) || !target) return;
  // A newly constructed template supplies the default values. It takes over the old name, because
  // the application and the areas find the template by that name. The load only copies from this
  // local object, so it may go out of scope afterwards.
  CReconstructionTemplate defaults;
  defaults.m_Name = name;
  LoadFromObject(&defaults);
  *target = defaults;
  // Sending the rows through the edit handler lets the colour row reach OnColorChanged, which a
  // plain assignment to the template would not do.
  for (CMFCPropertyGridProperty* property : m_Properties) OnPropertyChanged(0, property);
}
