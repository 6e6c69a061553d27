// The viewer's main frame: the ribbon's elements by index, the sliders the views read, the
// status panes, and the About box's version text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <string>
#include <vector>

#include "platform/mfc-ui/CMFCRibbonBar.h"
#include "platform/mfc-ui/CMFCRibbonBaseElement.h"
#include "platform/mfc-ui/CMFCRibbonButton.h"
#include "platform/mfc-ui/CMFCRibbonCategory.h"
#include "platform/mfc-ui/CMFCRibbonLabel.h"
#include "platform/mfc-ui/CMFCRibbonPanel.h"
#include "platform/mfc-ui/CMFCRibbonSlider.h"
#include "platform/mfc-ui/core/WindowConstants.h"
#include "platform/mfc-ui/testing/WidgetScreenshot.h"
#include "viewer/frame/CAboutDlg.h"
#include "viewer/frame/CMainFrame.h"
#include "viewer/frame/ViewerCommands.h"
#include "viewer/frame/ViewerRibbon.h"
#include "viewer/tests/GuiTest.h"
#include "viewer/view/CIsmeraView.h"

namespace {

// Runs a real main frame and reads its ribbon, sliders and status bar back through the frame's own
// lookups. The fixture loads the frame but leaves it hidden, so tests that paint, measure or click
// widgets first show it and wait for its exposure. The layout tests then set a width, let the
// event loop run so the ribbon can lay itself out, and only then look at the widgets. Two helpers
// supply the measurements: one counts light pixels in a grabbed widget, the other lists the
// visible controls with rectangles in one shared coordinate system. The About box tests need no
// frame.
class ViewerFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_DISPLAY();
    m_frame = std::make_unique<CMainFrame>();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests use m_frame
    // without checking it.
    ASSERT_TRUE(m_frame->LoadFrame(128));
  }
  std::unique_ptr<CMainFrame> m_frame;
};

// Indexes count separators and labels too: 2 is a separator, 3 a label and 4 the point size
// slider. Adding an element in the middle of the panel shifts all later indexes, and the sliders
// are read by index.
TEST_F(ViewerFrameTest, RibbonElementsByIndex) {
  struct Case {
    int index;
    UINT id;  // 0: label or separator
    bool slider;
  } cases[] = {{0, ID_FILE_NEW, false},         {1, ID_FILE_CLOSE, false}, {4, ID_POINT_SIZE, true},
               {7, ID_LEVEL_OF_DETAIL, true},   {10, ID_CONFIDENCE, true}, {12, ID_COLOR_PAN, false},
               {16, ID_COLOR_ELEVATION, false}, {17, ID_ANAGLYPH, false},  {19, ID_APP_ABOUT, false}};
  for (const Case& c : cases) {
    CMFCRibbonBaseElement* element =
        m_frame->FindRibbonElement(c.index, kCloudManagementPanel, kMainCategory);
    ASSERT_NE(element, nullptr) << c.index;
    EXPECT_EQ(element->GetID(), c.id) << c.index;
    // Compared with the flag in both directions, so a button that turns into a slider fails as
    // well as the reverse.
    EXPECT_EQ(dynamic_cast<CMFCRibbonSlider*>(element) != nullptr, c.slider) << c.index;
  }
  EXPECT_NE(
      dynamic_cast<CMFCRibbonLabel*>(m_frame->FindRibbonElement(3, kCloudManagementPanel, kMainCategory)),
      nullptr);
  EXPECT_TRUE(m_frame->FindRibbonElement(2, kCloudManagementPanel, kMainCategory)->IsSeparator());
  EXPECT_EQ(m_frame->FindRibbonElement(20, kCloudManagementPanel, kMainCategory), nullptr);
  // Index 4 is valid under the panel's constant above, so the null comes from the name alone:
  // names are matched exactly.
  EXPECT_EQ(m_frame->FindRibbonElement(4, "cloud management", kMainCategory), nullptr);
  EXPECT_NE(m_frame->FindRibbonPanel("3D Views", kMainCategory), nullptr);
}

