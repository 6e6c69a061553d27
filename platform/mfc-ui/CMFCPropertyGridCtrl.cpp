/*
 * Shows a list of property trees as rows of a QTreeWidget and edits their values. The properties
 * in m_properties hold the data; tree items only carry a raw pointer to one under kPropertyRole
 * and are thrown away and made again by RebuildItems when the list grows or the sort mode or
 * marking changes. ShowItem writes a property into its row, for a rebuild and for RefreshProperty
 * alike. Because of the raw pointers the tree must be emptied before properties are deleted, and
 * state that has to outlive a rebuild, such as expansion, lives in the property.
 */
#include "platform/mfc-ui/CMFCPropertyGridCtrl.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/mfc-ui/CMFCVisualManager.h"
#include "platform/mfc-ui/CPropertyGridDelegate.h"
#include "platform/mfc-ui/MfcUiResources.h"

namespace {

constexpr int kPropertyRole = Qt::UserRole + 1;

QToolButton* ToolButton(QWidget* parent, const char* icon, const QString& tip) {
  auto* button = new QToolButton(parent);
  button->setObjectName("RibbonButton");
  button->setAutoRaise(true);
  button->setIcon(QIcon(icon));
  button->setIconSize(QSize(16, 16));
  button->setToolTip(tip);
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

}  // namespace

CMFCPropertyGridCtrl::CMFCPropertyGridCtrl(QWidget* parent) : QWidget(parent) {
  // The tool buttons below load their icons from resource paths under :/mfc-ui, so this call comes
  // first.
  InitMfcUiResources();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  m_toolBar = new QWidget(this);
  auto* tools = new QHBoxLayout(m_toolBar);
  tools->setContentsMargins(2, 1, 2, 1);
  tools->setSpacing(1);
  QToolButton* expand = ToolButton(m_toolBar, ":/mfc-ui/icons/property-expand.svg", tr("Expand All"));
  m_sortButton = ToolButton(m_toolBar, ":/mfc-ui/icons/property-sort.svg", tr("Sort Alphabetically"));
  m_sortButton->setCheckable(true);
  tools->addWidget(expand);
  tools->addWidget(m_sortButton);
  tools->addStretch(1);
  m_toolBar->hide();
  layout->addWidget(m_toolBar);
  connect(expand, &QToolButton::clicked, this, [this] { ExpandAll(TRUE); });
  connect(m_sortButton, &QToolButton::toggled, this, [this](bool on) { SetAlphabeticMode(on); });

  m_tree = new QTreeWidget(this);
  m_tree->setObjectName("PropertyGrid");
  m_tree->setColumnCount(2);
  m_tree->setHeaderLabels({tr("Property"), tr("Value")});
  m_tree->header()->setSectionResizeMode(0, QHeaderView::Interactive);
  m_tree->header()->setStretchLastSection(true);
  m_tree->setHeaderHidden(true);
  m_tree->setIndentation(12);
  // Names that begin alike ("Clean outliers minimum ...") stay apart when shortened.
  m_tree->setTextElideMode(Qt::ElideMiddle);
  m_tree->setUniformRowHeights(true);
  m_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
  // CurrentChanged opens the editor as soon as a row becomes current; the other triggers open it
  // again on a row that already is.
  m_tree->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                          QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  m_tree->setItemDelegate(new CPropertyGridDelegate(this, m_tree));
  m_tree->setColumnWidth(0, 170);
  m_tree->viewport()->installEventFilter(this);
  layout->addWidget(m_tree, 1);
  connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { UpdateDescription(); });
  // Expansion is written back to the property, where AddItems finds it after the next rebuild.
  connect(m_tree, &QTreeWidget::itemExpanded, this, [](QTreeWidgetItem* item) {
    if (auto* property =
            static_cast<CMFCPropertyGridProperty*>(item->data(0, kPropertyRole).value<void*>())) {
      property->m_expanded = TRUE;
    }
  });
  connect(m_tree, &QTreeWidget::itemCollapsed, this, [](QTreeWidgetItem* item) {
    if (auto* property =
            static_cast<CMFCPropertyGridProperty*>(item->data(0, kPropertyRole).value<void*>())) {
      property->m_expanded = FALSE;
    }
  });

  m_description = new QLabel(this);
  m_description->setObjectName("PropertyDescription");
  m_description->setWordWrap(true);
  m_description->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  m_description->setMinimumHeight(fontMetrics().lineSpacing() * 4);
  m_description->setMargin(4);
  m_description->setFrameShape(QFrame::StyledPanel);
  m_description->hide();
  layout->addWidget(m_description);
}

