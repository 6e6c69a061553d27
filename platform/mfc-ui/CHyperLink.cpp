/*
 * Shows the URL as an HTML link, rebuilt by Refresh after either setter, so the two may be called
 * in any order.
 */
#include "platform/mfc-ui/CHyperLink.h"

CHyperLink::CHyperLink(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::RichText);
  setTextInteractionFlags(Qt::TextBrowserInteraction);
  setOpenExternalLinks(true);
}

void CHyperLink::SetURL(const char* url) {
  m_url = url;
  Refresh();
}

void CHyperLink::SetWindowText(const char* text) {
  m_text = QString::fromUtf8(text);
  Refresh();
}

void CHyperLink::Refresh() {
  const QString url = QString::fromUtf8(m_url.GetString());
  QString shown = m_text.isEmpty() ? url : m_text;
  if (shown.startsWith("mailto:")) shown = shown.mid(7);
  // Both values go in with one arg call, so a %20 in the URL is not taken for a place marker.
  setText(QString("<a href=\"%1\">%2</a>").arg(url.toHtmlEscaped(), shown.toHtmlEscaped()));
  setToolTip(url);
}
