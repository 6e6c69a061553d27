// The list of the session log's lines in the "Output log" pane. Its context menu offers
// "&Clear log", which empties it; lines are never changed once added.
#pragma once

#include <QListWidget>

#include "platform/mfc-ui/core/CCmdTarget.h"

class COutputList : public QListWidget, public CCmdTarget {
  Q_OBJECT

 public:
  // The command ids of the list: "&Clear log" and the pane's own id (hides the pane).
  enum : UINT { ID_EDIT_CLEAR_LOG = 57632, ID_VIEW_OUTPUTWND = 149 };

  explicit COutputList(QWidget* parent = nullptr);

  // Appends the line and selects it, which scrolls it into view.
  void AddLine(const QString& line);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
};
