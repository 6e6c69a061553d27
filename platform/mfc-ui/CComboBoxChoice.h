// What a drop-down list takes as its choice: a choice shown is a choice made. The programs' visual
// style (CMFCVisualManager) gives every drop-down list that cannot be edited one of these:
//   - its list opens over the box with an entry where the box's text is; when the list closes
//     without a click on an entry (a click elsewhere, on OK for one) while nothing is chosen, the
//     entry highlighted in it becomes the choice, as if clicked; Escape closes it without one; a
//     click or Return on an entry is Qt's choice, announced once;
//   - a list with one entry and nothing chosen has that entry chosen when it is shown or filled.
// A choice made here is announced with activated() and textActivated(), as a click's is.
// User-interface thread only.
#pragma once

#include <QObject>
#include <QPointer>

class QAbstractItemView;
class QComboBox;
class QWidget;

class CComboBoxChoice : public QObject {
  Q_OBJECT

 public:
  // Gives the drop-down list its choice rules once (nothing for an editable one).
  static void Install(QComboBox* box);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit CComboBoxChoice(QComboBox* box);
  void ChooseTheOnlyEntry();
  void Choose(int row);

  QComboBox* m_Box;
  // Held as a plain object: the filter still sees the view's events while Qt destroys it, when it is
  // no item view any more; qobject_cast then answers null instead of a cast of a half-gone object.
  QPointer<QObject> m_View;
  QPointer<QWidget> m_Popup;  // the list's window
  bool m_Escaped = false;
  bool m_QtChooses = false;  // the event being handled closes the list with Qt's own choice
};
