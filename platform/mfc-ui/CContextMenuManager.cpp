/*
 * Turns a CMenu into a QMenu and carries its commands to a CCmdTarget. FillMenu does the work for
 * both ways of showing one: BuildMenu's lasting menu runs a command when its action is triggered,
 * while ShowPopupMenu waits for the choice and then runs the command itself. Each action carries
 * its command id as data, which the update at opening and ShowPopupMenu read back.
 */
#include "platform/mfc-ui/CContextMenuManager.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include "platform/mfc-ui/CQtMessagePump.h"
#include "platform/mfc-ui/core/CCmdTarget.h"

namespace {

// The lambdas hold target as a plain pointer, so it must outlive the menu. With connectCommands
// false no action runs anything, which keeps ShowPopupMenu from running a command twice.
void FillMenu(QMenu* qmenu, const CMenu& menu, CCmdTarget* target, bool connectCommands) {
  for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
    const CMenu::Item& item = menu.GetItem(i);
    if (item.flags & MF_SEPARATOR) {
      qmenu->addSeparator();
      continue;
    }
    const QString text = QString::fromUtf8(item.text.GetString());
    if (item.submenu) {
      FillMenu(qmenu->addMenu(text), *item.submenu, target, connectCommands);
      continue;
    }
    QAction* action = qmenu->addAction(text);
    action->setData(item.id);
    action->setEnabled(!(item.flags & (MF_GRAYED | MF_DISABLED)));
    if (item.flags & MF_CHECKED) {
      action->setCheckable(true);
      action->setChecked(true);
    }
    if (connectCommands && target) {
      const UINT id = item.id;
      QObject::connect(action, &QAction::triggered, [target, id] { target->ExecuteCommand(id); });
    }
  }
  // The update handlers decide the items' state each time the menu opens.
  QObject::connect(qmenu, &QMenu::aboutToShow, [qmenu, target] {
    if (!target) return;
    const auto actions = qmenu->actions();
    for (QAction* action : actions) {
      // A submenu has no command id here; its items update through the handler that its own
      // FillMenu call connected.
      if (action->isSeparator() || action->menu()) continue;
      CCmdUI ui(action->data().toUInt());
      ui.DoUpdate(target);
      action->setEnabled(ui.IsEnabled());
      // An item once checkable stays so, which lets a later GetCheck of 0 clear its check.
      if (ui.GetCheck() != 0 || action->isCheckable()) {
        action->setCheckable(true);
        action->setChecked(ui.GetCheck() != 0);
      }
      if (ui.HasText()) action->setText(QString::fromUtf8(ui.GetText().GetString()));
    }
  });
}

// Moves a menu so that its right edge meets the anchor's, each time it is shown.
class CRightAlignFilter : public QObject {
 public:
  CRightAlignFilter(QMenu* menu, QWidget* anchor) : QObject(menu), m_anchor(anchor) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && m_anchor) {
      auto* menu = static_cast<QMenu*>(watched);
      // With the anchor's right edge at 500 on screen and a menu 200 wide, the menu's left edge
      // goes to 300.
      const QPoint bottomRight = m_anchor->mapToGlobal(QPoint(m_anchor->width(), m_anchor->height()));
      menu->move(bottomRight.x() - menu->width(), bottomRight.y());
    }
    return false;
  }

 private:
  QPointer<QWidget> m_anchor;
};

}  // namespace

CContextMenuManager& CContextMenuManager::Instance() {
  static CContextMenuManager manager;
  return manager;
}

BOOL CContextMenuManager::AddMenu(const char* name, const CMenu& menu) {
  if (!name || !*name) return FALSE;
  m_menus[name] = menu;
  return TRUE;
}

const CMenu* CContextMenuManager::GetMenuByName(const char* name) const {
  // A null name is looked up as the empty one, which AddMenu refuses, so the answer is null.
  const auto found = m_menus.find(name ? name : "");
  return found == m_menus.end() ? nullptr : &found->second;
}

QMenu* CContextMenuManager::BuildMenu(const CMenu& menu, CCmdTarget* target, QWidget* parent) {
  auto* qmenu = new QMenu(parent);
  FillMenu(qmenu, menu, target, true);
  return qmenu;
}

UINT CContextMenuManager::ShowPopupMenu(const CMenu& menu, const QPoint& globalPosition, CCmdTarget* target,
                                        bool runCommand) {
  QMenu qmenu;
  FillMenu(&qmenu, menu, target, false);
  QAction* chosen = nullptr;
  {
    // The scope closes before the command runs, so it covers the wait for the choice and not the
    // command.
    const CQtMessagePump::CModalScope modal;
    chosen = qmenu.exec(globalPosition);
  }
  if (!chosen) return 0;
  const UINT id = chosen->data().toUInt();
  if (runCommand && target && id != 0) target->ExecuteCommand(id);
  return id;
}

void CContextMenuManager::AlignMenuRight(QMenu* menu, QWidget* anchor) {
  menu->installEventFilter(new CRightAlignFilter(menu, anchor));
}
