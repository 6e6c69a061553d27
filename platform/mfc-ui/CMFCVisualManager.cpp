#include "platform/mfc-ui/CMFCVisualManager.h"

#include <QApplication>
#include <QComboBox>
#include <QPalette>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>

#include "platform/mfc-ui/CComboBoxChoice.h"

namespace {

QString Css(const QColor& color) { return color.name(QColor::HexRgb); }

// The colours every look shares before its own are set.
CVisualStyleColors LightBase() {
  CVisualStyleColors c;
  c.frameText = QColor(30, 30, 30);
  c.panelCaptionText = QColor(60, 60, 60);
  c.buttonText = QColor(20, 20, 20);
  c.accentText = Qt::white;
  c.paneCaptionText = QColor(30, 30, 30);
  c.statusBarText = QColor(20, 20, 20);
  c.base = Qt::white;
  c.selection = QColor(51, 126, 204);
  return c;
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
  void polish(QWidget* widget) override {
    QProxyStyle::polish(widget);
    if (auto* box = qobject_cast<QComboBox*>(widget)) CComboBoxChoice::Install(box);
  }
  using QProxyStyle::polish;
};

}  // namespace

CMFCVisualManager& CMFCVisualManager::Instance() {
  static CMFCVisualManager* manager = new CMFCVisualManager;  // lives as long as the program
  return *manager;
}

QString CMFCVisualManager::NameOf(int id) {
  switch (id) {
    case 210:
      return "Windows 2000";
    case 211:
      return "Office XP";
    case 212:
      return "Windows XP";
    case 213:
      return "Office 2003";
    case 214:
      return "Visual Studio.NET 2005";
    case 215:
      return "Office 2007 (Blue Style)";
    case 216:
      return "Office 2007 (Black Style)";
    case 217:
      return "Office 2007 (Silver Style)";
    case 218:
      return "Office 2007 (Aqua Style)";
    default:
      return QString();
  }
}

CVisualStyleColors CMFCVisualManager::ColorsOf(int id) const {
  if (id < kFirstLook || id > kLastLook) id = m_office2007Style;
  return BuildColors(id);
}

