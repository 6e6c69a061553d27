// The project tree pane: its nodes from the project, its check boxes, its menus and their
// enablement, its questions, and an export run from its menu.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QTest>
#include <QTreeWidget>
#include <fstream>

#include "app/project/CReconstructionArea.h"
#include "app/project/tests/ProjectFixtures.h"
#include "app/shell/COutputList.h"
#include "app/shell/LadrimoCommands.h"
#include "app/shell/panes/COutResultView.h"
#include "app/shell/panes/CPropertiesWnd.h"
#include "app/shell/panes/ProjectTree.h"
#include "app/shell/panes/ProjectTreeActions.h"
#include "app/shell/tests/FrameTestSupport.h"
#include "platform/drawing/Cad.h"
#include "platform/mfc-ui/CMFCPropertyGridProperty.h"
#include "platform/mfc-ui/core/CCmdUI.h"
#include "platform/mfc-ui/core/CMenu.h"
#include "platform/mfc-ui/core/CMessageBoxAnswers.h"
#include "platform/mfc-ui/testing/ModalDriver.h"
#include "platform/tools/tests/ScopedEnvironment.h"
#include "testing/TemporaryFolder.h"

namespace fs = std::filesystem;
using namespace ladrimo;
using ladrimo::testing::CFrameFixture;

