#include "platform/mfc-ui/CMFCPropertyGridProperty.h"

#include <QFont>
#include <QTreeWidgetItem>
#include <algorithm>

#include "platform/mfc-ui/CMFCPropertyGridCtrl.h"

CMFCPropertyGridProperty::CMFCPropertyGridProperty(const char* groupName) : m_group(true), m_name(groupName) {}

CMFCPropertyGridProperty::CMFCPropertyGridProperty(const char* name, const char* value, const char* description)
    : m_value(value), m_original(value), m_group(false), m_name(name), m_description(description) {}

CMFCPropertyGridProperty::~CMFCPropertyGridProperty() {
  // The sub-items first: their tree items are children of this one's.
  for (CMFCPropertyGridProperty* sub : m_subItems) delete sub;
  m_subItems.clear();
  if (m_owner) m_owner->Detach(this);
  delete m_item;
}

BOOL CMFCPropertyGridProperty::AddSubItem(CMFCPropertyGridProperty* property) {
  if (!m_group || !property || property->m_parent) return FALSE;
  property->m_parent = this;
  m_subItems.push_back(property);
  if (m_owner) m_owner->Attach(property, m_item);
  return TRUE;
}

CMFCPropertyGridProperty* CMFCPropertyGridProperty::GetSubItem(int index) const {
  return index >= 0 && index < GetSubItemsCount() ? m_subItems[static_cast<size_t>(index)] : nullptr;
}

void CMFCPropertyGridProperty::SetValue(const char* value) {
  m_value = value;
  m_original = m_value;
  UpdateItem();
}

BOOL CMFCPropertyGridProperty::OnEdit(const char* text) {
  if (m_value == text) return FALSE;
  m_value = text;
  UpdateItem();
  return TRUE;
}

BOOL CMFCPropertyGridProperty::AddOption(const char* option) {
  if (!option) return FALSE;
  m_options.emplace_back(option);
  return TRUE;
}

BOOL CMFCPropertyGridProperty::IsEditable() const {
  if (m_group || !m_enabled) return FALSE;
  return m_allowEdit || !m_options.empty() || IsColorProperty();
}

void CMFCPropertyGridProperty::Enable(BOOL enable) {
  m_enabled = enable;
  UpdateItem();
}

void CMFCPropertyGridProperty::Show(BOOL show, BOOL /*adjustLayout*/) {
  m_visible = show;
  UpdateItem();
  for (CMFCPropertyGridProperty* sub : m_subItems) sub->UpdateItem();
}

void CMFCPropertyGridProperty::Redraw() { UpdateItem(); }

void CMFCPropertyGridProperty::SetOwner(CMFCPropertyGridCtrl* owner) { m_owner = owner; }

void CMFCPropertyGridProperty::UpdateItem() {
  if (!m_item) return;
  m_item->setText(0, QString::fromUtf8(m_name));
  // Names and values may be cut by a narrow grid: the tooltips show them whole.
  m_item->setToolTip(0, QString::fromUtf8(m_name));
  const bool shown = m_visible && (!m_parent || m_parent->IsVisible());
  m_item->setHidden(!shown);
  if (m_group) {
    QFont font = m_item->font(0);
    font.setBold(true);
    m_item->setFont(0, font);
    m_item->setFirstColumnSpanned(true);
    return;
  }
  m_item->setText(1, QString::fromUtf8(GetValue()));
  m_item->setToolTip(1, QString::fromUtf8(GetValue()));
  Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
  if (IsEditable()) flags |= Qt::ItemIsEditable;
  m_item->setFlags(flags);
  m_item->setForeground(1, m_enabled ? QBrush() : QBrush(Qt::gray));
  m_item->setForeground(0, m_enabled ? QBrush() : QBrush(Qt::gray));
  QFont font = m_item->font(1);
  font.setBold(m_owner && m_owner->IsMarkModifiedProperties() && IsModified());
  m_item->setFont(1, font);
}
