#include "platform/mfc-ui/CMFCPropertyGridColorProperty.h"

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QTreeWidgetItem>
#include <cstdlib>

namespace {

QColor ToQColor(COLORREF colour) { return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF); }

}  // namespace

CMFCPropertyGridColorProperty::CMFCPropertyGridColorProperty(const char* name, COLORREF colour,
                                                             const char* description)
    : CMFCPropertyGridProperty(name, "", description), m_colour(colour) {
  m_value = GetValue();
  m_original = m_value;
}

void CMFCPropertyGridColorProperty::SetColor(COLORREF colour) {
  m_colour = colour & 0xFFFFFFu;
  CMFCPropertyGridProperty::SetValue(GetValue());
}

CString CMFCPropertyGridColorProperty::GetValue() const {
  CString text;
  text.Format("#%02X%02X%02X", m_colour & 0xFF, (m_colour >> 8) & 0xFF, (m_colour >> 16) & 0xFF);
  return text;
}

void CMFCPropertyGridColorProperty::SetValue(const char* value) {
  const QColor colour(QString::fromUtf8(value ? value : ""));
  if (colour.isValid()) SetColor(static_cast<COLORREF>(colour.red() | (colour.green() << 8) | (colour.blue() << 16)));
}

BOOL CMFCPropertyGridColorProperty::ChooseColor(COLORREF colour) {
  colour &= 0xFFFFFFu;
  if (colour == m_colour) return FALSE;
  m_colour = colour;
  return OnEdit(GetValue());
}

void CMFCPropertyGridColorProperty::UpdateItem() {
  CMFCPropertyGridProperty::UpdateItem();
  if (!m_item) return;
  QPixmap swatch(14, 14);
  swatch.fill(ToQColor(m_colour));
  m_item->setIcon(1, QIcon(swatch));
}
