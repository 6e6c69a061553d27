/*
 * Log lines are appended and selected here, while two commands registered in the constructor act
 * on the view: one empties the list, the other hides the dock pane around it.
 */
#include "app/shell/COutputList.h"

#include <QContextMenuEvent>
#include <QDockWidget>

#include "platform/mfc-ui/CContextMenuManager.h"
#include "platform/mfc-ui/core/CMenu.h"

COutputList::COutputList(QWidget* parent) : QListWidget(parent) {
  setObjectName("OutputList");
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  OnCommand(ID_EDIT_CLEAR_LOG, [this] { clear(); });
  OnCommand(ID_VIEW_OUTPUTWND, [this] {
    // The list sits inside a tab control, so the dock pane is found by climbing the parents. Focus
    // goes to the pane's parent before the hide.
    for (QWidget* parent = parentWidget(); parent; parent = parent->parentWidget()) {
      if (auto* pane = qobject_cast<QDockWidget*>(parent)) {
        if (pane->parentWidget()) pane->parentWidget()->setFocus();
        pane->hide();
        break;
      }
    }
  });
}

void COutputList::AddLine(const QString& line) {
  addItem(line);
  setCurrentRow(count() - 1);
}

void COutputList::contextMenuEvent(QContextMenuEvent* event) {
  CMenu menu;
  menu.AppendMenu(MF_STRING, ID_EDIT_CLEAR_LOG, "&Clear log");
  CContextMenuManager::ShowPopupMenu(menu, event->globalPos(), this);
  setFocus();
}
