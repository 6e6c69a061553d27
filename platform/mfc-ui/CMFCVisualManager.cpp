/*
 * Holds a table of colour looks and turns the chosen one into the application's appearance.
 * SetLook settles which id applies, copies its row into m_colors through BuildColors, then sets
 * the palette and style sheet on the QApplication and emits LookChanged. ColorsOf gives the
 * colours of a look without switching to it. StyleSheet reads m_colors and addresses widgets by
 * object name, so the slider's RibbonButton and the status bar's StatusPane, for example, are
 * coloured without asking this class.
 */
#include "platform/mfc-ui/CMFCVisualManager.h"

#include <QApplication>
#include <QComboBox>
#include <QPalette>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>

#include "platform/mfc-ui/CComboBoxChoice.h"

namespace {

// Writes the colour as #rrggbb, the form the style sheet takes; alpha is dropped.
QString Css(const QColor& color) { return color.name(QColor::HexRgb); }

// One look: its name as the menus show it, and its own colours as 0xRRGGBB.
struct LookRow {
  // RowOf and NameOf search for this id, so the order of the rows does not matter, but each id
  // must be unique: the first match wins.
  int id;
  const char* name;
  struct {
    QRgb ground, text;
  } frame;
  struct {
    QRgb top, bottom, border, caption, captionText;
  } panel;
  struct {
    // The pressed pair also marks ribbon buttons that are checked.
    QRgb hover, hoverBorder, pressed, pressedBorder;
  } button;
  // Ground of the application button; StyleSheet derives its border and hover shades from this one
  // value.
  QRgb accent;
  struct {
    QRgb ground, text;
  } paneCaption;
  QRgb mdiBackground;
  struct {
    QRgb ground, text;
  } statusBar;
  // Fills the palette's Window and Button roles and, slightly lightened, AlternateBase.
  QRgb window;
};

// clang-format off
//   id   name
//        frame: ground, text
//        ribbon panel: top, bottom, border, caption, caption text
//        buttons: hover, hover border, pressed, pressed border
//        accent
//        pane caption: ground, text
//        MDI background
//        status bar: ground, text
//        window
constexpr LookRow kLooks[] = {
    {210,  // classic grey with a navy accent
     "Windows 2000",
     {0xd4d0c8, 0x1e1e1e},
     {0xe0ddd6, 0xd4d0c8, 0xa09c94, 0xc8c4bc, 0x3c3c3c},
     {0xe8e6e1, 0x808080, 0xbebab2, 0x606060},
     0x0a246a,
     {0x0a246a, 0xffffff},
     0x808080,
     {0xd4d0c8, 0x141414},
     0xd4d0c8},
    {211,  // Office XP: light with blue hover
     "Office XP",
     {0xece9e2, 0x1e1e1e},
     {0xfaf9f6, 0xece9e2, 0xaca899, 0xdedbd2, 0x3c3c3c},
     {0xc1d2ee, 0x316ac5, 0x98b5e2, 0x316ac5},
     0x316ac5,
     {0xdedbd2, 0x1e1e1e},
     0xababab,
     {0xece9e2, 0x141414},
     0xf0eee9},
    {212,  // Windows XP: beige with blue captions
     "Windows XP",
     {0xece9d8, 0x1e1e1e},
     {0xfaf9f0, 0xece9d8, 0xaca899, 0xdcd8c4, 0x3c3c3c},
     {0xfff4cc, 0xe59700, 0xfbe1a0, 0xe59700},
     0x0054e3,
     {0x0054e3, 0xffffff},
     0x808080,
     {0xece9d8, 0x141414},
     0xece9d8},
    {213,  // Office 2003: blue gradients
     "Office 2003",
     {0x9ebef5, 0x1e1e1e},
     {0xddecfe, 0x9ebef5, 0x3b619c, 0x81a9e2, 0x002d96},
     {0xffeec2, 0x000080, 0xfe803e, 0x000080},
     0x002d96,
     {0x81a9e2, 0x1e1e1e},
     0x6e8cbe,
     {0x9ebef5, 0x141414},
     0xe3efff},
    {214,  // Visual Studio 2005 ("XP Gray")
     "Visual Studio.NET 2005",
     {0xe0dfe3, 0x1e1e1e},
     {0xfafaf9, 0xe5e5e8, 0xa5a5ac, 0xd6d6dc, 0x3c3c3c},
     {0xc1d2ee, 0x316ac5, 0x98b5e2, 0x316ac5},
     0x316ac5,
     {0xccc7ba, 0x1e1e1e},
     0x8c8c94,
     {0xe0dfe3, 0x141414},
     0xf0f0f2},
    {215,  // Office 2007 blue, the style every program starts with
     "Office 2007 (Blue Style)",
     {0xbfdbff, 0x15428b},
     {0xeaf2fc, 0xc7daf2, 0x8db2e3, 0xc2d9f1, 0x3e6aaa},
     {0xffe8a6, 0xdbb353, 0xffc46e, 0xc28a30},
     0x2b579a,
     {0xc2d9f1, 0x15428b},
     0xabc7ec,
     {0xbfdbff, 0x15428b},
     0xe9f1fb},
    {216,  // Office 2007 black: dark frame, silver panels
     "Office 2007 (Black Style)",
     {0x454545, 0xebebeb},
     {0xf4f4f4, 0xd8dade, 0xa0a3a8, 0xc8cbd0, 0x464646},
     {0xffe8a6, 0xdbb353, 0xffc46e, 0xc28a30},
     0x303030,
     {0x565656, 0xf0f0f0},
     0x626262,
     {0x454545, 0xebebeb},
     0xebecee},
    {217,  // Office 2007 silver
     "Office 2007 (Silver Style)",
     {0xd0d4dd, 0x1e1e1e},
     {0xf6f7f9, 0xdfe2e8, 0xa4aab6, 0xcdd2da, 0x4c535c},
     {0xffe8a6, 0xdbb353, 0xffc46e, 0xc28a30},
     0x5d6779,
     {0xcdd2da, 0x1e1e1e},
     0xa0a6b2,
     {0xd0d4dd, 0x141414},
     0xeff1f5},
    {218,  // Office 2007 aqua
     "Office 2007 (Aqua Style)",
     {0xc4d6e4, 0x1e1e1e},
     {0xf0f6fa, 0xcfdeea, 0x8caac2, 0xb7cfe0, 0x2c506c},
     {0xffe8a6, 0xdbb353, 0xffc46e, 0xc28a30},
     0x207096,
     {0xb7cfe0, 0x1e1e1e},
     0x80a0ba,
     {0xc4d6e4, 0x141414},
     0xecf2f7},
};
// clang-format on

// Every look shares these.
constexpr QRgb kButtonText = 0x141414;
constexpr QRgb kAccentText = 0xffffff;
// Becomes the palette's Highlight, under white HighlightedText, so selections look the same in
// every look.
constexpr QRgb kSelection = 0x337ecc;
constexpr QRgb kBase = 0xffffff;

// The row of a look; Office 2007 blue for an id without one.
const LookRow& RowOf(int id) {
  // The fallback row is noted during the same pass. The table must keep a row with the id
  // kOffice2007Blue, because the pointer is dereferenced after the loop without a check.
  const LookRow* blue = nullptr;
  for (const LookRow& row : kLooks) {
    if (row.id == id) return row;
    if (row.id == CMFCVisualManager::kOffice2007Blue) blue = &row;
  }
  return *blue;
}

// Fusion as Windows programs look: no icons on the buttons of dialogs and message boxes, and
// drop-down lists that keep the choice they show (CComboBoxChoice).
class CWindowsLikeStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == QStyle::SH_DialogButtonBox_ButtonsHaveIcons) return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
  // Qt polishes widgets before they are first shown, so combo boxes created at any later time are
  // reached without their own code calling Install. The base class goes first so that its setup is
  // in place.
  void polish(QWidget* widget) override {
    QProxyStyle::polish(widget);
    if (auto* box = qobject_cast<QComboBox*>(widget)) CComboBoxChoice::Install(box);
  }
  using QProxyStyle::polish;
};

}  // namespace

