/*
 * Turns a button's command id, images and optional menu into a QToolButton and leads its clicks
 * back to the bar. MakeWidget fixes what depends on size and menu: icon, text layout, popup mode.
 * UpdateWidget then runs after each state change and touches only what may differ. A click passes
 * through Click, which hands the id to the bar that MakeWidget remembered.
 */
#include "platform/mfc-ui/CMFCRibbonButton.h"

#include <QMenu>
#include <QToolButton>
#include <algorithm>

#include "platform/mfc-ui/CContextMenuManager.h"
#include "platform/mfc-ui/CMFCRibbonBar.h"
#include "platform/mfc-ui/CMFCRibbonCategory.h"
#include "platform/mfc-ui/CMFCRibbonPanel.h"

namespace {

constexpr int kLargeIcon = 32;
constexpr int kSmallIcon = 16;
// A large button's text wider than this is broken into two lines, as MFC's ribbon does.
constexpr int kLargeTextWidth = 56;

}  // namespace

CMFCRibbonButton::CMFCRibbonButton(UINT id, const char* text, int smallImage, int largeImage,
                                   BOOL alwaysShowDescription)
    : CMFCRibbonBaseElement(id, text),
      m_smallImage(smallImage),
      m_largeImage(largeImage),
      m_alwaysShowDescription(alwaysShowDescription) {}

// Keeps its own copy of the menu. MakeWidget reads it, so a menu set later appears only when the
// widget is built again.
void CMFCRibbonButton::SetMenu(const CMenu& menu, BOOL isDefaultCommand, BOOL rightAlign) {
  m_menu = std::make_unique<CMenu>(menu);
  m_menuIsDefaultCommand = isDefaultCommand;
  m_menuRightAlign = rightAlign;
}

// An index of -1 gives an empty icon. Elements without a panel, such as those of the tab row, have
// no category and take the bar's default images.
QIcon CMFCRibbonButton::Icon(CMFCRibbonBar* bar, bool large) const {
  const int index = large ? m_largeImage : m_smallImage;
  if (index < 0) return QIcon();
  const CMFCRibbonPanel* panel = GetParentPanel();
  const CMFCRibbonCategory* category = panel ? panel->GetParentCategory() : nullptr;
  if (category) return category->GetImages(large).GetIcon(index);
  return bar ? bar->GetDefaultImages(large).GetIcon(index) : QIcon();
}

QString CMFCRibbonButton::ButtonText(const QFontMetrics& metrics, bool large) const {
  const QString text = DisplayText(GetText());
  if (!large || metrics.horizontalAdvance(text) <= kLargeTextWidth) return text;
  // Break at the blank nearest the middle.
  int best = -1;
  // In "Save All Files" (14 characters, middle 7) the blanks are at 4 and 8; 8 is nearer, giving
  // "Save All" over "Files". On a tie the first blank stays. A text without blanks remains on one
  // line.
  for (int i = 0; i < text.size(); ++i) {
    if (text[i] == ' ' && (best < 0 || std::abs(i - text.size() / 2) < std::abs(best - text.size() / 2)))
      best = i;
  }
  if (best < 0) return text;
  return text.left(best) + '\n' + text.mid(best + 1);
}

QWidget* CMFCRibbonButton::MakeWidget(CMFCRibbonBar* bar, QWidget* parent) {
  m_bar = bar;
  const bool large = IsLarge();
  auto* button = new QToolButton(parent);
  button->setObjectName(GetParentPanel() ? "RibbonButton" : "RibbonTabButton");
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);
  const QIcon icon = Icon(bar, large);
  button->setIcon(icon);
  button->setIconSize(QSize(large ? kLargeIcon : kSmallIcon, large ? kLargeIcon : kSmallIcon));
  if (large) {
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  } else {
    // Without an icon the text stands alone, without a text the icon does, and with both the text
    // goes beside the icon.
    button->setToolButtonStyle(icon.isNull() || GetText().IsEmpty()
                                   ? (icon.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly)
                                   : Qt::ToolButtonTextBesideIcon);
  }
  button->setText(ButtonText(button->fontMetrics(), large));
  // An explicit minimum replaces the button's own hint in a layout: it must keep the text whole,
  // or a narrow window squeezes the text under its neighbour's.
  if (large) button->setMinimumWidth(std::max(48, button->sizeHint().width()));

  if (m_menu) {
    QMenu* menu = CContextMenuManager::BuildMenu(*m_menu, bar ? bar->GetCommandTarget() : nullptr, button);
    button->setMenu(menu);
    button->setPopupMode(m_menuIsDefaultCommand ? QToolButton::MenuButtonPopup : QToolButton::InstantPopup);
    if (m_menuRightAlign) CContextMenuManager::AlignMenuRight(menu, button);
  }
  // The lambda holds this element, so the element must outlive its button. When the whole button
  // opens the menu, a click must not run the command as well.
  QObject::connect(button, &QToolButton::clicked, [this] {
    if (!m_menu || m_menuIsDefaultCommand) Click();
  });
  return button;
}

void CMFCRibbonButton::UpdateWidget() {
  CMFCRibbonBaseElement::UpdateWidget();
  auto* button = static_cast<QToolButton*>(GetWidget());
  const int check = GetCheckState();
  // The button becomes checkable only once a check arrives, because Qt toggles a checkable button
  // on every click and a plain command would then appear pressed.
  if (check != 0 && !button->isCheckable()) button->setCheckable(true);
  if (button->isCheckable()) button->setChecked(check != 0);
  // A large button keeps the text that MakeWidget broke into lines; setting it here would undo the
  // break.
  if (!IsLarge() && !GetText().IsEmpty()) button->setText(DisplayText(GetText()));
}

// Does nothing for id 0, for a disabled element, or before MakeWidget has stored a bar.
void CMFCRibbonButton::Click() {
  if (GetID() == 0 || IsDisabled()) return;
  if (m_bar) m_bar->ExecuteCommand(GetID());
}
