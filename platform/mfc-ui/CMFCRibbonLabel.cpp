/*
 * Shows a text that runs no command: its id is 0, and UpdateWidget skips the base version, so a
 * disabled state does not grey the label.
 */
#include "platform/mfc-ui/CMFCRibbonLabel.h"

#include <QLabel>

CMFCRibbonLabel::CMFCRibbonLabel(const char* text, BOOL multiLine)
    : CMFCRibbonBaseElement(0, text), m_multiLine(multiLine) {}

QWidget* CMFCRibbonLabel::MakeWidget(CMFCRibbonBar* /*bar*/, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName("RibbonLabel");
  label->setWordWrap(m_multiLine != FALSE);
  return label;
}

void CMFCRibbonLabel::UpdateWidget() {
  static_cast<QLabel*>(GetWidget())->setText(DisplayText(GetText()));
  GetWidget()->setToolTip(QString());
}