TEST_F(ViewerFrameTest, EveryCommandHasAButtonOrAMenuEntry) {
  // The list is kept by hand; a new command is checked only once it is added here.
  const UINT commands[] = {
      ID_FILE_NEW,        ID_FILE_OPEN,       ID_FILE_CLOSE,      ID_FILE_PRINT,       ID_FILE_PRINT_PREVIEW,
      ID_APP_EXIT,        ID_APP_ABOUT,       ID_EXPORT_XYZ,      ID_EXPORT_XYZRGB,    ID_POINT_SIZE,
      ID_LEVEL_OF_DETAIL, ID_CONFIDENCE,      ID_COLOR_PAN,       ID_COLOR_RGB,        ID_COLOR_NGB,
      ID_COLOR_NRG,       ID_COLOR_ELEVATION, ID_ANAGLYPH,        ID_MEASURE_DISTANCE, ID_MEASURE_AREA,
      ID_VIEW_TOP,        ID_VIEW_BOTTOM,     ID_VIEW_FRONT,      ID_VIEW_BACK,        ID_VIEW_LEFT,
      ID_VIEW_RIGHT,      ID_VIEW_NORTH_EAST, ID_VIEW_NORTH_WEST, ID_VIEW_SOUTH_EAST,  ID_VIEW_SOUTH_WEST};
  for (UINT id : commands) EXPECT_NE(m_frame->GetRibbonBar()->FindByID(id), nullptr) << id;
}

TEST_F(ViewerFrameTest, SlidersAndPanesServeTheViews) {
  struct Range {
    int element, minimum, maximum;
  } ranges[] = {{kPointSizeSlider, 1, 10}, {kLevelOfDetailSlider, 1, 4}, {kConfidenceSlider, 0, 10}};
  for (const Range& r : ranges) {
    auto* slider = dynamic_cast<CMFCRibbonSlider*>(
        m_frame->FindRibbonElement(r.element, kCloudManagementPanel, kMainCategory));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->GetRangeMin(), r.minimum);
    EXPECT_EQ(slider->GetRangeMax(), r.maximum);
    // -1 lies outside all three ranges, so a position that was never written cannot pass for a
    // real one.
    int position = -1;
    ASSERT_TRUE(m_frame->GetSliderPos(r.element, position));
    EXPECT_EQ(position, 1);
  }
  // 3 is inside the range 1 to 4 and differs from the starting position 1, so reading it back
  // shows that the set took effect.
  EXPECT_TRUE(m_frame->SetSliderPos(kLevelOfDetailSlider, 3));
  int level = 0;
  EXPECT_TRUE(m_frame->GetSliderPos(kLevelOfDetailSlider, level));
  EXPECT_EQ(level, 3);
  EXPECT_FALSE(m_frame->SetSliderPos(5, 1));  // a separator, not a slider
  EXPECT_NE(m_frame->GetProgressBar(), nullptr);
  EXPECT_EQ(m_frame->GetStatusBar().GetCount(), 5);
  EXPECT_EQ(m_frame->GetStatusBar().GetPaneWidth(1), 220);
  m_frame->SetCoordinatesText("500000.0 4100000.0 120.5");
  EXPECT_EQ(m_frame->GetStatusBar().GetPaneText(1), CString("500000.0 4100000.0 120.5"));
}

// Pixels that are nearly white: the frames' light text, which does not read on a light ground.
int NearlyWhitePixels(QWidget* widget) {
  // grab() has the widget paint itself into a pixmap, so windows lying over it on the screen do
  // not matter.
  const QImage image = widget->grab().toImage();
  int white = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor colour = image.pixelColor(x, y);
      // All three channels must exceed 225: a grey of 226 counts, while pure yellow does not
      // because its blue is 0.
      if (colour.red() > 225 && colour.green() > 225 && colour.blue() > 225) ++white;
    }
  }
  return white;
}

