// A text in a ribbon panel, MFC's CMFCRibbonLabel (small: it stacks with the elements beside it).
#pragma once

#include "platform/mfc-ui/CMFCRibbonBaseElement.h"

class CMFCRibbonLabel : public CMFCRibbonBaseElement {
 public:
  explicit CMFCRibbonLabel(const char* text, BOOL multiLine = FALSE);

 protected:
  QWidget* MakeWidget(CMFCRibbonBar* bar, QWidget* parent) override;
  void UpdateWidget() override;

 private:
  BOOL m_multiLine;
};