// Created on the first call. Holding a pointer means no destructor runs at exit, so the object
// cannot disappear before widgets that still use it during shutdown.
CMFCVisualManager& CMFCVisualManager::Instance() {
  static CMFCVisualManager* manager = new CMFCVisualManager;  // lives as long as the program
  return *manager;
}

// Unlike RowOf there is no fallback: an unknown id gives a null string, so a caller can tell that
// the look does not exist.
QString CMFCVisualManager::NameOf(int id) {
  for (const LookRow& row : kLooks) {
    if (row.id == id) return row.name;
  }
  return QString();
}

// An id outside the range stands for the Office 2007 style chosen last, the same rule as in
// SetLook. Neither the current look nor m_colors changes.
CVisualStyleColors CMFCVisualManager::ColorsOf(int id) const {
  if (id < kFirstLook || id > kLastLook) id = m_office2007Style;
  return BuildColors(id);
}

// QColor built from a QRgb ignores the alpha byte, so the table's 0xRRGGBB values come out opaque.
// A colour added to the struct must be copied here too, or it stays an invalid QColor.
CVisualStyleColors CMFCVisualManager::BuildColors(int id) const {
  const LookRow& row = RowOf(id);
  CVisualStyleColors c;
  c.frame = QColor(row.frame.ground);
  c.frameText = QColor(row.frame.text);
  c.panelTop = QColor(row.panel.top);
  c.panelBottom = QColor(row.panel.bottom);
  c.panelBorder = QColor(row.panel.border);
  c.panelCaption = QColor(row.panel.caption);
  c.panelCaptionText = QColor(row.panel.captionText);
  c.buttonText = QColor(kButtonText);
  c.hover = QColor(row.button.hover);
  c.hoverBorder = QColor(row.button.hoverBorder);
  c.pressed = QColor(row.button.pressed);
  c.pressedBorder = QColor(row.button.pressedBorder);
  c.accent = QColor(row.accent);
  c.accentText = QColor(kAccentText);
  c.selection = QColor(kSelection);
  c.paneCaption = QColor(row.paneCaption.ground);
  c.paneCaptionText = QColor(row.paneCaption.text);
  c.mdiBackground = QColor(row.mdiBackground);
  c.statusBar = QColor(row.statusBar.ground);
  c.statusBarText = QColor(row.statusBar.text);
  c.window = QColor(row.window);
  c.base = QColor(kBase);
  return c;
}

