#include "platform/mfc-ui/CMFCRibbonBar.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMainWindow>
#include <QPainter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/mfc-ui/CMFCRibbonMainPanel.h"
#include "platform/mfc-ui/CMFCVisualManager.h"
#include "platform/mfc-ui/CRibbonApplicationMenu.h"
#include "platform/mfc-ui/core/CCmdTarget.h"

namespace {

constexpr int kTabRowHeight = 30;
constexpr int kUpdateIntervalMs = 250;
constexpr int kRibbonPointSize = 9;

// The panels' height: a large button (32-pixel icon over two lines of text) over the caption.
int PageHeight(const QFontMetrics& metrics) {
  const int button = 32 + 2 * metrics.lineSpacing() + 12;
  const int caption = metrics.height() + 5;
  return button + caption + 12;
}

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
  m_pages->setFixedHeight(PageHeight(fontMetrics()));
  layout->addWidget(m_pages);

  connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
    if (index < 0) return;
    m_activeIndex = index;
    m_pages->setCurrentIndex(index);
    update();
  });
  m_updateTimer = new QTimer(this);
  m_updateTimer->setInterval(kUpdateIntervalMs);
  connect(m_updateTimer, &QTimer::timeout, this, &CMFCRibbonBar::UpdateCommandStates);
  connect(&CMFCVisualManager::Instance(), &CMFCVisualManager::LookChanged, this, [this] { update(); });
}

CMFCRibbonBar::~CMFCRibbonBar() = default;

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

CMFCRibbonCategory* CMFCRibbonBar::AddMainCategory(const char* name, const CMFCToolBarImages& smallImages,
                                                   const CMFCToolBarImages& largeImages) {
  m_mainCategory = std::make_unique<CMFCRibbonCategory>(this, name, smallImages, largeImages);
  ScheduleLayout();
  return m_mainCategory.get();
}

CMFCRibbonCategory* CMFCRibbonBar::AddCategory(const char* name, const CMFCToolBarImages& smallImages,
                                               const CMFCToolBarImages& largeImages) {
  m_categories.push_back(std::make_unique<CMFCRibbonCategory>(this, name, smallImages, largeImages));
  ScheduleLayout();
  return m_categories.back().get();
}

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

BOOL CMFCRibbonBar::SetActiveCategory(CMFCRibbonCategory* category) {
  for (int i = 0; i < GetCategoryCount(); ++i) {
    if (GetCategory(i) != category) continue;
    m_activeIndex = i;
    if (i < m_tabs->count()) m_tabs->setCurrentIndex(i);
    return TRUE;
  }
  return FALSE;
}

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

const CMFCToolBarImages& CMFCRibbonBar::GetDefaultImages(bool large) const {
  return m_mainCategory ? m_mainCategory->GetImages(large) : m_noImages;
}

BOOL CMFCRibbonBar::ExecuteCommand(UINT id) {
  if (!m_target) return FALSE;
  const BOOL handled = m_target->ExecuteCommand(id);
  UpdateCommandStates();
  return handled;
}

void CMFCRibbonBar::UpdateCommandStates() {
  if (!m_target) return;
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
  UpdateCommandStates();
  auto* menu = new CRibbonApplicationMenu(this, mainPanel);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->Popup(m_appButtonWidget->mapToGlobal(QPoint(0, m_appButtonWidget->height())));
}

void CMFCRibbonBar::ScheduleLayout() {
  if (m_layoutScheduled) return;
  m_layoutScheduled = true;
  QTimer::singleShot(0, this, [this] {
    if (m_layoutScheduled) RecalcLayout();
  });
}

void CMFCRibbonBar::showEvent(QShowEvent* event) {
  if (m_layoutScheduled) RecalcLayout();
  QWidget::showEvent(event);
}

void CMFCRibbonBar::RecalcLayout() {
  m_layoutScheduled = false;
  BuildTabRow();
  while (m_pages->count() > 0) {
    QWidget* page = m_pages->widget(0);
    m_pages->removeWidget(page);
    delete page;
  }
  for (const auto& category : m_categories) m_pages->addWidget(BuildPage(category.get()));
  const int active = std::min(m_activeIndex, std::max(0, GetCategoryCount() - 1));
  m_tabs->setCurrentIndex(active);
  m_pages->setCurrentIndex(active);
  UpdateCommandStates();
  KeepRequiredWidth();
}

int CMFCRibbonBar::GetRequiredWidth() const {
  int width = m_tabRow->minimumSizeHint().width();
  for (int i = 0; i < m_pages->count(); ++i) width = std::max(width, m_pages->widget(i)->minimumSizeHint().width());
  return width;
}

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
    const QString text = QString::fromUtf8(m_applicationButton->GetText().GetString()).section('\n', 0, 0);
    m_appButtonWidget->setText(text);
    m_appButtonWidget->setToolButtonStyle(text.isEmpty() ? Qt::ToolButtonIconOnly
                                                         : Qt::ToolButtonTextBesideIcon);
    m_appButtonWidget->setToolTip(QString::fromUtf8(m_applicationButton->GetToolTip().GetString()));
    m_appButtonWidget->setMinimumWidth(std::min(m_applicationButtonSize.width(), 60));
    m_appButtonWidget->show();
  }
  {
    const QSignalBlocker blocker(m_tabs);
    while (m_tabs->count() > 0) m_tabs->removeTab(0);
    for (const auto& category : m_categories)
      m_tabs->addTab(CMFCRibbonBaseElement::DisplayText(category->GetName()));
  }
  QLayout* layout = m_tabElementBox->layout();
  while (QLayoutItem* item = layout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (const auto& element : m_tabElements) layout->addWidget(element->CreateWidget(this, m_tabElementBox));
}

QWidget* CMFCRibbonBar::BuildPage(CMFCRibbonCategory* category) {
  auto* page = new QWidget(m_pages);
  page->setObjectName("RibbonPage");
  auto* layout = new QHBoxLayout(page);
  layout->setContentsMargins(4, 3, 4, 3);
  layout->setSpacing(4);
  for (int p = 0; p < category->GetPanelCount(); ++p)
    layout->addWidget(category->GetPanel(p)->CreateWidget(this, page));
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
    selected = m_tabs->tabRect(m_tabs->currentIndex()).translated(m_tabs->mapTo(this, QPoint(0, 0)));
  }
  if (selected.isValid()) {
    painter.drawLine(pages.left(), pages.top(), selected.left(), pages.top());
    painter.drawLine(selected.right(), pages.top(), pages.right(), pages.top());
  } else {
    painter.drawLine(pages.left(), pages.top(), pages.right(), pages.top());
  }
  painter.drawLine(pages.left(), pages.bottom(), pages.right(), pages.bottom());
}