namespace {

// The parent folders are made first because an ofstream does not create them and would fail here
// without a word. An existing file is cut down to the one byte.
void TouchFile(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

// Writes each node as kind:text<parent, then [x] or [ ] if it has a check box. The parent is an
// index into the same vector and -1 marks a root, so "6:DSM<4[x] " is a node of kind 6 with a
// checked box below nodes[4]. The space after each node is part of the result, so expected strings
// must end with one.
CString Describe(const std::vector<ProjectTreeNode>& nodes) {
  CString text;
  for (const ProjectTreeNode& node : nodes) {
    text.AppendFormat("%d:%s<%d%s%s ", node.kind, node.text.GetString(), node.parent,
                      node.hasCheckBox ? "[" : "", node.hasCheckBox ? (node.checked ? "x]" : " ]") : "");
  }
  return text;
}

// Asks the target for the state of the command through a fresh CCmdUI on each call, so an answer
// reflects the files and the chosen node at that moment. Nothing is executed.
bool Enabled(CCmdTarget& target, UINT id) {
  CCmdUI ui(id);
  ui.DoUpdate(&target);
  return ui.IsEnabled() != FALSE;
}

}  // namespace

TEST(ProjectTree, NodesFollowTheProjectInByteOrder) {
  quivane::testing::TemporaryFolder folder("tree");
  CLadrimoAppModel app;
  ladrimo::testing::AddTemplates(app);
  CLadrimoDoc document(&app);
  // Without a document the result is empty; a document without areas still gets its three roots,
  // and of these only the overview has a check box.
  EXPECT_EQ(Describe(BuildProjectTree(nullptr)), "");
  EXPECT_EQ(Describe(BuildProjectTree(&document)), "1:Raster Overview<-1[ ] 0:Areas<-1 12:Holes<-1 ");

  // The path is set before the build because the area folders are looked for beside the project
  // file: the files of "a" lie in P/a.
  document.SetPathName((folder / "P" / "P.qzr").c_str());
  // The names go in as b, B, a and are expected back as B, a, b: by byte value 'B' (0x42) comes
  // before 'a' (0x61), so neither the order of insertion nor an order that ignores case would
  // pass.
  for (const char* name : {"b", "B", "a"}) ladrimo::testing::AddArea(document, name, "Default", 0, 0, 10);
  ladrimo::testing::AddArea(document, "pond", "Holes", 0, 0, 1);
  CReconstructionArea* a = FindArea(&document, "a");
  CReconstructionArea* b = FindArea(&document, "b");
  // Only this area is disabled, so it is the only area node expected with an empty box.
  a->m_Enabled = 0;
  // "a": a DSM (shown) with a point cloud and a DTM (hidden); "b": a DTM only, with cloud files left.
  a->m_hDSMImage = CadAddRect(document.m_hDrawing, 0, 0, 0, 1, 1, 0);
  a->m_DSMVisible = 1;
  // Only the DSM was marked visible above. The DTM flag keeps its initial value, which the
  // expected text shows as an unchecked box.
  a->m_hDTMImage = CadAddRect(document.m_hDrawing, 0, 0, 0, 1, 1, 0);
  b->m_hDTMImage = CadAddRect(document.m_hDrawing, 0, 0, 0, 1, 1, 0);
  TouchFile(folder / "P" / "a" / "Grid" / "0_0.cld");
  // "b" has a cloud file too but gets no Point Cloud node: that node hangs below a DSM, as
  // "5:Point Cloud<5" does for "a", and "b" has only a DTM.
  TouchFile(folder / "P" / "b" / "Grid" / "0_0.cld");
  TouchFile(folder / "P" / "a" / "0_0.r5");
  const std::vector<ProjectTreeNode> nodes = BuildProjectTree(&document);
  EXPECT_EQ(Describe(nodes),
            "1:Raster Overview<-1[ ] 0:Areas<-1 12:Holes<-1 2:B<1[x] 2:a<1[ ] 6:DSM<4[x] 5:Point Cloud<5 "
            "7:DTM<4[ ] 2:b<1[x] 7:DTM<8[ ] 3:pond<2[x] ");
  // The indexes are positions in the list above: nodes[4] is "a", which has a result file in its
  // folder, nodes[3] is "B", which has nothing, and nodes[10] is the hole "pond". An area or root
  // added to this project shifts them.
  EXPECT_EQ(nodes[4].icon, kIconAreaComplete);
  EXPECT_EQ(nodes[3].icon, kIconArea);
  EXPECT_EQ(nodes[10].icon, kIconHole);
  EXPECT_EQ(nodes[0].icon, kIconOverviewMissing);
}

TEST(ProjectTree, CheckBoxesCascadeFromAnAreaToItsGrids) {
  CLadrimoAppModel app;
  CLadrimoDoc document(&app);
  ladrimo::testing::AddArea(document, "a", "Default", 0, 0, 10);
  CReconstructionArea* area = FindArea(&document, "a");
  // Real drawing entities are used here, not mere numbers, because the visibility is read back
  // from the drawing as well as from the flags of the area.
  area->m_hOutline = CadAddRect(document.m_hDrawing, 0, 0, 0, 1, 1, 0);
  area->m_hDSMImage = CadAddRect(document.m_hDrawing, 0, 0, 0, 1, 1, 0);
  area->m_hDTMImage = CadAddRect(document.m_hDrawing, 0, 0, 0, 1, 1, 0);
  // The two grids start out different so that the later check can tell "all shown" from "put back
  // as before": the DTM must end up visible although it was hidden at the start.
  area->m_DSMVisible = 1;
  area->m_DTMVisible = 0;

  // Unchecking clears both flags of the area and hides its outline and both grids in the drawing.
  SetAreaChecked(*area, false);
  EXPECT_EQ(area->m_Enabled, 0);
  EXPECT_EQ(area->m_AreaVisible, 0);
  for (uint64_t entity : {area->m_hOutline, area->m_hDSMImage, area->m_hDTMImage})
    EXPECT_FALSE(CadEntityGetVisible(entity));
  SetAreaChecked(*area, true);  // everything comes back, whatever the grid boxes showed before
  EXPECT_EQ(area->m_DSMVisible, 1);
  EXPECT_EQ(area->m_DTMVisible, 1);
  for (uint64_t entity : {area->m_hOutline, area->m_hDSMImage, area->m_hDTMImage})
    EXPECT_TRUE(CadEntityGetVisible(entity));

  // The DTM is hidden on its own first. After the call below the DSM must still be visible and the
  // DTM still hidden, so a version that changed the grids either way would fail.
  SetDTMChecked(*area, false);
  ShowAllAreas(document, false);  // grids keep their own visibility
  EXPECT_FALSE(CadEntityGetVisible(area->m_hOutline));
  EXPECT_TRUE(CadEntityGetVisible(area->m_hDSMImage));
  EXPECT_FALSE(CadEntityGetVisible(area->m_hDTMImage));
  // Hiding all areas also disables them, not just their outlines.
  EXPECT_EQ(area->m_Enabled, 0);
}

TEST(ProjectTree, QuestionsNameWhatWillBeRemoved) {
  quivane::testing::TemporaryFolder folder("tree");
  CLadrimoAppModel app;
  CLadrimoDoc document(&app);
  document.SetPathName((folder / "P.qzr").c_str());
  ladrimo::testing::AddArea(document, "a", "Default", 0, 0, 10);
  CReconstructionArea& area = *FindArea(&document, "a");
  // All four combinations of the two grids, as the warning has a different wording for each and is
  // left out when there is neither.
  const struct {
    bool dsm, dtm;
    const char* reset;
  } cases[] = {
      {false, false, "Do you want to reset selected area?"},
      {true, false, "Do you want to reset selected area?\nWarning: related DSM will be removed too"},
      {false, true, "Do you want to reset selected area?\nWarning: related DTM will be removed too"},
      {true, true, "Do you want to reset selected area?\nWarning: related DSM/DTM will be removed too"},
  };
  for (const auto& c : cases) {
    // The handles are only compared with zero for the question, so 1 serves as "present" without
    // an entity in the drawing.
    area.m_hDSMImage = c.dsm ? 1 : 0;
    area.m_hDTMImage = c.dtm ? 1 : 0;
    EXPECT_EQ(ResetAreaQuestion(area), c.reset);
  }
  // Both handles are still 1 from the last case, yet there is no warning: this question goes by
  // the files in the area's folder, not by the grids that are loaded.
  EXPECT_EQ(RemoveAreaQuestion(area), "Do you want to remove selected area?");
  // The project file lies directly in the folder, so the area's own folder is "a" beside it. One
  // file in there is enough to bring the warning.
  TouchFile(folder / "a" / "3_4.skip");
  EXPECT_EQ(RemoveAreaQuestion(area),
            "Do you want to remove selected area?\nWarning: all related data will be removed too!");
  // The setting is compared with its case: "Low" gives 20, while "low" is not recognised and falls
  // to 10, the same step as "Medium".
  EXPECT_EQ(OverviewStepFromSetting("Low"), 20.0);
  EXPECT_EQ(OverviewStepFromSetting("low"), 10.0);
  EXPECT_EQ(OverviewStepFromSetting("High"), 5.0);
  EXPECT_EQ(OverviewStepFromSetting("Medium"), 10.0);
}

TEST(ProjectTreePane, MenusPerNodeKindAndTheirEnablement) {
  CFrameFixture fixture;  // registers the menus as the start-up does
  const struct {
    int kind;
    std::vector<CString> entries;
  } menus[] = {
      {kTreeAreasRoot,
       {"Draw &Area", "&Show All Items", "Hi&de All Items", "&Build Area (All visible items)",
        "Build DSM (All visible Items)", "View &Report"}},
      {kTreeRasterOverview, {"&Build Raster Overview"}},
      {kTreeArea,
       {"&Build Area", "&Reset Area", "View build report", "Change &Template", "Generate &DSM",
        "Generate D&TM", "Re&move Area"}},
      {kTreeHole, {"Remove &Hole"}},
      {kTreeHolesRoot, {"Draw &Hole", "Show All Items", "Hide All Items"}},
      {kTreeDSM,
       {"&Build point cloud", "Build True-&OrthoPhoto", "&Remove DSM", "Export as GTiff",
        "Export as Arc/Info ASCII Grid"}},
      {kTreePointCloud,
       {"&View Point Cloud", "&Remove Point Cloud", "&Export Point Cloud", "View build report"}},
      {kTreeDTM, {"Export as GTiff", "Export as Arc/Info ASCII Grid", "Remove DTM"}},
  };
  // The menus are compared by their entries in order, with the mnemonics (&) included. Separators
  // are left out, so moving one does not break the test, while renaming or reordering an entry
  // does.
  for (const auto& m : menus) {
    const CMenu* menu = COutResultView::MenuOfKind(m.kind);
    ASSERT_NE(menu, nullptr) << m.kind;
    std::vector<CString> entries;
    for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
      if (!(menu->GetItem(i).flags & MF_SEPARATOR)) entries.push_back(menu->GetItem(i).text);
    }
    EXPECT_EQ(entries, m.entries) << m.kind;
  }
  const CMenu* cloud = COutResultView::MenuOfKind(kTreePointCloud);
  const CMenu* exports = nullptr;
  // The submenu is looked up by its text rather than by a fixed position, since separators count
  // as items too. The loop ends at the first match, and a missing entry leaves the pointer null
  // for the assertion below.
  for (int i = 0; i < cloud->GetMenuItemCount() && !exports; ++i) {
    if (cloud->GetItem(i).text == "&Export Point Cloud") exports = cloud->GetSubMenu(i);
  }
  ASSERT_NE(exports, nullptr);
  EXPECT_EQ(exports->GetItem(0).text, "ASCII - XYZ");
  EXPECT_EQ(exports->GetItem(1).text, "ASCII - XYZRGB");

