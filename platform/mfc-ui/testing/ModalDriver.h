// Drives the modal dialog that code under test is about to open: the action runs as soon as a
// modal widget of the type is up (inside its event loop), as a user at the screen would act.
//
//   WhenModal<CInputValueDlg>([](CInputValueDlg* dialog) { ...type, click OK... });
//   EXPECT_EQ(dialog.DoModal(), IDOK);
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

// Polls every 10 ms (at most timeoutMs) for an active modal widget of type T and runs the action
// on it once.
template <class T>
void WhenModal(std::function<void(T*)> action, int timeoutMs = 5000) {
  auto* timer = new QTimer(QApplication::instance());
  auto waited = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, waited, action, timeoutMs] {
    if (T* widget = dynamic_cast<T*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      action(widget);
      return;
    }
    *waited += 10;
    if (*waited >= timeoutMs) {
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start(10);
}
