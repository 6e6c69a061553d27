/*
 * Draws the separator as a sunken QFrame line whose direction follows the flag given at
 * construction.
 */
#include "platform/mfc-ui/CMFCRibbonSeparator.h"

#include <QFrame>

QWidget* CMFCRibbonSeparator::MakeWidget(CMFCRibbonBar* /*bar*/, QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(m_horizontal ? QFrame::HLine : QFrame::VLine);
  line->setFrameShadow(QFrame::Sunken);
  line->setObjectName("RibbonSeparator");
  return line;
}
