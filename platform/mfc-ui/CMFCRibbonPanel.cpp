/*
 * Owns a panel's elements and lays them out as a bordered box with a caption. Adding an element
 * links it to the panel and asks the bar, through the category, for a new layout. When the bar
 * builds its pages, CreateWidget walks the elements in order and has each make its own widget
 * inside the frame.
 */
#include "platform/mfc-ui/CMFCRibbonPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "platform/mfc-ui/CMFCRibbonBar.h"
#include "platform/mfc-ui/CMFCRibbonCategory.h"
#include "platform/mfc-ui/CMFCRibbonSeparator.h"
#include "platform/mfc-ui/CMFCVisualManager.h"

namespace {

constexpr int kSmallRows = 3;

// The frame of a panel: a rounded border in the look's colour.
class CRibbonPanelFrame : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const CVisualStyleColors& colors = CMFCVisualManager::Instance().Colors();
    painter.setPen(colors.panelBorder);
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset puts the one-pixel line on pixel centres, so it stays sharp and inside
    // the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
  }
};

}  // namespace

CMFCRibbonPanel::CMFCRibbonPanel(const char* name, const QIcon& icon) : m_name(name), m_icon(icon) {}

CMFCRibbonPanel::~CMFCRibbonPanel() = default;

// Takes ownership, so the element must come from new and belong to no other panel. Null is
// ignored.
void CMFCRibbonPanel::Add(CMFCRibbonBaseElement* element) {
  if (!element) return;
  element->SetParentPanel(this);
  m_elements.emplace_back(element);
  Changed();
}

void CMFCRibbonPanel::AddSeparator() { Add(new CMFCRibbonSeparator()); }

CMFCRibbonBaseElement* CMFCRibbonPanel::GetElement(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return m_elements[static_cast<std::size_t>(index)].get();
}

CMFCRibbonBaseElement* CMFCRibbonPanel::FindByID(UINT id) const {
  for (const auto& element : m_elements) {
    // Separators are skipped so that a search never returns one, whatever id it carries.
    if (element->GetID() == id && !element->IsSeparator()) return element.get();
  }
  return nullptr;
}

// A panel not yet in a category, or whose category has no bar, has no layout to request.
void CMFCRibbonPanel::Changed() {
  if (m_category && m_category->GetParentRibbonBar()) m_category->GetParentRibbonBar()->ScheduleLayout();
}

// Large elements each take a place in the row, while small ones fill columns of three. Four small,
// one large and one small element give a column of three, a column of one, the large element, then
// a new column of one.
QWidget* CMFCRibbonPanel::CreateWidget(CMFCRibbonBar* bar, QWidget* parent) {
  auto* panel = new CRibbonPanelFrame(parent);
  panel->setObjectName("RibbonPanel");
  auto* outer = new QVBoxLayout(panel);
  outer->setContentsMargins(1, 1, 1, 1);
  outer->setSpacing(0);
  auto* content = new QHBoxLayout;
  content->setContentsMargins(4, 3, 4, 2);
  content->setSpacing(2);
  outer->addLayout(content, 1);

  // Small elements hang from the top of their column, as the Windows ribbon draws them.
  std::vector<QVBoxLayout*> columns;
  QVBoxLayout* column = nullptr;
  int rows = 0;
  for (const auto& element : m_elements) {
    if (element->IsLarge()) {
      // Ends the current column, so that later small elements stand to the right of this one and
      // the order is kept.
      column = nullptr;
      QWidget* widget = element->CreateWidget(bar, panel);
      // Only the vertical policy changes: the widget fills the panel's height and keeps its own
      // rule for width.
      widget->setSizePolicy(widget->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
      content->addWidget(widget);
      continue;
    }
    if (!column || rows == kSmallRows) {
      column = new QVBoxLayout;
      column->setSpacing(2);
      column->setContentsMargins(2, 0, 2, 0);
      content->addLayout(column);
      columns.push_back(column);
      rows = 0;
    }
    column->addWidget(element->CreateWidget(bar, panel), 0, Qt::AlignLeft);
    ++rows;
  }
  // The stretch goes in last, once a column has all its elements, and takes up the spare height
  // below them.
  for (QVBoxLayout* small : columns) small->addStretch(1);

  auto* caption = new QLabel(CMFCRibbonBaseElement::DisplayText(m_name), panel);
  caption->setObjectName("RibbonPanelCaption");
  caption->setAlignment(Qt::AlignCenter);
  // The content row has stretch 1 and the caption none, so extra height goes to the controls.
  outer->addWidget(caption);
  return panel;
}
