/*
 * Builds a ribbon out of Qt widgets: a tab row over a stack with one page per category. Changes to
 * the categories, the application button or the tab elements only schedule a layout; RecalcLayout
 * then makes the widgets anew, and FitPanels decides which panels show whole and which fold into a
 * button. m_pagePanels runs parallel to the page stack, so a page and its panel list share one
 * index. Commands go to the target given to Create, and a timer keeps asking it for their state.
 */
#include "platform/mfc-ui/CMFCRibbonBar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMainWindow>
#include <QPainter>
#include <QScreen>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdlib>
#include <functional>
#include <utility>

#include "platform/mfc-ui/CMFCRibbonMainPanel.h"
#include "platform/mfc-ui/CMFCVisualManager.h"
#include "platform/mfc-ui/CRibbonApplicationMenu.h"
#include "platform/mfc-ui/core/CCmdTarget.h"

namespace {

constexpr int kTabRowHeight = 30;
// A state that changes outside ExecuteCommand shows after about this long, since the target is
// polled.
constexpr int kUpdateIntervalMs = 250;
constexpr int kRibbonPointSize = 9;

// The panels' height: a large button (32-pixel icon over two lines of text) over the caption.
int PageHeight(const QFontMetrics& metrics) {
  // With a line spacing and a font height of 15, the button takes 32 + 30 + 12 = 74 and the
  // caption 20, which gives a page of 106 pixels.
  const int button = 32 + 2 * metrics.lineSpacing() + 12;
  const int caption = metrics.height() + 5;
  return button + caption + 12;
}

// The text of a collapsed panel's button: the panel's name on two lines where it has a blank,
// as a large button's text, and the arrow of a drop-down.
QString CollapsedText(const QString& name) {
  // Picks the blank nearest the middle, the earlier one on a tie. "Page Setup Tools" has 16
  // characters and blanks at 4 and 10; 10 is closer to 8, so the text breaks before "Tools". A
  // name without a blank stays on one line.
  int best = -1;
  for (int i = 0; i < name.size(); ++i) {
    if (name[i] == ' ' && (best < 0 || std::abs(i - name.size() / 2) < std::abs(best - name.size() / 2)))
      best = i;
  }
  const QString text = best < 0 ? name : name.left(best) + '\n' + name.mid(best + 1);
  return text + QString::fromUtf8(" \u25BE");
}

// A collapsed panel's controls under its button while the popup is open: the panel's widget is
// lent to the popup, and `closed` gives it back to its page.
class CRibbonPanelPopup : public QFrame {
 public:
  // The callback has to take the lent panel out again: the popup deletes itself on closing, and
  // its child widgets go with it.
  CRibbonPanelPopup(QWidget* parent, std::function<void()> closed)
      : QFrame(parent, Qt::Popup), m_closed(std::move(closed)) {
    setObjectName("RibbonPanelPopup");
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, CMFCVisualManager::Instance().Colors().panelTop);
    setPalette(colours);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
  }

 protected:
  void hideEvent(QHideEvent* event) override {
    // The callback is cleared before it is called, so it runs once even if the popup is hidden
    // again. Hiding comes before the deletion, so the panel is still alive here.
    if (m_closed) std::exchange(m_closed, nullptr)();
    QFrame::hideEvent(event);
  }

 private:
  std::function<void()> m_closed;
};

}  // namespace

