// The template grid's validation table, and the grids of the properties pane on an opened project.
#include <gtest/gtest.h>

#include "app/project/CReconstructionArea.h"
#include "app/project/CReconstructionTemplate.h"
#include "app/shell/LadrimoCommands.h"
#include "app/shell/panes/CPropertiesWnd.h"
#include "app/shell/panes/CTemplateView.h"
#include "app/shell/panes/TemplatePropertyRules.h"
#include "app/shell/tests/FrameTestSupport.h"
#include "platform/drawing/Cad.h"
#include "platform/mfc-ui/CMFCPropertyGridColorProperty.h"
#include "platform/mfc-ui/CMFCPropertyGridCtrl.h"
#include "platform/mfc-ui/CMFCPropertyGridProperty.h"
#include "platform/mfc-ui/core/CMessageBoxAnswers.h"

namespace fs = std::filesystem;
using ladrimo::testing::CFrameFixture;

// A tile size takes effect only while the overlap fits in half of it: lowering the overlap first
// lets the smallest tile size in.
TEST(TemplatePropertyRules, ASmallerTileSizeKeepsTheOverlapWithinHalfOfIt) {
  // The new template starts with tile size 800 and overlap 400, so every step below depends on the
  // edits before it and their order matters.
  CReconstructionTemplate target;
  target.m_Name = "Mine";
  // Twice the overlap of 400 is 800, so 799 is refused by a single unit and the target keeps its
  // size of 800.
  EXPECT_EQ(ApplyTemplateEdit(target, "Tile size", "799", 4).result, -1);
  // At tile size 800 the overlap may run from 800/8 = 100 to 800/2 = 400, so 100 is the lowest
  // value accepted here.
  EXPECT_EQ(ApplyTemplateEdit(target, "Tile overlap", "100", 4).result, 0);
  // The same 200 is refused in the table below, where the overlap is still 400. Here it is both
  // the lowest size allowed and exactly twice the new overlap.
  EXPECT_EQ(ApplyTemplateEdit(target, "Tile size", "200", 4).result, 0);
  EXPECT_EQ(target.m_TileSize, 200);
  EXPECT_EQ(target.m_TileOverlap, 100);
  // Equality counts as fitting: 200 / 2 = 100.
  EXPECT_LE(target.m_TileOverlap, target.m_TileSize / 2);
}

