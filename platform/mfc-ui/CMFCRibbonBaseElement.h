// One element of a ribbon panel (button, label, slider, separator), MFC's CMFCRibbonBaseElement.
//
// Elements are data first: their id, texts, images and state live here, and the ribbon bar makes
// their widgets when it lays out a category. The command update of the bar (CCmdUI through the
// frame's command route) sets their enabled and check state; clicks and slider moves run their
// command id on the frame. Panels own their elements.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "platform/mfc-ui/core/CCmdUI.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

class CMFCRibbonBar;
class CMFCRibbonPanel;

class CMFCRibbonBaseElement {
 public:
  virtual ~CMFCRibbonBaseElement() = default;

  UINT GetID() const { return m_id; }
  void SetID(UINT id) { m_id = id; }
  const CString& GetText() const { return m_text; }
  void SetText(const char* text);
  const CString& GetToolTip() const { return m_toolTip; }
  void SetToolTipText(const char* text);
  const CString& GetDescription() const { return m_description; }
  void SetDescription(const char* text);

  BOOL IsVisible() const { return m_visible; }
  void SetVisible(BOOL visible);
  BOOL IsDisabled() const { return !m_enabled; }
  BOOL IsChecked() const { return m_check != 0; }

  CMFCRibbonPanel* GetParentPanel() const { return m_panel; }
  void SetParentPanel(CMFCRibbonPanel* panel) { m_panel = panel; }

  // TRUE for a separator (the lookups count separators like any element).
  virtual BOOL IsSeparator() const { return FALSE; }
  // A large element takes the whole height of its panel; small ones stack up to three high.
  virtual bool IsLarge() const { return false; }

  // Takes the state that the command route gave (enabled, check).
  void ApplyCommandState(const CCmdUI& ui);

  // Makes the element's widget (owned by parent) and keeps a pointer to it.
  QWidget* CreateWidget(CMFCRibbonBar* bar, QWidget* parent);
  QWidget* GetWidget() const { return m_widget; }

  // The text as the ribbon shows it: "&Build Area" shows as "Build Area" ("&&" as "&").
  static QString DisplayText(const CString& text);

 protected:
  CMFCRibbonBaseElement() = default;
  CMFCRibbonBaseElement(UINT id, const char* text) : m_id(id), m_text(text) {}

  virtual QWidget* MakeWidget(CMFCRibbonBar* bar, QWidget* parent) = 0;
  // Shows the state on the widget (called after every state change once the widget exists).
  virtual void UpdateWidget();
  QString ToolTipText() const;
  int GetCheckState() const { return m_check; }

 private:
  UINT m_id = 0;
  CString m_text;
  CString m_toolTip;
  CString m_description;
  BOOL m_visible = TRUE;
  BOOL m_enabled = TRUE;
  int m_check = 0;
  CMFCRibbonPanel* m_panel = nullptr;
  QPointer<QWidget> m_widget;
};
