// A ribbon button, MFC's CMFCRibbonButton: a command id, a text, a small and a large image index
// (-1 for none) of its category's image lists, and optionally a drop-down menu.
// A button with a large image is shown large (32-pixel icon over its text, the whole height of
// the panel); one with only a small image is shown small (16-pixel icon beside its text).
#pragma once

#include <memory>

#include "platform/mfc-ui/CMFCRibbonBaseElement.h"
#include "platform/mfc-ui/core/CMenu.h"

class QToolButton;

class CMFCRibbonButton : public CMFCRibbonBaseElement {
 public:
  CMFCRibbonButton(UINT id, const char* text, int smallImage = -1, int largeImage = -1,
                   BOOL alwaysShowDescription = FALSE);

  int GetImageIndex(BOOL large) const { return large ? m_largeImage : m_smallImage; }

  // A drop-down menu. With isDefaultCommand the button itself runs its command and an arrow
  // beside it opens the menu; without, the whole button opens the menu. rightAlign opens the menu
  // to the left of the button's right edge.
  void SetMenu(const CMenu& menu, BOOL isDefaultCommand = FALSE, BOOL rightAlign = FALSE);
  const CMenu* GetMenu() const { return m_menu.get(); }

  // Shown in the application menu beside large buttons (MFC: the "always show description" flag).
  BOOL IsAlwaysShowDescription() const { return m_alwaysShowDescription; }

  bool IsLarge() const override { return m_largeImage >= 0; }

  // Runs what a click runs (the command, or the menu). For tests and keyboard access.
  void Click();

 protected:
  QWidget* MakeWidget(CMFCRibbonBar* bar, QWidget* parent) override;
  void UpdateWidget() override;

 private:
  QIcon Icon(CMFCRibbonBar* bar, bool large) const;
  QString ButtonText(const QFontMetrics& metrics, bool large) const;

  int m_smallImage;
  int m_largeImage;
  BOOL m_alwaysShowDescription;
  std::unique_ptr<CMenu> m_menu;
  BOOL m_menuIsDefaultCommand = FALSE;
  BOOL m_menuRightAlign = FALSE;
  CMFCRibbonBar* m_bar = nullptr;
};
