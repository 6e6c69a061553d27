/*
 * Runs the real start-up in the test process and checks the frame, menus, message boxes and log it
 * leaves behind. Tests that start the application first make a private settings folder, then a
 * collector for message boxes where they expect any, and the application last, so that it finishes
 * while the other two still exist. Two scenarios change state that belongs to the whole process,
 * PROJ's search paths and GDAL's set-up. They are therefore plain functions returning an int,
 * which exit tests run in a child process where 0 means success.
 */
#include <gtest/gtest.h>
#include <ogr_spatialref.h>

#include <QListWidget>
#include <QMdiArea>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/project/CLadrimoAppModel.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/CReconstructionTemplate.h"
#include "app/shell/CCoordinateDataCheck.h"
#include "app/shell/COutputList.h"
#include "app/shell/LadrimoCommands.h"
#include "app/shell/tests/ShellTestSupport.h"
#include "platform/crash/CCrashReporter.h"
#include "platform/drawing/Cad.h"
#include "platform/mfc-ui/CContextMenuManager.h"
#include "platform/mfc-ui/core/CMessageBoxAnswers.h"
#include "testing/CLoopbackListener.h"
#include "testing/NetworkPaths.h"

namespace {

// Starts the application with the arguments and returns whether the start succeeded.
struct CStartedApplication {
  // The argv pointers point into the strings of m_arguments, so that vector must be complete
  // before the first data() is taken and must not change afterwards. For the same reason an object
  // of this type must stay where it was made: a short string may keep its characters inside
  // itself, and moving it would leave the pointers behind.
  explicit CStartedApplication(std::vector<std::string> arguments) : m_arguments(std::move(arguments)) {
    for (std::string& argument : m_arguments) m_argv.push_back(argument.data());
    started = m_application.Start(static_cast<int>(m_argv.size()), m_argv.data()) != FALSE;
  }
  // Finish runs even when Start returned FALSE. The body runs before the members are destroyed, so
  // the argument strings still exist here.
  ~CStartedApplication() { m_application.Finish(); }

  CMainFrame* Frame() const { return m_application.GetMainFrame(); }
  CLadrimoApp& Model() { return m_application; }
  bool started = false;

 private:
  // Members are destroyed in reverse order: the application goes first and the strings it was
  // started with go last.
  std::vector<std::string> m_arguments;
  std::vector<char*> m_argv;
  CLadrimoApp m_application;
};

// Makes PROJ look only in the folder while it lives, so that EPSG codes cannot be read.
class CProjSearchPaths {
 public:
  // The old list is fetched in the initializer, before the body replaces it. The new list ends
  // with a null pointer, which is how GDAL finds its length.
  explicit CProjSearchPaths(const std::string& folder) : m_previous(OSRGetPROJSearchPaths()) {
    const char* paths[] = {folder.c_str(), nullptr};
    OSRSetPROJSearchPaths(paths);
  }
  // The list from OSRGetPROJSearchPaths belongs to the caller. It is put back first and freed
  // second, because the set call reads it.
  ~CProjSearchPaths() {
    OSRSetPROJSearchPaths(m_previous);
    CSLDestroy(m_previous);
  }

 private:
  char** m_previous;
};

// Returns the first search path that holds proj.db, or an empty string when none does. It sees the
// paths in force at the time of the call, so it has to run before CProjSearchPaths replaces them.
std::string ProjDataFolder() {
  char** paths = OSRGetPROJSearchPaths();
  std::string found;
  for (char** path = paths; path && *path && found.empty(); ++path) {
    if (std::filesystem::exists(std::filesystem::path(*path) / "proj.db")) found = *path;
  }
  CSLDestroy(paths);
  return found;
}

}  // namespace

