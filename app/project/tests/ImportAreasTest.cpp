// Imports of areas and tiles: drawings through the real converter program, shapefiles through OGR.
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/common/SessionLog.h"
#include "app/project/CImportSummary.h"
#include "app/project/CImportUi.h"
#include "app/project/CLadrimoAppModel.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/CReconstructionArea.h"
#include "app/project/CTile.h"
#include "app/project/DrawingConverter.h"
#include "app/project/tests/ProjectFixtures.h"
#include "platform/drawing/Cad.h"
#include "platform/mfc-ui/core/CMessageBoxAnswers.h"
#include "testing/FileContent.h"
#include "testing/TemporaryFolder.h"
#include "testing/TestData.h"

namespace fs = std::filesystem;

namespace {

using quivane::testing::TemporaryFolder;

// Answers the import's questions as a test script says.
class CScriptedImportUi : public CImportUi {
 public:
  // The tests hand their paths straight to ImportAreas and ImportTiles, so this question is
  // answered as cancelled.
  BOOL AskImportFile(FileKind, CString&) override { return FALSE; }
  // The name is filled in even when the answer is a cancel, so the return value alone tells the
  // two apart. The count lets the tile test show that no template was asked for.
  BOOL SelectTemplate(CString& name) override {
    ++templateQuestions;
    name = templateName;
    return !cancelTemplate;
  }
  // Keeps a copy of the offered names for checks after the import. The list stays empty when the
  // question is not put, which is how a test sees that a layer was passed over.
  BOOL SelectShapefileField(const CStringArray& fields, CString& field) override {
    offeredFields.assign(fields.begin(), fields.end());
    field = fieldName;
    return !cancelField;
  }
  // The abort flag is set within this call, not from a timer or another thread, so the abort case
  // does not depend on how fast the converter runs.
  void ConversionStarted(int* abort) override {
    ++conversions;
    if (abortConversion) *abort = 1;
  }
  CString ConverterProgram() const override { return converter; }
  // Counts the call first, then answers success without saving unless saveProject is set. The
  // qualified call runs the base class's own save, which the test of a project that cannot be
  // written depends on.
  BOOL ProjectChanged(CLadrimoDoc& document) override {
    ++changes;
    return saveProject ? CImportUi::ProjectChanged(document) : TRUE;
  }

  CString converter = WENDRIX_PROGRAM;
  CString templateName = "Default";
  CString fieldName = "NAME";
  bool cancelTemplate = false, cancelField = false, abortConversion = false;
  bool saveProject = false;  // the default save after an import, else none
  int templateQuestions = 0, conversions = 0, changes = 0;
  std::vector<CString> offeredFields;
};

// With closed false the same four corners are written and only the polyline's closed flag differs.
// Shapefile squares leave the layer name empty, as WriteShapefile does not use it.
struct Square {
  const char* layer;
  double left, bottom, side;
  bool closed = true;
};

// A drawing of squares, one polyline each, on layers of their own, written as path (.dxf or .vec).
void WriteDrawing(const fs::path& path, const std::vector<Square>& squares) {
  const uint64_t drawing = CadCreate();
  for (const Square& square : squares) {
    // Squares that name the same layer share it: the second "North" finds the layer of the first,
    // and a new one is added only when the lookup gives 0.
    uint64_t layer = CadGetLayerByName(drawing, square.layer);
    if (!layer) layer = CadAddLayer(drawing, square.layer, 3, 0xEE6BA7FD, -3);
    // The vertex calls take no drawing handle: they fill one common list that the next polyline is
    // made from. Without the clearing, a second square would start with the corners of the first.
    CadClearVertices();
    CadAddVertex(square.left, square.bottom, 0);
    CadAddVertex(square.left + square.side, square.bottom, 0);
    CadAddVertex(square.left + square.side, square.bottom + square.side, 0);
    CadAddVertex(square.left, square.bottom + square.side, 0);
    CadEntityPutLayerID(CadAddPolyline(drawing, 0, square.closed ? 1 : 0), drawing, CadLayerGetID(layer));
  }
  ASSERT_EQ(CadFileSaveAs(drawing, 0, path.c_str()), 1);
  CadDelete(drawing);
}

// The number of the line after the one that the cut text ends in (the first after "ENTITIES").
CString LineAfterTheCut(const std::string& crlf) {
  const size_t end = crlf.find("\r\n", crlf.find("ENTITIES"));
  CString line;
  line.Format("%d",
              static_cast<int>(std::count(crlf.begin(), crlf.begin() + static_cast<long>(end), '\n')) + 2);
  return line;
}

// The imports' folders left in the temporary folder (the test's own, see the fixture).
std::set<std::string> ImportFolders() {
  std::set<std::string> names;
  // The folder is looked up through TMPDIR, so this must run while TMPDIR names an existing
  // directory; otherwise the lookup throws.
  for (const auto& entry : fs::directory_iterator(fs::temp_directory_path())) {
    const std::string name = entry.path().filename().string();
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    if (name.rfind("ladrimo-import-", 0) == 0) names.insert(name);
  }
  return names;
}

// GoogleTest makes a new fixture object for each test, so areas, tiles and counters start afresh.
// TMPDIR is different: it belongs to the whole process, which is why SetUp and TearDown have to
// change it and put it back.
class ImportAreasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ladrimo::testing::RegisterGdal();
    m_App.m_TemplateFolder = (m_Folder / "templates").c_str();
    ladrimo::testing::AddTemplates(m_App);
    // An area's outline goes to the layer of its template, "Template_Default" for the template
    // "Default". The template "Dense" gets no layer here, and the case "template without layer"
    // relies on that.
    for (const char* layer : {"Template_Default", "Holes"})
      CadAddLayer(m_Document.m_hDrawing, layer, 1, 0xEE6BA7FD, -3);
    // A temporary folder of the test's own, to see what the imports leave in it.
    if (const char* old = std::getenv("TMPDIR")) m_OldTemporary = old;
    // The folder has to exist before TMPDIR points to it, because the standard library's lookup of
    // the temporary folder fails on a path that is not a directory.
    fs::create_directories(m_Folder / "tmp");
    setenv("TMPDIR", (m_Folder / "tmp").c_str(), 1);
  }
  // Without this, later tests in the same process would inherit a path inside this test's folder.
  // An old value that was empty is restored as unset, the same as one that was missing.
  void TearDown() override {
    if (m_OldTemporary.empty()) {
      unsetenv("TMPDIR");
    } else {
      setenv("TMPDIR", m_OldTemporary.c_str(), 1);
    }
  }

  // Gives null for an unknown name. The name must be spelled as the import stores it: layer names
  // from drawings are in lower case ("north"), while values from shapefiles keep their case
  // ("Parcel 12").
  CReconstructionArea* Area(const char* name) {
    CReconstructionArea* area = nullptr;
    return m_Document.m_Areas.Lookup(name, area) ? area : nullptr;
  }

  // The order of the members matters: the document is built with the address of the model, so the
  // model is declared before it. Destruction runs backwards, so the document goes before the model
  // and the folder goes after both.
  TemporaryFolder m_Folder{"import"};
  CLadrimoAppModel m_App;
  CLadrimoDoc m_Document{&m_App};
  CScriptedImportUi m_Ui;
  std::string m_OldTemporary;
};

