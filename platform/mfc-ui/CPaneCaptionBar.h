// The caption of a docking pane: its icon, its title and a close button, in the look's pane
// colours. Double-clicking it floats or docks the pane. Internal to CDockablePane.
#pragma once

#include <QWidget>

class QDockWidget;
class QLabel;
class QToolButton;

class CPaneCaptionBar : public QWidget {
  Q_OBJECT

 public:
  explicit CPaneCaptionBar(QDockWidget* pane);

  void SetIcon(const QIcon& icon);
  void SetTitle(const QString& title);

  QSize sizeHint() const override;

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QDockWidget* m_pane;
  QLabel* m_icon;
  QLabel* m_title;
  QToolButton* m_close;
};
