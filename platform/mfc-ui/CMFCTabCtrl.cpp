/*
 * Maps the MFC creation options and tab labels onto QTabWidget's own properties.
 */
#include "platform/mfc-ui/CMFCTabCtrl.h"

CMFCTabCtrl::CMFCTabCtrl(QWidget* parent) : QTabWidget(parent) {}

BOOL CMFCTabCtrl::Create(Style style, QWidget* parent, UINT id, Location location, BOOL closeButton) {
  // Qt hides a widget when its parent changes, so a control created in a visible window needs
  // showing afterwards.
  setParent(parent);
  setObjectName(QString("TabCtrl%1").arg(id));
  setTabPosition(location == LOCATION_BOTTOM ? QTabWidget::South : QTabWidget::North);
  setDocumentMode(style == STYLE_FLAT || style == STYLE_FLAT_SHARED_HORZ_SCROLL);
  setTabsClosable(closeButton != FALSE);
  return TRUE;
}

void CMFCTabCtrl::AddTab(QWidget* page, const char* label, const QIcon& icon, BOOL /*detachable*/) {
  addTab(page, icon, QString::fromUtf8(label));
}
