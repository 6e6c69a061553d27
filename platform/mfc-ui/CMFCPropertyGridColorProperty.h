// A colour property of a property grid, MFC's CMFCPropertyGridColorProperty: the value shows as
// a swatch and the colour's RGB text; the editor offers the standard colours and, with
// EnableOtherButton, "Other..." for the full colour dialog. Colours are COLORREF values (red in
// the low byte).
#pragma once

#include "platform/mfc-ui/CMFCPropertyGridProperty.h"

class CMFCPropertyGridColorProperty : public CMFCPropertyGridProperty {
 public:
  CMFCPropertyGridColorProperty(const char* name, DWORD color, const char* description = nullptr,
                                DWORD_PTR data = 0);

  DWORD GetColor() const { return m_color; }
  void SetColor(DWORD color);
  void EnableOtherButton(const char* label) { m_otherLabel = label; }
  const CString& GetOtherLabel() const { return m_otherLabel; }

  // The value text: "R, G, B".
  CString GetValue() const override;
  // Takes "R, G, B" (or "#rrggbb"); other texts leave the colour unchanged.
  void SetValue(const char* value) override;
  QColor GetSwatchColor() const override;

  static QColor ToQColor(DWORD color);
  static DWORD FromQColor(const QColor& color);

 private:
  DWORD m_color;
  CString m_otherLabel;
};