CVisualStyleColors CMFCVisualManager::BuildColors(int id) const {
  CVisualStyleColors c = LightBase();
  switch (id) {
    case 210:  // classic grey with a navy accent
      c.frame = QColor(212, 208, 200);
      c.panelTop = QColor(224, 221, 214);
      c.panelBottom = QColor(212, 208, 200);
      c.panelBorder = QColor(160, 156, 148);
      c.panelCaption = QColor(200, 196, 188);
      c.hover = QColor(232, 230, 225);
      c.hoverBorder = QColor(128, 128, 128);
      c.pressed = QColor(190, 186, 178);
      c.pressedBorder = QColor(96, 96, 96);
      c.accent = QColor(10, 36, 106);
      c.paneCaption = QColor(10, 36, 106);
      c.paneCaptionText = Qt::white;
      c.mdiBackground = QColor(128, 128, 128);
      c.statusBar = QColor(212, 208, 200);
      c.window = QColor(212, 208, 200);
      break;
    case 211:  // Office XP: light with blue hover
      c.frame = QColor(236, 233, 226);
      c.panelTop = QColor(250, 249, 246);
      c.panelBottom = QColor(236, 233, 226);
      c.panelBorder = QColor(172, 168, 153);
      c.panelCaption = QColor(222, 219, 210);
      c.hover = QColor(193, 210, 238);
      c.hoverBorder = QColor(49, 106, 197);
      c.pressed = QColor(152, 181, 226);
      c.pressedBorder = QColor(49, 106, 197);
      c.accent = QColor(49, 106, 197);
      c.paneCaption = QColor(222, 219, 210);
      c.mdiBackground = QColor(171, 171, 171);
      c.statusBar = QColor(236, 233, 226);
      c.window = QColor(240, 238, 233);
      break;
    case 212:  // Windows XP: beige with blue captions
      c.frame = QColor(236, 233, 216);
      c.panelTop = QColor(250, 249, 240);
      c.panelBottom = QColor(236, 233, 216);
      c.panelBorder = QColor(172, 168, 153);
      c.panelCaption = QColor(220, 216, 196);
      c.hover = QColor(255, 244, 204);
      c.hoverBorder = QColor(229, 151, 0);
      c.pressed = QColor(251, 225, 160);
      c.pressedBorder = QColor(229, 151, 0);
      c.accent = QColor(0, 84, 227);
      c.paneCaption = QColor(0, 84, 227);
      c.paneCaptionText = Qt::white;
      c.mdiBackground = QColor(128, 128, 128);
      c.statusBar = QColor(236, 233, 216);
      c.window = QColor(236, 233, 216);
      break;
    case 213:  // Office 2003: blue gradients
      c.frame = QColor(158, 190, 245);
      c.panelTop = QColor(221, 236, 254);
      c.panelBottom = QColor(158, 190, 245);
      c.panelBorder = QColor(59, 97, 156);
      c.panelCaption = QColor(129, 169, 226);
      c.panelCaptionText = QColor(0, 45, 150);
      c.hover = QColor(255, 238, 194);
      c.hoverBorder = QColor(0, 0, 128);
      c.pressed = QColor(254, 128, 62);
      c.pressedBorder = QColor(0, 0, 128);
      c.accent = QColor(0, 45, 150);
      c.paneCaption = QColor(129, 169, 226);
      c.mdiBackground = QColor(110, 140, 190);
      c.statusBar = QColor(158, 190, 245);
      c.window = QColor(227, 239, 255);
      break;
    case 214:  // Visual Studio 2005 ("XP Gray")
      c.frame = QColor(224, 223, 227);
      c.panelTop = QColor(250, 250, 249);
      c.panelBottom = QColor(229, 229, 232);
      c.panelBorder = QColor(165, 165, 172);
      c.panelCaption = QColor(214, 214, 220);
      c.hover = QColor(193, 210, 238);
      c.hoverBorder = QColor(49, 106, 197);
      c.pressed = QColor(152, 181, 226);
      c.pressedBorder = QColor(49, 106, 197);
      c.accent = QColor(49, 106, 197);
      c.paneCaption = QColor(204, 199, 186);
      c.mdiBackground = QColor(140, 140, 148);
      c.statusBar = QColor(224, 223, 227);
      c.window = QColor(240, 240, 242);
      break;
    case 216:  // Office 2007 black: dark frame, silver panels
      c.frame = QColor(69, 69, 69);
      c.frameText = QColor(235, 235, 235);
      c.panelTop = QColor(244, 244, 244);
      c.panelBottom = QColor(216, 218, 222);
      c.panelBorder = QColor(160, 163, 168);
      c.panelCaption = QColor(200, 203, 208);
      c.panelCaptionText = QColor(70, 70, 70);
      c.hover = QColor(255, 232, 166);
      c.hoverBorder = QColor(219, 179, 83);
      c.pressed = QColor(255, 196, 110);
      c.pressedBorder = QColor(194, 138, 48);
      c.accent = QColor(48, 48, 48);
      c.paneCaption = QColor(86, 86, 86);
      c.paneCaptionText = QColor(240, 240, 240);
      c.mdiBackground = QColor(98, 98, 98);
      c.statusBar = QColor(69, 69, 69);
      c.statusBarText = QColor(235, 235, 235);
      c.window = QColor(235, 236, 238);
      break;
    case 217:  // Office 2007 silver
      c.frame = QColor(208, 212, 221);
      c.panelTop = QColor(246, 247, 249);
      c.panelBottom = QColor(223, 226, 232);
      c.panelBorder = QColor(164, 170, 182);
      c.panelCaption = QColor(205, 210, 218);
      c.panelCaptionText = QColor(76, 83, 92);
      c.hover = QColor(255, 232, 166);
      c.hoverBorder = QColor(219, 179, 83);
      c.pressed = QColor(255, 196, 110);
      c.pressedBorder = QColor(194, 138, 48);
      c.accent = QColor(93, 103, 121);
      c.paneCaption = QColor(205, 210, 218);
      c.mdiBackground = QColor(160, 166, 178);
      c.statusBar = QColor(208, 212, 221);
      c.window = QColor(239, 241, 245);
      break;
    case 218:  // Office 2007 aqua
      c.frame = QColor(196, 214, 228);
      c.panelTop = QColor(240, 246, 250);
      c.panelBottom = QColor(207, 222, 234);
      c.panelBorder = QColor(140, 170, 194);
      c.panelCaption = QColor(183, 207, 224);
      c.panelCaptionText = QColor(44, 80, 108);
      c.hover = QColor(255, 232, 166);
      c.hoverBorder = QColor(219, 179, 83);
      c.pressed = QColor(255, 196, 110);
      c.pressedBorder = QColor(194, 138, 48);
      c.accent = QColor(32, 112, 150);
      c.paneCaption = QColor(183, 207, 224);
      c.mdiBackground = QColor(128, 160, 186);
      c.statusBar = QColor(196, 214, 228);
      c.window = QColor(236, 242, 247);
      break;
    default:  // 215, Office 2007 blue
      c.frame = QColor(191, 219, 255);
      c.frameText = QColor(21, 66, 139);
      c.panelTop = QColor(234, 242, 252);
      c.panelBottom = QColor(199, 218, 242);
      c.panelBorder = QColor(141, 178, 227);
      c.panelCaption = QColor(194, 217, 241);
      c.panelCaptionText = QColor(62, 106, 170);
      c.hover = QColor(255, 232, 166);
      c.hoverBorder = QColor(219, 179, 83);
      c.pressed = QColor(255, 196, 110);
      c.pressedBorder = QColor(194, 138, 48);
      c.accent = QColor(43, 87, 154);
      c.paneCaption = QColor(194, 217, 241);
      c.paneCaptionText = QColor(21, 66, 139);
      c.mdiBackground = QColor(171, 199, 236);
      c.statusBar = QColor(191, 219, 255);
      c.statusBarText = QColor(21, 66, 139);
      c.window = QColor(233, 241, 251);
      break;
  }
  return c;
}