CMFCRibbonBar::CMFCRibbonBar(QWidget* parent) : QWidget(parent) {
  setObjectName("RibbonBar");
  QFont ribbonFont = font();
  ribbonFont.setPointSize(kRibbonPointSize);
  setFont(ribbonFont);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  m_tabRow = new QWidget(this);
  m_tabRow->setObjectName("RibbonTabRow");
  m_tabRow->setFixedHeight(kTabRowHeight);
  auto* row = new QHBoxLayout(m_tabRow);
  row->setContentsMargins(4, 0, 6, 0);
  row->setSpacing(6);
  m_appButtonWidget = new QToolButton(m_tabRow);
  m_appButtonWidget->setObjectName("RibbonAppButton");
  m_appButtonWidget->setFocusPolicy(Qt::NoFocus);
  m_appButtonWidget->setIconSize(QSize(20, 20));
  m_appButtonWidget->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  m_appButtonWidget->hide();
  connect(m_appButtonWidget, &QToolButton::clicked, this, &CMFCRibbonBar::ShowApplicationMenu);
  row->addWidget(m_appButtonWidget, 0, Qt::AlignBottom);
  m_tabs = new QTabBar(m_tabRow);
  m_tabs->setObjectName("RibbonTabs");
  m_tabs->setDrawBase(false);
  m_tabs->setExpanding(false);
  m_tabs->setFocusPolicy(Qt::NoFocus);
  row->addWidget(m_tabs, 0, Qt::AlignBottom);
  row->addStretch(1);
  m_tabElementBox = new QWidget(m_tabRow);
  auto* tabElements = new QHBoxLayout(m_tabElementBox);
  tabElements->setContentsMargins(0, 0, 0, 0);
  tabElements->setSpacing(2);
  row->addWidget(m_tabElementBox, 0, Qt::AlignVCenter);
  layout->addWidget(m_tabRow);

  m_pages = new QStackedWidget(this);
  // Measured after setFont above, so the height follows the ribbon's own font and not the
  // inherited one.
  m_pages->setFixedHeight(PageHeight(fontMetrics()));
  layout->addWidget(m_pages);

  // Switching tabs, by the user or through SetActiveCategory, ends up here, which keeps the page
  // and m_activeIndex in step with the tab bar. An empty tab bar reports -1, which must not
  // replace the remembered index.
  connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
    if (index < 0) return;
    m_activeIndex = index;
    m_pages->setCurrentIndex(index);
    update();
  });
  m_updateTimer = new QTimer(this);
  m_updateTimer->setInterval(kUpdateIntervalMs);
  connect(m_updateTimer, &QTimer::timeout, this, &CMFCRibbonBar::UpdateCommandStates);
  // A repaint is enough for the bar's background, as paintEvent fetches the colours each time.
  connect(&CMFCVisualManager::Instance(), &CMFCVisualManager::LookChanged, this, [this] { update(); });
}

CMFCRibbonBar::~CMFCRibbonBar() = default;

// The frame takes ownership of the bar as its menu widget. Polling starts here, not in the
// constructor; with a null target the bar still shows, but commands and state updates do nothing.
BOOL CMFCRibbonBar::Create(QMainWindow* frame, CCmdTarget* target) {
  if (!frame) return FALSE;
  m_frame = frame;
  m_target = target;
  frame->setMenuWidget(this);
  m_updateTimer->start();
  return TRUE;
}

void CMFCRibbonBar::SetApplicationButton(CMFCRibbonApplicationButton* button, QSize size) {
  m_applicationButton = button;
  m_applicationButtonSize = size;
  ScheduleLayout();
}

// A second call replaces the earlier main category, so pointers to the old one must not be kept.
// It gets no tab; its main panel opens from the application button, and its images serve as the
// bar's defaults.
CMFCRibbonCategory* CMFCRibbonBar::AddMainCategory(const char* name, const CMFCToolBarImages& smallImages,
                                                   const CMFCToolBarImages& largeImages) {
  m_mainCategory = std::make_unique<CMFCRibbonCategory>(this, name, smallImages, largeImages);
  ScheduleLayout();
  return m_mainCategory.get();
}

// The page is built later by the scheduled layout, which leaves the caller time to fill the
// returned category with panels first.
CMFCRibbonCategory* CMFCRibbonBar::AddCategory(const char* name, const CMFCToolBarImages& smallImages,
                                               const CMFCToolBarImages& largeImages) {
  m_categories.push_back(std::make_unique<CMFCRibbonCategory>(this, name, smallImages, largeImages));
  ScheduleLayout();
  return m_categories.back().get();
}