// Every drawing that WriteDrawing writes has the empty layer "0"; those of the tests below have
// the layer "Open" too, or "Text", of an open polyline.
const CString kNotImportedLayers =
    "\n\nFollowing layers are not imported because their outlines are not closed:\nopen"
    "\n\nFollowing layers are not imported because they hold no outline:\n0";

// The five polylines lie on four layers, and the drawing has layer "0" besides. North and South
// become areas, Grid is refused for its name, Open for its outline and "0" because it is empty, so
// one import covers each line of the summary but "already defined".
TEST_F(ImportAreasTest, DrawingLayersBecomeAreasOnceThroughTheConverter) {
  const fs::path path = m_Folder / "Areas.DXF";  // the extension is compared in lower case
  WriteDrawing(path, {{"North", 0, 0, 100},
                      {"North", 500, 500, 10},  // only the first closed polyline of a layer counts
                      {"Open", 0, 0, 50, false},
                      {"Grid", 200, 0, 20},  // names a folder the project keeps for itself
                      {"South", 0, -200, 50}});
  {
    // The recorder lives for this block only, so the second import below counts its own boxes from
    // zero.
    CMessageBoxAnswers boxes;
    // The result is 1 when the import reaches its summary, even if nothing was added, as the
    // repeat below shows. Imports that end early return 0.
    ASSERT_EQ(m_Document.ImportAreas(path.c_str(), m_Ui), 1);
    ASSERT_EQ(boxes.Questions().size(), 1u);
    EXPECT_EQ(boxes.Questions()[0].text,
              "2 areas added\n\nFollowing areas are not imported because their names are not valid:\ngrid" +
                  kNotImportedLayers);
    EXPECT_TRUE(boxes.Questions()[0].type & MB_ICONINFORMATION);
  }
  EXPECT_TRUE(ImportFolders().empty());  // the converted drawing's folder is gone
  EXPECT_EQ(m_Ui.changes, 1);
  EXPECT_EQ(m_Document.m_Areas.GetCount(), 2);
  CReconstructionArea* north = Area("north");
  ASSERT_NE(north, nullptr);
  ASSERT_NE(Area("south"), nullptr);
  EXPECT_EQ(north->m_TemplateName, "Default");
  ASSERT_EQ(north->m_Polygon.GetSize(), 4);
  // Corner 2 is (left + side, bottom + side), here (100, 100). The second square on the layer
  // would have given (510, 510), so this also shows that the first one was taken.
  EXPECT_EQ(north->m_Polygon[2], Wml::Point2<double>(100, 100));
  const uint64_t layer = CadGetLayerByName(m_Document.m_hDrawing, "Template_Default");
  EXPECT_EQ(CadEntityGetLayerID(north->m_hOutline), CadLayerGetID(layer));
  EXPECT_EQ(CadEntityGetFilled(north->m_hOutline), 1);
  // The drawing library hands back an untyped pointer, so the cast is right only for entities the
  // project has tagged with a record. The record's kind and name lead from an outline back to its
  // area.
  const auto* record = static_cast<const CProjectUserRecord*>(CadEntityGetUserPtr(north->m_hOutline));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->kind, CProjectUserRecord::kAreaOutline);
  EXPECT_EQ(record->name, "north");

  // Again: nothing added, the names listed.
  {
    CMessageBoxAnswers boxes;
    ASSERT_EQ(m_Document.ImportAreas(path.c_str(), m_Ui), 1);
    ASSERT_EQ(boxes.Questions().size(), 1u);
    EXPECT_EQ(boxes.Questions()[0].text,
              "0 areas added\n\nFollowing areas are not imported because already defined:\nnorth\nsouth"
              "\n\nFollowing areas are not imported because their names are not valid:\ngrid" +
                  kNotImportedLayers);
    // The first import refused layers too and still showed the information icon. Here nothing at
    // all was added, and the box becomes a warning.
    EXPECT_TRUE(boxes.Questions()[0].type & MB_ICONEXCLAMATION);
    EXPECT_EQ(m_Document.m_Areas.GetCount(), 2);
  }

  // A layer named like an area that holds no closed outline is told for what it holds, not as
  // already defined.
  const fs::path open = m_Folder / "open.dxf";
  WriteDrawing(open, {{"North", 0, 0, 100, false}});
  CMessageBoxAnswers boxes;
  ASSERT_EQ(m_Document.ImportAreas(open.c_str(), m_Ui), 1);
  EXPECT_EQ(boxes.Texts(),
            std::vector<CString>{"0 areas added"
                                 "\n\nFollowing layers are not imported because their outlines are "
                                 "not closed:\nnorth"
                                 "\n\nFollowing layers are not imported because they hold no outline:"
                                 "\n0"});
}

