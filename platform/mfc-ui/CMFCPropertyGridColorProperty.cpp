/*
 * Keeps one colour as a number in m_color, masked to its low 24 bits, and converts it to and from
 * QColor and text on demand. 0x0080FF reads as red 255, green 128, blue 0 and shows as "255, 128,
 * 0".
 */
#include "platform/mfc-ui/CMFCPropertyGridColorProperty.h"

#include <cstdio>

CMFCPropertyGridColorProperty::CMFCPropertyGridColorProperty(const char* name, DWORD color,
                                                             const char* description, DWORD_PTR data)
    : CMFCPropertyGridProperty(name, "", description, data), m_color(color & 0xFFFFFFu) {
  // The base class got an empty text, so the original value is recorded now that m_color can
  // supply it.
  SetOriginalValue(GetValue());
}

QColor CMFCPropertyGridColorProperty::ToQColor(DWORD color) {
  return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>((color >> 16) & 0xFF));
}

DWORD CMFCPropertyGridColorProperty::FromQColor(const QColor& color) {
  return static_cast<DWORD>(color.red()) | (static_cast<DWORD>(color.green()) << 8) |
         (static_cast<DWORD>(color.blue()) << 16);
}

void CMFCPropertyGridColorProperty::SetColor(DWORD color) {
  m_color = color & 0xFFFFFFu;
  Redraw();
}

CString CMFCPropertyGridColorProperty::GetValue() const {
  const QColor color = ToQColor(m_color);
  CString text;
  text.Format("%d, %d, %d", color.red(), color.green(), color.blue());
  return text;
}

void CMFCPropertyGridColorProperty::SetValue(const char* value) {
  int red = 0;
  int green = 0;
  int blue = 0;
  // The list form is tried first; each part keeps its low byte, so 300 becomes 44. Other texts
  // must be colours Qt knows.
  if (value && std::sscanf(value, "%d , %d , %d", &red, &green, &blue) == 3) {
    SetColor(FromQColor(QColor(red & 0xFF, green & 0xFF, blue & 0xFF)));
  } else if (value && QColor::isValidColor(value)) {
    SetColor(FromQColor(QColor(value)));
  }
}

QColor CMFCPropertyGridColorProperty::GetSwatchColor() const { return ToQColor(m_color); }