// The bar owns the element from here on; its widget is made anew by each BuildTabRow.
void CMFCRibbonBar::AddToTabs(CMFCRibbonBaseElement* element) {
  if (!element) return;
  m_tabElements.emplace_back(element);
  ScheduleLayout();
}

CMFCRibbonMainPanel* CMFCRibbonBar::GetMainPanel() const {
  if (!m_mainCategory) return nullptr;
  for (int i = 0; i < m_mainCategory->GetPanelCount(); ++i) {
    if (auto* panel = dynamic_cast<CMFCRibbonMainPanel*>(m_mainCategory->GetPanel(i))) return panel;
  }
  return nullptr;
}

CMFCRibbonCategory* CMFCRibbonBar::GetCategory(int index) const {
  if (index < 0 || index >= GetCategoryCount()) return nullptr;
  return m_categories[static_cast<std::size_t>(index)].get();
}

CMFCRibbonBaseElement* CMFCRibbonBar::GetTabElement(int index) const {
  if (index < 0 || index >= GetTabElementCount()) return nullptr;
  return m_tabElements[static_cast<std::size_t>(index)].get();
}

CMFCRibbonCategory* CMFCRibbonBar::GetActiveCategory() const { return GetCategory(m_activeIndex); }

// Before the first layout there are no tabs yet, so just the index is kept and RecalcLayout
// applies it. Otherwise the tab bar's signal switches the page. A category that is not in the list
// gives FALSE and changes nothing.
BOOL CMFCRibbonBar::SetActiveCategory(CMFCRibbonCategory* category) {
  for (int i = 0; i < GetCategoryCount(); ++i) {
    if (GetCategory(i) != category) continue;
    m_activeIndex = i;
    if (i < m_tabs->count()) m_tabs->setCurrentIndex(i);
    return TRUE;
  }
  return FALSE;
}

// Searches the categories, then the main panel with its bottom elements, then the tab elements;
// the first match wins when an ID occurs twice. Bottom and tab elements are compared by their own
// ID alone.
CMFCRibbonBaseElement* CMFCRibbonBar::FindByID(UINT id) const {
  for (const auto& category : m_categories) {
    for (int p = 0; p < category->GetPanelCount(); ++p) {
      if (CMFCRibbonBaseElement* element = category->GetPanel(p)->FindByID(id)) return element;
    }
  }
  if (CMFCRibbonMainPanel* mainPanel = GetMainPanel()) {
    if (CMFCRibbonBaseElement* element = mainPanel->FindByID(id)) return element;
    for (int i = 0; i < mainPanel->GetBottomCount(); ++i) {
      if (mainPanel->GetBottomElement(i)->GetID() == id) return mainPanel->GetBottomElement(i);
    }
  }
  for (const auto& element : m_tabElements) {
    if (element->GetID() == id) return element.get();
  }
  return nullptr;
}

// The reference points into the main category when there is one, so it must not outlive a call to
// AddMainCategory.
const CMFCToolBarImages& CMFCRibbonBar::GetDefaultImages(bool large) const {
  return m_mainCategory ? m_mainCategory->GetImages(large) : m_noImages;
}

BOOL CMFCRibbonBar::ExecuteCommand(UINT id) {
  if (!m_target) return FALSE;
  const BOOL handled = m_target->ExecuteCommand(id);
  // Refreshed at once, so that buttons depending on the command's effect do not wait for the next
  // timer tick.
  UpdateCommandStates();
  return handled;
}

void CMFCRibbonBar::UpdateCommandStates() {
  if (!m_target) return;
  // Each element gets a fresh CCmdUI, which the target fills in and the element then applies.
  // Separators and elements with ID 0 stand for no command and are skipped.
  const auto update = [this](CMFCRibbonBaseElement* element) {
    if (element->GetID() == 0 || element->IsSeparator()) return;
    CCmdUI ui(element->GetID());
    ui.DoUpdate(m_target);
    element->ApplyCommandState(ui);
  };
  for (const auto& category : m_categories) {
    for (int p = 0; p < category->GetPanelCount(); ++p) {
      CMFCRibbonPanel* panel = category->GetPanel(p);
      for (int e = 0; e < panel->GetCount(); ++e) update(panel->GetElement(e));
    }
  }
  if (CMFCRibbonMainPanel* mainPanel = GetMainPanel()) {
    for (int e = 0; e < mainPanel->GetCount(); ++e) update(mainPanel->GetElement(e));
    for (int e = 0; e < mainPanel->GetBottomCount(); ++e) update(mainPanel->GetBottomElement(e));
  }
  for (const auto& element : m_tabElements) update(element.get());
}

