/*
 * Shows an MFC-style message box through QMessageBox and returns the id of the chosen button.
 * Install registers Show as the presenter; Show translates the type flags into an icon and
 * buttons, remembers which id each button stands for, and looks up the clicked one after the box
 * closes. Long texts are moved into a scroll area before the box opens. Where no box can be shown,
 * the default answer of the type is returned at once.
 */
#include "platform/mfc-ui/CQtMessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QThread>
#include <algorithm>
#include <climits>
#include <map>

#include "platform/mfc-ui/CQtMessagePump.h"
#include "platform/mfc-ui/core/AfxMessageBox.h"

namespace {

// The icon is a number within the flags, not a set of single bits: in Windows the exclamation
// icon, 0x30, contains the bits of the hand, 0x10, and the question mark, 0x20. Hence the masked
// value is compared as a whole.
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

// IDTRYAGAIN and IDCONTINUE have no standard button in Qt; Show adds those two by their text.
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

// Room a box needs beside its text: the title bar, the margins and the row of buttons.
constexpr int kRoomBesideText = 240;
// The floor for low screens: an available height of 300 would leave 300 - 240 = 60, so 120 is
// used; a height of 1040 gives 800.
constexpr int kLeastTextHeight = 120;

// A text taller than the screen allows (a summary listing hundreds of names) scrolls inside the
// box, so that the box and its buttons stay on the screen; shorter texts are left as they are.
void FitTextToScreen(QMessageBox& box) {
  auto* label = box.findChild<QLabel*>("qt_msgbox_label");
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  const QScreen* screen =
      box.parentWidget() ? box.parentWidget()->screen() : QGuiApplication::primaryScreen();
  // The label is found by the object name Qt gives it internally. If the box is built differently,
  // it is left as it is.
  if (!label || !grid || !screen || grid->indexOf(label) < 0) return;
  const QRect available = screen->availableGeometry();
  const int tallest = std::max(kLeastTextHeight, available.height() - kRoomBesideText);
  // The width at which the box wraps its text.
  const int wrapWidth = std::min(available.width() / 2, 500);
  const QFontMetrics metrics(label->font());
  // The first measurement, without wrapping, finds the longest line, so that a text of short lines
  // gets no wider than it needs. On a screen 1920 wide the limit is min(960, 500) = 500; lines of
  // 300 keep 300, longer ones wrap at 500.
  const QRect unwrapped =
      metrics.boundingRect(QRect(0, 0, INT_MAX / 2, INT_MAX / 2), Qt::AlignLeft, label->text());
  const int textWidth = std::min(unwrapped.width(), wrapWidth);
  const int textHeight =
      metrics
          .boundingRect(QRect(0, 0, textWidth, INT_MAX / 2), Qt::AlignLeft | Qt::TextWordWrap, label->text())
          .height();
  if (textHeight <= tallest) return;

  int row = 0, column = 0, rows = 0, columns = 0;
  grid->getItemPosition(grid->indexOf(label), &row, &column, &rows, &columns);
  // The label's cell is read before it leaves the grid, because the scroll area takes over the
  // same cell and span.
  grid->removeWidget(label);
  auto* scroll = new QScrollArea(&box);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  scroll->setWidget(label);
  const int gap = metrics.averageCharWidth();  // between the longest line and the scroll bar
  // The scroll bar's width is added to the text's, so the bar does not narrow the text and cause
  // more wrapping than was measured.
  scroll->setMinimumSize(textWidth + gap + scroll->verticalScrollBar()->sizeHint().width(), tallest);
  grid->addWidget(scroll, row, column, rows, columns);
}

}  // namespace

void CQtMessageBox::Install() { SetMessageBoxPresenter(&CQtMessageBox::Show); }

int CQtMessageBox::Show(const CString& text, UINT type) {
  auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
  // Widgets may be used only on the application's thread. The cast also fails for a program that
  // has only a QCoreApplication, which cannot show widgets.
  if (!application || QThread::currentThread() != application->thread()) return MessageBoxDefaultAnswer(type);

  QMessageBox box(IconOf(type), QApplication::applicationDisplayName(), QString::fromUtf8(text.GetString()),
                  QMessageBox::NoButton, QApplication::activeWindow());
  // Keyed by the button, because Try Again and Continue share a role and have no standard button
  // to tell them apart.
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
  FitTextToScreen(box);

  // Must live across exec: a box opened during a message pump would otherwise have its clicks and
  // keys dropped.
  const CQtMessagePump::CModalScope modal;
  box.exec();
  const auto found = ids.find(box.clickedButton());
  if (found != ids.end()) return found->second;
  // Closed without a button (only possible where Escape is allowed).
  const int escape = MessageBoxEscapeAnswer(type);
  // An escape answer of 0 means that the type has none.
  return escape ? escape : MessageBoxDefaultAnswer(type);
}