int CMFCVisualManager::SetLook(int id) {
  if (id >= 215 && id <= kLastLook) m_office2007Style = id;
  m_look = (id >= kFirstLook && id <= kLastLook) ? id : m_office2007Style;
  m_colors = BuildColors(m_look);

  if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    if (!dynamic_cast<CWindowsLikeStyle*>(QApplication::style())) {
      QApplication::setStyle(new CWindowsLikeStyle(QStyleFactory::create("Fusion")));
    }
    QPalette palette = QApplication::style()->standardPalette();
    palette.setColor(QPalette::Window, m_colors.window);
    palette.setColor(QPalette::Base, m_colors.base);
    palette.setColor(QPalette::AlternateBase, m_colors.window.lighter(103));
    palette.setColor(QPalette::Button, m_colors.window);
    palette.setColor(QPalette::Highlight, m_colors.selection);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, QColor(255, 255, 225));
    palette.setColor(QPalette::ToolTipText, QColor(20, 20, 20));
    QApplication::setPalette(palette);
    application->setStyleSheet(StyleSheet());
  }
  emit LookChanged(m_look);
  return m_look;
}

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
  css += QString(
             "QToolButton#RibbonAppButton { border: 1px solid %2; border-top-left-radius: 4px;"
             " border-top-right-radius: 4px; background: %1; color: %3; padding: 3px 14px 4px 10px;"
             " font-weight: bold; margin-top: 3px; }"
             "QToolButton#RibbonAppButton:hover { background: %4; }"
             "QToolButton#RibbonAppButton::menu-indicator { image: none; }")
             .arg(Css(c.accent), Css(c.accent.darker(130)), Css(c.accentText), Css(c.accent.lighter(125)));
  css += QString(
             "QWidget#PaneCaption { background: %1; }"
             "QLabel#PaneCaptionText { color: %2; font-weight: bold; }"
             "QToolButton#PaneCaptionButton { border: none; padding: 0px 3px; color: %2; }"
             "QToolButton#PaneCaptionButton:hover { background: %3; border-radius: 2px; }")
             .arg(Css(c.paneCaption), Css(c.paneCaptionText), Css(c.hover));
  css += QString(
             "QWidget#StatusBar { background: %1; }"
             "QLabel#StatusPane { color: %2; padding: 0px 4px; }"
             "QLabel#StatusPane:disabled { color: %3; }")
             .arg(Css(c.statusBar), Css(c.statusBarText),
                  Css(c.statusBar.lightness() < 128 ? c.statusBar.lighter(170) : c.statusBar.darker(135)));
  css += QString("QMainWindow::separator { background: %1; width: 4px; height: 4px; }").arg(Css(c.frame));
  css += QString("QTabBar#MdiTabs::tab { padding: 4px 12px; }");
  return css;
}
