/*
 * Sets up a QFileDialog from MFC's constructor arguments and translates the outcome back to MFC's
 * terms. The constructor fixes the mode, the overwrite question, the default extension and the
 * filters; after DoModal returns IDOK, GetPathName reads the first selected file.
 */
#include "platform/mfc-ui/CFileDialog.h"

#include <QFileInfo>

#include "platform/mfc-ui/core/WindowConstants.h"

CFileDialog::CFileDialog(BOOL openFileDialog, const char* defaultExtension, const char* fileName, DWORD flags,
                         const char* filter, QWidget* parent)
    : QFileDialog(parent), m_defaultExtension(defaultExtension) {
  setOption(QFileDialog::DontUseNativeDialog, true);
  setAcceptMode(openFileDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  setFileMode(openFileDialog ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  // Qt's option is the negative of MFC's flag: it is turned on when OFN_OVERWRITEPROMPT is absent.
  setOption(QFileDialog::DontConfirmOverwrite, (flags & OFN_OVERWRITEPROMPT) == 0);
  if (!m_defaultExtension.IsEmpty()) setDefaultSuffix(QString::fromUtf8(m_defaultExtension));
  const QStringList filters = NameFilters(filter);
  if (!filters.isEmpty()) setNameFilters(filters);
  if (fileName && *fileName) selectFile(QString::fromUtf8(fileName));
}

QStringList CFileDialog::NameFilters(const char* filter) {
  QStringList result;
  if (!filter) return result;
  const QStringList parts = QString::fromUtf8(filter).split('|');
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    // The closing bars split into empty parts, which end the list: "XYZ File (*.xyz)|*.xyz||"
    // gives the text, the pattern and two empty strings, so the loop stops at i = 2.
    if (parts[i].isEmpty()) break;
    // Qt reads the patterns from the text's parentheses: give it those of the pair.
    const QString base = parts[i].section('(', 0, 0).trimmed();
    // Qt separates patterns with spaces, so *.a;*.b becomes *.a *.b here.
    const QString patterns = QString(parts[i + 1]).replace(';', ' ').simplified();
    result << QString("%1 (%2)").arg(base, patterns);
  }
  return result;
}

INT_PTR CFileDialog::DoModal() {
  return exec() == QDialog::Accepted && !selectedFiles().isEmpty() ? IDOK : IDCANCEL;
}

CString CFileDialog::GetPathName() const {
  const QStringList files = selectedFiles();
  if (files.isEmpty()) return CString();
  QString path = files.first();
  if (!m_defaultExtension.IsEmpty() && QFileInfo(path).suffix().isEmpty()) {
    path += "." + QString::fromUtf8(m_defaultExtension);
  }
  return CString(path.toUtf8().constData());
}
