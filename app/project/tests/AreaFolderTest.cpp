// The queries and deletions of an area's folder, and the viewer start on its cloud.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/project/CLadrimoAppModel.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/CReconstructionArea.h"
#include "app/project/tests/ProjectFixtures.h"
#include "platform/mfc-ui/core/CMessageBoxAnswers.h"
#include "testing/FileContent.h"
#include "testing/TemporaryFolder.h"

namespace fs = std::filesystem;

namespace {

using ladrimo::testing::Touch;
using quivane::testing::TemporaryFolder;

// The area's folder is derived, not stored: it is the folder of the document's path name plus the
// area's name, here P/north. The constructor only sets names, so a test starts without area files
// and touches the ones it needs.
class AreaFolderTest : public ::testing::Test {
 protected:
  AreaFolderTest() {
    m_App.m_TemplateFolder = (m_Folder / "templates").c_str();
    m_Document.SetPathName((m_Project / "P.qzr").c_str());
    m_Area.m_Name = "north";
  }
  fs::path AreaFile(const char* name) const { return m_Project / "north" / name; }

  // The order of these members matters. The path is built from the temporary folder, the document
  // takes the application's address and the area the document's, and destruction runs backwards,
  // so nothing outlives what it points to.
  TemporaryFolder m_Folder{"area"};
  fs::path m_Project = m_Folder / "P";
  CLadrimoAppModel m_App;
  CLadrimoDoc m_Document{&m_App};
  CReconstructionArea m_Area{&m_Document};
};

TEST_F(AreaFolderTest, QueriesLookAtTheFolderEachTime) {
  // The same area object is asked before and after files appear, so an answer remembered from the
  // first call would fail here.
  EXPECT_FALSE(m_Area.HasReconstruction());
  EXPECT_FALSE(m_Area.HasCloud());
  EXPECT_FALSE(m_Area.HasReport());
  Touch(AreaFile("3_4.SKIP"));  // only skip files: reconstructed all the same
  EXPECT_TRUE(m_Area.HasReconstruction());
  Touch(AreaFile("Report.txt"));
  EXPECT_TRUE(m_Area.HasReport());
  Touch(AreaFile("Grid/0_0.cloud"));
  EXPECT_TRUE(m_Area.HasCloud());
  EXPECT_EQ(m_Area.AreaFolder(), m_Project / "north");
  EXPECT_EQ(m_Area.GridFolder(), m_Project / "north" / "Grid");
}

TEST_F(AreaFolderTest, EachDeleteRemovesItsFilesOnly) {
  // One folder serves all the deletions below, so their order counts: a file expected to survive
  // one step may be the target of a later one. Tile 0_0 has results, a cloud beside them and
  // another in Grid, which separates the three deletions that could touch it.
  const char* files[] = {
      "0_0.r5",         "0_0.dsmi",           "1_0.skip",      "0_0.cloud",           "north_DSM.gtif",
      "north_DTM.gtif", "north_TempDTM.gtif", "DTM.log",       "report.txt",          "notes.doc",
      "Grid/0_0.cld",   "Grid/1_0.cloud",     "Grid/2_0.skip", "Grid/Grid report.txt"};
  for (const char* file : files) Touch(AreaFile(file));
  // Results and skip marks go, while the cloud of the same tile stays for the next call.
  m_Area.DeleteTileResults();
  EXPECT_FALSE(fs::exists(AreaFile("0_0.r5")));
  EXPECT_FALSE(fs::exists(AreaFile("0_0.dsmi")));
  EXPECT_FALSE(fs::exists(AreaFile("1_0.skip")));
  EXPECT_TRUE(fs::exists(AreaFile("0_0.cloud")));
  m_Area.DeleteCloudFiles();
  EXPECT_FALSE(fs::exists(AreaFile("0_0.cloud")));
  m_Area.DeleteDTM();  // every file whose name holds "DTM"
  EXPECT_FALSE(fs::exists(AreaFile("north_DTM.gtif")));
  EXPECT_FALSE(fs::exists(AreaFile("north_TempDTM.gtif")));
  EXPECT_FALSE(fs::exists(AreaFile("DTM.log")));
  EXPECT_TRUE(fs::exists(AreaFile("north_DSM.gtif")));
  // The folder itself can go because the cloud, skip and report files in it are all of kinds this
  // call clears; the next test adds one that is not.
  m_Area.DeleteGridFolder();
  EXPECT_FALSE(fs::exists(AreaFile("Grid")));
  EXPECT_FALSE(m_Area.HasCloud());
  m_Area.DeleteReports();
  EXPECT_FALSE(fs::exists(AreaFile("report.txt")));
  EXPECT_TRUE(fs::exists(AreaFile("notes.doc")));
  // Unlike the calls before it, this one also takes files of no known kind: notes.doc and the DSM
  // are still there at this point. It stops at the area's folder and leaves the project's.
  m_Area.DeleteAllData();
  EXPECT_FALSE(fs::exists(m_Project / "north"));
  EXPECT_TRUE(fs::exists(m_Project));
}

TEST_F(AreaFolderTest, AGridFolderWithOtherFilesStays) {
  Touch(AreaFile("Grid/0_0.cld"));
  Touch(AreaFile("Grid/keep.las"));
  m_Area.DeleteGridFolder();
  EXPECT_TRUE(fs::exists(AreaFile("Grid/keep.las")));
  EXPECT_FALSE(fs::exists(AreaFile("Grid/0_0.cld")));
}

// An area's name becomes part of a path that gets deleted. Empty and "." lead to the project
// folder itself, ".." to its parent, "../outside" to a sibling, and "linked" reaches that sibling
// through a symbolic link although the name looks harmless.
TEST_F(AreaFolderTest, DeletionsNeverLeaveTheProjectFolder) {
  Touch(m_Project / "P.qzr");
  Touch(m_Folder / "outside" / "0_0.r5");
  Touch(m_Folder / "outside" / "keep.txt");
  fs::create_symlink(m_Folder / "outside", m_Project / "linked");
  for (const char* name : {"", ".", "..", "../outside", "linked", "ScreenShot"}) {
    // Both deletions run for each name, since the tile results match by file kind (outside/0_0.r5
    // is the bait) and the other removes everything (keep.txt).
    CReconstructionArea area(&m_Document);
    area.m_Name = name;
    area.DeleteTileResults();
    area.DeleteAllData();
    EXPECT_TRUE(fs::exists(m_Project / "P.qzr")) << name;
    EXPECT_TRUE(fs::exists(m_Folder / "outside" / "0_0.r5")) << name;
    EXPECT_TRUE(fs::exists(m_Folder / "outside" / "keep.txt")) << name;
  }
  // Without a document nothing is deleted.
  Touch(AreaFile("0_0.r5"));
  // It carries the name of a folder that exists, so only the lack of a document, and with it of a
  // project path, can protect the file.
  CReconstructionArea orphan;
  orphan.m_Name = "north";
  orphan.DeleteAllData();
  EXPECT_TRUE(fs::exists(AreaFile("0_0.r5")));
}

TEST_F(AreaFolderTest, TheViewerStartsOnTheAreasCloud) {
  // The texts pile up over the whole test: each failed launch returns 0 and adds one, which the
  // growing size and index follow.
  CMessageBoxAnswers boxes;
  const fs::path viewer = m_Folder / "bin" / "ismera";
  // The viewer does not exist yet either, but the message is about the cloud, so the cloud is
  // looked for first.
  EXPECT_EQ(m_Document.LaunchViewerForArea(&m_Area, viewer.c_str()), 0);
  ASSERT_EQ(boxes.Texts().size(), 1u);
  EXPECT_EQ(boxes.Texts()[0], "No point cloud found");

  // The last launch expects 1_1.cld out of these three: a .cld file wins over 0_0.cloud, and 1_1
  // over 2_2.
  Touch(AreaFile("Grid/0_0.cloud"));
  Touch(AreaFile("Grid/1_1.cld"));
  Touch(AreaFile("Grid/2_2.cld"));
  EXPECT_EQ(m_Document.LaunchViewerForArea(&m_Area, viewer.c_str()), 0);
  ASSERT_EQ(boxes.Texts().size(), 2u);
  EXPECT_EQ(boxes.Texts()[1],
            CString("Unable to find '") + viewer.c_str() + "'\nPlease contact Tavrel Software");

  // A viewer that the system cannot run (no program inside) is named as well.
  fs::create_directories(viewer.parent_path());
  std::ofstream(viewer) << "not a program";
  // With the execute permission set, the file passes as a program until the system tries to start
  // it, which gives a different message from a missing one.
  fs::permissions(viewer, fs::perms::owner_all);
  EXPECT_EQ(m_Document.LaunchViewerForArea(&m_Area, viewer.c_str()), 0);
  ASSERT_EQ(boxes.Texts().size(), 3u);
  EXPECT_EQ(boxes.Texts()[2],
            CString("Unable to start '") + viewer.c_str() + "'\nPlease contact Tavrel Software");

  // A stand-in viewer that writes its arguments down.
  const fs::path arguments = m_Folder / "arguments.txt";
  // The script writes to a .part file and renames it when complete, so the loop below, which waits
  // for the final name, cannot read half a file.
  std::ofstream(viewer) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << arguments.string()
                        << ".part'\nmv '" << arguments.string() << ".part' '" << arguments.string() << "'\n";
  fs::permissions(viewer, fs::perms::owner_all);
  ASSERT_EQ(m_Document.LaunchViewerForArea(&m_Area, viewer.c_str()), 1);
  // The launch may return before the script has written anything, so this polls for up to 200 x 10
  // ms, about two seconds.
  for (int wait = 0; wait < 200 && !fs::exists(arguments); ++wait) usleep(10000);
  // The leading 1 is the argument count: the viewer gets the cloud's path and nothing else.
  EXPECT_EQ(quivane::testing::FileContent(arguments),
            "1\n" + (m_Project / "north" / "Grid" / "1_1.cld").string() + "\n");
}

}  // namespace
