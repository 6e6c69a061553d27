// A separator between the elements of a ribbon panel or menu, MFC's CMFCRibbonSeparator: a
// vertical line in a panel, a horizontal one in the application menu.
#pragma once

#include "platform/mfc-ui/CMFCRibbonBaseElement.h"

class CMFCRibbonSeparator : public CMFCRibbonBaseElement {
 public:
  explicit CMFCRibbonSeparator(BOOL horizontal = FALSE) : m_horizontal(horizontal) {}

  BOOL IsSeparator() const override { return TRUE; }
  bool IsLarge() const override { return !m_horizontal; }
  BOOL IsHorizontal() const { return m_horizontal; }

 protected:
  QWidget* MakeWidget(CMFCRibbonBar* bar, QWidget* parent) override;
  void UpdateWidget() override {}

 private:
  BOOL m_horizontal;
};