// Returns the look really applied, which can differ from the id passed. Ids from 215 up are also
// remembered as the Office 2007 style, and an id outside the range brings that one back: after 217
// and then 210, an id below kFirstLook selects 217 again.
int CMFCVisualManager::SetLook(int id) {
  if (id >= 215 && id <= kLastLook) m_office2007Style = id;
  m_look = (id >= kFirstLook && id <= kLastLook) ? id : m_office2007Style;
  // This must come before the palette and StyleSheet below, which both read m_colors.
  m_colors = BuildColors(m_look);

  // Without a QApplication, as in a program with only a QCoreApplication, the colours are still
  // set and the signal still goes out; just the widget styling is skipped.
  if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    if (!dynamic_cast<CWindowsLikeStyle*>(QApplication::style())) {
      QApplication::setStyle(new CWindowsLikeStyle(QStyleFactory::create("Fusion")));
    }
    // Starting from the style's standard palette instead of the current one keeps colours of the
    // previous look from lingering in roles not set below.
    QPalette palette = QApplication::style()->standardPalette();
    palette.setColor(QPalette::Window, m_colors.window);
    palette.setColor(QPalette::Base, m_colors.base);
    // Raises the brightness by 3 percent, enough to tell alternate rows apart: a window of
    // 0xd4d0c8 has the HSV value 212, which becomes 218.
    palette.setColor(QPalette::AlternateBase, m_colors.window.lighter(103));
    palette.setColor(QPalette::Button, m_colors.window);
    palette.setColor(QPalette::Highlight, m_colors.selection);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, QColor(255, 255, 225));
    palette.setColor(QPalette::ToolTipText, QColor(20, 20, 20));
    QApplication::setPalette(palette);
    application->setStyleSheet(StyleSheet());
  }
  // Emitted last, so listeners already find the new colours, palette and style sheet. It also
  // fires when the same look is chosen again.
  emit LookChanged(m_look);
  return m_look;
}