// Both rounds build everything inside the loop body, so the first application is finished and its
// settings are restored before the second one starts.
TEST(StartUp, NoArgumentAndRestartGiveAnEmptyMdiArea) {
  for (const char* argument : {"", "/restart"}) {
    CPrivateSettings settings;
    std::vector<std::string> arguments{"ladrimo"};
    // The first round passes the program name alone, not an additional blank argument.
    if (*argument) arguments.emplace_back(argument);
    CStartedApplication application(arguments);
    ASSERT_TRUE(application.started) << argument;
    CMainFrame* frame = application.Frame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isMaximized() || frame->windowState() & Qt::WindowMaximized);
    EXPECT_TRUE(frame->GetMDIArea()->subWindowList().isEmpty()) << argument;
    EXPECT_TRUE(frame->windowTitle().startsWith("Ladrimo ver. ")) << frame->windowTitle().toStdString();
    EXPECT_TRUE(CCrashReporter::IsInstalled());
    // The drawing kit's context menus: Enter, Undo and Cancel while a command runs.
    ASSERT_EQ(CadMenuGetCount(kCadMenuCommand), 5);
    EXPECT_STREQ(CadMenuGetText(kCadMenuCommand, 2), "Undo");
    EXPECT_EQ(CadMenuGetCommand(kCadMenuView, 4), kCadCmdOptions);
    // The project pane's context menus are registered by name.
    const CMenu* cloud = CContextMenuManager::Instance().GetMenuByName("OutputCloud");
    ASSERT_NE(cloud, nullptr);
    ASSERT_NE(cloud->FindItem(ladrimo::ID_EXPORT_XYZRGB), nullptr);
    EXPECT_EQ(cloud->FindItem(ladrimo::ID_EXPORT_XYZRGB)->text, "ASCII - XYZRGB");
    EXPECT_NE(CContextMenuManager::Instance().GetMenuByName("OutputGroundNode"), nullptr);
  }
  EXPECT_FALSE(CCrashReporter::IsInstalled());  // ExitInstance took it away
}

// The project's version number is far beyond a real one, so opening must fail with one message
// while the frame still comes up without a child window.
TEST(StartUp, ADamagedProjectOnTheCommandLineSaysWhyAndTheProgramStillStarts) {
  CPrivateSettings settings;
  const std::filesystem::path project = settings.Path() / "damaged.qzr";
  {
    std::FILE* file = std::fopen(project.string().c_str(), "wb");
    const unsigned char bytes[] = {0xFF, 0xFF, 0xFF, 0x7F, 0, 0};  // version 0x7fffffff
    std::fwrite(bytes, 1, sizeof(bytes), file);
    std::fclose(file);
  }
  // Made before the application, since the message appears during Start.
  CMessageBoxAnswers boxes;
  CStartedApplication application({"ladrimo", project.string()});
  ASSERT_TRUE(application.started);
  ASSERT_NE(application.Frame(), nullptr);
  EXPECT_TRUE(application.Frame()->GetMDIArea()->subWindowList().isEmpty());
  ASSERT_EQ(boxes.Texts().size(), 1u);
  // A find position of 0 means that the text begins with this sentence and the path; the reason
  // that follows is left open.
  EXPECT_EQ(boxes.Texts()[0].Find(CString("Unable to open the project ") + project.c_str()), 0)
      << boxes.Texts()[0].GetString();
}

namespace {

// PROJ keeps its database open once used: the scenario runs in a fresh process.
int MissingTablesScenario() {
  int failures = 0;
  // A failed GoogleTest expectation would not change the child's exit code, so failures are
  // counted here and named on stderr. A failure does not stop the scenario.
  const auto expect = [&failures](bool condition, const char* what) {
    if (!condition) {
      std::fprintf(stderr, "failed: %s\n", what);
      ++failures;
    }
  };
  // Asked for while the normal search paths are still set; two lines later PROJ can no longer find
  // its tables.
  const std::string projData = ProjDataFolder();
  CPrivateSettings settings;
  // Nothing in this scenario creates this folder or the "empty" one below. The variable is not
  // restored, because the process ends with the scenario.
  setenv("QUIVANE_PROGRAM_FILES_DIR", (settings.Path() / "programs").string().c_str(), 1);
  CProjSearchPaths noTables((settings.Path() / "empty").string());
  expect(!projData.empty(), "PROJ's database is found");
  expect(!CCoordinateDataCheck::SystemsBuild(), "without tables the systems cannot be built");
  {  // The user cancels the folder choice: the start ends.
    CMessageBoxAnswers answers;
    // The picker is passed in as a function, so no dialog opens; returning no path stands for a
    // cancelled choice.
    CCoordinateDataCheck check([](const char*, const char*) { return CString(); });
    expect(!check.Run(), "no folder ends the start");
    const auto texts = answers.Texts();
    expect(texts.size() == 2, "two messages");
    // The size is tested again because expect does not stop, and texts[0] must not be read from a
    // shorter list.
    expect(texts.size() == 2 &&
               texts[0] ==
                   "EPSG_CSV folder not found. Please select the csv files for coordinate transformations",
           "the folder notice");
    // Only the first 60 characters are compared: 32 for the first sentence, one line break and 27
    // of the next line.
    expect(texts.size() == 2 &&
               texts[1].Left(60) == "Unable to set coordinate system.\nPlease contact Tavrel Softw",
           "the failure message");
  }
  {  // The user picks the folder of the tables: the start goes on without a restart.
    CMessageBoxAnswers answers;
    CString askedTitle;
    CCoordinateDataCheck check([&](const char* title, const char*) {
      askedTitle = title;
      return CString(projData);
    });
    expect(check.Run() != FALSE, "a picked folder lets the start go on");
    expect(askedTitle == "Pick default 'epsg_csv' folder", "the picker's title");
    expect(answers.Texts().size() == 1, "only the folder notice");
    // The same check failed at the top of the scenario, so this shows that Run made the picked
    // tables usable in the running process.
    expect(CCoordinateDataCheck::SystemsBuild(), "the systems build with the picked tables");
  }
  return failures;
}

}  // namespace