CMFCPropertyGridCtrl::~CMFCPropertyGridCtrl() {
  // The items point at the properties: the tree goes first.
  m_tree->clear();
}

// The list takes the property over, so the caller must not delete it. The result is the top-level
// index: the third one added gives 2, null gives -1.
int CMFCPropertyGridCtrl::AddProperty(CMFCPropertyGridProperty* property, BOOL /*redraw*/,
                                      BOOL /*adjustLayout*/) {
  if (!property) return -1;
  property->SetGrid(this);
  m_properties.emplace_back(property);
  RebuildItems();
  return GetPropertyCount() - 1;
}

void CMFCPropertyGridCtrl::RemoveAll() {
  // The items go before the properties they point at; with no current item left, UpdateDescription
  // then empties the label.
  m_tree->clear();
  m_properties.clear();
  UpdateDescription();
}

CMFCPropertyGridProperty* CMFCPropertyGridCtrl::GetProperty(int index) const {
  if (index < 0 || index >= GetPropertyCount()) return nullptr;
  return m_properties[static_cast<std::size_t>(index)].get();
}

// Despite its name it gathers groups too, each property before its sub-items: a group G with A and
// B, where B holds C, gives G, A, B, C.
void CMFCPropertyGridCtrl::CollectValues(CMFCPropertyGridProperty* property,
                                         std::vector<CMFCPropertyGridProperty*>& values) const {
  values.push_back(property);
  for (int i = 0; i < property->GetSubItemsCount(); ++i) CollectValues(property->GetSubItem(i), values);
}

// Several properties may carry the same number; the first in collection order wins. Without
// searchSubItems only the top level is compared.
CMFCPropertyGridProperty* CMFCPropertyGridCtrl::FindItemByData(DWORD_PTR data, BOOL searchSubItems) const {
  for (const auto& top : m_properties) {
    std::vector<CMFCPropertyGridProperty*> all;
    if (searchSubItems) {
      CollectValues(top.get(), all);
    } else {
      all.push_back(top.get());
    }
    for (CMFCPropertyGridProperty* property : all) {
      if (property->GetData() == data) return property;
    }
  }
  return nullptr;
}

CMFCPropertyGridProperty* CMFCPropertyGridCtrl::FindItemByName(const char* name) const {
  for (const auto& top : m_properties) {
    std::vector<CMFCPropertyGridProperty*> all;
    CollectValues(top.get(), all);
    for (CMFCPropertyGridProperty* property : all) {
      if (property->GetName() == name) return property;
    }
  }
  return nullptr;
}

CMFCPropertyGridProperty* CMFCPropertyGridCtrl::GetCurSel() const {
  QTreeWidgetItem* item = m_tree->currentItem();
  return item ? static_cast<CMFCPropertyGridProperty*>(item->data(0, kPropertyRole).value<void*>()) : nullptr;
}

void CMFCPropertyGridCtrl::SetCurSel(CMFCPropertyGridProperty* property) {
  // A null property, or one with no row at present, makes ItemOf null, which clears the current
  // row.
  m_tree->setCurrentItem(ItemOf(property));
}

void CMFCPropertyGridCtrl::EnableHeaderCtrl(BOOL enable, const char* left, const char* right) {
  m_tree->setHeaderLabels({QString::fromUtf8(left), QString::fromUtf8(right)});
  m_tree->setHeaderHidden(!enable);
}

void CMFCPropertyGridCtrl::EnableDescriptionArea(BOOL enable) {
  m_description->setVisible(enable != FALSE);
  UpdateDescription();
}

void CMFCPropertyGridCtrl::EnableToolBar(BOOL enable) { m_toolBar->setVisible(enable != FALSE); }

void CMFCPropertyGridCtrl::MarkModifiedProperties(BOOL mark, BOOL /*redraw*/) {
  m_markModified = mark;
  RebuildItems();
}

void CMFCPropertyGridCtrl::SetAlphabeticMode(BOOL alphabetic) {
  if (m_alphabetic == alphabetic) return;
  m_alphabetic = alphabetic;
  // The button's toggled signal leads here; blocking it while the mark is set keeps a call from
  // code from coming round again.
  const QSignalBlocker blocker(m_sortButton);
  m_sortButton->setChecked(alphabetic != FALSE);
  RebuildItems();
}

