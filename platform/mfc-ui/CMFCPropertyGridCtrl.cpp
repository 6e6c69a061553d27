#include "platform/mfc-ui/CMFCPropertyGridCtrl.h"

#include <QColorDialog>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/mfc-ui/CMFCPropertyGridColorProperty.h"
#include "platform/mfc-ui/CMFCPropertyGridProperty.h"

namespace {

constexpr int kPropertyRole = Qt::UserRole + 1;

COLORREF ToColorRef(const QColor& colour) {
  return static_cast<COLORREF>(colour.red() | (colour.green() << 8) | (colour.blue() << 16));
}

}  // namespace

// The in-place editors of the value column; every edit goes through CMFCPropertyGridCtrl::EditProperty.
class CPropertyGridDelegate : public QStyledItemDelegate {
 public:
  CPropertyGridDelegate(CMFCPropertyGridCtrl* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    CMFCPropertyGridProperty* property = PropertyAt(index);
    if (!property || index.column() != 1 || !property->IsEditable()) return nullptr;
    if (auto* colour = dynamic_cast<CMFCPropertyGridColorProperty*>(property)) {
      auto* button = new QPushButton(QString::fromUtf8(colour->GetOtherLabel()), parent);
      QObject::connect(button, &QPushButton::clicked, button, [this, colour, button] {
        const QColor chosen = QColorDialog::getColor(
            QColor(colour->GetColor() & 0xFF, (colour->GetColor() >> 8) & 0xFF, (colour->GetColor() >> 16) & 0xFF),
            button, QString::fromUtf8(colour->GetName()));
        if (chosen.isValid() && colour->ChooseColor(ToColorRef(chosen))) m_grid->NotifyChange(colour);
      });
      return button;
    }
    if (!property->GetOptions().empty()) {
      auto* combo = new QComboBox(parent);
      combo->setEditable(property->IsAllowEdit() != FALSE);
      for (const CString& item : property->GetOptions()) combo->addItem(QString::fromUtf8(item));
      return combo;
    }
    return QStyledItemDelegate::createEditor(parent, option, index);
  }

  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    CMFCPropertyGridProperty* property = PropertyAt(index);
    if (!property) return;
    const QString value = QString::fromUtf8(property->GetValue());
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
      combo->setCurrentText(value);
    } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
      line->setText(value);
    }
  }

  void setModelData(QWidget* editor, QAbstractItemModel* /*model*/, const QModelIndex& index) const override {
    CMFCPropertyGridProperty* property = PropertyAt(index);
    if (!property) return;
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
      m_grid->EditProperty(property, combo->currentText().toUtf8().constData());
    } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
      m_grid->EditProperty(property, line->text().toUtf8().constData());
    }
  }

 private:
  static CMFCPropertyGridProperty* PropertyAt(const QModelIndex& index) {
    return reinterpret_cast<CMFCPropertyGridProperty*>(index.siblingAtColumn(0).data(kPropertyRole).value<quintptr>());
  }

  CMFCPropertyGridCtrl* m_grid;
};

CMFCPropertyGridCtrl::CMFCPropertyGridCtrl(QWidget* parent, UINT id) : QWidget(parent), m_id(id) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  m_tree = new QTreeWidget(this);
  m_tree->setColumnCount(2);
  m_tree->setHeaderLabels({"Property", "Value"});
  m_tree->header()->setSectionResizeMode(0, QHeaderView::Interactive);
  m_tree->header()->setStretchLastSection(true);
  m_tree->setRootIsDecorated(true);
  m_tree->setAlternatingRowColors(true);
  m_tree->setItemDelegate(new CPropertyGridDelegate(this));
  m_tree->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::DoubleClicked |
                          QAbstractItemView::EditKeyPressed);
  layout->addWidget(m_tree, 1);
  m_tree->viewport()->installEventFilter(this);
  m_description = new QLabel(this);
  m_description->setWordWrap(true);
  m_description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_description->setFrameShape(QFrame::StyledPanel);
  m_description->setMinimumHeight(60);
  m_description->setTextFormat(Qt::RichText);
  layout->addWidget(m_description);
  connect(m_tree, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* current, QTreeWidgetItem*) { OnCurrentItemChanged(current); });
}

