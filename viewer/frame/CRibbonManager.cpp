/*
 * Creates the ribbon bar and deletes it only while no Qt parent owns it.
 */
#include "viewer/frame/CRibbonManager.h"

#include "platform/mfc-ui/CMFCRibbonBar.h"

CRibbonManager::CRibbonManager() : m_wndRibbonBar(new CMFCRibbonBar) {}

CRibbonManager::~CRibbonManager() {
  if (m_wndRibbonBar != nullptr && m_wndRibbonBar->parent() == nullptr) delete m_wndRibbonBar;
}