  // The project has one area and no results yet, so only building the area and changing its
  // template are expected to be possible.
  const fs::path file =
      ladrimo::testing::WriteAreaProject(fixture.Application(), fixture.Folder(), "P", {"a:Default"});
  CProjectDocument* document = fixture.Open(file);
  ASSERT_NE(document, nullptr);
  COutResultView& pane = CFrameFixture::FrameOf(document)->GetOutResultView();
  // The commands act on the node chosen in the pane, so one must be selected before their state is
  // asked for.
  pane.SelectNode(pane.FindNode(kTreeArea, "a"));
  EXPECT_TRUE(Enabled(pane, ID_BUILD_AREA));
  EXPECT_FALSE(Enabled(pane, ID_BUILD_DSM));
  EXPECT_FALSE(Enabled(pane, ID_GENERATE_DSM));
  EXPECT_FALSE(Enabled(pane, ID_RESET_AREA));
  EXPECT_FALSE(Enabled(pane, ID_VIEW_AREA_BUILD_REPORT));
  EXPECT_FALSE(Enabled(pane, ID_VIEW_REPORT));
  EXPECT_TRUE(Enabled(pane, ID_CHANGE_TEMPLATE));
  // The files are added behind the back of the open project, with no refresh before the next
  // checks. The enablement must therefore come from the disk each time it is asked for, not from
  // what was found when the project opened.
  TouchFile(fs::path(file).parent_path() / "a" / "0_0.r5");
  TouchFile(fs::path(file).parent_path() / "a" / "report.txt");
  TouchFile(fs::path(file).parent_path() / "report.html");
  EXPECT_TRUE(Enabled(pane, ID_BUILD_DSM));
  EXPECT_TRUE(Enabled(pane, ID_GENERATE_DSM));
  EXPECT_TRUE(Enabled(pane, ID_RESET_AREA));
  EXPECT_TRUE(Enabled(pane, ID_VIEW_AREA_BUILD_REPORT));
  EXPECT_TRUE(Enabled(pane, ID_VIEW_REPORT));