void CMFCRibbonBar::ShowApplicationMenu() {
  CMFCRibbonMainPanel* mainPanel = GetMainPanel();
  if (!mainPanel) return;
  // The states are brought up to date before the menu is built from the panel's elements. Each
  // click makes a new menu, which deletes itself when closed.
  UpdateCommandStates();
  auto* menu = new CRibbonApplicationMenu(this, mainPanel);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->Popup(m_appButtonWidget->mapToGlobal(QPoint(0, m_appButtonWidget->height())));
}

// Merges a run of changes into one layout: adding five categories in a row rebuilds the pages
// once, when control returns to the event loop.
void CMFCRibbonBar::ScheduleLayout() {
  if (m_layoutScheduled) return;
  m_layoutScheduled = true;
  QTimer::singleShot(0, this, [this] {
    // The flag is tested again because showEvent may have done the layout in the meantime.
    if (m_layoutScheduled) RecalcLayout();
  });
}

// A pending layout is done now, so the bar does not appear empty first. The panels are fitted
// again after the base class has handled the event.
void CMFCRibbonBar::showEvent(QShowEvent* event) {
  if (m_layoutScheduled) RecalcLayout();
  QWidget::showEvent(event);
  FitPanels();
}

void CMFCRibbonBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FitPanels();
}

// Makes the widgets of the tab row and the pages from scratch. The order matters: the pages must
// exist before an index is selected, before states are applied to their widgets and before their
// widths are measured.
void CMFCRibbonBar::RecalcLayout() {
  m_layoutScheduled = false;
  BuildTabRow();
  while (m_pages->count() > 0) {
    // Deleting a page deletes the panel widgets still in it. A panel lent to an open popup has
    // another parent and is dealt with when that popup closes.
    QWidget* page = m_pages->widget(0);
    m_pages->removeWidget(page);
    delete page;
  }
  // Cleared before the loop because BuildPage takes the list's size as its page index.
  m_pagePanels.clear();
  for (const auto& category : m_categories) m_pages->addWidget(BuildPage(category.get()));
  // An index past the end falls back to the last category: 3 with two categories gives min(3, 1) =
  // 1, and no categories give 0.
  const int active = std::min(m_activeIndex, std::max(0, GetCategoryCount() - 1));
  m_tabs->setCurrentIndex(active);
  // Set directly as well, since the tab bar sends no signal when the index is already current, as
  // with 0 after the tabs were added.
  m_pages->setCurrentIndex(active);
  UpdateCommandStates();
  KeepRequiredWidth();
  FitPanels();
}

// The narrowest usable width: the tab row's minimum or the widest page with its panels all folded,
// whichever is larger. With margins of 8, spacing 4 and three buttons of 60, a page needs 8 + 3 *
// 64 = 200.
int CMFCRibbonBar::GetRequiredWidth() const {
  int width = m_tabRow->minimumSizeHint().width();
  for (size_t p = 0; p < m_pagePanels.size() && static_cast<int>(p) < m_pages->count(); ++p) {
    const QLayout* layout = m_pages->widget(static_cast<int>(p))->layout();
    const QMargins margins = layout->contentsMargins();
    int folded = margins.left() + margins.right();
    for (const PagePanel& panel : m_pagePanels[p]) {
      if (panel.collapsed) folded += panel.collapsed->sizeHint().width() + layout->spacing();
    }
    width = std::max(width, folded);
  }
  return width;
}