// Runs each row of the table through ApplyTemplateEdit on a fresh template, so rows do not affect
// each other and may be added in any order. Rows tend to sit on a limit and just past it, such as
// 5000 and 5001 for the tile size.
TEST(TemplatePropertyRules, EachPropertyAcceptsItsRangeAndNamesTheRefusal) {
  // The template starts from the defaults (tile size 800) each time.
  const struct {
    const char* property;
    const char* text;
    // Passed as the last argument of ApplyTemplateEdit, it gives the upper limit of the stereo
    // multi view: with 3 images a value of 3 is accepted, with 1 image even 2 is refused.
    int images;
    // 0 means accepted. A result of -1 does not promise an untouched template: "-7" for the stereo
    // multi view returns -1 and still leaves -1 in the field, which held 4.
    LRESULT result;
    // Compared in full on every row, so an empty text is an expectation too: some edits return -1
    // without a message.
    const char* message;
    // Looks at the template after the edit. With nullptr, a refused row falls back to the
    // comparison at the end of the loop, and an accepted one is judged by result and message
    // alone.
    std::function<bool(const CReconstructionTemplate&)> check;
  } cases[] = {
      // The default overlap (400) does not fit in half of a tile of 200: the size is refused.
      {"Tile size", "200", 4, -1,
       "Tile size must be at least twice the tile overlap (400): lower the tile overlap first",
       [](auto& t) { return t.m_TileSize == 800 && t.m_TileOverlap == 400; }},
      {"Tile size", "800", 4, 0, "", [](auto& t) { return t.m_TileSize == 800; }},
      {"Tile size", "5000", 4, 0, "", [](auto& t) { return t.m_TileSize == 5000; }},
      {"Tile size", "199", 4, -1, "Tile size must be between 200 and 5000",
       [](auto& t) { return t.m_TileSize == 800; }},
      {"Tile size", "5001", 4, -1, "Tile size must be between 200 and 5000",
       [](auto& t) { return t.m_TileSize == 800; }},
      {"Tile overlap", "100", 4, 0, "", [](auto& t) { return t.m_TileOverlap == 100; }},
      {"Tile overlap", "400", 4, 0, "", [](auto& t) { return t.m_TileOverlap == 400; }},
      {"Tile overlap", "99", 4, -1, "Tile overlap must be between 1/8 and 1/2 of tile size", nullptr},
      {"Tile overlap", "401", 4, -1, "Tile overlap must be between 1/8 and 1/2 of tile size", nullptr},
      {"Matching window size", "15", 4, 0, "", [](auto& t) { return t.m_MatchingWindowSize == 15; }},
      {"Matching window size", "17", 4, -1, "Match window size must be between 1 and 15", nullptr},
      {"Matching window size", "6", 4, -1, "Match window size must be an odd value", nullptr},
      {"Matching window size", "-3", 4, -1, "Match window size must be between 1 and 15", nullptr},
      {"Disparity", "-5", 4, -1, "", [](auto& t) { return t.m_Disparity == -1; }},
      {"Disparity", "63", 4, -1, "Disparity value must be between 64 and tile size/4", nullptr},
      {"Disparity", "200", 4, 0, "", [](auto& t) { return t.m_Disparity == 200; }},
      {"Disparity", "201", 4, -1, "Disparity value must be between 64 and tile size/4", nullptr},
      {"Stereo multi view", "2", 1, -1, "Stereo Multi view value must be between 2 and 1 images",
       [](auto& t) { return t.m_StereoMultiView == 4; }},
      {"Stereo multi view", "3", 3, 0, "", [](auto& t) { return t.m_StereoMultiView == 3; }},
      {"Stereo multi view", "-7", 3, -1, "", [](auto& t) { return t.m_StereoMultiView == -1; }},
      {"Reconstruction Step", "abc", 4, -1, "Reconstruction Step must be grater than zero",
       [](auto& t) { return t.m_Step == 1.0; }},
      {"Reconstruction Step", "0.5", 4, 0, "", [](auto& t) { return t.m_Step == 0.5; }},
      {"Optimal baseline factor", "0.05", 4, 0, "", [](auto& t) { return t.m_BaselineFactor == 0.05; }},
      {"Optimal baseline factor", "0.21", 4, -1, "Baseline factor must be between 0.05 and 0.2", nullptr},
      {"Angular pow penalty", "3.0", 4, 0, "", [](auto& t) { return t.m_AngularPenalty == 3.0; }},
      {"Angular pow penalty", "0.9", 4, -1, "Angular power penalty must be between 1.0 and 3.0", nullptr},
      {"Clean outliers sample radius", "0", 4, -1, "Outliers sample radius must be greater than zero",
       nullptr},
      {"Clean outliers minimum allowed point count", "-3", 4, 0, "",
       [](auto& t) { return t.m_CleanOutliersMinPoints == -3; }},
      {"Clean outliers minimum allowed point count", "-4", 4, -1, "",
       [](auto& t) { return t.m_CleanOutliersMinPoints == -1; }},
      {"Clean outliers minimum allowed area", "-1", 4, -1, "",
       [](auto& t) { return t.m_CleanOutliersMinArea == 1024; }},
      {"Clean outliers minimum allowed area", "0", 4, 0, "",
       [](auto& t) { return t.m_CleanOutliersMinArea == 0; }},
      {"Use fiducial penalty", "FALSE", 4, 0, "", [](auto& t) { return !t.m_UseFiducialPenalty; }},
      {"Fill holes", "True", 4, 0, "", [](auto& t) { return t.m_FillHoles; }},
      {"Fill holes", "yes", 4, 0, "", [](auto& t) { return !t.m_FillHoles; }},
      {"Raster Level", "1", 4, 0, "", [](auto& t) { return t.m_RasterLevel == 1; }},
      {"Template Name", "Other", 4, -1, "", [](auto& t) { return t.m_Name == "Mine"; }},
      {"Something else", "1", 4, 0, "", nullptr},
  };
  for (const auto& c : cases) {
    CReconstructionTemplate target;
    // A name other than "Other" lets the "Template Name" row show that the old name was kept.
    target.m_Name = "Mine";
    const CReconstructionTemplate before = target;
    const TemplateEditResult result = ApplyTemplateEdit(target, c.property, c.text, c.images);
    EXPECT_EQ(result.result, c.result) << c.property << " = " << c.text;
    EXPECT_EQ(result.message, c.message) << c.property << " = " << c.text;
    // A std::function made from nullptr tests false, which selects the fallback.
    if (c.check) {
      EXPECT_TRUE(c.check(target)) << c.property << " = " << c.text;
    } else if (c.result != 0) {
      // The fallback compares just the tile overlap, matching window size and disparity. A refusal
      // of another property needs its own check to have its field compared.
      EXPECT_EQ(target.m_TileOverlap, before.m_TileOverlap);
      EXPECT_EQ(target.m_MatchingWindowSize, before.m_MatchingWindowSize);
      EXPECT_EQ(target.m_Disparity, before.m_Disparity);
    }
  }
}

