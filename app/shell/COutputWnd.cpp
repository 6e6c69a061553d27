/*
 * Builds the log pane as a tab control around a single list, to which AddLine forwards its UTF-8
 * text.
 */
#include "app/shell/COutputWnd.h"

#include <QFontDatabase>
#include <QVBoxLayout>

#include "app/shell/COutputList.h"
#include "platform/mfc-ui/CMFCTabCtrl.h"

COutputWnd::COutputWnd() = default;

int COutputWnd::OnCreate() {
  auto* layout = new QVBoxLayout(GetClientWidget());
  layout->setContentsMargins(0, 0, 0, 0);
  m_tabs = new CMFCTabCtrl(GetClientWidget());
  if (!m_tabs->Create(CMFCTabCtrl::STYLE_FLAT, GetClientWidget(), 1, CMFCTabCtrl::LOCATION_BOTTOM, FALSE))
    return -1;
  // Assigned only once the tabs exist: if their creation fails, m_list stays null and AddLine
  // drops its lines.
  m_list = new COutputList(m_tabs);
  m_list->setObjectName("ProcessLog");
  m_tabs->AddTab(m_list, "Process Log   ");
  layout->addWidget(m_tabs);
  return 0;
}

void COutputWnd::AddLine(const char* line) {
  if (m_list) m_list->AddLine(QString::fromUtf8(line));
}
