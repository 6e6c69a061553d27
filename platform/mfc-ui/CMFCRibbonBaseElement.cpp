/*
 * Keeps an element's texts and state as data and copies them to its widget while one exists. The
 * setters therefore work before a layout as well as after it: CreateWidget stores what the derived
 * MakeWidget returns, then applies the state gathered so far. The pointer is a QPointer, so it
 * turns null when Qt deletes the widget with its parent.
 */
#include "platform/mfc-ui/CMFCRibbonBaseElement.h"

void CMFCRibbonBaseElement::SetText(const char* text) {
  m_text = text;
  if (m_widget) UpdateWidget();
}

void CMFCRibbonBaseElement::SetToolTipText(const char* text) {
  m_toolTip = text;
  if (m_widget) UpdateWidget();
}

void CMFCRibbonBaseElement::SetDescription(const char* text) {
  m_description = text;
  if (m_widget) UpdateWidget();
}

void CMFCRibbonBaseElement::SetVisible(BOOL visible) {
  m_visible = visible;
  if (m_widget) m_widget->setVisible(visible);
}

void CMFCRibbonBaseElement::ApplyCommandState(const CCmdUI& ui) {
  const BOOL enabled = ui.IsEnabled();
  const int check = ui.GetCheck();
  // The update poll repeats, so an unchanged state leaves the widget untouched.
  if (enabled == m_enabled && check == m_check) return;
  m_enabled = enabled;
  m_check = check;
  if (m_widget) UpdateWidget();
}

QWidget* CMFCRibbonBaseElement::CreateWidget(CMFCRibbonBar* bar, QWidget* parent) {
  m_widget = MakeWidget(bar, parent);
  if (m_widget) {
    // This must follow the assignment to m_widget, because UpdateWidget reads the widget without a
    // null check.
    UpdateWidget();
    m_widget->setVisible(m_visible);
  }
  return m_widget;
}

void CMFCRibbonBaseElement::UpdateWidget() {
  m_widget->setEnabled(m_enabled);
  m_widget->setToolTip(ToolTipText());
}

QString CMFCRibbonBaseElement::ToolTipText() const {
  QString tip = QString::fromUtf8(m_toolTip.GetString());
  if (tip.isEmpty()) tip = DisplayText(m_text);
  if (!m_description.IsEmpty()) {
    tip = QString("<b>%1</b><br>%2")
              .arg(tip.toHtmlEscaped(), QString::fromUtf8(m_description.GetString()).toHtmlEscaped());
  }
  return tip;
}

QString CMFCRibbonBaseElement::DisplayText(const CString& text) {
  const QString source = QString::fromUtf8(text.GetString());
  QString shown;
  shown.reserve(source.size());
  for (int i = 0; i < source.size(); ++i) {
    // "Cut && &Paste" shows as "Cut & Paste"; a lone ampersand is dropped, also at the end.
    if (source[i] == '&') {
      if (i + 1 < source.size() && source[i + 1] == '&') {
        shown += '&';
        ++i;
      }
      continue;
    }
    shown += source[i];
  }
  return shown;
}