namespace {

// The connections made while the program starts with a project whose user DEM is a local .vrt
// whose source is a web address, which no opener of paths can see; over 100 when the scenario
// cannot be set up. The start-up changes GDAL for the whole process: it runs in a fresh one.
int ServerSourceScenario() {
  CPrivateSettings settings;
  quivane::testing::CLoopbackListener server;
  if (server.Port() == 0) return 100;
  const std::filesystem::path dem = settings.Path() / "dem.vrt";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before anything reads it.
  std::ofstream(dem) << quivane::testing::VrtWithSource(server.Url() + "/dem.tif");
  const std::filesystem::path project = settings.Path() / "P" / "P.qzr";
  std::filesystem::create_directories(project.parent_path());
  {
    // The block destroys the model and document that wrote the project before the application
    // opens it.
    CLadrimoAppModel model;
    CLadrimoDoc document(&model);
    document.SetPathName(project.c_str());
    document.m_UserDEMPath = dem.c_str();
    document.m_ReferenceSurfaceSource = 1;
    if (!document.OnSaveDocument(project.c_str())) return 101;
  }
  CMessageBoxAnswers boxes;
  CStartedApplication application({"ladrimo", project.string()});
  if (!application.started) return 102;
  // The count is taken before the locals are destroyed, so it covers the start but not the Finish
  // that follows.
  return server.Connections();
}

}  // namespace

TEST(StartUp, WhatAProjectOnTheCommandLinePointsToReachesNoServer) {
  // The "threadsafe" style runs the test program again for the child instead of continuing in a
  // fork, which gives the scenario libraries that no earlier test has used.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(ServerSourceScenario()), ::testing::ExitedWithCode(0), "");
}

TEST(StartUp, DamagedTemplateFileIsSkippedAndLogged) {
  CPrivateSettings settings;
  // "data" is the folder to which CPrivateSettings points the common application data, so the
  // start-up finds these templates as installed ones.
  const std::filesystem::path folder = settings.Path() / "data" / "Template";
  std::filesystem::create_directories(folder);
  CReconstructionTemplate good;
  good.m_Name = "Default";
  // The good file comes from the program's own writer, so only the other file can be the cause of
  // a skip.
  ASSERT_TRUE(WriteTemplateFile((folder / "Default.qzrt").string().c_str(), good));
  {
    std::FILE* damaged = std::fopen((folder / "Broken.qzrt").string().c_str(), "wb");
    const char bytes[] = {105, 0, 0, 0, 10};  // version 105, then a name cut short
    std::fwrite(bytes, 1, sizeof(bytes), damaged);
    std::fclose(damaged);
  }

  CStartedApplication application({"ladrimo"});
  ASSERT_TRUE(application.started);
  EXPECT_NE(application.Model().FindTemplate("Default"), nullptr);
  // One entry shows that the damaged file left no half-read template behind.
  EXPECT_EQ(application.Model().m_Templates.GetCount(), 1);
  QListWidget* log = application.Frame()->GetOutputWnd().GetList();
  // Exactly two lines in this order: the session line, then the skipped file. The count is
  // asserted because item() gives null for a missing row.
  ASSERT_EQ(log->count(), 2);
  EXPECT_NE(log->item(0)->text().indexOf("Session started"), -1);
  EXPECT_NE(log->item(1)->text().indexOf("Broken.qzrt cannot be read: skipped"), -1)
      << log->item(1)->text().toStdString();
}

TEST(CoordinateDataCheck, MissingTablesAskForTheFolderOrEndTheStart) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(MissingTablesScenario()), ::testing::ExitedWithCode(0), "");
}
