// The list of the templates pane: the templates as large icons with their names, several
// selectable at once. Its tooltips stay above the other windows (Qt's tooltips always do).
// User-interface thread only.
#pragma once

#include <QListWidget>

class CReconstructionTemplate;

class CViewList : public QListWidget {
  Q_OBJECT

 public:
  explicit CViewList(QWidget* parent = nullptr);

  // The template an item carries (null when none).
  static CReconstructionTemplate* TemplateOf(const QListWidgetItem* item);
  static void SetTemplate(QListWidgetItem* item, CReconstructionTemplate* item_template);
};
