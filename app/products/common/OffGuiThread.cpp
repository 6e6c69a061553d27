#include "app/products/common/OffGuiThread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <thread>

bool IsGuiThread() {
  const QCoreApplication* application = QCoreApplication::instance();
  return !application || QThread::currentThread() == application->thread();
}

void RunOffGuiThread(const std::function<void()>& job) {
  if (!QCoreApplication::instance() || !IsGuiThread()) {
    job();
    return;
  }
  QEventLoop loop;
  // The end of the job reaches the loop as a posted event, after everything the job posted
  // before it (progress positions), so the loop ends with the windows up to date.
  std::thread worker([&job, &loop] {
    job();
    QMetaObject::invokeMethod(
        &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();
}

void CallOnGuiThread(const std::function<void()>& call) {
  if (IsGuiThread()) {
    call();
    return;
  }
  QMetaObject::invokeMethod(QCoreApplication::instance(), call, Qt::BlockingQueuedConnection);
}
