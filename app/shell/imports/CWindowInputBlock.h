// While it lives, the window takes no keyboard or mouse input (its menus, ribbon and keys run no
// command), yet it keeps painting and the dialogs it opens work as usual: for the long runs on the
// user-interface thread that pump messages between their steps.
// User-interface thread only.
#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

class CWindowInputBlock : public QObject {
 public:
  explicit CWindowInputBlock(QWidget* window);
  ~CWindowInputBlock() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> m_window;
};