bool CMFCRibbonBar::IsPanelCollapsed(const CMFCRibbonCategory* category, int panelIndex) const {
  return GetCollapsedPanelButton(category, panelIndex) != nullptr;
}

// Null for an unknown category, an index out of range, a panel shown whole, or before the first
// layout.
QToolButton* CMFCRibbonBar::GetCollapsedPanelButton(const CMFCRibbonCategory* category,
                                                    int panelIndex) const {
  for (int p = 0; p < GetCategoryCount() && p < static_cast<int>(m_pagePanels.size()); ++p) {
    if (GetCategory(p) != category) continue;
    if (panelIndex < 0 || panelIndex >= static_cast<int>(m_pagePanels[p].size())) return nullptr;
    QToolButton* button = m_pagePanels[p][panelIndex].collapsed;
    // isHidden tells of the button's own flag, so the answer also holds for pages behind the
    // current one, where isVisible would be false.
    return button != nullptr && !button->isHidden() ? button : nullptr;
  }
  return nullptr;
}

// Folds panels from the right until the page fits. All pages are fitted, not just the current one,
// so switching tabs needs no further work. Size hints are used because hidden widgets have no
// up-to-date width.
void CMFCRibbonBar::FitPanels() {
  const int available = m_pages->contentsRect().width();
  if (available <= 0) return;
  // Both bounds are tested because BuildPage adds a page's panel list before RecalcLayout adds the
  // page to the stack.
  for (size_t p = 0; p < m_pagePanels.size() && static_cast<int>(p) < m_pages->count(); ++p) {
    QWidget* page = m_pages->widget(static_cast<int>(p));
    const QLayout* layout = page->layout();
    std::vector<PagePanel>& panels = m_pagePanels[p];
    const int count = static_cast<int>(panels.size());
    // The panels and the stretch after them, with the layout's spacing between them.
    int total =
        layout->contentsMargins().left() + layout->contentsMargins().right() + layout->spacing() * count;
    std::vector<int> whole(count), folded(count);
    for (int i = 0; i < count; ++i) {
      whole[i] = panels[i].whole ? panels[i].whole->sizeHint().width() : 0;
      folded[i] = panels[i].collapsed ? panels[i].collapsed->sizeHint().width() : 0;
      total += whole[i];
    }
    std::vector<bool> collapsed(count, false);
    int firstCollapsed = count;
    while (firstCollapsed > 0 && total > available) {
      --firstCollapsed;
      collapsed[firstCollapsed] = true;
      total += folded[firstCollapsed] - whole[firstCollapsed];
    }
    // Smaller panels after a large one that had to collapse may show whole again.
    for (int i = firstCollapsed + 1; i < count; ++i) {
      // With 400 available, margins and spacing of 20, panels of 200, 180 and 70 and buttons of
      // 60, 60 and 50, the total of 470 drops to 450 and then 330 as the third and second fold.
      // The third then fits again at 330 + 70 - 50 = 350; the second stays folded.
      if (total + whole[i] - folded[i] > available) continue;
      collapsed[i] = false;
      total += whole[i] - folded[i];
    }
    for (int i = 0; i < count; ++i) {
      if (!panels[i].whole || !panels[i].collapsed) continue;
      // A panel lent to its popup stays there, its button shown, until the popup closes.
      const bool lent = panels[i].whole->parentWidget() != page;
      const bool collapse = lent || collapsed[i];
      if (!lent) panels[i].whole->setVisible(!collapse);
      panels[i].collapsed->setVisible(collapse);
    }
  }
}

