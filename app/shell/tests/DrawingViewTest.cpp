// The drawing view on an opened project: a polyline drawn with the mouse becomes an area through
// the template popup and the name dialog, or a hole in holes mode, and the project is saved; areas
// and holes are filled translucently.
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTreeWidgetItem>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>

#include "app/common/dialogs/CInputValueDlg.h"
#include "app/project/CReconstructionArea.h"
#include "app/shell/HeightColorTable.h"
#include "app/shell/LadrimoCommands.h"
#include "app/shell/frame/DrawingEvents.h"
#include "app/shell/frame/RasterPainting.h"
#include "app/shell/panes/COutResultView.h"
#include "app/shell/panes/ProjectTree.h"
#include "app/shell/panes/TemplateRules.h"
#include "app/shell/tests/FrameTestSupport.h"
#include "platform/drawing/Cad.h"
#include "platform/drawing/qt/CCadCanvas.h"
#include "platform/mfc-ui/core/CMessageBoxAnswers.h"
#include "platform/mfc-ui/testing/ModalDriver.h"

namespace fs = std::filesystem;
using namespace ladrimo;
using ladrimo::testing::CFrameFixture;
using ladrimo::testing::WriteAreaProject;

namespace {

// Clicks the model points into the view's canvas and ends the polyline with Enter.
void DrawPolyline(CLadrimoView& view, const std::vector<std::pair<double, double>>& points) {
  CCadCanvas* canvas = view.GetCanvas();
  // Leaves only this helper; the test then fails at its own later checks.
  ASSERT_NE(canvas, nullptr);
  const uint64_t drawing = view.GetProjectDocument()->m_hDrawing;
  for (const auto& [x, y] : points) {
    double wx = 0, wy = 0;
    // Converted for each click with the view's current zoom, so the points have to lie in the
    // visible part of the drawing.
    ASSERT_TRUE(CadCoordModelToWin(drawing, x, y, &wx, &wy));
    // The cast drops the fraction of a pixel, so a vertex can lie slightly off the given point.
    // Tests should count vertices rather than compare exact coordinates.
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier,
                      QPoint(static_cast<int>(wx), static_cast<int>(wy)));
  }
  QTest::keyClick(canvas, Qt::Key_Return);
}

// Answers the name dialog with the texts in turn, noting the name it offered each time.
void AnswerNames(std::vector<CString> names, std::vector<CString>* shown) {
  // Ends the chain: once the names are used up no further dialog is answered.
  if (names.empty()) return;
  // The lambda owns its copy of the names and is mutable so that it can shorten it. `shown` points
  // to the caller's vector, which must live until the last dialog is answered.
  WhenModal<CInputValueDlg>([names, shown](CInputValueDlg* dialog) mutable {
    shown->push_back(CString(dialog->findChild<QLineEdit*>()->text().toUtf8().constData()));
    EXPECT_EQ(dialog->windowTitle(), "Enter new area name");
    dialog->findChild<QLineEdit*>()->setText(QString::fromUtf8(names.front()));
    names.erase(names.begin());
    // Set up before this dialog is accepted, because a refused name brings up the next one. Each
    // round passes on one name less.
    AnswerNames(names, shown);
    // Queued, so the dialog closes only after this handler has returned and not while it is still
    // running.
    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
  });
}

// The cast is unchecked: use it only for entities whose user pointer is a project record. A null
// pointer stays null, which the tests check first.
CProjectUserRecord* RecordOf(uint64_t entity) {
  return static_cast<CProjectUserRecord*>(CadEntityGetUserPtr(entity));
}

// The project file as the model reads it again.
std::unique_ptr<CLadrimoDoc> Reread(CLadrimoAppModel& app, const CString& path) {
  // A separate document filled from disk, so a lookup in it shows what was saved and not what the
  // open document holds in memory. It is returned even when reading fails.
  auto document = std::make_unique<CLadrimoDoc>(&app);
  EXPECT_TRUE(document->ReadProjectFile(path));
  return document;
}

}  // namespace

