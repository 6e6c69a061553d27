// The state of one command's user-interface element (ribbon button, menu item, status pane) as
// its update handler sets it, MFC's CCmdUI. The element creates one, lets the command route fill
// it (DoUpdate) and then shows the state it holds.
#pragma once

#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

class CCmdTarget;

class CCmdUI {
 public:
  CCmdUI() = default;
  explicit CCmdUI(UINT id) : m_nID(id) {}
  virtual ~CCmdUI() = default;

  virtual void Enable(BOOL on = TRUE);
  // 0 unchecked, 1 checked, 2 indeterminate.
  virtual void SetCheck(int check = 1);
  // A radio mark (a check that shows as a dot in menus).
  virtual void SetRadio(BOOL on = TRUE);
  virtual void SetText(const char* text);

  // Asks the route that starts at target for the element's state: the update handler of the
  // first target that has one sets it; without one, the element is enabled exactly when some
  // target of the route handles the command.
  void DoUpdate(CCmdTarget* target);

  UINT m_nID = 0;

  BOOL IsEnabled() const { return m_enabled; }
  int GetCheck() const { return m_check; }
  bool IsRadio() const { return m_radio; }
  bool HasText() const { return m_textSet; }
  const CString& GetText() const { return m_text; }

 private:
  BOOL m_enabled = TRUE;
  int m_check = 0;
  bool m_radio = false;
  bool m_textSet = false;
  CString m_text;
};