// The cases share one document, so an area left behind by one would also fail the count in those
// after it. A wrong path or a cancelled template ends without a box, while an abort during the
// conversion is reported.
TEST_F(ImportAreasTest, DrawingImportEndsEarlyWithoutTouchingTheProject) {
  const fs::path drawing = m_Folder / "a.dxf";
  WriteDrawing(drawing, {{"North", 0, 0, 100}});
  const fs::path notADwg = m_Folder / "b.dwg";
  std::ofstream(notADwg) << "not a drawing";
  // The drawing with CR LF line ends, cut right after a CR: GDAL's reader looped for ever on it.
  std::string crlf;
  // Each LF becomes CR LF and the other characters are copied. Both branches make a std::string
  // because the conditional operator needs one common type.
  for (char c : quivane::testing::FileContent(drawing))
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const fs::path cutAfterCr = m_Folder / "cut.dxf";
  // The search gives the index of the CR, and one more than that is the length that keeps the CR
  // and drops its LF. With the CR at index 40, 41 bytes are written. Binary mode keeps the stream
  // from altering the line ends.
  std::ofstream(cutAfterCr, std::ios::binary) << crlf.substr(0, crlf.find("\r\n", crlf.find("ENTITIES")) + 1);
  const fs::path facesOnly = m_Folder / "faces.dxf";
  // The single entity is a 3-D face, which the conversion leaves out, so there is nothing to
  // write. The expected message therefore gives both the failure and the list of what was left
  // out.
  std::ofstream(facesOnly)
      << "0\nSECTION\n2\nENTITIES\n"
         "0\n3DFACE\n8\nTerrain\n10\n0\n20\n0\n30\n1\n11\n5\n21\n0\n31\n2\n12\n5\n22\n5\n32\n3\n"
         "13\n0\n23\n5\n33\n4\n0\nENDSEC\n0\nEOF\n";
  // The converter where the application looks for it, beside the running program, is not there.
  const fs::path testProgramFolder = fs::read_symlink("/proc/self/exe").parent_path();

  // The script changes the answers before the import starts. The messages are the texts of all
  // boxes in the order shown, and an empty list means that the import must end silently.
  struct Case {
    const char* name;
    fs::path path;
    std::function<void(CScriptedImportUi&)> script;
    std::vector<CString> messages;
  };
  const std::vector<Case> cases = {
      {"unknown extension", m_Folder / "a.txt", [](CScriptedImportUi&) {}, {}},
      {"missing file", m_Folder / "missing.dxf", [](CScriptedImportUi&) {}, {}},
      {"no converter",
       drawing,
       [](CScriptedImportUi& ui) { ui.converter = "/nonexistent/wendrix"; },
       {"Unable to convert the drawing:\nthe drawing converter Wendrix was not found: it was looked for at "
        "/nonexistent/wendrix"}},
      {"no converter where the application looks",
       drawing,
       [](CScriptedImportUi& ui) { ui.converter = DefaultDrawingConverterPath(); },
       {"Unable to convert the drawing:\nthe drawing converter Wendrix was not found: it was looked for at " +
        CString((testProgramFolder / "wendrix" / "wendrix").string()) + " and at " +
        CString((testProgramFolder / "wendrix").string())}},
      {"conversion aborted",
       drawing,
       [](CScriptedImportUi& ui) { ui.abortConversion = true; },
       {"Import canceled by user"}},
      {"template cancelled", drawing, [](CScriptedImportUi& ui) { ui.cancelTemplate = true; }, {}},
      {"unknown template",
       drawing,
       [](CScriptedImportUi& ui) { ui.templateName = "Nowhere"; },
       {"Template not found!"}},
      {"template without layer",
       drawing,
       [](CScriptedImportUi& ui) { ui.templateName = "Dense"; },
       {"Unable to find template layer!"}},
      {"unreadable DWG",
       notADwg,
       [](CScriptedImportUi&) {},
       {CString("Unable to convert the drawing:\n") + notADwg.c_str() + ": not a DWG drawing"}},
      {"cut after a CR",
       cutAfterCr,
       [](CScriptedImportUi&) {},
       {CString("Unable to convert the drawing:\n") + cutAfterCr.c_str() +
        ": the drawing is damaged: it cannot be read at line " + LineAfterTheCut(crlf)}},
      {"only what the converter leaves out",
       facesOnly,
       [](CScriptedImportUi&) {},
       {CString("Unable to convert the drawing:\nnothing to convert: ") + facesOnly.c_str() +
        " holds no entity that the output can hold\n\nLeft out of the drawing when it was converted:\n1 3-D "
        "face"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own answers object, so a setting such as abortConversion does not carry
    // over to the next one.
    CScriptedImportUi ui;
    c.script(ui);
    CMessageBoxAnswers boxes;
    EXPECT_EQ(m_Document.ImportAreas(c.path.c_str(), ui), 0);
    EXPECT_EQ(boxes.Texts(), c.messages);
    EXPECT_EQ(m_Document.m_Areas.GetCount(), 0);
    EXPECT_EQ(ui.changes, 0);
  }
  // Checked once after the loop, since a folder left by any of the cases would still be there.
  EXPECT_TRUE(ImportFolders().empty());
}

// A converter stand-in: a shell script with the body, run as the converter is (input, output,
// title).
fs::path WriteConverterStandIn(const fs::path& path, const std::string& body) {
  // The stream is a temporary and closes at the end of this statement, so the script is complete
  // and no longer open for writing when it is started. An earlier script at the same path is
  // replaced.
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  // Without the execute permission the script could not be run as a program.
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

// A converter that dies or ends without its output says so, on screen and in the log, with how it
// ended; its own reason, when it gave one, stays the reason.
TEST_F(ImportAreasTest, AConverterThatEndsWithoutItsOutputSaysHowItEnded) {
  const fs::path drawing = m_Folder / "a.dxf";
  WriteDrawing(drawing, {{"North", 0, 0, 100}});
  // In the bodies "$2" is the place for the output and $$ the shell's own process number, so the
  // signal ends the very process that the import waits for. In the last case the text before the
  // reason is dropped: "Wendrix: not converted: not a DXF drawing" is shown as "not a DXF
  // drawing".
  const struct {
    const char* name;
    std::string body;
    const char* why;
  } cases[] = {
      {"killed by a signal", "printf partial > \"$2\"; kill -KILL $$",
       "the drawing converter was ended by signal 9 (SIGKILL)"},
      {"crashed", "kill -SEGV $$", "the drawing converter was ended by signal 11 (SIGSEGV)"},
      {"success without output", "exit 0",
       "the drawing converter ended with exit status 0 without writing the converted drawing"},
      {"silent failure", "exit 5",
       "the drawing converter ended with exit status 5 without writing the converted drawing"},
      {"its own reason", "echo 'Wendrix: not converted: not a DXF drawing' >&2; exit 1", "not a DXF drawing"},
  };
  std::vector<std::string> log;
  // The sink is shared by the process, so the previous one is kept to be put back. The lambda
  // holds a reference to the local log, which therefore has to outlive its use as the sink.
  const SessionLogSink previous =
      SetSessionLogSink([&log](const CString& line) { log.push_back(line.GetString()); });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    CScriptedImportUi ui;
    ui.converter = WriteConverterStandIn(m_Folder / "wendrix", c.body).c_str();
    CMessageBoxAnswers boxes;
    EXPECT_EQ(m_Document.ImportAreas(drawing.c_str(), ui), 0);
    EXPECT_EQ(boxes.Texts(), std::vector<CString>{CString("Unable to convert the drawing:\n") + c.why});
    ASSERT_EQ(boxes.Questions().size(), 1u);
    EXPECT_TRUE(boxes.Questions()[0].type & MB_ICONEXCLAMATION);
    ASSERT_EQ(log.size(), 1u);
    // The text is searched for rather than compared with the whole line, so whatever else the log
    // puts on the line does not matter. Unlike the box, the log names the drawing.
    EXPECT_NE(log[0].find(std::string("Unable to convert the drawing ") + drawing.string() + ": " + c.why),
              std::string::npos)
        << log[0];
    EXPECT_EQ(ui.changes, 0);
  }
  // Put back before the function ends, because the lambda refers to a local vector that is
  // destroyed then.
  SetSessionLogSink(previous);
  EXPECT_EQ(m_Document.m_Areas.GetCount(), 0);
  EXPECT_TRUE(ImportFolders().empty());
}

// A conversion that fails although something was left at the output's place says so, on screen
// and in the log, for areas and tiles alike: a nonzero exit status is a failure whatever it left
// (which goes), and a converted drawing that cannot be read is one too.
TEST_F(ImportAreasTest, AConversionWhoseResultCannotBeUsedSaysWhy) {
  const fs::path drawing = m_Folder / "a.dxf";
  WriteDrawing(drawing, {{"North", 0, 0, 100}});
  const fs::path output = m_Folder / "out.vec";
  // The cases fall into two groups. With a nonzero exit status, or with a folder where the file
  // should be, the converter step itself fails. With exit status 0 and a file, that step succeeds,
  // and the import fails only when it reads the file.
  const struct {
    const char* name;
    std::string body;
    bool converted;  // what the converter left is taken as its output
    const char* why;
  } cases[] = {
      {"failure with garbage left", "printf garbage > \"$2\"; exit 3", false,
       "the drawing converter ended with exit status 3"},
      {"failure with a whole drawing left", "cp \"$0.vec\" \"$2\"; exit 2", false,
       "the drawing converter ended with exit status 2"},
      {"a folder at the output's place", "mkdir \"$2\"; touch \"$2/x\"; exit 0", false,
       "the drawing converter ended with exit status 0 without writing the converted drawing"},
      {"garbage as the output", "printf garbage > \"$2\"; exit 0", true,
       "the converted drawing could not be read"},
      {"an empty output", ": > \"$2\"; exit 0", true, "the converted drawing could not be read"},
  };
  // A drawing the converter would write, for the stand-in that leaves one and fails all the same.
  ASSERT_EQ(RunDrawingConverter(drawing.c_str(), (m_Folder / "wendrix.vec").c_str(), "Convert..",
                                m_Ui.ConverterProgram(), nullptr),
            1);
  std::vector<std::string> log;
  const SessionLogSink previous =
      SetSessionLogSink([&log](const CString& line) { log.push_back(line.GetString()); });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    CScriptedImportUi ui;
    ui.converter = WriteConverterStandIn(m_Folder / "wendrix", c.body).c_str();
    CMessageBoxAnswers boxes;
    EXPECT_EQ(m_Document.ImportAreas(drawing.c_str(), ui), 0);
    EXPECT_EQ(boxes.Texts(), std::vector<CString>{CString("Unable to convert the drawing:\n") + c.why});
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find(std::string("Unable to convert the drawing ") + drawing.string() + ": " + c.why),
              std::string::npos)
        << log[0];
    EXPECT_EQ(ui.changes, 0);
    {
      CMessageBoxAnswers tileBoxes;
      EXPECT_EQ(m_Document.ImportTiles(drawing.c_str(), ui), 0);
      EXPECT_EQ(tileBoxes.Texts(), std::vector<CString>{CString("Unable to convert the drawing:\n") + c.why});
      EXPECT_EQ(log.size(), 2u);
    }

    CString failure;
    // Calls the conversion step directly with an output path the test knows, since the imports put
    // theirs in a temporary folder. Garbage with exit status 0 counts as converted here and leaves
    // the failure text empty.
    EXPECT_EQ(RunDrawingConverter(drawing.c_str(), output.c_str(), "Convert..", ui.converter, nullptr,
                                  nullptr, &failure),
              c.converted ? 1 : 0);
    // A rejected output has to be gone afterwards, including the folder with a file in it.
    EXPECT_EQ(fs::exists(output), c.converted);
    EXPECT_EQ(failure, c.converted ? CString() : CString(c.why));
    std::error_code error;
    // Clears the path for the next case. The form with an error code does not throw, and a path
    // that is already gone is no error.
    fs::remove_all(output, error);
  }
  // No place for the converted drawing: the temporary folder is a file.
  log.clear();
  // TMPDIR now names a regular file, so no folder can be made below it. The import uses m_Ui with
  // the real converter, which leaves the missing folder as the only cause of failure.
  setenv("TMPDIR", drawing.c_str(), 1);
  {
    CMessageBoxAnswers boxes;
    EXPECT_EQ(m_Document.ImportAreas(drawing.c_str(), m_Ui), 0);
    EXPECT_EQ(boxes.Texts(), std::vector<CString>{"Unable to convert the drawing:\nno temporary folder could "
                                                  "be made for the converted drawing"});
    EXPECT_EQ(log.size(), 1u);
  }
  // Has to come before the last check, because ImportFolders looks up the temporary folder itself
  // and would throw while TMPDIR names a file.
  setenv("TMPDIR", (m_Folder / "tmp").c_str(), 1);
  SetSessionLogSink(previous);
  EXPECT_EQ(m_Document.m_Areas.GetCount(), 0);
  EXPECT_EQ(m_Document.m_Tiles.GetCount(), 0);
  EXPECT_TRUE(ImportFolders().empty());
}