void CMFCPropertyGridCtrl::ExpandAll(BOOL expand) {
  for (const auto& top : m_properties) {
    std::vector<CMFCPropertyGridProperty*> all;
    CollectValues(top.get(), all);
    // The flags are written directly because in alphabetic mode the rows are flat and expanding
    // them tells the properties nothing; they count once the tree form returns.
    for (CMFCPropertyGridProperty* property : all) property->m_expanded = expand;
  }
  if (expand) {
    m_tree->expandAll();
  } else {
    m_tree->collapseAll();
  }
}

LRESULT CMFCPropertyGridCtrl::EditValue(CMFCPropertyGridProperty* property, const char* value) {
  // Null, groups and disabled properties are refused with 0. SetValue comes before the callback,
  // which therefore runs with the edit already applied; with no callback the result is 0 too.
  if (!property || property->IsGroup() || !property->IsEnabled()) return 0;
  property->SetValue(value);
  return m_changed ? m_changed(property) : 0;
}

QTreeWidgetItem* CMFCPropertyGridCtrl::ItemOf(const CMFCPropertyGridProperty* property) const {
  if (!property) return nullptr;
  for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
    if ((*it)->data(0, kPropertyRole).value<void*>() == property) return *it;
  }
  return nullptr;
}

void CMFCPropertyGridCtrl::RebuildItems() {
  // The current row is remembered by its property, as clear deletes the item. A group that was
  // current has no row in alphabetic mode, and the selection then stays empty.
  CMFCPropertyGridProperty* current = GetCurSel();
  m_tree->clear();
  if (m_alphabetic) {
    std::vector<CMFCPropertyGridProperty*> values;
    for (const auto& top : m_properties) CollectValues(top.get(), values);
    values.erase(std::remove_if(values.begin(), values.end(),
                                [](const CMFCPropertyGridProperty* p) { return p->IsGroup() != FALSE; }),
                 values.end());
    // A stable sort keeps names that differ only in case, such as Gain and gain, in their
    // collection order.
    std::stable_sort(values.begin(), values.end(),
                     [](const CMFCPropertyGridProperty* a, const CMFCPropertyGridProperty* b) {
                       return a->GetName().CompareNoCase(b->GetName()) < 0;
                     });
    for (CMFCPropertyGridProperty* property : values) {
      auto* item = new QTreeWidgetItem(m_tree);
      ShowItem(item, property);
    }
  } else {
    for (const auto& top : m_properties) AddItems(top.get(), nullptr);
  }
  if (QTreeWidgetItem* item = ItemOf(current)) m_tree->setCurrentItem(item);
  FitNameColumn();
  UpdateDescription();
}

void CMFCPropertyGridCtrl::FitNameColumn() {
  // Wide enough for the longest name while the longest value still fits, and between half and
  // three quarters of the grid; a name cut short shows whole in its tool tip. A colour shows its
  // swatch first: its text may be cut, so that the names keep the room.
  constexpr int kLeast = 120;
  constexpr int kPadding = 12;
  constexpr int kSwatchText = 24;
  const QFontMetrics metrics(m_tree->font());
  const int iconWidth = m_tree->iconSize().isValid() ? m_tree->iconSize().width()
                                                     : m_tree->style()->pixelMetric(QStyle::PM_SmallIconSize);
  int widestName = kLeast, widestValue = 0;
  for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
    const QTreeWidgetItem* item = *it;
    if (item->isFirstColumnSpanned()) continue;  // group captions span both columns
    int depth = 0;
    for (const QTreeWidgetItem* parent = item->parent(); parent; parent = parent->parent()) ++depth;
    // A top-level row is indented once as well: at depth 1 with an indentation of 12, a name needs
    // its own width plus 24 and 12 of padding.
    widestName = std::max(widestName, metrics.horizontalAdvance(item->text(0)) +
                                          m_tree->indentation() * (depth + 1) + kPadding);
    // A 16 pixel icon asks for 16 + 12 + 24 = 52 pixels however long the text is; the padding on
    // both sides then makes it 76.
    const int value = item->icon(1).isNull() ? metrics.horizontalAdvance(item->text(1))
                                             : iconWidth + kPadding + kSwatchText;
    widestValue = std::max(widestValue, value + 2 * kPadding);
  }
  const int width = m_tree->viewport()->width();
  // At a width of 400, a widest value of 100 allows names 300 pixels; one of 250 leaves 150,
  // raised to half, 200. At a width of 100 the bounds are 50 and 75, and kLeast lifts the limit to
  // 120.
  const int most = std::max(kLeast, std::clamp(width - widestValue, width / 2, width * 3 / 4));
  const int nameWidth = std::min(widestName, most);
  m_tree->setColumnWidth(0, nameWidth);
  // The values take the rest: the stretched last column does not shrink below a former width.
  m_tree->setColumnWidth(1, std::max(m_tree->header()->minimumSectionSize(), width - nameWidth));
}

