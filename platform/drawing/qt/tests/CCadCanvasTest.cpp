// The kit's Qt canvas driven as a user drives it: drawing a polyline with the mouse, panning and
// zooming, and what a drawing with fills, texts and rasters looks like (sampled pixels).
//
// Set QUIVANE_SCREENSHOTS to a folder to keep the pictures the tests look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/drawing/CCadWindowHost.h"
#include "platform/drawing/Cad.h"
#include "platform/drawing/qt/CCadCanvas.h"
#include "platform/drawing/qt/CCadOptionsDialog.h"
#include "platform/mfc-ui/testing/ModalDriver.h"
#include "testing/TemporaryFolder.h"

namespace {

// Sends synthetic mouse, wheel and key events to a real canvas, then checks the result three ways:
// through the drawing's functions, through the events the kit raised, and through sampled pixels
// of a grabbed picture. The event handlers are plain functions, so they record into the file-wide
// g_seen, which the fixture resets before a test. The fixture makes the drawing, registers the
// handlers, shows the canvas and then fixes the view, so that a window point (x, y) is the model
// point (x, 300 - y). The last test does without the fixture and lets the kit create the canvas
// itself.
struct Seen {
  std::vector<uint64_t> created;
  int viewChanges = 0;
  std::vector<int> downs, ups;
  double lastX = 0, lastY = 0;
};
Seen g_seen;

void OnCreated(uint64_t, uint64_t entity) { g_seen.created.push_back(entity); }
void OnViewChanged(uint64_t, uint64_t) { ++g_seen.viewChanges; }
// Buttons are kept in order of arrival, so comparing the whole list checks how many presses came
// as well as which ones.
void OnDown(uint64_t, uint64_t, int button, int, int, int, double, double) { g_seen.downs.push_back(button); }
void OnUp(uint64_t, uint64_t, int button, int, int, int, double, double) { g_seen.ups.push_back(button); }
// Keeps just the latest position, in model coordinates: a move to the window point (320, 60)
// leaves 320 and 240 here.
void OnMove(uint64_t, uint64_t, int, int, int, double x, double y) {
  g_seen.lastX = x;
  g_seen.lastY = y;
}

// Paints the rasters of code 101 solid green and answers 1; code 102 stays unpainted.
void OnDrawImage(uint64_t, void* dc, int, int, int, int, int code, int left, int bottom, int width,
                 int height) {
  // Returning without an answer makes the event answer 0, which tells the kit that the raster is
  // still unpainted.
  if (code != 101) return;
  auto* painter = static_cast<QPainter*>(dc);
  // bottom is the lowest row of the raster and belongs to it, hence the + 1: with bottom 259 and
  // height 80 the rows run from 180 to 259.
  painter->fillRect(QRect(left, bottom - height + 1, width, height), QColor(0, 160, 0));
  CadSetReturnInt(1);
}

// Fills the polygons whose record is the int 10001 in solid blue and answers 1.
void OnPolyFill(uint64_t, uint64_t, void* record, void* dc, const CadPoint* points, const int* counts,
                int polygons, uint32_t) {
  // The null test has to come first: the red square of the fill test never gets a record. A record
  // that is set is read as an int, so it must point to one.
  if (!record || *static_cast<int*>(record) != 10001) return;
  auto* painter = static_cast<QPainter*>(dc);
  painter->setBrush(QColor(0, 0, 200));
  // The vertices of the polygons lie one after another in a single array. With counts {4, 3} the
  // first polygon starts at index 0 and the second at index 4.
  int first = 0;
  for (int p = 0; p < polygons; ++p) {
    QPolygon polygon;
    for (int i = 0; i < counts[p]; ++i) polygon << QPoint(points[first + i].x, points[first + i].y);
    painter->drawPolygon(polygon);
    first += counts[p];
  }
  CadSetReturnInt(1);
}

class Canvas : public testing::Test {
 protected:
  void SetUp() override {
    // The record outlives a test, so what the previous one left must go before the handlers can
    // run again.
    g_seen = Seen();
    m_drawing = CadCreate();
    CadOnEventEntityCreated(OnCreated);
    CadOnEventViewChanged(OnViewChanged);
    CadOnEventMouseDown(OnDown);
    CadOnEventMouseUp(OnUp);
    CadOnEventMouseMove(OnMove);
    // The canvas has no parent widget, so the fixture owns it and TearDown deletes it.
    m_canvas = new CCadCanvas(m_drawing);
    m_canvas->resize(400, 300);
    m_canvas->show();
    // Waits until the window is really on the screen. If that fails, the test body is skipped, but
    // TearDown still runs.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_canvas));
    // One pixel per model unit; the window's top-left corner is the model point (0, 300).
    CadZoomRect(m_drawing, 0, 0, 400, 300);
    // Showing the window and setting the zoom may already have counted as view changes; tests
    // should count just their own.
    g_seen.viewChanges = 0;
  }
  void TearDown() override {
    // The canvas works on the drawing's handle, so it goes while the drawing still exists.
    delete m_canvas;
    CadOnEventMouseDown(nullptr);
    CadOnEventMouseUp(nullptr);
    CadOnEventEntityCreated(nullptr);
    CadOnEventViewChanged(nullptr);
    CadOnEventMouseMove(nullptr);
    // The draw-image and fill handlers are installed by a single test but cleared here after any
    // of them, because handlers are set for the whole kit and not per drawing.
    CadOnEventDrawImage(nullptr);
    CadOnEventPolyFill(nullptr, 0);
    CadDelete(m_drawing);
  }

