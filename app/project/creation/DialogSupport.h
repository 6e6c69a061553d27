// What the project-creation dialogs share: text conversion between CString (UTF-8) and QString,
// the icons of their OK and Cancel buttons, and the file dialogs they open (Qt's own dialogs,
// so that tests can answer them like any modal window).
#pragma once

#include <QString>
#include <QStringList>

#include "platform/mfc/CString.h"

class QAbstractButton;
class QWidget;

inline QString ToQString(const CString& text) { return QString::fromUtf8(text.GetString()); }
inline CString ToCString(const QString& text) { return CString(text.toUtf8().constData()); }

// The accepting and the cancelling button get the style's OK and Cancel icons.
void SetOkCancelIcons(QAbstractButton* ok, QAbstractButton* cancel);

// One existing file (filters as "Name (*.a *.b)", separated by ";;"; the first is chosen);
// empty when the user cancelled.
CString AskOpenFile(QWidget* owner, const QString& title, const QString& filters,
                    const QString& folder = QString());
// Existing files, several at once; empty when the user cancelled.
QStringList AskOpenFiles(QWidget* owner, const QString& title, const QString& filters,
                         const QString& folder = QString());
// A file to write (an existing one only after the user confirmed replacing it); empty when the
// user cancelled.
CString AskSaveFile(QWidget* owner, const QString& title, const QString& filters,
                    const QString& folder = QString());
