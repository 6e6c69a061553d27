// A push button with an icon (and optional text), the CButtonST control of the Windows design.
#pragma once

#include <QPushButton>

class CButtonST : public QPushButton {
  Q_OBJECT

 public:
  explicit CButtonST(QWidget* parent = nullptr);

  void SetIcon(const QIcon& icon, int size = 16);
  void SetTooltipText(const char* text);
  // A flat button shows its frame only under the mouse.
  void SetFlat(bool flat = true) { setFlat(flat); }
};
