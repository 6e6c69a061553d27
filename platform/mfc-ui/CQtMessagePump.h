// The message pump of the Qt programs behind GRV_PumpMessages.
//
// Long jobs run on the user-interface thread and call GRV_PumpMessages between steps. Once
// Install has run, that call processes the pending Qt events (painting, timers, layout) when it
// is made on the user-interface thread, and does nothing on any other thread. While it pumps,
// user input (mouse, keys, wheel, context menus, shortcuts, the window manager's close request)
// is dropped, except input to the widgets of a live CAbortButtonScope: the running job's Abort
// button stays usable, and nothing else can start a second job or close a window under it.
// A modal box or dialog opened from inside a pump (CModalScope) gets its input normally.
#pragma once

class QWidget;

class CQtMessagePump {
 public:
  // Installs the hook; call on the user-interface thread after the QApplication exists.
  static void Install();
  // Removes the hook (before the QApplication goes away).
  static void Uninstall();

  // TRUE while GRV_PumpMessages is processing events (and no modal scope is open inside it).
  static bool IsPumping();

  // Lets the widget (with its children) take user input during pumps while the scope lives.
  class CAbortButtonScope {
   public:
    explicit CAbortButtonScope(QWidget* button);
    ~CAbortButtonScope();
    CAbortButtonScope(const CAbortButtonScope&) = delete;
    CAbortButtonScope& operator=(const CAbortButtonScope&) = delete;

   private:
    QWidget* m_button;
  };

  // Suspends the input filter while a modal window runs its own event loop inside a pump.
  class CModalScope {
   public:
    CModalScope();
    ~CModalScope();
    CModalScope(const CModalScope&) = delete;
    CModalScope& operator=(const CModalScope&) = delete;

   private:
    int m_savedDepth;
  };
};
