#include "platform/mfc-ui/CComboBoxChoice.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

namespace {

// A click on an entry or Return on the highlighted one (Qt acts on the key at its shortcut check):
// Qt closes the list and then chooses the entry itself, announcing it.
bool IsQtsOwnChoice(QObject* watched, QEvent* event, QObject* listView) {
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonRelease && type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
    return false;
  const auto* view = qobject_cast<QAbstractItemView*>(listView);
  if (!view) return false;
  if (type == QEvent::MouseButtonRelease)
    return watched == view->viewport() && view->indexAt(static_cast<QMouseEvent*>(event)->pos()).isValid();
  const int key = static_cast<QKeyEvent*>(event)->key();
  return watched == view && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select);
}

}  // namespace

void CComboBoxChoice::Install(QComboBox* box) {
  if (!box || box->isEditable() || box->findChild<CComboBoxChoice*>(QString(), Qt::FindDirectChildrenOnly))
    return;
  new CComboBoxChoice(box);
}

CComboBoxChoice::CComboBoxChoice(QComboBox* box) : QObject(box), m_Box(box), m_View(box->view()) {
  // The list's popup window is the view's parent.
  m_Popup = box->view()->parentWidget();
  box->installEventFilter(this);
  // Ahead of the list's own filters (the last one installed sees events first), so that a choice
  // Qt makes is known before the list closes for it.
  m_View->installEventFilter(this);
  box->view()->viewport()->installEventFilter(this);
  if (m_Popup) m_Popup->installEventFilter(this);
  // A list filled while shown is looked at once the filling code is done with it.
  connect(box->model(), &QAbstractItemModel::rowsInserted, this, [this] {
    if (m_Box->isVisible()) QTimer::singleShot(0, this, [this] { ChooseTheOnlyEntry(); });
  });
}

bool CComboBoxChoice::eventFilter(QObject* watched, QEvent* event) {
  if (IsQtsOwnChoice(watched, event, m_View.data())) {
    // Only while this event is handled: one that Qt passes over (the release of the click that
    // opened the list) must not hold back a later close.
    m_QtChooses = true;
    QTimer::singleShot(0, this, [this] { m_QtChooses = false; });
  }
  if (watched == m_Box && event->type() == QEvent::Show) {
    ChooseTheOnlyEntry();
  } else if (watched == m_View &&
             (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
    // Escape closes the list at its shortcut check, before the key press.
    if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) m_Escaped = true;
  } else if (watched == m_Popup && event->type() == QEvent::Show) {
    m_Escaped = false;
  } else if (watched == m_Popup && event->type() == QEvent::Hide) {
    const QAbstractItemView* view = qobject_cast<QAbstractItemView*>(m_View.data());
    if (!view) return false;
    const int highlighted = view->currentIndex().isValid() ? view->currentIndex().row() : -1;
    // Qt's own choice follows the close: choosing here too would announce the entry twice.
    if (!m_Escaped && !m_QtChooses && m_Box->currentIndex() < 0 && highlighted >= 0) Choose(highlighted);
  }
  return false;
}

void CComboBoxChoice::ChooseTheOnlyEntry() {
  if (m_Box->count() == 1 && m_Box->currentIndex() < 0) Choose(0);
}

void CComboBoxChoice::Choose(int row) {
  m_Box->setCurrentIndex(row);
  const QString text = m_Box->itemText(row);
  QMetaObject::invokeMethod(m_Box, "activated", Qt::DirectConnection, Q_ARG(int, row));
  QMetaObject::invokeMethod(m_Box, "textActivated", Qt::DirectConnection, Q_ARG(QString, text));
}