TEST_F(ViewerFrameTest, TheVisualStylesButtonReadsUnderTheMouseInEveryLook) {
  m_frame->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));  // the ribbon makes its buttons when shown
  QToolButton* styles = nullptr;
  // The tab row's buttons share one object name, so the text has to tell them apart.
  for (QToolButton* button : m_frame->GetRibbonBar()->findChildren<QToolButton*>("RibbonTabButton")) {
    if (button->text().contains("Visual Styles")) styles = button;
  }
  ASSERT_NE(styles, nullptr);
  for (UINT look : {214u, 216u, 217u, 218u}) {
    m_frame->OnApplicationLook(look);
    // A button of no width would give an image without pixels, and the count of 0 would pass
    // without testing anything.
    ASSERT_TRUE(QTest::qWaitFor([&] { return styles->width() > 0; }));
    styles->setAttribute(Qt::WA_UnderMouse, true);  // as with the mouse over it: the light hover ground
    EXPECT_EQ(NearlyWhitePixels(styles), 0) << "look " << look;
    styles->setAttribute(Qt::WA_UnderMouse, false);
  }
}

// What a ribbon page shows, in the bar's coordinates: its buttons, labels and sliders.
struct ShownControl {
  // Not owned, and the rectangle is a snapshot: the list has to be made again after each resize.
  QWidget* widget;
  QRect place;
  std::string name;
};

std::vector<ShownControl> ShownControls(CMFCRibbonBar& bar) {
  std::vector<ShownControl> shown;
  for (QWidget* widget : bar.findChildren<QWidget*>()) {
    const bool control = qobject_cast<QToolButton*>(widget) != nullptr ||
                         qobject_cast<QLabel*>(widget) != nullptr ||
                         qobject_cast<QSlider*>(widget) != nullptr;
    // Visibility is asked relative to the bar, which leaves out controls hidden along with a
    // collapsed panel.
    if (!control || !widget->isVisibleTo(&bar)) continue;
    std::string name = widget->metaObject()->className();
    if (auto* button = qobject_cast<QToolButton*>(widget))
      name += " \"" + button->text().toStdString() + "\"";
    if (auto* label = qobject_cast<QLabel*>(widget)) name += " \"" + label->text().toStdString() + "\"";
    // A widget's own position is relative to its parent; mapped to the bar, rectangles from
    // different panels can be compared directly.
    shown.push_back({widget, QRect(widget->mapTo(&bar, QPoint(0, 0)), widget->size()), name});
  }
  return shown;
}

// However narrow the window is made, the ribbon's texts read whole and its controls lie side by
// side inside the window: panels that do not fit collapse, each into one button.
TEST_F(ViewerFrameTest, TheRibbonReadsWholeAtEveryWindowWidth) {
  m_frame->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
  CMFCRibbonBar& bar = *m_frame->GetRibbonBar();
  const CMFCRibbonCategory* main = bar.GetCategory(0);
  for (int width : {1600, 1200, 1024, 800, 520}) {
    m_frame->resize(width, 700);
    QTest::qWait(50);
    // If a minimum size held the frame wider, the narrow cases would silently test another width.
    EXPECT_EQ(m_frame->width(), width);
    const std::string name = "ismera-ribbon-" + std::to_string(width);
    Screenshot(*m_frame, name.c_str());
    int collapsed = 0;
    for (int panel = 0; panel < main->GetPanelCount(); ++panel)
      collapsed += bar.IsPanelCollapsed(main, panel);
    if (width == 1600) {
      EXPECT_EQ(collapsed, 0);
    }
    if (width <= 1024) {
      EXPECT_GE(collapsed, 1) << width;
    }
    const std::vector<ShownControl> shown = ShownControls(bar);
    ASSERT_FALSE(shown.empty());
    for (size_t i = 0; i < shown.size(); ++i) {
      const ShownControl& a = shown[i];
      // A control capped below its hint needs only the cap: with a hint of 90 and a maximum of 60,
      // 60 pixels are enough.
      const int needed = std::min(a.widget->sizeHint().width(), a.widget->maximumWidth());
      EXPECT_GE(a.place.width(), needed) << a.name << " cut at " << width << " px";
      EXPECT_TRUE(QRect(QPoint(0, 0), bar.size()).contains(a.place))
          << a.name << " outside the window at " << width;
      for (size_t j = i + 1; j < shown.size(); ++j) {
        const ShownControl& b = shown[j];
        // A child always lies over its parent, so such pairs are no collision.
        if (a.widget->isAncestorOf(b.widget) || b.widget->isAncestorOf(a.widget)) continue;
        // Controls may touch: one 50 pixels wide at x 0 ends on pixel 49 and does not intersect a
        // neighbour starting at 50.
        EXPECT_FALSE(a.place.intersects(b.place)) << a.name << " over " << b.name << " at " << width << " px";
      }
    }
  }
}

