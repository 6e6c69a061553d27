/*
 * Processes pending Qt events on behalf of long jobs and filters what the user can do meanwhile. A
 * depth counter links the parts: PumpQtEvents raises it around processEvents, the application-wide
 * event filter acts only while it is above zero, and a modal scope sets it to zero for its
 * lifetime. Abort button scopes keep a list of widgets whose input the filter lets through. The
 * state is global and unlocked, so it belongs to the user-interface thread.
 */
#include "platform/mfc-ui/CQtMessagePump.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "platform/tools/GRV_PumpMessages.h"

namespace {

// Depth of GRV_PumpMessages calls that are processing events (user-interface thread only).
int g_pumpDepth = 0;
// QPointer turns null when its widget is destroyed, so a button that dies before its scope is
// skipped by the filter.
std::vector<QPointer<QWidget>> g_abortButtons;

bool IsUserInput(const QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::Drop:
      return true;
    default:
      return false;
  }
}

bool IsAbortButtonInput(QObject* target) {
  auto* widget = qobject_cast<QWidget*>(target);
  if (!widget) return false;
  return std::any_of(g_abortButtons.begin(), g_abortButtons.end(), [widget](const QPointer<QWidget>& button) {
    return button && (button == widget || button->isAncestorOf(widget));
  });
}

// Drops user input (and the window manager's close requests) while a pump runs.
class CPumpInputFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* target, QEvent* event) override {
    if (g_pumpDepth == 0) return false;
    // Only close requests from the window system are spontaneous; a close() called by the program
    // passes.
    if (event->type() == QEvent::Close && event->spontaneous()) {
      event->ignore();
      return true;
    }
    if (!IsUserInput(event)) return false;
    return !IsAbortButtonInput(target);
  }
};

CPumpInputFilter* g_filter = nullptr;

void PumpQtEvents() {
  QCoreApplication* application = QCoreApplication::instance();
  if (!application || QThread::currentThread() != application->thread()) return;
  // A counter and not a flag, because an event handler may pump again: when the inner pump ends,
  // the depth goes from 2 to 1 and the filter stays active for the outer one.
  ++g_pumpDepth;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  --g_pumpDepth;
}

}  // namespace

void CQtMessagePump::Install() {
  // A repeated call keeps the one filter and only sets the hook again.
  if (!g_filter && QCoreApplication::instance()) {
    g_filter = new CPumpInputFilter(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(g_filter);
  }
  GRV_SetPumpMessagesHook(&PumpQtEvents);
}

void CQtMessagePump::Uninstall() {
  GRV_SetPumpMessagesHook(nullptr);
  if (g_filter) {
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(g_filter);
    delete g_filter;
    g_filter = nullptr;
  }
}

bool CQtMessagePump::IsPumping() { return g_pumpDepth > 0; }

CQtMessagePump::CAbortButtonScope::CAbortButtonScope(QWidget* button) : m_button(button) {
  g_abortButtons.emplace_back(button);
}

CQtMessagePump::CAbortButtonScope::~CAbortButtonScope() {
  // Searches from the newest entry, so nested scopes on the same button remove their own. A null
  // entry is one whose widget is already destroyed.
  for (auto it = g_abortButtons.rbegin(); it != g_abortButtons.rend(); ++it) {
    if (it->data() == m_button || it->isNull()) {
      // The base of a reverse iterator points one element further on, so the next one's base is
      // the element found.
      g_abortButtons.erase(std::next(it).base());
      break;
    }
  }
}

// Opened at depth 2, the scope sets 0 and later restores 2; pumps run inside it count from 0 and
// are back at 0 before that.
CQtMessagePump::CModalScope::CModalScope() : m_savedDepth(g_pumpDepth) { g_pumpDepth = 0; }

CQtMessagePump::CModalScope::~CModalScope() { g_pumpDepth = m_savedDepth; }