// A drawing with entities the conversion cannot keep: the rest is imported, and the summary says
// what was left out.
TEST_F(ImportAreasTest, WhatTheConversionLeftOutIsListedBesideTheAreasAdded) {
  const fs::path path = m_Folder / "survey.dxf";
  // Written by hand as DXF pairs of group code and value: 8 names the layer, 90 gives the vertex
  // count, and 70 with the value 1 closes the polyline. North is a sound triangle, Broken has
  // "nan" as a coordinate and Terrain holds a 3-D face, so one layer of three can give an outline.
  std::ofstream(path)
      << "0\nSECTION\n2\nENTITIES\n"
         "0\nLWPOLYLINE\n8\nNorth\n90\n3\n70\n1\n10\n0\n20\n0\n10\n40\n20\n0\n10\n40\n20\n30\n"
         "0\nLWPOLYLINE\n8\nBroken\n90\n3\n70\n1\n10\n0\n20\n0\n10\nnan\n20\n0\n10\n4\n20\n3\n"
         "0\n3DFACE\n8\nTerrain\n10\n0\n20\n0\n30\n1\n11\n5\n21\n0\n31\n2\n12\n5\n22\n5\n32\n3\n"
         "13\n0\n23\n5\n33\n4\n0\nENDSEC\n0\nEOF\n";
  // The layers whose entities were all left out hold no outline to import.
  const CString leftOut =
      "\n\nFollowing layers are not imported because they hold no outline:\n0\nbroken\nterrain"
      "\n\nLeft out of the drawing when it was converted:\n1 entity with a number that is not finite\n1 3-D "
      "face";
  {
    CMessageBoxAnswers boxes;
    ASSERT_EQ(m_Document.ImportAreas(path.c_str(), m_Ui), 1);
    EXPECT_EQ(boxes.Texts(), std::vector<CString>{"1 area added" + leftOut});
  }
  ASSERT_NE(Area("north"), nullptr);
  EXPECT_EQ(Area("north")->m_Polygon.GetSize(), 3);
  CMessageBoxAnswers boxes;
  // The area "north" exists by now, yet the tile of that name is added: a name is taken only
  // within its own kind. What was left out is reported in the same words for both.
  ASSERT_EQ(m_Document.ImportTiles(path.c_str(), m_Ui), 1);
  EXPECT_EQ(boxes.Texts(), std::vector<CString>{"1 tile added" + leftOut});
}