TEST(DrawingView, APolylineBecomesAnAreaOfTheChosenTemplateWithTheNameAskedUntilValid) {
  CFrameFixture fixture;
  // The numbers leave a gap at 002. With two areas the suggested name is "002", which fits a
  // search that starts at the area count and goes up past names in use.
  const fs::path file =
      WriteAreaProject(fixture.Application(), fixture.Folder(), "P", {"001:Default", "003:Dense"});
  // In place before anything can open a message box, so each refusal is answered and recorded.
  CMessageBoxAnswers boxes;
  CProjectDocument* document = fixture.Open(file);
  ASSERT_NE(document, nullptr);
  CLadrimoView* view = CFrameFixture::ViewOf(document);
  CLadrimoFrame* frame = CFrameFixture::FrameOf(document);
  ASSERT_NE(view, nullptr);
  ASSERT_NE(frame, nullptr);

  frame->ExecuteCommand(ID_DRAW_AREA);
  EXPECT_EQ(document->m_HolesMode, 0);
  EXPECT_EQ(CadGetCommand(view->GetDrawingWindow()), kCadCmdPolyline);
  DrawPolyline(*view, {{500010, 5000010}, {500080, 5000010}, {500080, 5000080}, {500010, 5000080}});
  // The popup comes up from the event loop, so it can be looked for only after a pump.
  CFrameFixture::Pump();
  QMenu* menu = view->GetTemplateMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->isVisible());
  QStringList offered;
  QAction* dense = nullptr;
  for (QAction* action : menu->actions()) {
    offered << action->text();
    if (action->text() == "Dense") dense = action;
  }
  EXPECT_EQ(offered, QStringList({"Default", "Dense"}));  // never "Holes"
  ASSERT_NE(dense, nullptr);
  // The drawn polyline is held here between its last click and the end of the naming. Its handle
  // is kept because the later checks compare the area's outline with it.
  const uint64_t polyline = GetJustDrawnEntity();
  ASSERT_NE(polyline, 0u);
  EXPECT_TRUE(CadEntityGetDeleted(polyline));  // set aside until named
  // Four corners were clicked and the first was not repeated; the outline is closed without the
  // user's help.
  EXPECT_TRUE(CadPlineGetClosed(polyline));

  std::vector<CString> shown;
  // The answers are prepared before the menu entry that leads to the dialog is triggered. "003" is
  // taken, "bad/name" holds a slash, and "North" passes.
  AnswerNames({"003", "bad/name", "North"}, &shown);
  dense->trigger();
  // Triggering an action from code does not close its menu as a click would.
  menu->close();
  CFrameFixture::Pump(200);

  // A refused entry is not offered again: each round starts from the same suggestion.
  EXPECT_EQ(shown, (std::vector<CString>{"002", "002", "002"}));
  // One message for each refused name, in the order of the answers, and none for the third.
  EXPECT_EQ(boxes.Texts(), (std::vector<CString>{"Area name already in use", "Invalid area name"}));
  CReconstructionArea* area = nullptr;
  ASSERT_TRUE(document->m_Areas.Lookup("north", area));  // lower-cased
  EXPECT_EQ(area->m_TemplateName, "Dense");
  // The area takes over the drawn entity itself, which is brought back and filled, not a copy of
  // it.
  EXPECT_EQ(area->m_hOutline, polyline);
  EXPECT_FALSE(CadEntityGetDeleted(polyline));
  EXPECT_TRUE(CadEntityGetFilled(polyline));
  // The layer is found by name, "Template_" followed by the template's name, so an area needs that
  // layer in the drawing.
  EXPECT_EQ(CadEntityGetLayerID(polyline),
            CadLayerGetID(CadGetLayerByName(document->m_hDrawing, "Template_Dense")));
  ASSERT_NE(RecordOf(polyline), nullptr);
  EXPECT_EQ(RecordOf(polyline)->kind, CProjectUserRecord::kAreaOutline);
  // The record holds the lower-cased name, the same key under which the area is found in m_Areas.
  EXPECT_EQ(RecordOf(polyline)->name, "north");
  // Closing the outline adds no fifth point that repeats the first.
  EXPECT_EQ(area->m_Polygon.GetSize(), 4);
  // Released once the area exists, so a later drawing starts with nothing pending.
  EXPECT_EQ(GetJustDrawnEntity(), 0u);

  // Saved at once, and the tree lists it.
  auto reread = Reread(fixture.Application(), document->GetPathName());
  // The lookup redirects `area` to the reread document's object; it no longer points into the open
  // document.
  EXPECT_TRUE(reread->m_Areas.Lookup("north", area));
  EXPECT_NE(frame->GetOutResultView().FindNode(2, "north"), nullptr);
}

