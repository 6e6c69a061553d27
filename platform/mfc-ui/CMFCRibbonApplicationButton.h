// The application button at the left of the ribbon's tab row, MFC's
// CMFCRibbonApplicationButton: an image, a text (MFC's "\nf" form: what follows the line break
// is the key tip) and a tooltip. Clicking it opens the main category's menu.
#pragma once

#include <QIcon>

#include "platform/mfc/CString.h"

class CMFCRibbonApplicationButton {
 public:
  void SetImage(const QIcon& image) { m_image = image; }
  const QIcon& GetImage() const { return m_image; }
  void SetText(const char* text) { m_text = text; }
  const CString& GetText() const { return m_text; }
  void SetToolTipText(const char* text) { m_toolTip = text; }
  const CString& GetToolTip() const { return m_toolTip; }

 private:
  QIcon m_image;
  CString m_text;
  CString m_toolTip;
};
