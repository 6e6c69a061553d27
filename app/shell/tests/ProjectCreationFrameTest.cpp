// File > New in the program: the project document template makes a frame, the creation runs
// behind the hook and the created project is handed to the frame's panes; a cancelled creation
// leaves no document and no frame.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <functional>

#include "app/common/SessionLog.h"
#include "app/project/CLadrimoAppModel.h"
#include "app/project/ReferenceSurface.h"
#include "app/project/creation/CNewProjectDlg.h"
#include "app/project/creation/CProjectCreation.h"
#include "app/project/creation/tests/CreationFixtures.h"
#include "app/project/creation/tests/DialogDrivers.h"
#include "app/shell/ProjectCreationHook.h"
#include "app/shell/frame/ProductHooks.h"
#include "app/shell/panes/COutResultView.h"
#include "app/shell/panes/CTemplateView.h"
#include "app/shell/tests/FrameTestSupport.h"
#include "platform/drawing/Cad.h"
#include "platform/mfc-ui/core/CDocTemplate.h"
#include "platform/mfc-ui/core/CMessageBoxAnswers.h"
#include "platform/mfc-ui/testing/ModalDriver.h"
#include "platform/tools/GRV_Profile.h"

namespace fs = std::filesystem;
using ladrimo::testing::CFrameFixture;

namespace {

// The project documents the program holds.
int DocumentCount(CLadrimoApp& application) {
  int count = 0;
  // The sum runs over all document templates, so a document left behind in any one of them keeps
  // the count above zero.
  for (int t = 0; t < application.GetDocTemplateCount(); ++t)
    count += application.GetDocTemplate(t)->GetDocumentCount();
  return count;
}

// Needs at least one document in the first template, so the count is asserted before the call. A
// document of another class gives null.
CProjectDocument* FirstDocument(CLadrimoApp& application) {
  return dynamic_cast<CProjectDocument*>(application.GetDocTemplate(0)->GetDocument(0));
}

// The frame project of the synthetic scene in UTM 32 N, the questions answered by the test and
// the project handed to its frame as the program does it.
class CSceneUi : public CProjectCreationUi {
 public:
  // The document is held by reference and must outlive this object, which is made and used within
  // a single run of the creation hook.
  CSceneUi(CProjectDocument& document, fs::path location)
      : m_Document(document), m_Location(std::move(location)) {}

  // Fills in the choice without showing a dialog. The name given here becomes both folder and file
  // name, hence the path Frames/Frames.qzr expected later.
  BOOL AskNewProject(CNewProjectChoice& choice) override {
    ladrimo::testing::FrameChoice(choice, m_Location, "Frames");
    return TRUE;
  }
  // The codes and the datum are set before the transformations are rebuilt, because the rebuild
  // has only the document to take them from. Its result is passed on as the answer; the position
  // offered is not used.
  BOOL ConfirmCoordinateSystem(CLadrimoDoc& document, const Wml::Point3<double>&) override {
    document.m_ProjectionCode = 1;
    document.m_ZoneCode = 32;
    document.m_UnitCode = 0;
    document.SetDatum(CLadrimoAppModel().FindDatumByName("World Geodetic System 1984"));
    return document.RebuildTransformations();
  }
  // The argument has the base type, while handing over to the frame takes the CProjectDocument
  // kept since construction. Both are the same document here.
  BOOL AttachWindow(CLadrimoDoc&) override { return AttachCreatedProject(m_Document); }

 private:
  CProjectDocument& m_Document;
  fs::path m_Location;
};

// The creation hook and the log sink are shared by the whole process, so each test saves them
// first and puts them back at its end.
class ProjectCreationFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Previous = GetProductHooks().createProject;
    m_PreviousSink = SetSessionLogSink([this](const CString& line) { m_Log.push_back(line); });
  }
  // Restoring the sink here matters: members are destroyed in reverse order, so m_Log goes before
  // m_Fixture, and a line logged while the program closes would otherwise be added to a destroyed
  // vector.
  void TearDown() override {
    GetProductHooks().createProject = m_Previous;
    SetSessionLogSink(m_PreviousSink);
  }
  bool Logged(const char* text) const {
    for (const CString& line : m_Log) {
      if (line.Find(text) != -1) return true;
    }
    return false;
  }

  CFrameFixture m_Fixture;
  std::function<BOOL(CProjectDocument&)> m_Previous;
  SessionLogSink m_PreviousSink;
  std::vector<CString> m_Log;
};