bool CMFCPropertyGridCtrl::eventFilter(QObject* watched, QEvent* event) {
  // With a header the user sizes the column.
  if (watched == m_tree->viewport() && event->type() == QEvent::Resize && m_tree->isHeaderHidden())
    FitNameColumn();
  return QWidget::eventFilter(watched, event);
}

void CMFCPropertyGridCtrl::AddItems(CMFCPropertyGridProperty* property, QTreeWidgetItem* parent) {
  auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
  // ShowItem and setExpanded need an item that is already in the tree: Qt ignores hiding, spanning
  // and expanding on a detached one.
  ShowItem(item, property);
  for (int i = 0; i < property->GetSubItemsCount(); ++i) AddItems(property->GetSubItem(i), item);
  item->setExpanded(property->IsExpanded() != FALSE);
}

void CMFCPropertyGridCtrl::ShowItem(QTreeWidgetItem* item, CMFCPropertyGridProperty* property) {
  item->setData(0, kPropertyRole, QVariant::fromValue(static_cast<void*>(property)));
  item->setData(1, kPropertyRole, QVariant::fromValue(static_cast<void*>(property)));
  item->setText(0, QString::fromUtf8(property->GetName().GetString()));
  item->setToolTip(0, item->text(0));
  item->setHidden(!property->IsVisible());
  const CVisualStyleColors& colors = CMFCVisualManager::Instance().Colors();
  if (property->IsGroup()) {
    QFont bold = m_tree->font();
    bold.setBold(true);
    item->setFont(0, bold);
    item->setFirstColumnSpanned(true);
    item->setBackground(0, colors.panelCaption.isValid() ? colors.panelCaption : QColor(230, 234, 240));
    item->setBackground(1, item->background(0));
    // Without ItemIsEditable no trigger opens an editor on a group; returning here leaves its
    // value column empty.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return;
  }
  item->setText(1, QString::fromUtf8(property->GetValue().GetString()));
  const QColor swatch = property->GetSwatchColor();
  // FitNameColumn takes the presence of an icon as the sign of a colour row.
  if (swatch.isValid()) item->setIcon(1, CPropertyGridDelegate::Swatch(swatch));
  // A disabled property lacks ItemIsEnabled, which greys the row and keeps the editor shut.
  Qt::ItemFlags flags = Qt::ItemIsSelectable;
  if (property->IsEnabled()) flags |= Qt::ItemIsEnabled | Qt::ItemIsEditable;
  item->setFlags(flags);
  QFont valueFont = m_tree->font();
  valueFont.setBold(m_markModified && property->IsModified());
  item->setFont(1, valueFont);
  item->setToolTip(1, item->text(1));
}

void CMFCPropertyGridCtrl::RefreshProperty(CMFCPropertyGridProperty* property) {
  QTreeWidgetItem* item = ItemOf(property);
  // A property without a row, such as a group in alphabetic mode, is left alone. Otherwise just
  // its row is rewritten, so the selection and the other rows stay.
  if (!item) return;
  ShowItem(item, property);
  item->setExpanded(property->IsExpanded() != FALSE);
  if (m_tree->currentItem() == item) UpdateDescription();
}

void CMFCPropertyGridCtrl::UpdateDescription() {
  const CMFCPropertyGridProperty* property = GetCurSel();
  if (!property) {
    m_description->clear();
    return;
  }
  // QLabel reads the text as rich text, so names and descriptions are escaped first. Line breaks
  // are put in after the escaping, which would otherwise show their tag as text.
  QString text = QString("<b>%1</b>").arg(QString::fromUtf8(property->GetName().GetString()).toHtmlEscaped());
  if (!property->GetDescription().IsEmpty()) {
    text += "<br>" +
            QString::fromUtf8(property->GetDescription().GetString()).toHtmlEscaped().replace("\n", "<br>");
  }
  m_description->setText(text);
}

// The text comes with the formatting and escapes that UpdateDescription put in, not as plain text.
QString CMFCPropertyGridCtrl::GetDescriptionText() const { return m_description->text(); }