CMFCPropertyGridCtrl::~CMFCPropertyGridCtrl() { RemoveAll(); }

int CMFCPropertyGridCtrl::AddProperty(CMFCPropertyGridProperty* property) {
  if (!property) return -1;
  m_properties.push_back(property);
  Attach(property, nullptr);
  LayOut();
  return GetPropertyCount() - 1;
}

BOOL CMFCPropertyGridCtrl::RemoveProperty(CMFCPropertyGridProperty* property) {
  const auto found = std::find(m_properties.begin(), m_properties.end(), property);
  if (found == m_properties.end()) return FALSE;
  m_properties.erase(found);
  Detach(property);
  LayOut();
  return TRUE;
}

void CMFCPropertyGridCtrl::RemoveAll() {
  std::vector<CMFCPropertyGridProperty*> properties;
  properties.swap(m_properties);
  for (CMFCPropertyGridProperty* property : properties) delete property;
}

CMFCPropertyGridProperty* CMFCPropertyGridCtrl::GetProperty(int index) const {
  return index >= 0 && index < GetPropertyCount() ? m_properties[static_cast<size_t>(index)] : nullptr;
}

CMFCPropertyGridProperty* CMFCPropertyGridCtrl::FindItemByName(const char* name) const {
  std::vector<CMFCPropertyGridProperty*> stack(m_properties.rbegin(), m_properties.rend());
  while (!stack.empty()) {
    CMFCPropertyGridProperty* property = stack.back();
    stack.pop_back();
    if (property->GetName() == name) return property;
    for (int i = property->GetSubItemsCount() - 1; i >= 0; --i) stack.push_back(property->GetSubItem(i));
  }
  return nullptr;
}

void CMFCPropertyGridCtrl::Attach(CMFCPropertyGridProperty* property, QTreeWidgetItem* parentItem) {
  property->SetOwner(this);
  if (!property->m_item) {
    property->m_item = new QTreeWidgetItem();
    property->m_item->setData(0, kPropertyRole, QVariant::fromValue(reinterpret_cast<quintptr>(property)));
  }
  if (parentItem) parentItem->addChild(property->m_item);
  property->UpdateItem();
  for (int i = 0; i < property->GetSubItemsCount(); ++i) Attach(property->GetSubItem(i), property->m_item);
}

void CMFCPropertyGridCtrl::Detach(CMFCPropertyGridProperty* property) {
  if (QTreeWidgetItem* item = property->m_item) {
    if (QTreeWidgetItem* parent = item->parent()) {
      parent->removeChild(item);
    } else if (m_tree) {
      const int index = m_tree->indexOfTopLevelItem(item);
      if (index >= 0) m_tree->takeTopLevelItem(index);
    }
  }
  property->SetOwner(nullptr);
}

void CMFCPropertyGridCtrl::CollectLeaves(CMFCPropertyGridProperty* property,
                                         std::vector<CMFCPropertyGridProperty*>& leaves) const {
  if (!property->IsGroup()) {
    leaves.push_back(property);
    return;
  }
  for (int i = 0; i < property->GetSubItemsCount(); ++i) CollectLeaves(property->GetSubItem(i), leaves);
}

// Grouped: the groups at the top with their properties inside. Alphabetical: the properties alone,
// sorted by name; the groups' items wait outside the tree.
void CMFCPropertyGridCtrl::LayOut() {
  while (m_tree->topLevelItemCount() > 0) m_tree->takeTopLevelItem(0);
  std::vector<CMFCPropertyGridProperty*> leaves;
  for (CMFCPropertyGridProperty* property : m_properties) CollectLeaves(property, leaves);
  for (CMFCPropertyGridProperty* leaf : leaves) {
    if (QTreeWidgetItem* parent = leaf->m_item->parent()) parent->removeChild(leaf->m_item);
  }
  if (m_alphabetic) {
    std::stable_sort(leaves.begin(), leaves.end(), [](const CMFCPropertyGridProperty* a, const CMFCPropertyGridProperty* b) {
      return a->GetName().CompareNoCase(b->GetName()) < 0;
    });
    for (CMFCPropertyGridProperty* leaf : leaves) m_tree->addTopLevelItem(leaf->m_item);
  } else {
    for (CMFCPropertyGridProperty* property : m_properties) m_tree->addTopLevelItem(property->m_item);
    for (CMFCPropertyGridProperty* leaf : leaves) {
      if (leaf->GetParent() && leaf->GetParent()->m_item) leaf->GetParent()->m_item->addChild(leaf->m_item);
    }
    m_tree->expandAll();
  }
  for (CMFCPropertyGridProperty* property : m_properties) property->Show(property->IsVisible());
}

