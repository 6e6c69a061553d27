/*
 * Sets the button's square icon and its tooltip, taking a null tooltip text as empty.
 */
#include "platform/mfc-ui/CButtonST.h"

CButtonST::CButtonST(QWidget* parent) : QPushButton(parent) {}

void CButtonST::SetIcon(const QIcon& icon, int size) {
  setIcon(icon);
  setIconSize(QSize(size, size));
}

void CButtonST::SetTooltipText(const char* text) { setToolTip(QString::fromUtf8(text ? text : "")); }
