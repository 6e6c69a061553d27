/*
 * Filters the events of the whole application and swallows the input meant for one window. The
 * constructor installs the filter and the destructor removes it, so the block lasts as long as the
 * object does. IsInput picks the event types to hold back; paint, timer and other events go on to
 * their receivers.
 */
#include "app/shell/imports/CWindowInputBlock.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace {

bool IsInput(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
      return true;
    default:
      return false;
  }
}

}  // namespace

CWindowInputBlock::CWindowInputBlock(QWidget* window) : m_window(window) { qApp->installEventFilter(this); }

CWindowInputBlock::~CWindowInputBlock() { qApp->removeEventFilter(this); }

bool CWindowInputBlock::eventFilter(QObject* watched, QEvent* event) {
  // The QPointer turns null if the window is destroyed first, and from then on input passes.
  if (m_window && IsInput(event->type())) {
    const auto* widget = qobject_cast<QWidget*>(watched);
    // window() gives the top-level widget around the target, so a dialog is its own window even
    // when the blocked one is its parent, and it keeps its input.
    if (widget && widget->window() == m_window) {
      // An accepted override keeps the window's shortcuts from firing.
      if (event->type() == QEvent::ShortcutOverride) event->accept();
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}