// Moves the panel's real widget into a popup instead of making a copy, so the same controls work
// in both places. A panel whose parent is no longer its page is already lent, and the call does
// nothing.
void CMFCRibbonBar::ShowCollapsedPanel(int page, int panel) {
  if (page < 0 || page >= static_cast<int>(m_pagePanels.size()) || panel < 0 ||
      panel >= static_cast<int>(m_pagePanels[page].size())) {
    return;
  }
  const PagePanel& entry = m_pagePanels[page][panel];
  QWidget* home = m_pages->widget(page);
  if (!entry.whole || !entry.collapsed || home == nullptr || entry.whole->parentWidget() != home) return;
  auto* popup = new CRibbonPanelPopup(
      this, [this, home = QPointer<QWidget>(home), whole = entry.whole, button = entry.collapsed] {
        if (!whole) return;
        if (!home || !button) {  // the page was built again meanwhile
          whole->deleteLater();
          return;
        }
        // Goes back in front of its button, the order BuildPage made. FitPanels then sees the page
        // as its parent again and chooses which of the two to show.
        whole->hide();
        whole->setParent(home);
        auto* layout = static_cast<QBoxLayout*>(home->layout());
        layout->insertWidget(layout->indexOf(button), whole);
        FitPanels();
      });
  // Leaves the page's layout before entering the popup's, as a widget belongs to one layout at a
  // time. The change of parent is also what marks it as lent.
  static_cast<QBoxLayout*>(home->layout())->removeWidget(entry.whole);
  popup->layout()->addWidget(entry.whole);
  entry.whole->show();
  // Sized before it is placed, because the position depends on the popup's width.
  popup->adjustSize();
  // Under the button, kept on its screen where the panel is wider than the room to its right.
  QPoint place = entry.collapsed->mapToGlobal(QPoint(0, entry.collapsed->height()));
  if (const QScreen* screen = entry.collapsed->screen()) {
    const QRect room = screen->availableGeometry();
    // QRect's right() is the last pixel inside, hence the + 1. On a screen ending at 1919, a popup
    // 400 wide under a button at 1700 moves to 1520. One wider than the screen starts at its left
    // edge.
    place.setX(std::max(room.left(), std::min(place.x(), room.right() + 1 - popup->width())));
  }
  popup->move(place);
  popup->show();
}

QToolButton* CMFCRibbonBar::MakeCollapsedButton(QWidget* page, QWidget* whole, const CMFCRibbonPanel* panel) {
  auto* button = new QToolButton(page);
  button->setObjectName("RibbonButton");
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);
  button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  button->setIconSize(QSize(32, 32));
  // The panel's first control with an icon lends it to the button; a panel without icons gets a
  // button with text alone.
  for (const QToolButton* control : whole->findChildren<QToolButton*>()) {
    if (control->icon().isNull()) continue;
    button->setIcon(control->icon());
    break;
  }
  const QString name = CMFCRibbonBaseElement::DisplayText(panel->GetName());
  button->setText(CollapsedText(name));
  button->setToolTip(name);
  button->setSizePolicy(button->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
  // Starts hidden; FitPanels shows it when the panel has to fold.
  button->hide();
  return button;
}

// Stops the window from getting narrower than the folded panels need, the point beyond which
// FitPanels has nothing left to fold.
void CMFCRibbonBar::KeepRequiredWidth() {
  const int width = GetRequiredWidth();
  setMinimumWidth(width);
  if (m_frame == nullptr) return;
  // The frame's own layout knows nothing of the bar's width; its other parts (status bar, central
  // widget) may still need more.
  const int others = m_frame->layout() != nullptr ? m_frame->layout()->minimumSize().width() : 0;
  m_frame->setMinimumWidth(std::max(width, others));
}