TEST(DrawingView, InHolesModeTheOutlineGoesToTheHolesLayerWithoutAMenu) {
  CFrameFixture fixture;
  const fs::path file = WriteAreaProject(fixture.Application(), fixture.Folder(), "P", {"001:Default"});
  CMessageBoxAnswers boxes;
  CProjectDocument* document = fixture.Open(file);
  ASSERT_NE(document, nullptr);
  CLadrimoView* view = CFrameFixture::ViewOf(document);
  CFrameFixture::FrameOf(document)->ExecuteCommand(ID_DRAW_HOLE);
  EXPECT_EQ(document->m_HolesMode, 1);
  std::vector<CString> shown;
  // Prepared before drawing, as no menu stands between the end of the polyline and the name
  // dialog.
  AnswerNames({"Pond"}, &shown);
  DrawPolyline(*view, {{500020, 5000020}, {500040, 5000020}, {500040, 5000040}});
  CFrameFixture::Pump(200);

  // The menu was not even created, rather than created and hidden.
  EXPECT_EQ(view->GetTemplateMenu(), nullptr);
  EXPECT_EQ(shown, std::vector<CString>{"002"});  // from the area count, 1: "001" is taken
  CReconstructionArea* hole = nullptr;
  ASSERT_TRUE(document->m_Areas.Lookup("pond", hole));
  EXPECT_TRUE(hole->IsHole());
  // Holes share one fixed layer, whatever templates the project has.
  EXPECT_EQ(CadEntityGetLayerID(hole->m_hOutline),
            CadLayerGetID(CadGetLayerByName(document->m_hDrawing, "Holes")));
  ASSERT_NE(RecordOf(hole->m_hOutline), nullptr);
  EXPECT_EQ(RecordOf(hole->m_hOutline)->kind, CProjectUserRecord::kHoleOutline);
  // Unlike an area's outline, a hole's record carries no name, so code that starts from the entity
  // cannot look the hole up by it.
  EXPECT_EQ(RecordOf(hole->m_hOutline)->name, "");
  EXPECT_TRUE(boxes.Texts().empty());
}

TEST(DrawingView, CancellingTheNameLeavesThePolylineErasedAndMakesNoArea) {
  CFrameFixture fixture;
  const fs::path file = WriteAreaProject(fixture.Application(), fixture.Folder(), "P", {"001:Default"});
  CProjectDocument* document = fixture.Open(file);
  ASSERT_NE(document, nullptr);
  CLadrimoView* view = CFrameFixture::ViewOf(document);
  CFrameFixture::FrameOf(document)->ExecuteCommand(ID_DRAW_HOLE);
  // Rejecting is queued for the same reason as accepting in AnswerNames: the handler has to return
  // first.
  WhenModal<CInputValueDlg>(
      [](CInputValueDlg* dialog) { QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection); });
  DrawPolyline(*view, {{500020, 5000020}, {500040, 5000020}, {500040, 5000040}});
  // Taken before the pump, since the pending handle may be gone once the naming has ended.
  const uint64_t polyline = GetJustDrawnEntity();
  CFrameFixture::Pump(200);
  // Only the area the project was opened with.
  EXPECT_EQ(document->m_Areas.GetCount(), 1);
  EXPECT_TRUE(CadEntityGetDeleted(polyline));
}