  // "Generate &DSM" of a disabled area says so; without results it is silent.
  CMessageBoxAnswers boxes;
  // The area is disabled in the model while its result file is still there, which is the case that
  // brings the message.
  FindArea(document, "a")->m_Enabled = 0;
  pane.ExecuteCommand(ID_GENERATE_DSM);
  // With the result file gone the same command must return without a box. The single text expected
  // below covers both runs, as a second box would add a second entry.
  fs::remove(fs::path(file).parent_path() / "a" / "0_0.r5");
  pane.ExecuteCommand(ID_GENERATE_DSM);
  EXPECT_EQ(boxes.Texts(), std::vector<CString>{"Cannot generate DSM on a invisible area"});
}

// A report that cannot be opened is named in a box, with why: the desktop has no opener (a PATH
// without xdg-open, as on a machine where it is not installed), or the report is missing.
TEST(ProjectTreePane, AReportThatCannotBeOpenedIsNamed) {
  // The project is given everything but the report of the point cloud: the grid brings the DSM
  // node, and the cloud file brings the Point Cloud node below it that one of the cases selects.
  CFrameFixture fixture;
  const fs::path file =
      ladrimo::testing::WriteAreaProject(fixture.Application(), fixture.Folder(), "P", {"a:Default"});
  const fs::path project = fs::path(file).parent_path();
  TouchFile(project / "a" / "0_0.r5");
  TouchFile(project / "a" / "report.txt");
  TouchFile(project / "a" / "Grid" / "0_0.cld");
  ladrimo::testing::WriteGrid(project / "a" / "a_DSM.gtif", 4, 4, 500000.0, 5000100.0, 5.0,
                              [](int, int) { return 1.0f; });
  TouchFile(project / "report.html");  // the run report as .html only
  CProjectDocument* document = fixture.Open(file);
  ASSERT_NE(document, nullptr);
  COutResultView& pane = CFrameFixture::FrameOf(document)->GetOutResultView();
  const fs::path noOpener = fixture.Folder() / "bin";
  fs::create_directories(noOpener);
  // PATH is narrowed to an empty folder only after the project is open, and stays so for all the
  // cases below.
  const ScopedEnvironment path("PATH", noOpener.c_str());

  // Two of the reports exist and fail for want of an opener, so their reason must mention
  // xdg-open. Grid/report.txt was not written, so its reason is the missing file, even though the
  // opener is missing as well.
  const struct {
    int kind;
    const char* node;
    UINT command;
    fs::path report;
    const char* why;
  } cases[] = {
      {kTreeArea, "a", ID_VIEW_AREA_BUILD_REPORT, project / "a" / "report.txt", "xdg-open"},
      {kTreePointCloud, "Point Cloud", ID_VIEW_CLOUD_BUILD_REPORT, project / "a" / "Grid" / "report.txt",
       "It does not exist."},
      {kTreeArea, "a", ID_VIEW_REPORT, project / "report.html", "xdg-open"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report.string());
    pane.SelectNode(pane.FindNode(c.kind, c.node));
    // A new object for each case, so that the count below covers this command alone.
    CMessageBoxAnswers boxes;
    pane.ExecuteCommand(c.command);
    ASSERT_EQ(boxes.Texts().size(), 1u);
    // Find returning 0 means the text begins with this: the full path in quotes and a line break.
    // The reason follows and is only searched for, which leaves its exact wording free.
    EXPECT_EQ(boxes.Texts()[0].Find(CString("Unable to open '") + c.report.c_str() + "'\n"), 0)
        << boxes.Texts()[0];
    EXPECT_GE(boxes.Texts()[0].Find(c.why), 0) << boxes.Texts()[0];
  }
}