// A DWG drawing from another CAD program: its summary says what the DWG reader does not read.
TEST_F(ImportAreasTest, ADwgImportSaysWhatTheDwgReaderDoesNotRead) {
  const fs::path path = quivane::testing::DataPath("cad/sample_2000.dwg");
  // An empty path means that the sample is not installed, and the test is then skipped rather than
  // failed.
  if (path.empty()) GTEST_SKIP() << "cad/sample_2000.dwg missing from the test data";
  CMessageBoxAnswers boxes;
  ASSERT_EQ(m_Document.ImportAreas(path.c_str(), m_Ui), 1);
  EXPECT_EQ(
      boxes.Texts(),
      std::vector<CString>{
          "1 area added\n\nFollowing layers are not imported because their outlines are not closed:\n0"
          "\n\nLeft out of the drawing when it was converted:\nan unknown number of entities that the DWG "
          "reader does not read: hatches, 2-D polylines of the old form, 3-D solids, tolerances, and every "
          "entity from the first trace, dimension, leader, region, table or other entity of a kind it does "
          "not know to the end of the drawing; the drawing saved as DXF holds them all"});
  EXPECT_NE(Area("tavolo 1"), nullptr);
}

TEST_F(ImportAreasTest, DrawingLayersBecomeLabelledTiles) {
  const fs::path path = m_Folder / "tiles.dxf";
  // T1 has a second closed square to show that only the first one counts, and Open gives the
  // refused layer that kNotImportedLayers lists.
  WriteDrawing(path, {{"T1", 0, 0, 100}, {"T1", 1000, 0, 10}, {"T2", 100, 0, 100}, {"Open", 0, 0, 5, false}});
  {
    CMessageBoxAnswers boxes;
    ASSERT_EQ(m_Document.ImportTiles(path.c_str(), m_Ui), 1);
    EXPECT_EQ(boxes.Texts(), std::vector<CString>{"2 tiles added" + kNotImportedLayers});
  }
  // Tiles have no template, so the question must not come up.
  EXPECT_EQ(m_Ui.templateQuestions, 0);
  const uint64_t layer = CadGetLayerByName(m_Document.m_hDrawing, "Tiles");
  ASSERT_NE(layer, 0u);
  EXPECT_EQ(CadLayerGetLock(layer), 1);
  CTile* tile = nullptr;
  ASSERT_TRUE(m_Document.m_Tiles.Lookup("t2", tile));
  // T2 starts at (100, 0) with side 100, so its bounds are 100 to 200 in x and 0 to 100 in y.
  // These values are exact in a double and can be compared for equality.
  EXPECT_EQ(tile->m_MinX, 100.0);
  EXPECT_EQ(tile->m_MaxX, 200.0);
  EXPECT_EQ(tile->m_MinY, 0.0);
  EXPECT_EQ(tile->m_MaxY, 100.0);
  EXPECT_EQ(tile->m_Vertices.size(), 4u);
  EXPECT_EQ(CadEntityGetLayerID(tile->m_hOutline), CadLayerGetID(layer));
  EXPECT_EQ(CadEntityGetFilled(tile->m_hOutline), 0);
  char label[64] = {};
  CadTextGetString(tile->m_hLabel, label, sizeof label);
  EXPECT_STREQ(label, "t2");
  EXPECT_EQ(CadTextGetAlign(tile->m_hLabel), kCadAlignCenter);
  double left = 0, bottom = 0, right = 0, top = 0;
  ASSERT_EQ(CadEntityGetExtents(tile->m_hLabel, &left, &bottom, &right, &top), 1);
  // The middle of the label's extents must be the middle of the tile: (100 + 200) / 2 = 150 across
  // and 50 up. The extents come from the size of the text, hence the small tolerance.
  EXPECT_NEAR((left + right) / 2, 150.0, 1e-6);
  EXPECT_NEAR((bottom + top) / 2, 50.0, 1e-6);
  // The second square of T1 would put the right edge at 1010 instead of 100.
  ASSERT_TRUE(m_Document.m_Tiles.Lookup("t1", tile));
  EXPECT_EQ(tile->m_MaxX, 100.0);  // the first closed polyline of the layer

  CMessageBoxAnswers boxes;
  ASSERT_EQ(m_Document.ImportTiles(path.c_str(), m_Ui), 1);
  EXPECT_EQ(boxes.Texts(),
            std::vector<CString>{
                "0 tiles added\n\nFollowing tiles are not imported because already defined:\nt1\nt2" +
                kNotImportedLayers});
  // A shapefile is no tile file.
  EXPECT_EQ(m_Document.ImportTiles((m_Folder / "areas.shp").c_str(), m_Ui), 0);
}

