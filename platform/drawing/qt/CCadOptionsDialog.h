// The options of a drawing window (kit command 951, "Options..."): background, lineweights,
// coordinate panel and middle-button panning.
#pragma once

#include <QColor>
#include <QDialog>
#include <cstdint>
#include <memory>

namespace Ui {
class CCadOptionsDialog;
}

class CCadOptionsDialog : public QDialog {
  Q_OBJECT

 public:
  explicit CCadOptionsDialog(QWidget* parent = nullptr);
  ~CCadOptionsDialog() override;

  // Shows the window's background (one of its own, when the list does not offer it, as
  // "Current") and the drawing's and kit's settings.
  void Load(const QColor& background, uint64_t drawing);
  // Sets the drawing's and kit's settings from the dialog; returns the chosen background.
  QColor Apply(uint64_t drawing) const;

 private:
  std::unique_ptr<Ui::CCadOptionsDialog> m_ui;
};