TEST(DrawingView, AreasAndHolesAreFilledTranslucentlyAndHiddenAreasNotAtAll) {
  CFrameFixture fixture;
  const fs::path file =
      WriteAreaProject(fixture.Application(), fixture.Folder(), "P", {"a:Default", "h:Holes", "b:Dense"});
  CProjectDocument* document = fixture.Open(file);
  ASSERT_NE(document, nullptr);
  CReconstructionArea* hidden = nullptr;
  ASSERT_TRUE(document->m_Areas.Lookup("b", hidden));
  // Set directly in the model, which repaints nothing by itself; CadRegen below rebuilds the
  // picture from it.
  hidden->m_AreaVisible = 0;
  fixture.MainFrame().showMaximized();
  // The window has to reach its final size first, because both the grabbed picture and the
  // converted coordinates depend on it.
  CFrameFixture::Pump(300);
  CLadrimoView* view = CFrameFixture::ViewOf(document);
  CadRegen(document->m_hDrawing);
  CFrameFixture::Pump(100);
  const QImage image = view->GetCanvas()->grab().toImage();
  const auto pixel = [&](double x, double y) {
    double wx = 0, wy = 0;
    EXPECT_TRUE(CadCoordModelToWin(document->m_hDrawing, x, y, &wx, &wy));
    return QColor(image.pixel(static_cast<int>(wx), static_cast<int>(wy)));
  };
  // The squares are 100 m wide, 150 m apart, from (500000, 5000000).
  const QColor ground = pixel(500125, 5000050);
  // The centres of the three squares, 150 m apart: the area, the hole and the hidden area. The
  // ground is sampled at 500125, in the gap between the first square, which ends at 500100, and
  // the second, which starts at 500150.
  const QColor area = pixel(500050, 5000050), hole = pixel(500200, 5000050), gone = pixel(500350, 5000050);
  // The largest difference in any one colour channel.
  const auto distance = [](const QColor& a, const QColor& b) {
    return std::max(
        {std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
  };
  // Translucent: the ground shows through (alpha 20 of 255 for areas, 50 for holes).
  EXPECT_GT(distance(area, ground), 2) << area.name().toStdString();
  // Blending moves a channel by at most alpha / 255 of its full range: 20 for an area, plus 3 for
  // rounding, so 23. For a hole the limit is 53. An opaque fill would normally exceed both.
  EXPECT_LE(distance(area, ground), 255 * 20 / 255 + 3) << area.name().toStdString();
  EXPECT_GT(distance(hole, ground), 2) << hole.name().toStdString();
  EXPECT_LE(distance(hole, ground), 255 * 50 / 255 + 3) << hole.name().toStdString();
  // Compared exactly, as even a faint fill would change the colour.
  EXPECT_EQ(gone.rgb(), ground.rgb());
}

// Wheel notches over a DSM zoom in up to a limit, and every repaint on the way paints the DSM at
// the window's size: the cell under the cursor fills the window in its false colour.
TEST(DrawingView, AWheelZoomDeepIntoADsmStopsAtItsLimitAndKeepsPainting) {
  CFrameFixture fixture;
  const fs::path file = WriteAreaProject(fixture.Application(), fixture.Folder(), "P", {"a:Dense"});
  // 100 x 100 cells of 1 m over the area's square; a cell's height is its column plus its row.
  ladrimo::testing::WriteGrid(file.parent_path() / "a" / "a_DSM.gtif", 100, 100, 500000.0, 5000100.0, 1.0,
                              [](int column, int row) { return static_cast<float>(column + row); });
  CMessageBoxAnswers boxes;
  fixture.MainFrame().showMaximized();
  // Opened after the grid is written, so that the area finds its DSM file and gets an image
  // handle.
  CProjectDocument* document = fixture.Open(file);
  ASSERT_NE(document, nullptr);
  CReconstructionArea* area = nullptr;
  ASSERT_TRUE(document->m_Areas.Lookup("a", area));
  ASSERT_NE(area->m_hDSMImage, 0u);
  // The DSM is switched on through its tree node, the way a user does it.
  CFrameFixture::FrameOf(document)
      ->GetOutResultView()
      .FindNode(kTreeDSM, "DSM", "a")
      ->setCheckState(0, Qt::Checked);
  CCadCanvas* canvas = CFrameFixture::ViewOf(document)->GetCanvas();
  CFrameFixture::Pump(100);

  // The cursor rests on the model point (500030.5, 5000070.25): column 30, row 29.
  double wx = 0, wy = 0;
  ASSERT_TRUE(CadCoordModelToWin(document->m_hDrawing, 500030.5, 5000070.25, &wx, &wy));
  const QPointF cursor(wx, wy);
  const auto notches = [&](int count) {
    for (int i = 0; i < count; ++i) {
      // An angle of 120 is one notch of a common wheel, and a positive one zooms in. The position
      // stays the same for every event, so the zoom keeps closing in on the same model point.
      QWheelEvent wheel(cursor, canvas->mapToGlobal(cursor.toPoint()), QPoint(), QPoint(0, 120), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(canvas, &wheel);
      // Painting is forced here, as a posted repaint could be merged with later ones and skip the
      // depths in between.
      canvas->grab();  // a repaint at every depth
    }
  };
  notches(60);
  // The model length of one window pixel, which shrinks as the view zooms in.
  const double deepest = CadDistWinToModel(document->m_hDrawing, 1.0);
  notches(5);
  // Exactly equal: at the limit a notch changes nothing, not even by rounding.
  EXPECT_EQ(CadDistWinToModel(document->m_hDrawing, 1.0), deepest);
  EXPECT_GT(deepest, 0.0);

  const QImage picture = canvas->grab().toImage();
  // The cell's height is 30 + 29 = 59, looked up in the range of heights the document holds.
  const DWORD colour = HeightColorTable[HeightColorIndex(59.0, document->m_MinHeight, document->m_MaxHeight,
                                                         HeightColorCount)];
  // The table keeps red in the lowest byte, then green, then blue, whereas QRgb has red above
  // green and blue, so the bytes are taken apart and put together again.
  const QRgb expected = qRgb(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
  EXPECT_EQ(picture.pixel(cursor.toPoint()), expected);
  // Two opposite corners in the colour under the cursor show that this one cell reaches across the
  // window.
  EXPECT_EQ(picture.pixel(10, 10), expected);
  EXPECT_EQ(picture.pixel(picture.width() - 10, picture.height() - 10), expected);
  EXPECT_TRUE(boxes.Texts().empty());
}

// A template without its layer in the project makes no area: the outline stays drawn and a message
// says why.
TEST(DrawingView, ATemplateWithoutItsLayerKeepsTheOutlineAndSaysWhyNoAreaWasMade) {
  CFrameFixture fixture;
  const fs::path file = WriteAreaProject(fixture.Application(), fixture.Folder(), "P", {"001:Default"});
  CMessageBoxAnswers boxes;
  CProjectDocument* document = fixture.Open(file);
  ASSERT_NE(document, nullptr);
  // Added after the project was opened, so the menu can offer the template although the drawing
  // lacks its layer.
  ASSERT_NE(AddNewTemplate(fixture.Application(), nullptr, "Sparse"), nullptr);  // no layer in this project
  CLadrimoView* view = CFrameFixture::ViewOf(document);
  CFrameFixture::FrameOf(document)->ExecuteCommand(ID_DRAW_AREA);
  DrawPolyline(*view, {{500010, 5000010}, {500080, 5000010}, {500080, 5000080}});
  CFrameFixture::Pump();
  // Noted before the choice, because the pending entity is released whether or not an area is
  // made.
  const uint64_t polyline = GetJustDrawnEntity();
  QMenu* menu = view->GetTemplateMenu();
  ASSERT_NE(menu, nullptr);
  QAction* sparse = nullptr;
  for (QAction* action : menu->actions()) {
    if (action->text() == "Sparse") sparse = action;
  }
  ASSERT_NE(sparse, nullptr);
  // No answer for a name dialog is prepared: the missing layer stops the area before a name is
  // asked.
  sparse->trigger();
  menu->close();
  CFrameFixture::Pump(200);
  EXPECT_EQ(
      boxes.Texts(),
      std::vector<CString>{"No area was made: the drawing of this project has no layer 'Template_Sparse' for "
                           "the template 'Sparse'"});
  EXPECT_EQ(document->m_Areas.GetCount(), 1);
  // Unlike a cancelled name, which leaves the polyline erased, this refusal brings the outline
  // back, so the user's drawing is not lost.
  EXPECT_FALSE(CadEntityGetDeleted(polyline));
  EXPECT_EQ(GetJustDrawnEntity(), 0u);
}