void CMFCPropertyGridCtrl::EnableHeaderCtrl(BOOL enable, const char* left, const char* right) {
  m_tree->setHeaderLabels({QString::fromUtf8(left), QString::fromUtf8(right)});
  m_tree->setHeaderHidden(!enable);
}

void CMFCPropertyGridCtrl::EnableDescriptionArea(BOOL enable) { m_description->setVisible(enable != FALSE); }

void CMFCPropertyGridCtrl::SetVSDotNetLook(BOOL on) { m_tree->setAlternatingRowColors(on != FALSE); }

void CMFCPropertyGridCtrl::MarkModifiedProperties(BOOL mark) {
  m_markModified = mark;
  for (CMFCPropertyGridProperty* property : m_properties) {
    std::vector<CMFCPropertyGridProperty*> leaves;
    CollectLeaves(property, leaves);
    for (CMFCPropertyGridProperty* leaf : leaves) leaf->UpdateItem();
  }
}

void CMFCPropertyGridCtrl::SetAlphabeticMode(BOOL alphabetic) {
  if ((alphabetic != FALSE) == (m_alphabetic != FALSE)) return;
  m_alphabetic = alphabetic;
  LayOut();
}

void CMFCPropertyGridCtrl::ExpandAll(BOOL expand) {
  if (expand) {
    m_tree->expandAll();
  } else {
    m_tree->collapseAll();
  }
}

LRESULT CMFCPropertyGridCtrl::EditProperty(CMFCPropertyGridProperty* property, const char* text) {
  if (!property || !property->IsEditable()) return 0;
  if (auto* colour = dynamic_cast<CMFCPropertyGridColorProperty*>(property)) {
    const QColor chosen(QString::fromUtf8(text ? text : ""));
    if (!chosen.isValid() || !colour->ChooseColor(ToColorRef(chosen))) return 0;
    return NotifyChange(property);
  }
  if (!property->IsAllowEdit()) {
    const auto& options = property->GetOptions();
    if (std::find(options.begin(), options.end(), CString(text)) == options.end()) return 0;
  }
  if (!property->OnEdit(text ? text : "")) return 0;
  return NotifyChange(property);
}

LRESULT CMFCPropertyGridCtrl::NotifyChange(CMFCPropertyGridProperty* property) {
  return m_changeHandler ? m_changeHandler(m_id, property) : 0;
}

// The names take a little more than half the width, as the Windows grid splits it.
bool CMFCPropertyGridCtrl::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_tree->viewport() && event->type() == QEvent::Resize) {
    m_tree->setColumnWidth(0, static_cast<int>(static_cast<QResizeEvent*>(event)->size().width() * 0.55));
  }
  return QWidget::eventFilter(watched, event);
}

CString CMFCPropertyGridCtrl::GetDescriptionText() const { return CString(m_description->text().toUtf8().constData()); }

void CMFCPropertyGridCtrl::OnCurrentItemChanged(QTreeWidgetItem* item) {
  CMFCPropertyGridProperty* property = PropertyOf(item);
  if (!property) {
    m_description->clear();
    return;
  }
  m_description->setText(QString("<b>%1</b><br>%2")
                             .arg(QString::fromUtf8(property->GetName()).toHtmlEscaped(),
                                  QString::fromUtf8(property->GetDescription()).toHtmlEscaped().replace("\n", "<br>")));
}

CMFCPropertyGridProperty* CMFCPropertyGridCtrl::PropertyOf(const QTreeWidgetItem* item) {
  return item ? reinterpret_cast<CMFCPropertyGridProperty*>(item->data(0, kPropertyRole).value<quintptr>()) : nullptr;
}