// Follows one opened project through the pane: select a template, edit it through the grid
// control, then look at the template object, the areas that use it and the drawing. The steps
// share the template "Dense", so later expectations rely on earlier edits.
TEST(PropertiesPane, FixedTemplatesAreShownDisabledAndEditsOfOthersReachTheTemplateAndItsAreas) {
  CFrameFixture fixture;
  // Each entry pairs an area with its template: "a" uses "Dense" and "b" uses "Default", so "b"
  // serves as the control when "Dense" is recoloured.
  const fs::path file = ladrimo::testing::WriteAreaProject(fixture.Application(), fixture.Folder(), "P",
                                                           {"a:Dense", "b:Default"});
  CProjectDocument* document = fixture.Open(file);
  ASSERT_NE(document, nullptr);
  CLadrimoFrame& frame = *CFrameFixture::FrameOf(document);
  CPropertiesWnd& pane = frame.GetPropertiesWnd();
  CTemplatePropertyGrid& grid = pane.GetTemplateGrid();
  CMFCPropertyGridCtrl& control = *pane.GetGridCtrl();

  // The pane starts on "Default": every value but the name disabled.
  EXPECT_EQ(pane.GetCurrentGrid(), &grid);
  EXPECT_EQ(grid.FindProperty("Template Name")->GetValue(), "Default");
  EXPECT_FALSE(grid.FindProperty("Tile size")->IsEnabled());
  EXPECT_TRUE(grid.FindProperty("Template Name")->IsEnabled());
  // Enabled and editable are separate states: the name is not greyed out, yet it cannot be typed
  // over.
  EXPECT_FALSE(grid.FindProperty("Template Name")->IsAllowEdit());

  // Choosing "Dense" in the templates pane shows it enabled.
  CViewList* list = frame.GetTemplateView().GetList();
  // Every item is set explicitly, so the previous selection is cleared as "Dense" is selected.
  for (int i = 0; i < list->count(); ++i) list->item(i)->setSelected(list->item(i)->text() == "Dense");
  // Lets pending events run, so that the grid has followed the selection before it is read.
  CFrameFixture::Pump();
  EXPECT_EQ(grid.FindProperty("Template Name")->GetValue(), "Dense");
  EXPECT_EQ(grid.FindProperty("Tile size")->GetValue(), "800");
  // The step of 1.0 is shown with two decimals, so the text is compared, not the number.
  EXPECT_EQ(grid.FindProperty("Reconstruction Step")->GetValue(), "1.00");
  EXPECT_TRUE(grid.FindProperty("Tile size")->IsEnabled());

  // Has to exist before the refused edit, because it collects the message box texts compared
  // below.
  CMessageBoxAnswers boxes;
  CReconstructionTemplate* dense = fixture.Application().FindTemplate("Dense");
  EXPECT_EQ(control.EditValue(grid.FindProperty("Tile size"), "5001"), -1);
  // After a refusal the grid and the template differ: the grid shows 5001 while the template still
  // holds 800.
  EXPECT_EQ(dense->m_TileSize, 800);
  EXPECT_EQ(grid.FindProperty("Tile size")->GetValue(), "5001");  // stays as typed
  EXPECT_EQ(control.EditValue(grid.FindProperty("Tile size"), "1200"), 0);
  EXPECT_EQ(dense->m_TileSize, 1200);
  // Exactly one text is expected, so the accepted edit to 1200 must not raise a box.
  EXPECT_EQ(boxes.Texts(), std::vector<CString>{"Tile size must be between 200 and 5000"});

  // A new colour recolours the template's areas at once.
  auto* colour = dynamic_cast<CMFCPropertyGridColorProperty*>(grid.FindProperty("Color"));
  ASSERT_NE(colour, nullptr);
  EXPECT_EQ(control.EditValue(colour, "#0000ff"), 0);
  // The text is in red, green, blue order, while the stored value has red in its lowest byte. Blue
  // "#0000ff" therefore becomes 0xFF0000.
  EXPECT_EQ(dense->m_Color, 0xFF0000);
  CReconstructionArea* a = nullptr;
  CReconstructionArea* b = nullptr;
  ASSERT_TRUE(document->m_Areas.Lookup("a", a));
  ASSERT_TRUE(document->m_Areas.Lookup("b", b));
  EXPECT_EQ(a->m_Color, 0xFF0000);
  // The drawn outline must change as well as the area's field. The entity's colour is compared
  // with what CadSeekColor returns for the value, not with the value itself.
  EXPECT_EQ(CadEntityGetColor(a->m_hOutline), CadSeekColor(0xFF0000));
  EXPECT_NE(b->m_Color, 0xFF0000);

  // Reset to defaults puts every value back and applies it.
  pane.ExecuteCommand(ladrimo::ID_PROPERTIES_RESET_TO_DEFAULTS);
  // The size was 1200 after the accepted edit, so 800 shows that the reset reached the template
  // and not just the grid.
  EXPECT_EQ(dense->m_TileSize, 800);
  EXPECT_EQ(dense->m_Color, 0x00FF00);
  // The reset recolours the area too, with no further edit or selection.
  EXPECT_EQ(a->m_Color, 0x00FF00);

  // With "Default" selected every edit is refused.
  for (int i = 0; i < list->count(); ++i) list->item(i)->setSelected(list->item(i)->text() == "Default");
  CFrameFixture::Pump();
  // Calls the grid's handler directly instead of going through the control, so the refusal has to
  // come from the handler and not from the property being disabled.
  EXPECT_EQ(grid.OnPropertyChanged(0, grid.FindProperty("Tile size")), -1);
}