TEST_F(ProjectCreationFrame, CancellingTheNewProjectDialogDropsTheDocumentAndItsFrame) {
  InstallProjectCreation();
  bool asked = false;
  // Prepared before OnFileNew, which returns only after the dialog has been closed.
  WhenModal<CNewProjectDlg>([&](CNewProjectDlg* dialog) {
    asked = true;
    dialog->findChild<QPushButton*>("m_Cancel")->click();
  });
  m_Fixture.Application().OnFileNew();
  // Runs the pending events, so that what closing the document left to the event loop is done
  // before the documents are counted.
  CFrameFixture::Pump();
  EXPECT_TRUE(asked);
  EXPECT_EQ(DocumentCount(m_Fixture.Application()), 0);
  EXPECT_TRUE(Logged("Project creation canceled by user"));
}

// A passport imported before a File > New was cancelled is listed by the next File > New.
TEST_F(ProjectCreationFrame, ThePassportImportedBeforeACancelIsListedByTheNextNewProject) {
  InstallProjectCreation();
  const fs::path passport = ladrimo::testing::FrameScene().files.passport;
  WhenModal<CNewProjectDlg>([&](CNewProjectDlg* dialog) {
    QTest::keyClicks(dialog->findChild<QLineEdit*>("m_Name"), "First");
    // The file dialog opens inside the click on the next line, so its answer has to be waiting
    // already.
    ladrimo::testing::WhenFileDialog({passport});
    dialog->findChild<QPushButton*>("m_ImportPassport")->click();
    dialog->findChild<QPushButton*>("m_Cancel")->click();
  });
  m_Fixture.Application().OnFileNew();
  CFrameFixture::Pump();
  // Starts with the value findText gives for a missing entry, so the test fails both when the
  // passport is not listed and when the second dialog never opens.
  int listed = -1;
  bool enabled = false;
  WhenModal<CNewProjectDlg>([&](CNewProjectDlg* dialog) {
    QTest::keyClicks(dialog->findChild<QLineEdit*>("m_Name"), "Second");
    auto* passports = dialog->findChild<QComboBox*>("m_Passport");
    listed = passports->findText("synthetic-camera.bcc");
    enabled = passports->isEnabled();
    ladrimo::testing::Screenshot(dialog, "new-project-after-cancel");
    dialog->findChild<QPushButton*>("m_Cancel")->click();
  });
  m_Fixture.Application().OnFileNew();
  CFrameFixture::Pump();
  EXPECT_NE(listed, -1);
  EXPECT_TRUE(enabled);
}

TEST_F(ProjectCreationFrame, TheCreatedProjectIsKeptInItsFrameWithItsPanesFilled) {
  const fs::path location = m_Fixture.Folder() / "projects";
  fs::create_directories(location);
  // Points the reference surface at the scene's own folder before the creation runs.
  GRV_WriteUserProfileString(kSrtmSection, kSrtmFolderKey,
                             ladrimo::testing::FrameScene().files.srtmFolder.c_str());
  // Takes the place of the dialogs' hook with the scripted answers. The location is captured by
  // reference, which holds because the hook is called within OnFileNew below, while this test is
  // still running.
  GetProductHooks().createProject = [&location](CProjectDocument& document) {
    CSceneUi ui(document, location);
    return CProjectCreation(document, ui).Run();
  };
  CMessageBoxAnswers boxes;
  m_Fixture.Application().OnFileNew();
  CFrameFixture::Pump();
  // The streamed text is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(boxes.Texts().empty()) << boxes.Texts().front();
  ASSERT_EQ(DocumentCount(m_Fixture.Application()), 1);
  CProjectDocument* document = FirstDocument(m_Fixture.Application());
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(document->GetPathName(), CString((location / "Frames" / "Frames.qzr").string()));
  EXPECT_EQ(document->m_ImageOrder.GetSize(), 8);
  CLadrimoFrame* frame = CFrameFixture::FrameOf(document);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->GetTemplateView().GetDocument(), document);
  EXPECT_EQ(frame->GetOutResultView().GetDocument(), document);
  // A handle of 0 means that the drawing has no layer of that name.
  EXPECT_NE(CadGetLayerByName(document->m_hDrawing, "Template_Default"), 0u);
  EXPECT_NE(CadGetLayerByName(document->m_hDrawing, "Holes"), 0u);
  EXPECT_TRUE(fs::is_directory(location / "Frames" / "ScreenShot"));
  EXPECT_TRUE(Logged("Project created - Session started"));
  // The picture is written only when the variable names a folder and has no influence on the
  // outcome.
  if (const char* folder = std::getenv("QUIVANE_SCREENSHOT_DIR")) {
    m_Fixture.MainFrame().grab().save(QString("%1/created-project.png").arg(folder));
  }
}

}  // namespace
