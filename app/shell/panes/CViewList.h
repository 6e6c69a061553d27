// The list of the templates pane: the templates as large icons with their names, several
// selectable at once. The cells are as wide as the longest name (within the list's width; a longer
// name is shortened in the middle). Its tooltips stay above the other windows (Qt's tooltips
// always do).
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

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Sizes the cells to the names shown.
  void FitGrid();
};