  // Renders the widget into an image and returns it whether or not a folder is set, so the pixel
  // checks don't depend on the environment variable.
  QImage Grab(const char* name) {
    const QImage image = m_canvas->grab().toImage();
    if (const char* folder = std::getenv("QUIVANE_SCREENSHOTS"))
      image.save(QDir(folder).filePath(QString(name) + ".png"));
    return image;
  }

  // QTest::mouseMove moves the X pointer, and without a window manager the server may never
  // report the motion; the event is delivered straight to the canvas instead.
  void MoveMouse(QPoint at) {
    // No button is held, so this is a hover and not a drag. sendEvent returns after the canvas has
    // handled the event, which is why it can live on the stack.
    QMouseEvent move(QEvent::MouseMove, at, m_canvas->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(m_canvas, &move);
  }

  uint64_t m_drawing = 0;
  CCadCanvas* m_canvas = nullptr;
};

TEST_F(Canvas, APolylineDrawnWithTheMouseIsCreatedAtTheModelPoints) {
  ASSERT_EQ(CadExecute(m_drawing, m_canvas->Window(), kCadCmdPolyline), 1);
  QTest::mouseClick(m_canvas, Qt::LeftButton, {}, QPoint(100, 200));
  QTest::mouseClick(m_canvas, Qt::LeftButton, {}, QPoint(300, 200));
  // Moves to a point that is not clicked afterwards: it may show in the rubber band and in the
  // last reported position, but must not become a vertex.
  MoveMouse(QPoint(320, 60));
  QTest::mouseClick(m_canvas, Qt::LeftButton, {}, QPoint(300, 50));
  Grab("canvas-polyline-rubber-band");
  QTest::keyClick(m_canvas, Qt::Key_Return);

  ASSERT_EQ(g_seen.created.size(), 1u);
  const uint64_t polyline = g_seen.created[0];
  ASSERT_EQ(CadPlineGetNumVers(polyline), 3);
  // The clicked window points with y turned over: (300, 50) becomes (300, 300 - 50) = (300, 250).
  const double expected[3][2] = {{100, 100}, {300, 100}, {300, 250}};
  for (int i = 0; i < 3; ++i) {
    double x, y, z;
    CadPlineGetVer(polyline, i, &x, &y, &z);
    EXPECT_DOUBLE_EQ(x, expected[i][0]) << i;
    EXPECT_DOUBLE_EQ(y, expected[i][1]) << i;
  }
  EXPECT_EQ(CadGetCommand(m_canvas->Window()), 0);
  // The program hears of the presses even while a command uses them as its points.
  EXPECT_EQ(g_seen.downs, std::vector<int>({kCadButtonLeft, kCadButtonLeft, kCadButtonLeft}));
  // The position of the hover, 300 - 60 = 240 in y. The click at (300, 50) after it has not
  // replaced it.
  EXPECT_DOUBLE_EQ(g_seen.lastX, 320);
  EXPECT_DOUBLE_EQ(g_seen.lastY, 240);

  // The new polyline is painted (black, on layer "0") at its place.
  const QImage image = Grab("canvas-polyline");
  // (200, 200) lies halfway along the first segment and (300, 120) on the second. (200, 150) lies
  // inside the triangle of the three vertices, so white there shows that the polyline is not
  // filled.
  EXPECT_LT(qGray(image.pixel(200, 200)), 100);
  EXPECT_LT(qGray(image.pixel(300, 120)), 100);
  EXPECT_EQ(image.pixel(200, 150), qRgb(255, 255, 255));
}

TEST_F(Canvas, EscapeCancelsAndADoubleClickEndsAPolyline) {
  CadExecute(m_drawing, m_canvas->Window(), kCadCmdPolyline);
  QTest::mouseClick(m_canvas, Qt::LeftButton, {}, QPoint(10, 10));
  QTest::mouseClick(m_canvas, Qt::LeftButton, {}, QPoint(50, 10));
  // Two points would be enough for a polyline, so an empty list is owed to Escape and not to a
  // lack of points.
  QTest::keyClick(m_canvas, Qt::Key_Escape);
  EXPECT_TRUE(g_seen.created.empty());

  CadExecute(m_drawing, m_canvas->Window(), kCadCmdPolyline);
  QTest::mouseClick(m_canvas, Qt::LeftButton, {}, QPoint(10, 10));
  QTest::mouseClick(m_canvas, Qt::LeftButton, {}, QPoint(50, 10));
  QTest::mouseDClick(m_canvas, Qt::LeftButton, {}, QPoint(50, 50));
  ASSERT_EQ(g_seen.created.size(), 1u);
  // The point of the double click must count once: (10, 10), (50, 10) and (50, 50) make three
  // vertices, although a press comes with the double click too.
  const int vertices = CadPlineGetNumVers(g_seen.created[0]);
  EXPECT_EQ(vertices, 3);
}

TEST_F(Canvas, TheMiddleButtonPansAndTheWheelZoomsAboutTheCursor) {
  QTest::mousePress(m_canvas, Qt::MiddleButton, {}, QPoint(200, 150));
  // Built by hand because the event must say that the middle button is held; MoveMouse sends a
  // move with no button.
  QMouseEvent move(QEvent::MouseMove, QPointF(250, 130), Qt::NoButton, Qt::MiddleButton, Qt::NoModifier);
  QApplication::sendEvent(m_canvas, &move);
  QTest::mouseRelease(m_canvas, Qt::MiddleButton, {}, QPoint(250, 130));
  double l, b, r, t;
  CadGetWinRect(m_drawing, &l, &b, &r, &t);
  EXPECT_DOUBLE_EQ(l, -50);  // the picture moved 50 pixels right and 20 up with the cursor
  EXPECT_DOUBLE_EQ(b, -20);
  // How many view changes a drag raises is left open, as long as there is one.
  EXPECT_GE(g_seen.viewChanges, 1);
  EXPECT_EQ(g_seen.downs, std::vector<int>({kCadButtonMiddle}));
  EXPECT_EQ(g_seen.ups, std::vector<int>({kCadButtonMiddle}));

  double x, y;
  // Remembers which model point lies under the cursor before the wheel turns. After the pan it is
  // (50, 180): 100 - 50 across, and 280 - 100 down from the new top edge.
  CadCoordWinToModel(m_drawing, 100, 100, &x, &y);
  // An angle delta of 120 is one notch of a usual wheel, turned away from the user.
  QWheelEvent wheel(QPointF(100, 100), m_canvas->mapToGlobal(QPoint(100, 100)), QPoint(), QPoint(0, 120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(m_canvas, &wheel);
  double after, afterY;
  CadCoordWinToModel(m_drawing, 100, 100, &after, &afterY);
  EXPECT_NEAR(after, x, 1e-9);
  EXPECT_NEAR(afterY, y, 1e-9);
  // One notch enlarges by 1.25: what was one pixel per unit is now 1.25 pixels per unit.
  EXPECT_NEAR(CadDistWinToModel(m_drawing, 1.25), 1.0, 1e-12);
}

TEST_F(Canvas, FillsTextsAndRastersArePaintedWhereTheyLie) {
  // A closed polyline that the kit fills (red, translucent), one that the program fills (blue), a
  // text, a raster that the program paints (green), one it does not (a crossed frame) and a
  // picture the kit reads (magenta).
  CadOnEventDrawImage(OnDrawImage);
  CadOnEventPolyFill(OnPolyFill, 0);
  // Static because the entity keeps the pointer, and the canvas and the drawing are deleted in
  // TearDown, after the locals of this body are gone.
  static int areaRecord = 10001;
  // Adds a filled square with its lower-left corner at (x0, y0). The vertex buffer is cleared
  // first, or the corners of the previous square could join in. The first pair fixes the element
  // type for the braced ones after it.
  auto square = [&](double x0, double y0, double side) {
    CadClearVertices();
    for (auto c : {std::make_pair(0.0, 0.0), {side, 0.0}, {side, side}, {0.0, side}})
      CadAddVertex(x0 + c.first, y0 + c.second, 0);
    const uint64_t p = CadAddPolyline(m_drawing, 0, 1);
    CadEntityPutFilled(p, 1);
    return p;
  };
  CadEntityPutColor(square(20, 180, 100), 1);
  const uint64_t area = square(140, 180, 100);
  CadEntityPutColor(area, 5);
  CadEntityPutUserPtr(area, &areaRecord);
  const uint64_t label = CadAddText(m_drawing, "North gate", 320, 230, 0.0);
  CadTextPutAlign(label, kCadAlignCenter);
  CadAddImagePlace(m_drawing, 101, 50, 40, 20, 20, 0.0, 0.5);  // 100 x 80 model units
  // The last argument is pixels per model unit: 10 / 0.1 gives a frame of 100 x 100 units, in the
  // window from (140, 180) to (240, 280).
  CadAddImagePlace(m_drawing, 102, 10, 10, 140, 20, 0.0, 0.1);
  quivane::testing::TemporaryFolder folder("canvas");
  QImage picture(8, 8, QImage::Format_RGB32);
  picture.fill(QColor(200, 0, 200));
  const QString picturePath = QString::fromStdString((folder / "picture.png").string());
  ASSERT_TRUE(picture.save(picturePath));
  // At 0.1 pixels per unit the 8 x 8 picture covers 80 x 80 units, so its centre is the window
  // point (300, 240) sampled below.
  ASSERT_NE(CadAddImage(m_drawing, picturePath.toUtf8().constData(), 260, 20, 0.0, 0.1), 0u);
  CadRegen(m_drawing);

  const QImage image = Grab("canvas-drawing");
  // Window y = 300 - model y.
  const QColor kitFill = image.pixelColor(70, 70);
  // Pure red laid over white keeps red at 255 and lowers green and blue by the alpha value; the
  // tolerance of 3 takes up rounding.
  EXPECT_EQ(kitFill.red(), 255);
  EXPECT_NEAR(kitFill.green(), 255 - CCadPainter::kFillAlpha, 3);
  EXPECT_NEAR(kitFill.blue(), 255 - CCadPainter::kFillAlpha, 3);
  EXPECT_EQ(image.pixelColor(190, 70), QColor(0, 0, 200));
  EXPECT_EQ(image.pixelColor(70, 240), QColor(0, 160, 0));
  // At x = 160 the diagonals of the frame pass through y = 200 and y = 260, so y = 230 is clear of
  // both.
  EXPECT_EQ(image.pixelColor(160, 230), QColor(255, 255, 255));  // inside the unpainted raster's frame
  EXPECT_EQ(image.pixelColor(300, 240), QColor(200, 0, 200));
  // Counts dark pixels in an 80 x 20 box around (320, 70), the text's centre in the window. A
  // count instead of single pixels keeps the check independent of the font's exact shapes.
  int dark = 0;
  for (int y = 60; y < 80; ++y)
    for (int x = 280; x < 360; ++x) dark += qGray(image.pixel(x, y)) < 128;
  EXPECT_GT(dark, 20) << "the text is painted around its centre";
  // The gap between the blue square, which ends at x = 240, and the text's box must stay white.
  for (int x = 245; x < 280; ++x) EXPECT_EQ(image.pixel(x, 70), qRgb(255, 255, 255)) << x;

  // Hidden entities go on the next repaint, without regeneration.
  CadEntityPutVisible(area, 0);
  CadUpdate(m_drawing);
  EXPECT_EQ(Grab("canvas-hidden").pixelColor(190, 70), QColor(255, 255, 255));
}

TEST_F(Canvas, PointsAreMarkedAndTurnedTextsRunAlongTheirAngle) {
  CadAddPoint(m_drawing, 100, 200, 0);
  // 30 units high, turned a quarter left about its lower-left corner: it runs upwards from
  // (300, 50) and its letters stand to the left of that line.
  const uint64_t text = CadAddText(m_drawing, "Upwards", 300, 50, 30.0);
  CadTextPutAngle(text, M_PI / 2);
  CadRegen(m_drawing);
  const QImage image = Grab("canvas-points-and-turned-text");
  // Window y = 300 - model y.
  for (const QPoint& p :
       {QPoint(100, 100), QPoint(97, 100), QPoint(103, 100), QPoint(100, 97), QPoint(100, 103)})
    EXPECT_LT(qGray(image.pixel(p)), 128) << p.x() << ", " << p.y();
  // Ten pixels off in both directions is beyond the cross, so the mark stays small.
  EXPECT_EQ(image.pixel(110, 110), qRgb(255, 255, 255));
  // Counts dark pixels in a box whose right and bottom edges are excluded; a right edge of 301
  // therefore still takes in column 300, the turned baseline.
  auto dark = [&](int left, int top, int right, int bottom) {
    int count = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) count += qGray(image.pixel(x, y)) < 128;
    return count;
  };
  EXPECT_GT(dark(268, 120, 301, 250), 40) << "along the turned baseline";
  // Unturned, the text would run right from x = 300 just above y = 250. The box starts at 312
  // because descenders of the turned text reach a little to the right of its baseline.
  EXPECT_EQ(dark(312, 200, 400, 260), 0) << "where the text would lie unturned (past its descenders)";
}

TEST_F(Canvas, TheOptionsDialogSetsTheBackgroundAndTheKitsSettings) {
  // Switched on first, so that clearing the check box makes a difference that can be seen.
  CadSetParam(kCadParamCoordinatePanel, 1);
  CadClearVertices();
  CadAddVertex(50, 150, 0);
  CadAddVertex(350, 150, 0);
  CadAddPolyline(m_drawing, 0, 0);  // layer "0", colour 7
  QString shown;
  // Has to be arranged before the command runs: the command opens the dialog and comes back when
  // it is closed, so this code works on the dialog in between.
  WhenModal<CCadOptionsDialog>([&](CCadOptionsDialog* dialog) {
    dialog->findChild<QComboBox*>("background")->setCurrentIndex(2);  // black
    dialog->findChild<QCheckBox*>("coordinates")->setChecked(false);
    dialog->findChild<QCheckBox*>("lineweights")->setChecked(true);
    const QImage image = dialog->grab().toImage();
    if (const char* folder = std::getenv("QUIVANE_SCREENSHOTS"))
      image.save(QDir(folder).filePath("canvas-options.png"));
    shown = dialog->windowTitle();
    QTest::mouseClick(dialog->findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Ok),
                      Qt::LeftButton);
  });
  CadExecute(m_drawing, m_canvas->Window(), kCadCmdOptions);
  EXPECT_EQ(shown, "Drawing Options");
  // OK has to reach three places: the background belongs to the canvas, the coordinate panel to
  // the whole kit and the lineweight display to the drawing.
  EXPECT_EQ(m_canvas->Background(), QColor(Qt::black));
  EXPECT_EQ(CadGetParam(kCadParamCoordinatePanel), 0);
  EXPECT_EQ(CadGetLwDisplay(m_drawing), 1);
  const QImage black = Grab("canvas-black");
  EXPECT_EQ(black.pixelColor(200, 100), QColor(Qt::black));
  EXPECT_EQ(black.pixelColor(200, 150), QColor(Qt::white)) << "colour 7 turns white on black";
  // This setting is shared by the whole kit and would otherwise carry over into later tests.
  CadSetParam(kCadParamCoordinatePanel, 1);
}

// The program's own dark background is none of those the dialog offers: the dialog shows it as
// it is, and OK without a change leaves it (white outlines on it stay visible).
TEST_F(Canvas, TheOptionsDialogShowsABackgroundItDoesNotOfferAndOkKeepsIt) {
  const QColor dark(28, 32, 38);
  m_canvas->SetBackground(dark);
  QString shown;
  QImage swatch;
  WhenModal<CCadOptionsDialog>([&](CCadOptionsDialog* dialog) {
    auto* background = dialog->findChild<QComboBox*>("background");
    // Read before OK is pressed, while the dialog still shows what it found on the canvas.
    shown = background->currentText();
    swatch = background->itemIcon(background->currentIndex()).pixmap(16, 16).toImage();
    const QImage image = dialog->grab().toImage();
    if (const char* folder = std::getenv("QUIVANE_SCREENSHOTS"))
      image.save(QDir(folder).filePath("canvas-options-dark.png"));
    QTest::mouseClick(dialog->findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Ok),
                      Qt::LeftButton);
  });
  CadExecute(m_drawing, m_canvas->Window(), kCadCmdOptions);
  EXPECT_EQ(shown, "Current");
  // Stops here if the entry has no icon, since a null image has no pixel to read.
  ASSERT_FALSE(swatch.isNull());
  EXPECT_EQ(swatch.pixelColor(8, 8), dark);
  EXPECT_EQ(m_canvas->Background(), dark);
  EXPECT_EQ(Grab("canvas-dark-kept").pixelColor(200, 100), dark);
}

// The canvas is made by CadWndCreate here, which needs CadCanvasInstall to have run. The window
// factory is taken out again at the end, so that later windows are not affected.
TEST(CanvasWindows, CadWndCreateMakesAChildCanvasThatTheKitResizesMenusAndDestroys) {
  CadCanvasInstall();
  CadMenuClear(kCadMenuView);
  CadMenuAdd(kCadMenuView, "Zoom Extents", kCadCmdZoomExtents);
  CadMenuAdd(kCadMenuView, "-", 0);
  CadMenuAdd(kCadMenuView, "Zoom Previous", kCadCmdZoomPrevious);
  const uint64_t drawing = CadCreate();
  // The rectangle is centred on (1000, 2000) and spans 900 to 1100 in x, far from the origin, so
  // the check after the menu shows that the zoom really moved the view.
  CadAddRect(drawing, 1000, 2000, 0, 200, 100, 0);
  QWidget view;
  view.resize(500, 400);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  const uint64_t window = CadWndCreate(drawing, reinterpret_cast<uintptr_t>(&view), 0, 0, 0, 500, 400);
  // A QPointer turns null when its widget is deleted, which is what the last check relies on.
  QPointer<CCadCanvas> canvas = CCadCanvas::FromWindow(window);
  ASSERT_TRUE(canvas);
  EXPECT_EQ(canvas->parentWidget(), &view);
  EXPECT_EQ(CadGetWindow(drawing), window);
  CadWndResize(window, 0, 0, 300, 200);
  EXPECT_EQ(canvas->size(), QSize(300, 200));
  int width = 0, height = 0;
  CadWndGetSize(window, &width, &height);
  EXPECT_EQ(width, 300);

  // A right click opens the view menu; its "Zoom Extents" shows the rectangle.
  QStringList items;
  // The click below does not return while the menu is open, so the timer is set beforehand and
  // fires inside the menu's own event loop. Without a menu the list stays empty and the comparison
  // fails.
  QTimer::singleShot(50, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    for (QAction* action : menu->actions()) items << (action->isSeparator() ? "-" : action->text());
    // Triggering an entry also closes the menu, which lets the waiting click return.
    menu->setActiveAction(menu->actions().first());
    QTest::keyClick(menu, Qt::Key_Return);
  });
  QTest::mouseClick(canvas, Qt::RightButton, {}, QPoint(20, 20));
  EXPECT_EQ(items, QStringList({"Zoom Extents", "-", "Zoom Previous"}));
  double l, b, r, t;
  CadGetWinRect(drawing, &l, &b, &r, &t);
  EXPECT_LT(l, 900);
  EXPECT_GT(r, 1100);

  // The kit destroys its window: the widget goes with it.
  CadWndDestroy(window);
  // The widget is deleted through a posted event, and no event loop runs here that would deliver
  // it.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(canvas);
  CadDelete(drawing);
  CadSetWindowFactory(nullptr);
}

}  // namespace