// A feature of the shapefile: its NAME value and its polygons (squares), one or more.
struct ShapeFeature {
  const char* name;
  std::vector<Square> parts;
};

// Writes one layer with the fields ID and NAME, where ID counts the features from 0. The function
// returns void because the ASSERT macros leave it with a plain return; such a failure ends this
// helper, not the test that called it.
void WriteShapefile(const fs::path& path, const std::vector<ShapeFeature>& features,
                    bool withHeights = false) {
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
  ASSERT_NE(driver, nullptr);
  GDALDataset* dataset = driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
  ASSERT_NE(dataset, nullptr);
  OGRLayer* layer = dataset->CreateLayer("areas", nullptr, withHeights ? wkbPolygon25D : wkbPolygon, nullptr);
  OGRFieldDefn id("ID", OFTInteger);
  OGRFieldDefn name("NAME", OFTString);
  layer->CreateField(&id);
  layer->CreateField(&name);
  int index = 0;
  for (const ShapeFeature& feature : features) {
    OGRFeature record(layer->GetLayerDefn());
    record.SetField("ID", index++);
    record.SetField("NAME", feature.name);
    OGRMultiPolygon multi;
    for (const Square& square : feature.parts) {
      OGRLinearRing ring;
      const double l = square.left, b = square.bottom, s = square.side;
      // Five points, the last equal to the first, since a ring must be closed. They run up, right,
      // down and back, which is clockwise, the direction the shapefile format gives to outer
      // rings.
      for (auto [x, y] : {std::pair{l, b}, {l, b + s}, {l + s, b + s}, {l + s, b}, {l, b}}) {
        if (withHeights)
          ring.addPoint(x, y, 10.0);
        else
          ring.addPoint(x, y);
      }
      OGRPolygon polygon;
      // OGR copies the ring into the polygon and the polygon into the collection, so these local
      // objects may go at the end of each pass.
      polygon.addRing(&ring);
      multi.addGeometry(&polygon);
    }
    // A single square is stored as a plain polygon and several as a multipolygon, so the import
    // meets both geometry types. The part stays owned by the collection, and the feature takes a
    // copy of it.
    if (feature.parts.size() == 1) {
      record.SetGeometry(multi.getGeometryRef(0));
    } else {
      record.SetGeometry(&multi);
    }
    ASSERT_EQ(layer->CreateFeature(&record), OGRERR_NONE);
  }
  // Closing writes out what GDAL still holds in memory. Only after this are the files complete
  // enough to be imported, cut or measured.
  GDALClose(dataset);
}

