// Dialogs driven as a user drives them, for the GUI tests: modal dialogs acted on once they are
// up, widgets found by their names in the dialogs' forms, file dialogs, list choices and popup
// menus answered, and screenshots on request.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "platform/mfc-ui/testing/ModalDriver.h"

namespace ladrimo::testing {

// Runs the action on the next modal dialog of type T (as WhenModal does) and closes the dialog
// when the action left it open (a failed check), so that a failing test never hangs.
template <class T>
void Drive(std::function<void(T*)> action, int timeoutMs = 10000) {
  WhenModal<T>(
      [action](T* dialog) {
        action(dialog);
        if (!dialog->isVisible()) return;
        ADD_FAILURE() << "the dialog was left open";
        static_cast<QDialog*>(dialog)->reject();
      },
      timeoutMs);
}

// The named child of the dialog's form (fails the test when missing).
template <class T>
T* Child(QWidget* dialog, const char* name) {
  T* child = dialog->findChild<T*>(name);
  if (!child) ADD_FAILURE() << "no " << name;
  return child;
}

// Answers the next file dialog with the files (all in one folder), or cancels it for none.
inline void WhenFileDialog(std::vector<std::filesystem::path> files) {
  WhenModal<QFileDialog>([files](QFileDialog* dialog) {
    if (files.empty()) {
      dialog->reject();
      return;
    }
    dialog->setDirectory(QString::fromStdString(files.front().parent_path().string()));
    QStringList names;
    for (const auto& file : files) names << '"' + QString::fromStdString(file.filename().string()) + '"';
    dialog->selectFile(files.size() == 1 ? QString::fromStdString(files.front().filename().string())
                                         : names.join(' '));
    static_cast<QDialog*>(dialog)->accept();  // QFileDialog's accept is protected, QDialog's is not
  });
}

// Answers the next folder picker with the folder.
inline void WhenFolderDialog(const std::filesystem::path& folder) {
  WhenModal<QFileDialog>([folder](QFileDialog* dialog) {
    dialog->setDirectory(QString::fromStdString(folder.string()));
    dialog->selectFile(QString::fromStdString(folder.string()));
    static_cast<QDialog*>(dialog)->accept();
  });
}

// Chooses the entry of the list as a user does (the list's "activated" handlers run); false when
// the list has no such entry.
inline bool ChooseInList(QComboBox* list, const QString& text) {
  const int index = list->findText(text);
  if (index < 0) return false;
  list->setCurrentIndex(index);
  emit list->activated(index);
  return true;
}

// Chooses the entry of the next popup menu as a user does (Return on the entry).
inline void WhenPopupMenu(const QString& entry, int timeoutMs = 5000) {
  auto* timer = new QTimer(QApplication::instance());
  auto waited = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, waited, entry, timeoutMs] {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      timer->stop();
      timer->deleteLater();
      for (QAction* action : menu->actions()) {
        if (action->text() != entry) continue;
        menu->setActiveAction(action);
        QTest::keyClick(menu, Qt::Key_Return);
        return;
      }
      ADD_FAILURE() << "no menu entry " << entry.toStdString();
      menu->close();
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

// Clicks the header of a list's column.
inline void ClickHeader(QHeaderView* header, int section) {
  const QPoint inside(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                      header->height() / 2);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, inside);
}

// Saves the widget's picture as <name>.png in $QUIVANE_SCREENSHOT_DIR when that is set.
inline QImage Screenshot(QWidget* widget, const char* name) {
  if (std::getenv("QUIVANE_SCREENSHOT_DIR")) QTest::qWait(300);  // what is read in the background shows
  QApplication::processEvents();
  const QImage picture = widget->grab().toImage();
  if (const char* folder = std::getenv("QUIVANE_SCREENSHOT_DIR")) {
    picture.save(QString("%1/%2.png").arg(folder, name));
  }
  return picture;
}

}  // namespace ladrimo::testing