// Builds the sheet from one block per group of widgets. The object names in the selectors must
// match those the widgets set, or a rule silently applies to nothing. Each arg call replaces its
// numbered places in one pass, so a number may repeat or appear out of order, but the arguments
// must follow the numbers.
QString CMFCVisualManager::StyleSheet() const {
  const CVisualStyleColors& c = m_colors;
  QString css;
  css += QString(
             "QToolButton#RibbonButton, QToolButton#RibbonTabButton { border: 1px solid transparent;"
             " border-radius: 3px; padding: 2px; color: %1; background: transparent; }"
             "QToolButton#RibbonButton:hover, QToolButton#RibbonTabButton:hover { background: %2;"
             " border-color: %3; }"
             "QToolButton#RibbonButton:pressed, QToolButton#RibbonButton:checked,"
             " QToolButton#RibbonTabButton:pressed { background: %4; border-color: %5; }"
             "QToolButton#RibbonButton:disabled { color: #8c8c8c; }"
             "QToolButton#RibbonButton::menu-indicator, QToolButton#RibbonTabButton::menu-indicator {"
             " subcontrol-position: right center; }")
             .arg(Css(c.buttonText), Css(c.hover), Css(c.hoverBorder), Css(c.pressed), Css(c.pressedBorder));
  // On the frame's colour at rest; on the light hover and pressed grounds the buttons' own text
  // colour (the dark frames' light text would not read there).
  css += QString(
             "QToolButton#RibbonTabButton { color: %1; }"
             "QToolButton#RibbonTabButton:hover, QToolButton#RibbonTabButton:pressed { color: %2; }")
             .arg(Css(c.frameText), Css(c.buttonText));
  // The selected tab takes the panel's top colour and has no bottom border, so it blends into a
  // panel below it. Hovering only lightens the frame colour by 12 percent, which keeps the frame's
  // text colour readable.
  css += QString(
             "QTabBar#RibbonTabs { background: transparent; }"
             "QTabBar#RibbonTabs::tab { color: %1; background: transparent; border: 1px solid transparent;"
             " border-bottom: none; border-top-left-radius: 4px; border-top-right-radius: 4px;"
             " padding: 4px 16px 5px 16px; margin-right: 2px; margin-top: 3px; }"
             "QTabBar#RibbonTabs::tab:hover:!selected { background: %4; }"
             "QTabBar#RibbonTabs::tab:selected { color: %2; background: %3; border-color: %5; }")
             .arg(Css(c.frameText), Css(c.buttonText), Css(c.panelTop), Css(c.frame.lighter(112)),
                  Css(c.panelBorder));
  css += QString(
             "QLabel#RibbonPanelCaption { color: %1; background: %2; border-top: 1px solid %3;"
             " padding: 1px 4px 2px 4px; }"
             "QLabel#RibbonLabel { color: %4; }")
             .arg(Css(c.panelCaptionText), Css(c.panelCaption), Css(c.panelBorder), Css(c.buttonText));
  // The border is the accent darkened and the hover ground the accent lightened, so a look needs
  // to give only one colour. For 0x2b579a, darker(130) takes the HSV value from 154 to 118.
  css += QString(
             "QToolButton#RibbonAppButton { border: 1px solid %2; border-top-left-radius: 4px;"
             " border-top-right-radius: 4px; background: %1; color: %3; padding: 3px 14px 4px 10px;"
             " font-weight: bold; margin-top: 3px; }"
             "QToolButton#RibbonAppButton:hover { background: %4; }"
             "QToolButton#RibbonAppButton::menu-indicator { image: none; }")
             .arg(Css(c.accent), Css(c.accent.darker(130)), Css(c.accentText), Css(c.accent.lighter(125)));
  // The caption's buttons use the caption text colour at rest and borrow the ribbon's hover
  // ground.
  css += QString(
             "QWidget#PaneCaption { background: %1; }"
             "QLabel#PaneCaptionText { color: %2; font-weight: bold; }"
             "QToolButton#PaneCaptionButton { border: none; padding: 0px 3px; color: %2; }"
             "QToolButton#PaneCaptionButton:hover { background: %3; border-radius: 2px; }")
             .arg(Css(c.paneCaption), Css(c.paneCaptionText), Css(c.hover));
  // Disabled text is derived from the bar's ground, moved away from it in brightness so that it
  // stays visible but faint. The black look's 0x454545 has lightness 69, below 128, and is
  // lightened to about 0x757575; the blue look's 0xbfdbff has 223 and is darkened.
  css += QString(
             "QWidget#StatusBar { background: %1; }"
             "QLabel#StatusPane { color: %2; padding: 0px 4px; }"
             "QLabel#StatusPane:disabled { color: %3; }")
             .arg(Css(c.statusBar), Css(c.statusBarText),
                  Css(c.statusBar.lightness() < 128 ? c.statusBar.lighter(170) : c.statusBar.darker(135)));
  // Paints the gaps between docked panes in the frame colour; their 4 pixels are also the area the
  // user grabs to resize.
  css += QString("QMainWindow::separator { background: %1; width: 4px; height: 4px; }").arg(Css(c.frame));
  css += QString("QTabBar#MdiTabs::tab { padding: 4px 12px; }");
  return css;
}
