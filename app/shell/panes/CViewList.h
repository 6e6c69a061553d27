// The list of the templates pane: the templates as large icons with their names, several
// selectable at once. Its tooltips stay above the other windows (Qt's tooltips always do).
// An item carries its template's name, and its template is looked up in the application's
// templates each time: an item of a template removed elsewhere gives no template, never a
// pointer to a template that is gone.
// User-interface thread only.
#pragma once

#include <QListWidget>

class CReconstructionTemplate;

class CViewList : public QListWidget {
  Q_OBJECT

 public:
  explicit CViewList(QWidget* parent = nullptr);

  // The application's template of the item's name (null when none has it).
  static CReconstructionTemplate* TemplateOf(const QListWidgetItem* item);
  static void SetTemplate(QListWidgetItem* item, const CReconstructionTemplate& item_template);
};
