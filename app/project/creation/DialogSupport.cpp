/*
 * Gives the project-creation dialogs their button icons and their open and save file dialogs. The
 * Ask functions differ in the modes they pass to RunFileDialog, which blocks until its modal
 * dialog closes and returns the selected paths, or an empty list after a cancel. The functions for
 * a single file reduce that list to its first path, and an empty list to an empty CString.
 */
#include "app/project/creation/DialogSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QStyle>

namespace {

QStringList RunFileDialog(QWidget* owner, const QString& title, const QString& filters, const QString& folder,
                          QFileDialog::FileMode mode, QFileDialog::AcceptMode accept) {
  QFileDialog dialog(owner, title, folder, filters);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(mode);
  dialog.setAcceptMode(accept);
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles();
}

}  // namespace

void SetOkCancelIcons(QAbstractButton* ok, QAbstractButton* cancel) {
  QStyle* style = QApplication::style();
  // Either button may be null and is then skipped.
  if (ok) ok->setIcon(style->standardIcon(QStyle::SP_DialogOkButton));
  if (cancel) cancel->setIcon(style->standardIcon(QStyle::SP_DialogCancelButton));
}

CString AskOpenFile(QWidget* owner, const QString& title, const QString& filters, const QString& folder) {
  const QStringList files =
      RunFileDialog(owner, title, filters, folder, QFileDialog::ExistingFile, QFileDialog::AcceptOpen);
  return files.isEmpty() ? CString() : ToCString(files.front());
}

QStringList AskOpenFiles(QWidget* owner, const QString& title, const QString& filters,
                         const QString& folder) {
  return RunFileDialog(owner, title, filters, folder, QFileDialog::ExistingFiles, QFileDialog::AcceptOpen);
}

CString AskSaveFile(QWidget* owner, const QString& title, const QString& filters, const QString& folder) {
  // AnyFile accepts a name that does not exist yet, which ExistingFile would refuse.
  const QStringList files =
      RunFileDialog(owner, title, filters, folder, QFileDialog::AnyFile, QFileDialog::AcceptSave);
  return files.isEmpty() ? CString() : ToCString(files.front());
}
