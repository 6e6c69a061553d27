// A clickable link in a dialog (the CHyperLink control of the Windows design): a text that opens
// its target (a web address or a "mailto:" link) with the desktop's program.
#pragma once

#include <QLabel>

#include "platform/mfc/CString.h"

class CHyperLink : public QLabel {
  Q_OBJECT

 public:
  explicit CHyperLink(QWidget* parent = nullptr);

  // The target opened on a click; the text shown stays the label's unless empty.
  void SetURL(const char* url);
  CString GetURL() const { return m_url; }
  void SetWindowText(const char* text);

 private:
  void Refresh();

  CString m_url;
  QString m_text;
};