TEST(ProjectTreePane, UncheckingAnAreaHidesItSavesAndRemovingItAsksFirst) {
  CFrameFixture fixture;
  const fs::path file = ladrimo::testing::WriteAreaProject(fixture.Application(), fixture.Folder(), "P",
                                                           {"a:Default", "h:Holes"});
  CProjectDocument* document = fixture.Open(file);
  ASSERT_NE(document, nullptr);
  COutResultView& pane = CFrameFixture::FrameOf(document)->GetOutResultView();
  // The area is enabled when the project opens, so its box starts checked and the change below is
  // a real one; setting the same state again would send no signal.
  QTreeWidgetItem* node = pane.FindNode(kTreeArea, "a");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->checkState(0), Qt::Checked);
  const auto written = fs::last_write_time(file);
  // The change of state is signalled by the tree itself, so the pane handles it without any
  // command being run here.
  node->setCheckState(0, Qt::Unchecked);  // as a click on the box
  CReconstructionArea* area = FindArea(document, "a");
  EXPECT_EQ(area->m_Enabled, 0);
  EXPECT_FALSE(CadEntityGetVisible(area->m_hOutline));
  // A second document reads the file from disk, which shows that unchecking saved the project at
  // once and not only changed the open one.
  CLadrimoDoc reread(&fixture.Application());
  ASSERT_TRUE(reread.ReadProjectFile(file.c_str()));
  EXPECT_EQ(FindArea(&reread, "a")->m_Enabled, 0);
  (void)written;

  // The answers are used up in order: No to the first question about the area, Yes to the second,
  // then Yes for the hole.
  CMessageBoxAnswers boxes{IDNO, IDYES, IDYES};
  // The node is looked up again instead of using the pointer from above, since a rebuild of the
  // tree replaces its items.
  pane.SelectNode(pane.FindNode(kTreeArea, "a"));
  pane.ExecuteCommand(ID_REMOVE_AREA);
  // After No the area is still there and still chosen, so the command can be given again without a
  // new selection.
  EXPECT_NE(FindArea(document, "a"), nullptr);
  pane.ExecuteCommand(ID_REMOVE_AREA);
  EXPECT_EQ(FindArea(document, "a"), nullptr);
  EXPECT_EQ(pane.FindNode(kTreeArea, "a"), nullptr);
  pane.SelectNode(pane.FindNode(kTreeHole, "h"));
  pane.ExecuteCommand(ID_REMOVE_HOLE);
  EXPECT_EQ(FindArea(document, "h"), nullptr);
  // The area question has no warning about related data because no files were written into the
  // folder of "a".
  EXPECT_EQ(boxes.Texts(), (std::vector<CString>{"Do you want to remove selected area?",
                                                 "Do you want to remove selected area?",
                                                 "Do you want to remove selected hole?"}));
  // Read from the file again: both removals must have been saved, the hole's as well, since holes
  // are kept in the same list as the areas.
  CLadrimoDoc after(&fixture.Application());
  ASSERT_TRUE(after.ReadProjectFile(file.c_str()));
  EXPECT_EQ(after.m_Areas.GetCount(), 0);
}