TEST_F(ImportAreasTest, ShapefileValuesNameTheAreas) {
  const fs::path path = m_Folder / "areas.shp";
  // A value that looks like a path is reduced to its file name without extension, "block7". The
  // empty value and the reserved "grid" are replaced by the feature's index from 0, "tile_002" and
  // "tile_004". The second "Parcel 12" is refused, and the two parts of "island" become "island"
  // and "island_2", which makes six areas.
  WriteShapefile(path, {{"C:\\data\\block7.tif", {{"", 0, 0, 10}}},
                        {"Parcel 12", {{"", 20, 0, 10}}},
                        {"", {{"", 40, 0, 10}}},
                        {"Parcel 12", {{"", 60, 0, 10}}},
                        {"/survey/grid.tif", {{"", 80, 0, 10}}},  // a reserved name
                        {"island", {{"", 100, 0, 10}, {"", 200, 0, 10}}}});
  m_Ui.fieldName = "NAME";
  CMessageBoxAnswers boxes;
  ASSERT_EQ(m_Document.ImportAreas(path.c_str(), m_Ui), 1);
  EXPECT_EQ(m_Ui.offeredFields, (std::vector<CString>{"ID", "NAME"}));
  EXPECT_EQ(boxes.Texts(),
            std::vector<CString>{"6 areas added\n\nFollowing areas are not imported because already "
                                 "defined:\nParcel 12"});
  for (const char* name : {"block7", "Parcel 12", "tile_002", "tile_004", "island", "island_2"}) {
    EXPECT_NE(Area(name), nullptr) << name;
  }
  ASSERT_NE(Area("island_2"), nullptr);
  ASSERT_EQ(Area("island_2")->m_Polygon.GetSize(), 4);  // the ring's closing point is left out
  // The corners keep the order they have in the file, so the first is the square's lower left one.
  EXPECT_EQ(Area("island_2")->m_Polygon[0], Wml::Point2<double>(200, 0));
  EXPECT_EQ(Area("block7")->m_TemplateName, "Default");
  EXPECT_EQ(m_Ui.changes, 1);
}

// An import whose project file cannot be written says so, never "N areas added".
TEST_F(ImportAreasTest, AnImportThatCannotBeSavedSaysSoInsteadOfItsSummary) {
  const fs::path drawing = m_Folder / "parcels.dxf";
  WriteDrawing(drawing, {{"North", 0, 0, 100}, {"South", 0, -200, 50}});
  const fs::path shapes = m_Folder / "parcels.shp";
  WriteShapefile(shapes, {{"east", {{"", 300, 0, 10}}}});
  // A project file below a file: no folder can be made for it.
  ladrimo::testing::Touch(m_Folder / "blocked");
  const fs::path project = m_Folder / "blocked" / "P.qzr";
  // The member pointer lets one loop run both imports. The expected endings also cover the
  // grammar: "the 2 areas added are" but "the 1 area added is".
  const struct {
    const char* what;
    int (CLadrimoDoc::*import)(CString, CImportUi&);
    fs::path file;
    const char* saying;
  } cases[] = {
      {"areas from a drawing", &CLadrimoDoc::ImportAreas, drawing, "the 2 areas added are not saved."},
      {"tiles from a drawing", &CLadrimoDoc::ImportTiles, drawing, "the 2 tiles added are not saved."},
      {"areas from a shapefile", &CLadrimoDoc::ImportAreas, shapes, "the 1 area added is not saved."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A document of its own for each case, because the fixture's document has no path to a project
    // and because areas of an earlier case would count as already defined.
    CLadrimoDoc document(&m_App);
    for (const char* layer : {"Template_Default", "Holes"})
      CadAddLayer(document.m_hDrawing, layer, 1, 0xEE6BA7FD, -3);
    document.SetPathName(project.c_str());
    CScriptedImportUi ui;
    // Makes ProjectChanged run the real save, which fails on the path below a file. Without it the
    // answer would be success and the usual summary would appear.
    ui.saveProject = true;
    CMessageBoxAnswers boxes;
    // The result is 0 although areas or tiles were added in memory, and the single box replaces
    // the summary.
    EXPECT_EQ((document.*c.import)(c.file.c_str(), ui), 0);
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0],
              CString("The project file ") + project.c_str() + " could not be written: " + c.saying);
    EXPECT_EQ(boxes.Questions()[0].type, MB_OK | MB_ICONEXCLAMATION);
  }
}

TEST_F(ImportAreasTest, ShapefileOfOtherGeometriesOrCancelledFieldImportsNothing) {
  const fs::path heights = m_Folder / "heights.shp";
  WriteShapefile(heights, {{"a", {{"", 0, 0, 10}}}}, true);
  {
    CMessageBoxAnswers boxes;
    // The file opens and the import reaches its summary, so the result is 1. Its polygons have
    // heights, and a layer of that type is passed over before the field question.
    ASSERT_EQ(m_Document.ImportAreas(heights.c_str(), m_Ui), 1);
    EXPECT_EQ(boxes.Texts(), std::vector<CString>{"0 areas added"});
    EXPECT_TRUE(m_Ui.offeredFields.empty());  // the layer was not offered
  }
  const fs::path flat = m_Folder / "flat.shp";
  WriteShapefile(flat, {{"a", {{"", 0, 0, 10}}}});
  m_Ui.cancelField = true;
  // Reset so that the check below sees the cancelled import alone.
  m_Ui.changes = 0;
  CMessageBoxAnswers boxes;
  EXPECT_EQ(m_Document.ImportAreas(flat.c_str(), m_Ui), 0);
  EXPECT_TRUE(boxes.Texts().empty());
  EXPECT_EQ(m_Ui.changes, 0);
  EXPECT_EQ(m_Document.m_Areas.GetCount(), 0);

  std::ofstream(m_Folder / "broken.shp") << "not a shapefile";
  // The recorder is still the one from the cancelled import, which showed nothing, so the single
  // text belongs to this file.
  EXPECT_EQ(m_Document.ImportAreas((m_Folder / "broken.shp").c_str(), m_Ui), 0);
  EXPECT_EQ(boxes.Texts(), std::vector<CString>{"Unable to load selected file!"});
}