// A collapsed panel's button shows all the panel's controls under it, and takes them back when
// they close.
TEST_F(ViewerFrameTest, ACollapsedPanelShowsItsControlsUnderItsButton) {
  m_frame->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
  m_frame->resize(800, 700);
  QTest::qWait(50);
  CMFCRibbonBar& bar = *m_frame->GetRibbonBar();
  QToolButton* cloudManagement = bar.GetCollapsedPanelButton(bar.GetCategory(0), 0);
  ASSERT_NE(cloudManagement, nullptr) << "Cloud Management is collapsed at 800 px";
  EXPECT_TRUE(cloudManagement->text().contains("Management")) << cloudManagement->text().toStdString();
  // The click has to return with the popup still open, since the next line asks Qt for it.
  cloudManagement->click();
  QWidget* popup = QApplication::activePopupWidget();
  ASSERT_NE(popup, nullptr);
  Screenshot(*m_frame, "ismera-ribbon-800-panel");
  Screenshot(*popup, "ismera-ribbon-800-popup");
  CMFCRibbonPanel* panel = m_frame->FindRibbonPanel(kCloudManagementPanel, kMainCategory);
  ASSERT_NE(panel, nullptr);
  for (int e = 0; e < panel->GetCount(); ++e) {
    QWidget* control = panel->GetElement(e)->GetWidget();
    ASSERT_NE(control, nullptr) << e;
    EXPECT_TRUE(popup->isAncestorOf(control) && control->isVisible()) << "element " << e;
  }
  // Taken before the popup closes: the same widget moves between popup and ribbon, so this pointer
  // can follow it through both changes.
  QWidget* slider =
      m_frame->FindRibbonElement(kPointSizeSlider, kCloudManagementPanel, kMainCategory)->GetWidget();
  popup->close();
  QTest::qWait(20);
  EXPECT_TRUE(bar.isAncestorOf(slider)) << "the controls are back in the ribbon";
  // Back under the bar but still hidden, because at 800 pixels the panel stays collapsed and only
  // its button shows.
  EXPECT_FALSE(slider->isVisibleTo(&bar));
  EXPECT_TRUE(cloudManagement->isVisible());
  m_frame->resize(1600, 700);
  QTest::qWait(50);
  EXPECT_TRUE(slider->isVisible()) << "whole again in a wide window";
  EXPECT_FALSE(bar.IsPanelCollapsed(bar.GetCategory(0), 0));
}

TEST(AboutDialogTest, EveryTextShowsWhole) {
  REQUIRE_DISPLAY();
  CAboutDlg about;
  about.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
  for (QLabel* label : about.findChildren<QLabel*>()) {
    if (label->text().isEmpty()) continue;
    // A wrapped label's height depends on the width it was given; an unwrapped one has a fixed
    // hint. Wrapped text can flow into any width, so its required width below is 0.
    const int needed = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
    EXPECT_GE(label->height(), needed) << label->text().toStdString();
    EXPECT_GE(label->width(), label->wordWrap() ? 0 : label->sizeHint().width())
        << label->text().toStdString();
  }
}

// The prefix is added in both cases, and text that already has full stops passes through otherwise
// unchanged.
TEST(AboutDialogTest, VersionCommasBecomeFullStops) {
  EXPECT_EQ(CAboutDlg::VersionText("1,2,0,7"), CString("Ver. 1.2.0.7"));
  EXPECT_EQ(CAboutDlg::VersionText("0.1.0"), CString("Ver. 0.1.0"));
}

}  // namespace
