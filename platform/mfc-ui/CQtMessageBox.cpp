#include "platform/mfc-ui/CQtMessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <map>

#include "platform/mfc-ui/CQtMessagePump.h"
#include "platform/mfc-ui/core/AfxMessageBox.h"

namespace {

QMessageBox::Icon IconOf(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
      return QMessageBox::Critical;
    case MB_ICONQUESTION:
      return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
      return QMessageBox::Warning;
    case MB_ICONASTERISK:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

QMessageBox::StandardButton StandardButtonOf(int id) {
  switch (id) {
    case IDOK:
      return QMessageBox::Ok;
    case IDCANCEL:
      return QMessageBox::Cancel;
    case IDABORT:
      return QMessageBox::Abort;
    case IDRETRY:
      return QMessageBox::Retry;
    case IDIGNORE:
      return QMessageBox::Ignore;
    case IDYES:
      return QMessageBox::Yes;
    case IDNO:
      return QMessageBox::No;
    default:
      return QMessageBox::NoButton;
  }
}

}  // namespace

void CQtMessageBox::Install() { SetMessageBoxPresenter(&CQtMessageBox::Show); }

int CQtMessageBox::Show(const CString& text, UINT type) {
  auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!application || QThread::currentThread() != application->thread()) return MessageBoxDefaultAnswer(type);

  QMessageBox box(IconOf(type), QApplication::applicationDisplayName(), QString::fromUtf8(text.GetString()),
                  QMessageBox::NoButton, QApplication::activeWindow());
  std::map<QAbstractButton*, int> ids;
  for (int id : MessageBoxButtons(type)) {
    QAbstractButton* button = nullptr;
    if (id == IDTRYAGAIN) {
      button = box.addButton(QObject::tr("&Try Again"), QMessageBox::AcceptRole);
    } else if (id == IDCONTINUE) {
      button = box.addButton(QObject::tr("&Continue"), QMessageBox::AcceptRole);
    } else {
      button = box.addButton(StandardButtonOf(id));
    }
    ids[button] = id;
    if (id == MessageBoxDefaultAnswer(type)) box.setDefaultButton(qobject_cast<QPushButton*>(button));
    if (id == MessageBoxEscapeAnswer(type)) box.setEscapeButton(button);
  }
  if (type & (MB_SYSTEMMODAL | MB_TOPMOST)) box.setWindowFlag(Qt::WindowStaysOnTopHint);

  const CQtMessagePump::CModalScope modal;
  box.exec();
  const auto found = ids.find(box.clickedButton());
  if (found != ids.end()) return found->second;
  // Closed without a button (only possible where Escape is allowed).
  const int escape = MessageBoxEscapeAnswer(type);
  return escape ? escape : MessageBoxDefaultAnswer(type);
}