TEST_F(ImportAreasTest, SharedBlockGroupsShapefileGivesOneAreaPerPolygonPart) {
  const fs::path path = quivane::testing::DataPath("shapefile/blockgroups.shp");
  if (path.empty()) GTEST_SKIP() << "shapefile/blockgroups.shp is not in the test data";
  // What OGR reports: the parts of every feature.
  int parts = 0;
  {
    // The expected number is counted with OGR directly, so the test does not depend on the
    // import's own way of splitting features.
    GDALDataset* dataset = GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR);
    ASSERT_NE(dataset, nullptr);
    for (auto& feature : *dataset->GetLayer(0)) {
      const OGRGeometry* geometry = feature->GetGeometryRef();
      // Flattening drops the height and measure flags from the type, so a multipolygon is
      // recognised with or without them. Other geometries count as one part.
      parts += wkbFlatten(geometry->getGeometryType()) == wkbMultiPolygon
                   ? geometry->toMultiPolygon()->getNumGeometries()
                   : 1;
    }
    GDALClose(dataset);
  }
  m_Ui.fieldName = "BKG_KEY";
  CMessageBoxAnswers boxes;
  ASSERT_EQ(m_Document.ImportAreas(path.c_str(), m_Ui), 1);
  EXPECT_GT(parts, 663);
  // Equality holds only if no part is lost to a name already in use, so this also checks the
  // numbering of the parts.
  EXPECT_EQ(m_Document.m_Areas.GetCount(), parts);
  ASSERT_EQ(boxes.Texts().size(), 1u);
  CString expected;
  expected.Format("%d areas added", parts);
  EXPECT_EQ(boxes.Texts()[0], expected);
}

TEST(ImportSummary, ListsFollowTheCount) {
  // The noun is given in the plural, and the summary drops to the singular for a count of one: "0
  // tiles added", then "1 tile added". Lists that are empty get no heading.
  CImportSummary summary("tiles");
  EXPECT_EQ(summary.Text(), "0 tiles added");
  summary.m_Added.Add("a");
  summary.m_InvalidNames.Add("con");
  summary.m_InvalidNames.Add("x.");
  EXPECT_EQ(summary.Text(),
            "1 tile added\n\nFollowing tiles are not imported because their names are not valid:\ncon\nx.");
  // Filled in a different order from the one in the text: the open outlines are added second but
  // printed first. The order of the headings is therefore fixed by the summary, not by the calls.
  summary.m_NoOutline.Add("0");
  summary.m_OpenOutlinesOnly.Add("roads");
  summary.m_LeftOut.Add("1 3-D face");
  EXPECT_EQ(summary.Text(),
            "1 tile added\n\nFollowing tiles are not imported because their names are not valid:\ncon\nx."
            "\n\nFollowing layers are not imported because their outlines are not closed:\nroads"
            "\n\nFollowing layers are not imported because they hold no outline:\n0"
            "\n\nLeft out of the drawing when it was converted:\n1 3-D face");
}

}  // namespace

// A damaged shapefile: the features that can be read are imported, and those that cannot are
// listed in the summary and the log with GDAL's reason, one by one; one that does not open at all
// says so in the log too.
TEST_F(ImportAreasTest, ShapefileFeaturesThatCannotBeReadAreListed) {
  // A square takes 136 bytes: 8 of record header, 48 of type, box, counts and part index, and 5
  // points of 16 bytes. A size of 100 + 136 + 96 = 332 keeps the first record whole and 96 bytes
  // of the second, so only feature 1 is unreadable. At 100 bytes both are.
  const struct {
    const char* name;
    std::uintmax_t size;  // of the .shp: 100 bytes of header and 136 per square
    const char* added;
    std::vector<int> unread;  // the features that cannot be read; the others become areas
  } cases[] = {
      {"cut in the second record", 100 + 136 + 96, "1 area added", {1}},
      {"cut after the header", 100, "0 areas added", {0, 1}},
  };
  std::vector<std::string> log;
  const SessionLogSink previous =
      SetSessionLogSink([&log](const CString& line) { log.push_back(line.GetString()); });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    // Both cases import into the same document, and an area left from the first would spoil the
    // count at the end of the second.
    m_Document.m_Areas.RemoveAll();
    const fs::path path = m_Folder / "cut.shp";
    WriteShapefile(path, {{"a", {{"", 0, 0, 10}}}, {"b", {{"", 20, 0, 10}}}});
    // Confirms the arithmetic behind the table before the cut, so that a different record size
    // fails here and not as a puzzling import result.
    ASSERT_EQ(fs::file_size(path), 100u + 2 * 136);
    // Only the .shp is shortened. The index beside it still lists two records, which is why the
    // import can name the features it fails to read.
    fs::resize_file(path, c.size);
    CMessageBoxAnswers boxes;
    EXPECT_EQ(m_Document.ImportAreas(path.c_str(), m_Ui), 1);
    ASSERT_EQ(boxes.Texts().size(), 1u);
    const std::string text = boxes.Texts()[0].GetString();
    // A match at position 0 checks the start of the text only, since the reasons that follow are
    // GDAL's wording.
    EXPECT_EQ(text.rfind(std::string(c.added) + "\n\nFollowing features could not be read:", 0), 0u) << text;
    ASSERT_EQ(log.size(), c.unread.size());
    for (size_t i = 0; i < c.unread.size(); ++i) {
      const std::string feature = "feature " + std::to_string(c.unread[i]) + ": ";
      EXPECT_NE(text.find("\n" + feature), std::string::npos) << text;
      const std::string line = "Unable to read the shapefile " + path.string() + ", " + feature;
      EXPECT_NE(log[i].find(line), std::string::npos) << log[i];
      // Checks that something follows "feature 1: " without fixing what it is: the line must be
      // longer than the position where that label ends.
      EXPECT_GT(log[i].size(), log[i].find(feature) + feature.size()) << "no reason in " << log[i];
    }
    EXPECT_EQ(m_Document.m_Areas.GetCount(), 2 - static_cast<int>(c.unread.size()));
  }
  // Without its index the shapefile does not open at all.
  log.clear();
  const fs::path path = m_Folder / "noindex.shp";
  WriteShapefile(path, {{"a", {{"", 0, 0, 10}}}});
  // The extension is replaced on a copy, so path still names the .shp for the import.
  fs::remove(fs::path(path).replace_extension(".shx"));
  CMessageBoxAnswers boxes;
  EXPECT_EQ(m_Document.ImportAreas(path.c_str(), m_Ui), 0);
  EXPECT_EQ(boxes.Texts(), std::vector<CString>{"Unable to load selected file!"});
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("Unable to load the shapefile " + path.string() + ": "), std::string::npos) << log[0];
  // Restored here as well, since the lambda refers to the local log.
  SetSessionLogSink(previous);
}