TEST(ProjectTreePane, PointExportFromThePointCloudNodeReportsThousandsOfPoints) {
  CFrameFixture fixture;
  const fs::path file =
      ladrimo::testing::WriteAreaProject(fixture.Application(), fixture.Folder(), "P", {"a:Default"});
  const fs::path areaFolder = fs::path(file).parent_path() / "a";
  // The grid is needed for the DSM node, without which there would be no Point Cloud node to
  // export from.
  ladrimo::testing::WriteGrid(areaFolder / "a_DSM.gtif", 20, 20, 500000.0, 5000100.0, 5.0,
                              [](int, int) { return 1.0f; });
  {
    // 999 points of one version-100 cloud file.
    std::vector<unsigned char> bytes;
    // Values are appended one by one, without padding: a point takes 24 + 3 = 27 bytes, where a
    // struct of the same members would usually take 32. The file comes to 48 + 4 + 999 * 27 =
    // 27025 bytes.
    const auto append = [&bytes](const void* v, size_t n) {
      bytes.insert(bytes.end(), static_cast<const unsigned char*>(v),
                   static_cast<const unsigned char*>(v) + n);
    };
    const double bounds[6] = {1, 2, 3, 4, 5, 6};
    append(bounds, sizeof(bounds));
    // One short of a thousand, to fix how the message rounds: 999 / 1000 in whole numbers is 0, so
    // "0 K" is expected although all points are written.
    const int32_t count = 999;
    append(&count, 4);
    for (int i = 0; i < count; ++i) {
      const double xyz[3] = {0.0, 0.0, static_cast<double>(i)};
      const unsigned char rgb[3] = {1, 2, 3};
      append(xyz, sizeof(xyz));
      append(rgb, 3);
    }
    fs::create_directories(areaFolder / "Grid");
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the project is opened.
    std::ofstream(areaFolder / "Grid" / "0_0.cloud", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  CProjectDocument* document = fixture.Open(file);
  ASSERT_NE(document, nullptr);
  COutResultView& pane = CFrameFixture::FrameOf(document)->GetOutResultView();
  QTreeWidgetItem* cloud = pane.FindNode(kTreePointCloud, "Point Cloud");
  ASSERT_NE(cloud, nullptr);
  pane.SelectNode(cloud);
  const fs::path output = fixture.Folder() / "points.xyz";
  // The handler is set up before the command because the dialog blocks inside ExecuteCommand.
  // Accepting is queued, so it happens in the dialog's own event loop once the handler has
  // returned.
  WhenModal<QFileDialog>([output](QFileDialog* dialog) {
    dialog->selectFile(QString::fromStdString(output.string()));
    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
  });
  CMessageBoxAnswers boxes;
  pane.ExecuteCommand(ID_EXPORT_XYZ);
  EXPECT_EQ(boxes.Texts(), std::vector<CString>{"exported 0 K points"});
  std::ifstream lines(output);
  std::string first;
  std::getline(lines, first);
  // The points are stored relative to the bounds. The first is (0, 0, 0), and the line shows
  // elements 0, 2 and 4 of the bounds added to it: 1, 3 and 5.
  EXPECT_EQ(first, "1.000000 3.000000 5.000000");

  // Chosen as the target, a cloud file of the export is refused with its reason and kept.
  const fs::path tile = areaFolder / "Grid" / "0_0.cloud";
  // The size is taken before the attempt. Opening the file for writing would already cut it, so an
  // unchanged size at the end shows that the refusal came before that.
  const auto tileSize = fs::file_size(tile);
  WhenModal<QFileDialog>([tile](QFileDialog* dialog) {
    dialog->setOption(QFileDialog::DontConfirmOverwrite);  // as if the user said yes to replacing it
    dialog->selectFile(QString::fromStdString(tile.string()));
    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
  });
  CMessageBoxAnswers refused;
  pane.ExecuteCommand(ID_EXPORT_XYZRGB);
  EXPECT_EQ(
      refused.Texts(),
      std::vector<CString>{"The file chosen is one of the cloud files being exported: choose another file."});
  EXPECT_EQ(fs::file_size(tile), tileSize);
}

TEST(ProjectTreePane, ExportDialogsOpenInTheAreasFolder) {
  CFrameFixture fixture;
  const fs::path file =
      ladrimo::testing::WriteAreaProject(fixture.Application(), fixture.Folder(), "P", {"a:Default"});
  const fs::path areaFolder = fs::path(file).parent_path() / "a";
  ladrimo::testing::WriteGrid(areaFolder / "a_DSM.gtif", 20, 20, 500000.0, 5000100.0, 5.0,
                              [](int, int) { return 1.0f; });
  // One byte is enough to bring the Point Cloud node. The content does not matter because each
  // dialog is cancelled before anything is exported.
  TouchFile(areaFolder / "Grid" / "0_0.cloud");
  CProjectDocument* document = fixture.Open(file);
  ASSERT_NE(document, nullptr);
  COutResultView& pane = CFrameFixture::FrameOf(document)->GetOutResultView();
  const struct {
    UINT command;
    int node;
    const char* text;
  } cases[] = {{ID_EXPORT_XYZ, kTreePointCloud, "Point Cloud"},
               {ID_EXPORT_XYZRGB, kTreePointCloud, "Point Cloud"},
               {ID_EXPORT_GTIFF, kTreeDSM, "DSM"},
               {ID_EXPORT_ASCII_GRID, kTreeDSM, "DSM"}};
  // The node is chosen for each command anew, as the cloud exports and the grid exports belong to
  // different nodes but must open in the same folder: the area's own, not its Grid folder.
  for (const auto& c : cases) {
    QTreeWidgetItem* node = pane.FindNode(c.node, c.text);
    ASSERT_NE(node, nullptr) << c.text;
    pane.SelectNode(node);
    // Filled by the handler while ExecuteCommand runs, so the reference is still good. If no
    // dialog opens it stays empty and the comparison fails.
    QString opened;
    WhenModal<QFileDialog>([&opened](QFileDialog* dialog) {
      opened = dialog->directory().absolutePath();
      QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
    });
    pane.ExecuteCommand(c.command);
    EXPECT_EQ(fs::path(opened.toStdString()), areaFolder) << c.command;
  }
}

// Rebuilding the tree after a command (a build, a new area) keeps the nodes the user opened or
// closed as they were, and the node chosen.
TEST(ProjectTreePane, ARebuildKeepsTheExpansionAndTheChosenNode) {
  CFrameFixture fixture;
  const fs::path file = ladrimo::testing::WriteAreaProject(fixture.Application(), fixture.Folder(), "P",
                                                           {"a:Default", "h:Holes"});
  // The DSM gives "a" a child node; an area without children would have nothing to open.
  ladrimo::testing::WriteGrid(fs::path(file).parent_path() / "a" / "a_DSM.gtif", 10, 10, 500000.0, 5000100.0,
                              10.0, [](int, int) { return 5.0f; });
  CProjectDocument* document = fixture.Open(file);
  ASSERT_NE(document, nullptr);
  CLadrimoFrame& frame = *CFrameFixture::FrameOf(document);
  COutResultView& pane = frame.GetOutResultView();
  // Opened: the areas, with "a" opened on its DSM (one open node among siblings); "a" chosen.
  ASSERT_NE(pane.FindNode(kTreeDSM, "DSM", "a"), nullptr);
  pane.FindNode(kTreeArea, "a")->setExpanded(true);
  pane.SelectNode(pane.FindNode(kTreeArea, "a"));
  // The nodes are found anew on each call, because the items from before a rebuild must not be
  // used after it. Without a current item the chosen text is empty, so a lost selection shows up
  // as a difference rather than a crash.
  const auto state = [&pane] {
    CString text;
    for (const char* name : {"Areas", "Holes"}) {
      const int kind = CString(name) == "Areas" ? kTreeAreasRoot : kTreeHolesRoot;
      text.AppendFormat("%s:%d ", name, pane.FindNode(kind, name)->isExpanded() ? 1 : 0);
    }
    text.AppendFormat("a:%d ", pane.FindNode(kTreeArea, "a")->isExpanded() ? 1 : 0);
    const QTreeWidgetItem* current = pane.GetTree()->currentItem();
    text.AppendFormat("chosen:%s", current ? current->text(0).toUtf8().constData() : "");
    return text;
  };
  const CString before = state();
  // Checked once in full, so that the comparisons with it below cannot pass on a wrong starting
  // state.
  EXPECT_EQ(before, "Areas:1 Holes:0 a:1 chosen:a");
  pane.Refresh();
  EXPECT_EQ(state(), before);
  frame.ExecuteCommand(ID_DRAW_AREA);  // saves and rebuilds the tree, as the builds do
  EXPECT_EQ(state(), before);
  // The holes opened (which closes the areas) stay so.
  pane.FindNode(kTreeHolesRoot, "Holes")->setExpanded(true);
  // Choosing "h" must not open or close anything by itself.
  pane.SelectNode(pane.FindNode(kTreeHole, "h"));
  pane.Refresh();
  // "a" is still counted as open although its closed parent hides it: a rebuild has to keep the
  // state of nodes that cannot be seen too.
  EXPECT_EQ(state(), "Areas:0 Holes:1 a:1 chosen:h");
}

// A project opened again shows its areas' DSMs, as the build left them, with their boxes checked.
TEST(ProjectTreePane, ADsmFoundWhenTheProjectOpensIsShownAndChecked) {
  CFrameFixture fixture;
  // Only "a" gets a grid. "b" is there to show that an area without one is left with no DSM
  // handle.
  const fs::path file = ladrimo::testing::WriteAreaProject(fixture.Application(), fixture.Folder(), "P",
                                                           {"a:Default", "b:Default"});
  ladrimo::testing::WriteGrid(fs::path(file).parent_path() / "a" / "a_DSM.gtif", 10, 10, 500000.0, 5000100.0,
                              10.0, [](int, int) { return 5.0f; });
  CProjectDocument* document = fixture.Open(file);
  ASSERT_NE(document, nullptr);
  CReconstructionArea* a = FindArea(document, "a");
  // Asserted first, since the visibility below is asked of this entity.
  ASSERT_NE(a->m_hDSMImage, 0u);
  EXPECT_EQ(a->m_DSMVisible, 1);
  EXPECT_TRUE(CadEntityGetVisible(a->m_hDSMImage));
  QTreeWidgetItem* dsm = CFrameFixture::FrameOf(document)->GetOutResultView().FindNode(kTreeDSM, "DSM", "a");
  ASSERT_NE(dsm, nullptr);
  // The flag, the drawing and the check box hold the same state in three places, and all must
  // agree after opening.
  EXPECT_EQ(dsm->checkState(0), Qt::Checked);
  EXPECT_EQ(FindArea(document, "b")->m_hDSMImage, 0u);
}

// An area chosen in the project tree in any way (a click, the keys, the right click of its menu)
// is what the properties pane shows.
TEST(ProjectTreePane, TheAreaChosenIsShownInThePropertiesPane) {
  CFrameFixture fixture;
  // The areas have different templates, so the template name can be told from a default one.
  const fs::path file = ladrimo::testing::WriteAreaProject(fixture.Application(), fixture.Folder(), "P",
                                                           {"a:Default", "b:Dense"});
  CProjectDocument* document = fixture.Open(file);
  ASSERT_NE(document, nullptr);
  CLadrimoFrame& frame = *CFrameFixture::FrameOf(document);
  CPropertiesWnd& properties = frame.GetPropertiesWnd();
  // Before an area is chosen the pane shows the template grid, so the change to the area grid is
  // caused by the selection.
  ASSERT_EQ(properties.GetCurrentGrid(), &properties.GetTemplateGrid());
  COutResultView& pane = frame.GetOutResultView();
  pane.SelectNode(pane.FindNode(kTreeArea, "b"));
  EXPECT_EQ(properties.GetCurrentGrid(), &properties.GetAreaGrid());
  EXPECT_EQ(properties.GetAreaGrid().FindProperty("Area ID")->GetValue(), "b");
  EXPECT_EQ(properties.GetAreaGrid().FindProperty("Template name")->GetValue(), "Dense");
  // One key press goes from "b" to "a" because they are neighbours: "a" has no results and so no
  // nodes of its own between them.
  QTest::keyClick(pane.GetTree(), Qt::Key_Up);
  EXPECT_EQ(properties.GetAreaGrid().FindProperty("Area ID")->GetValue(), "a");
}

// The exports say in the Output log what they wrote, or why they wrote nothing.
TEST(ProjectTreePane, ExportsAreLoggedWithTheirFiles) {
  CFrameFixture fixture;
  const fs::path file =
      ladrimo::testing::WriteAreaProject(fixture.Application(), fixture.Folder(), "P", {"a:Default"});
  ladrimo::testing::WriteGrid(fs::path(file).parent_path() / "a" / "a_DSM.gtif", 20, 20, 500000.0, 5000100.0,
                              5.0, [](int, int) { return 1.0f; });
  CProjectDocument* document = fixture.Open(file);
  ASSERT_NE(document, nullptr);
  COutResultView& pane = CFrameFixture::FrameOf(document)->GetOutResultView();
  pane.SelectNode(pane.FindNode(kTreeDSM, "DSM", "a"));
  COutputList* log = fixture.MainFrame().GetOutputWnd().GetList();
  // Reads the newest line only, so it must be called after the export whose message is wanted and
  // before anything else is logged.
  const auto lastLine = [log] { return log->item(log->count() - 1)->text().toStdString(); };
  // The folder "missing" is not created, so the second export cannot write its file and must say
  // so in the log.
  const struct {
    fs::path output;
    const char* logged;
  } cases[] = {
      {fixture.Folder() / "dsm.asc", "Area 'a' DSM exported to "},
      {fixture.Folder() / "missing" / "dsm.asc", "Area 'a' DSM not exported to "},
  };
  for (const auto& item : cases) {
    const fs::path output = item.output;
    const fs::path folder = fixture.Folder();
    // Typed relative to a folder the dialog can show: Qt takes an absolute name in a folder that does
    // not exist as a name relative to the folder the dialog opened in.
    WhenModal<QFileDialog>([output, folder](QFileDialog* dialog) {
      dialog->setDirectory(QString::fromStdString(folder.string()));
      // For the second case this types "missing/dsm.asc" into the dialog.
      dialog->selectFile(QString::fromStdString(output.lexically_relative(folder).string()));
      QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    // Takes the boxes the export may put up; what they say is not checked here.
    CMessageBoxAnswers boxes;
    pane.ExecuteCommand(ID_EXPORT_ASCII_GRID);
    // The log must give the full path right after the message, although the name was typed
    // relative to the folder.
    EXPECT_NE(lastLine().find(item.logged + output.string()), std::string::npos) << lastLine();
  }
}
