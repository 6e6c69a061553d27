// Project creation without its dialogs: the questions are answered by the test. The failure
// table (texts, log lines, what stays on disk), the order of the images, the UTM zone of
// satellite projects and the project made with a user DEM.
#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <functional>

#include "app/common/SessionLog.h"
#include "app/project/CLadrimoAppModel.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/CVorlImage.h"
#include "app/project/ProjectNames.h"
#include "app/project/ReferenceSurface.h"
#include "app/project/creation/CProjectCreation.h"
#include "app/project/creation/CSRTMSourceDlg.h"
#include "app/project/creation/tests/CreationFixtures.h"
#include "app/project/creation/tests/CreationTestSupport.h"
#include "platform/drawing/Cad.h"
#include "platform/mfc-ui/core/CMessageBoxAnswers.h"
#include "platform/tools/GRV_Profile.h"

namespace fs = std::filesystem;

namespace {

using ladrimo::testing::FrameChoice;
using ladrimo::testing::FrameScene;

// Answers creation's questions with functions of the test.
class CScriptedUi : public CProjectCreationUi {
 public:
  std::function<BOOL(CNewProjectChoice&)> ask;
  std::function<BOOL(CLadrimoDoc&, const Wml::Point3<double>&)> confirm;
  std::function<BOOL(CLadrimoDoc&)> attach = [](CLadrimoDoc&) { return TRUE; };
  int asked = 0;
  Wml::Point3<double> centre{0, 0, 0};

  BOOL AskNewProject(CNewProjectChoice& choice) override {
    ++asked;
    return ask ? ask(choice) : FALSE;
  }
  BOOL ConfirmCoordinateSystem(CLadrimoDoc& document, const Wml::Point3<double>& given) override {
    centre = given;
    return confirm ? confirm(document, given) : FALSE;
  }
  BOOL AttachWindow(CLadrimoDoc& document) override { return attach(document); }
};

CString FirstLine(const CString& text) {
  const int end = text.Find('\n');
  return end < 0 ? text : text.Left(end);
}

// A project document that records what its path changes add to the recent files and can fail
// its saves from a given one on.
class CRecordingDocument : public CLadrimoDoc {
 public:
  using CLadrimoDoc::CLadrimoDoc;

  void SetPathName(const char* path, BOOL addToMru = TRUE) override {
    CLadrimoDoc::SetPathName(path, addToMru);
    if (addToMru) recentFiles.push_back(path);
  }
  BOOL OnSaveDocument(const char* path) override {
    return ++saves >= failingSave && failingSave > 0 ? FALSE : CLadrimoDoc::OnSaveDocument(path);
  }

  std::vector<CString> recentFiles;
  int saves = 0;
  int failingSave = 0;  // the first save that fails (1 for the first); 0: none
};

// Creation of frame projects on private settings with no SRTM folder set.
class CreationTestBase : public ::testing::Test {
 public:
  void SetUp() override {
    FrameScene();
    m_PreviousSink = SetSessionLogSink([this](const CString& line) { m_Log.push_back(line); });
    // UTM 32 N on WGS84, the scene's system, as the user confirms it.
    m_Ui.confirm = [this](CLadrimoDoc& document, const Wml::Point3<double>&) {
      document.m_ProjectionCode = 1;
      document.m_ZoneCode = 32;
      document.m_UnitCode = 0;
      document.SetDatum(m_App.FindDatumByName("World Geodetic System 1984"));
      return document.RebuildTransformations();
    };
  }
  void TearDown() override { SetSessionLogSink(m_PreviousSink); }

  // Creation of a frame project "P" in the location, with the choice changed by the test.
  BOOL Create(const std::function<void(CNewProjectChoice&)>& change = {}) {
    m_Ui.ask = [this, change](CNewProjectChoice& choice) {
      FrameChoice(choice, Location(), "P");
      if (change) change(choice);
      return TRUE;
    };
    return CProjectCreation(m_Document, m_Ui).Run();
  }
  fs::path Location() const { return m_Settings.Path() / "projects"; }
  fs::path Folder() const { return Location() / "P"; }
  bool Logged(const char* text) const {
    for (const CString& line : m_Log) {
      if (line.Find(text) >= 0) return true;
    }
    return false;
  }