void CMFCRibbonBar::BuildTabRow() {
  if (m_applicationButton) {
    m_appButtonWidget->setIcon(m_applicationButton->GetImage());
    // Keeps what precedes the line break: "File\nf" shows as "File". An empty text switches the
    // button to its icon alone.
    const QString text = QString::fromUtf8(m_applicationButton->GetText().GetString()).section('\n', 0, 0);
    m_appButtonWidget->setText(text);
    m_appButtonWidget->setToolButtonStyle(text.isEmpty() ? Qt::ToolButtonIconOnly
                                                         : Qt::ToolButtonTextBesideIcon);
    m_appButtonWidget->setToolTip(QString::fromUtf8(m_applicationButton->GetToolTip().GetString()));
    // The requested width counts up to 60: 45 stays 45, 120 becomes 60.
    m_appButtonWidget->setMinimumWidth(std::min(m_applicationButtonSize.width(), 60));
    m_appButtonWidget->show();
  }
  {
    // Without the blocker, removing and adding tabs would report index changes and overwrite
    // m_activeIndex, which RecalcLayout needs to select the former tab again.
    const QSignalBlocker blocker(m_tabs);
    while (m_tabs->count() > 0) m_tabs->removeTab(0);
    for (const auto& category : m_categories)
      m_tabs->addTab(CMFCRibbonBaseElement::DisplayText(category->GetName()));
  }
  QLayout* layout = m_tabElementBox->layout();
  while (QLayoutItem* item = layout->takeAt(0)) {
    // Deleting a layout item does not delete its widget, so both are deleted here.
    delete item->widget();
    delete item;
  }
  for (const auto& element : m_tabElements) layout->addWidget(element->CreateWidget(this, m_tabElementBox));
}

// Puts each panel next to its folded button, with one of the two to be shown by FitPanels, and a
// stretch at the end that keeps the panels to the left.
QWidget* CMFCRibbonBar::BuildPage(CMFCRibbonCategory* category) {
  auto* page = new QWidget(m_pages);
  page->setObjectName("RibbonPage");
  auto* layout = new QHBoxLayout(page);
  layout->setContentsMargins(4, 3, 4, 3);
  layout->setSpacing(4);
  // Read before emplace_back, so the first page gets 0. It matches the stack's index as long as
  // pages are added in the order they are built.
  const int pageIndex = static_cast<int>(m_pagePanels.size());
  std::vector<PagePanel>& panels = m_pagePanels.emplace_back();
  for (int p = 0; p < category->GetPanelCount(); ++p) {
    QWidget* whole = category->GetPanel(p)->CreateWidget(this, page);
    QToolButton* collapsed = MakeCollapsedButton(page, whole, category->GetPanel(p));
    // Captures indices, not pointers; ShowCollapsedPanel checks them against the current lists.
    connect(collapsed, &QToolButton::clicked, this,
            [this, pageIndex, p] { ShowCollapsedPanel(pageIndex, p); });
    layout->addWidget(whole);
    layout->addWidget(collapsed);
    panels.push_back({whole, collapsed});
  }
  layout->addStretch(1);
  return page;
}

void CMFCRibbonBar::paintEvent(QPaintEvent* /*event*/) {
  const CVisualStyleColors& colors = CMFCVisualManager::Instance().Colors();
  QPainter painter(this);
  painter.fillRect(QRect(0, 0, width(), kTabRowHeight), colors.frame);
  const QRect pages(0, kTabRowHeight, width(), height() - kTabRowHeight);
  QLinearGradient gradient(pages.topLeft(), pages.bottomLeft());
  gradient.setColorAt(0.0, colors.panelTop);
  gradient.setColorAt(1.0, colors.panelBottom);
  painter.fillRect(pages, gradient);
  painter.setPen(colors.panelBorder);
  // The line under the tab row opens below the selected tab, which joins its page.
  QRect selected;
  if (m_tabs->currentIndex() >= 0) {
    // tabRect is in the tab bar's coordinates and has to be moved into the bar's before drawing.
    selected = m_tabs->tabRect(m_tabs->currentIndex()).translated(m_tabs->mapTo(this, QPoint(0, 0)));
  }
  if (selected.isValid()) {
    // With a selected tab from 70 to 129 on a bar 800 wide, the line runs from 0 to 70 and from
    // 129 to 799. Without a tab it runs across unbroken.
    painter.drawLine(pages.left(), pages.top(), selected.left(), pages.top());
    painter.drawLine(selected.right(), pages.top(), pages.right(), pages.top());
  } else {
    painter.drawLine(pages.left(), pages.top(), pages.right(), pages.top());
  }
  painter.drawLine(pages.left(), pages.bottom(), pages.right(), pages.bottom());
}
