// Telling a check-box change of a tree or list item from its other changes: Qt signals
// itemChanged for any change of an item (its text, its data), so the controls remember the check
// state they last reported. Internal to CTreeCtrl and CListCtrl.
#pragma once

#include <QTreeWidgetItem>

namespace item_check_state {

constexpr int kReportedCheckRole = Qt::UserRole + 4;

// Records the item's check state as known to the owner (the program set it, or it was reported).
inline void Remember(QTreeWidgetItem* item) {
  item->setData(0, kReportedCheckRole, static_cast<int>(item->checkState(0)));
}

// TRUE when the check box changed since it was last remembered; remembers the new state.
inline bool Changed(QTreeWidgetItem* item) {
  const QVariant reported = item->data(0, kReportedCheckRole);
  if (reported.isValid() && reported.toInt() == static_cast<int>(item->checkState(0))) return false;
  Remember(item);
  return reported.isValid();
}

}  // namespace item_check_state