  ladrimo::testing::CPrivateSettings m_Settings;
  CLadrimoAppModel m_App;
  CRecordingDocument m_Document{&m_App};
  CScriptedUi m_Ui;
  CMessageBoxAnswers m_Boxes;
  std::vector<CString> m_Log;
  SessionLogSink m_PreviousSink;
};

// The SRTM folder is the scene's.
class CreationFlowTest : public CreationTestBase {
 public:
  void SetUp() override {
    CreationTestBase::SetUp();
    GRV_WriteUserProfileString(kSrtmSection, kSrtmFolderKey, FrameScene().files.srtmFolder.c_str());
  }
};

TEST_F(CreationFlowTest, AFrameProjectFromTheSyntheticScene) {
  ASSERT_TRUE(Create());
  EXPECT_TRUE(m_Boxes.Texts().empty());
  for (const char* file : {"P.qzr", "P_Ref.gtif", "P_Ref.tfw", "P_RawDEM.jpg"}) {
    EXPECT_TRUE(fs::is_regular_file(Folder() / file)) << file;
  }
  EXPECT_TRUE(fs::is_directory(Folder() / "ScreenShot"));
  EXPECT_EQ(m_Document.m_ImageOrder.GetSize(), 8);
  EXPECT_EQ(m_Document.m_Passports.GetCount(), 1);
  EXPECT_EQ(m_Document.m_ReferenceSurfaceSource, 0);
  EXPECT_EQ(fs::path(m_Document.m_ReferenceSurfacePath.ToStdString()), Folder() / "P_Ref.gtif");
  EXPECT_NE(CadGetLayerByName(m_Document.m_hDrawing, "Holes"), 0u);
  // The reference heights of the scene: about 250 m, within the terrain's +-20 m.
  EXPECT_GT(m_Document.m_MinHeight, 200.0);
  EXPECT_LT(m_Document.m_MaxHeight, 300.0);
  // The centre handed to the coordinate system: the mean projection centre.
  EXPECT_NEAR(m_Ui.centre.Z(), 250.0 + 190.0, 30.0);
  EXPECT_TRUE(Logged("Project created - Session started"));
  EXPECT_EQ(m_Document.recentFiles, std::vector<CString>{CString((Folder() / "P.qzr").c_str())});
  // The grid covers the images' ground with a margin of 2 x 200 pixels x 1 m.
  GDALDataset* grid = GDALDataset::Open((Folder() / "P_Ref.gtif").c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY);
  ASSERT_NE(grid, nullptr);
  double g[6];
  grid->GetGeoTransform(g);
  EXPECT_NEAR(g[1], std::sqrt(30.9 * 21.9), 1.0);  // one arc second at 45 N
  EXPECT_LT(g[0], m_Ui.centre.X() - 400.0);
  GDALClose(grid);
}

TEST_F(CreationFlowTest, FailuresSayWhyAndLeaveNothingBehind) {
  const fs::path location = Location();
  const auto frameChoice = [location](CNewProjectChoice& choice) {
    FrameChoice(choice, location, "P");
    return TRUE;
  };
  struct FailureCase {
    const char* what;
    std::function<void(CScriptedUi&, CRecordingDocument&)> arrange;
    const char* box;  // the first line of the one message box; null: none
    const char* log;  // null: none checked
  };
  const FailureCase cases[] = {
      {"dialog cancelled",
       [](CScriptedUi& ui, CRecordingDocument&) { ui.ask = [](CNewProjectChoice&) { return FALSE; }; },
       nullptr, "Project creation canceled by user"},
      {"no oriented image",
       [&](CScriptedUi& ui, CRecordingDocument&) {
         ui.ask = [&](CNewProjectChoice& choice) {
           frameChoice(choice);
           choice.orientations.RemoveAll();
           return TRUE;
         };
       },
       "No oriented Images", "No oriented images"},
      {"coordinate system cancelled",
       [](CScriptedUi& ui, CRecordingDocument&) {
         ui.confirm = [](CLadrimoDoc&, const Wml::Point3<double>&) { return FALSE; };
       },
       nullptr, "Project creation aborted by user"},
      {"no coordinate system for the tile search",
       [](CScriptedUi& ui, CRecordingDocument&) {
         ui.confirm = [](CLadrimoDoc&, const Wml::Point3<double>&) { return TRUE; };
       },
       "Unable to set coordinate transformation!", "Project creation failed"},
      {"no SRTM tile",
       [&](CScriptedUi&, CRecordingDocument&) {
         GRV_WriteUserProfileString(kSrtmSection, kSrtmFolderKey, location.c_str());
       },
       "Unable to get SRTM dataset!", "Unable to get SRTM dataset!"},
      {"one oriented image",
       [&](CScriptedUi& ui, CRecordingDocument&) {
         ui.ask = [&](CNewProjectChoice& choice) {
           frameChoice(choice);
           fenx::COrientation kept;
           choice.orientations.Lookup("s1_01", kept);
           choice.orientations.RemoveAll();
           choice.orientations.SetAt("s1_01", kept);
           return TRUE;
         };
       },
       "Insufficient number of images", "Project creation failed"},
      {"first save fails", [](CScriptedUi&, CRecordingDocument& document) { document.failingSave = 1; },
       nullptr, "Project creation failed"},
      {"save with the images fails",
       [](CScriptedUi&, CRecordingDocument& document) { document.failingSave = 2; }, nullptr,
       "could not be written"},
      {"no project window",
       [](CScriptedUi& ui, CRecordingDocument&) { ui.attach = [](CLadrimoDoc&) { return FALSE; }; }, nullptr,
       nullptr},
      {"save after the window fails",
       [](CScriptedUi&, CRecordingDocument& document) { document.failingSave = 3; }, nullptr,
       "could not be written"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Folder());
    m_Log.clear();
    GRV_WriteUserProfileString(kSrtmSection, kSrtmFolderKey, FrameScene().files.srtmFolder.c_str());
    CMessageBoxAnswers boxes;
    CRecordingDocument document(&m_App);
    CScriptedUi ui;
    ui.confirm = m_Ui.confirm;
    ui.ask = frameChoice;
    c.arrange(ui, document);
    EXPECT_FALSE(CProjectCreation(document, ui).Run());
    if (c.box) {
      ASSERT_EQ(boxes.Texts().size(), 1u);
      EXPECT_EQ(FirstLine(boxes.Texts()[0]), c.box);
    } else {
      EXPECT_TRUE(boxes.Texts().empty());
    }
    if (c.log) {
      EXPECT_TRUE(Logged(c.log));
    }
    EXPECT_FALSE(Logged("Project created - Session started"));
    // Nothing blocks the name afterwards, nothing went into the recent files.
    EXPECT_FALSE(fs::exists(Folder()));
    EXPECT_TRUE(document.recentFiles.empty());
  }
}

// A fresh install has no settings: the user chooses the tile folder in "SRTM Source" (which must
// not be greyed out behind a remote source the program does not have), and "No Reference Surface
// Available" then makes the project with its grid from the tile.
TEST_F(CreationTestBase, OnAFreshInstallTheTileFolderOfTheSourceDialogServesTheNoSurfaceChoice) {
  ladrimo::testing::Drive<CSRTMSourceDlg>([](CSRTMSourceDlg* dialog) {
    using ladrimo::testing::Child;
    EXPECT_FALSE(Child<QCheckBox>(dialog, "m_UseRemote")->isChecked());
    EXPECT_TRUE(Child<QLineEdit>(dialog, "m_Folder")->isEnabled());
    ladrimo::testing::WhenFolderDialog(FrameScene().files.srtmFolder);
    QTest::mouseClick(Child<QPushButton>(dialog, "m_PickFolder"), Qt::LeftButton);
    QTest::mouseClick(Child<QPushButton>(dialog, "m_OK"), Qt::LeftButton);
  });
  CSRTMSourceDlg source;
  ASSERT_EQ(source.DoModal(), IDOK);
  ASSERT_TRUE(Create());
  EXPECT_TRUE(m_Boxes.Texts().empty());
  EXPECT_EQ(m_Document.m_ReferenceSurfaceSource, 0);
  EXPECT_EQ(fs::path(m_Document.m_ReferenceSurfacePath.ToStdString()), Folder() / "P_Ref.gtif");
}

TEST_F(CreationFlowTest, WithoutATileTheMessageSaysWhereTilesWereSought) {
  GRV_WriteUserProfileString(kSrtmSection, kSrtmFolderKey, Location().c_str());
  EXPECT_FALSE(Create());
  ASSERT_EQ(m_Boxes.Texts().size(), 1u);
  EXPECT_GE(m_Boxes.Texts()[0].Find(Location().c_str()), 0) << m_Boxes.Texts()[0].GetString();
  EXPECT_GE(m_Boxes.Texts()[0].Find("Set Reference Dataset Source"), 0);
}

TEST_F(CreationFlowTest, ImagesAreTakenInOrderIgnoringCaseAndUnorientedOnesDropped) {
  const auto& scene = FrameScene();
  const fs::path images = m_Settings.Path() / "images";
  fs::create_directories(images);
  // b.tif, A.tif and c.tif carry the orientations of three scene images; d.tif has none.
  const std::pair<const char*, int> renamed[] = {{"b.tif", 1}, {"A.tif", 0}, {"c.tif", 2}, {"d.tif", 3}};
  std::vector<fs::path> paths;
  for (const auto& [name, index] : renamed) {
    fs::copy_file(scene.images[static_cast<size_t>(index)], images / name);
    paths.push_back(images / name);
  }
  ASSERT_TRUE(Create([&](CNewProjectChoice& choice) {
    FrameChoice(choice, Location(), "P", paths);
    COrientationMap byName;
    for (const auto& [name, index] : renamed) {
      fenx::COrientation orientation;
      if (std::string(name) == "d.tif") continue;
      ASSERT_TRUE(choice.orientations.Lookup(scene.names[static_cast<size_t>(index)].c_str(), orientation));
      byName.SetAt(ImageNameKey(name), orientation);
    }
    choice.orientations = std::move(byName);
  }));
  ASSERT_EQ(m_Document.m_ImageOrder.GetSize(), 3);
  EXPECT_EQ(m_Document.m_ImageOrder[0], "a");
  EXPECT_EQ(m_Document.m_ImageOrder[1], "b");
  EXPECT_EQ(m_Document.m_ImageOrder[2], "c");
  EXPECT_EQ(m_Document.FindImage("d"), nullptr);
  EXPECT_TRUE(m_Boxes.Texts().empty());  // the unoriented image goes without a word
}

// A frame project has no system of its own: the coordinate-system dialog opens with the user
// DEM's (the scene's UTM 32 N) for the user to confirm.
TEST_F(CreationFlowTest, AUserDemOffersItsOwnCoordinateSystem) {
  int offeredProjection = -1, offeredZone = 0;
  m_Ui.confirm = [&](CLadrimoDoc& document, const Wml::Point3<double>&) {
    offeredProjection = document.m_ProjectionCode;
    offeredZone = document.m_ZoneCode;
    return document.m_pWgs84ToProject != nullptr;
  };
  ASSERT_TRUE(Create(
      [](CNewProjectChoice& choice) { choice.referenceSurfaceFile = FrameScene().files.reference.c_str(); }));
  EXPECT_EQ(offeredProjection, 1);
  EXPECT_EQ(offeredZone, 32);
  EXPECT_EQ(CString(m_Document.GetDatum().name), "World Geodetic System 1984");
}

TEST_F(CreationFlowTest, AUserDemIsTheReferenceSurfaceAsItIs) {
  ASSERT_TRUE(Create(
      [](CNewProjectChoice& choice) { choice.referenceSurfaceFile = FrameScene().files.reference.c_str(); }));
  EXPECT_EQ(m_Document.m_ReferenceSurfaceSource, 1);
  EXPECT_EQ(fs::path(m_Document.m_ReferenceSurfacePath.ToStdString()), FrameScene().files.reference);
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(Folder()))
    files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"P.qzr", "P_RawDEM.jpg", "ScreenShot"}));
}

TEST(CreationImport, TheImportFlagSkipsEveryQuestion) {
  CLadrimoAppModel app;
  CLadrimoDoc document(&app);
  CScriptedUi ui;
  app.m_SkipCreationDialog = TRUE;
  EXPECT_TRUE(CProjectCreation(document, ui).Run());
  EXPECT_FALSE(app.m_SkipCreationDialog);
  EXPECT_EQ(ui.asked, 0);
}

TEST(CreationZones, SatelliteProjectsTakeTheUtmZoneOfTheirCentre) {
  struct ZoneCase {
    double longitude, latitude;
    int zone;
  };
  const ZoneCase cases[] = {
      {-180.0, 10.0, 1}, {0.0, 10.0, 31},  {179.9, 10.0, 60},    {180.0, 10.0, 60},  // no zone 61
      {9.0, 0.0, 32},    {9.0, -0.1, -32}, {55.65, -21.23, -40},
  };
  for (const ZoneCase& c : cases) {
    EXPECT_EQ(CProjectCreation::UtmZoneCode(c.longitude, c.latitude), c.zone)
        << c.longitude << ", " << c.latitude;
  }
}

}  // namespace
