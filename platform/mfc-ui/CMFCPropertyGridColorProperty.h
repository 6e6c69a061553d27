// A colour property of a property grid (MFC's CMFCPropertyGridColorProperty): its value is a
// COLORREF (0x00BBGGRR) shown as a swatch with its hexadecimal text; editing it offers an "Other"
// button that opens the full colour dialog.
// User-interface thread only.
#pragma once

#include "platform/mfc-ui/CMFCPropertyGridProperty.h"
#include "platform/mfc-ui/core/WindowConstants.h"

class CMFCPropertyGridColorProperty : public CMFCPropertyGridProperty {
 public:
  CMFCPropertyGridColorProperty(const char* name, COLORREF colour, const char* description = nullptr);

  COLORREF GetColor() const { return m_colour; }
  // Sets the colour (as code does: not a user edit).
  void SetColor(COLORREF colour);
  // The label of the button that opens the colour dialog ("Other").
  void EnableOtherButton(const char* label) { m_otherLabel = label; }
  const CString& GetOtherLabel() const { return m_otherLabel; }

  BOOL IsColorProperty() const override { return TRUE; }
  // "#RRGGBB".
  CString GetValue() const override;
  void SetValue(const char* value) override;

  // The user chose a colour (the dialog's choice); TRUE when it changed.
  BOOL ChooseColor(COLORREF colour);

 protected:
  void UpdateItem() override;

 private:
  COLORREF m_colour;
  CString m_otherLabel = "Other";
};
