// The progress bar of the suite on screen: the window of TProgressTimeToComplete.
//
// It paints the bar (smooth, or in blocks; horizontal or vertical) and on it the bar's text: the
// idle text set with SetText while 2 % or less is done, then the current operation and the time
// remaining ("Matching 3 minutes, 14 seconds remaining"). The text is painted twice, clipped, in
// the highlight text colour over the filled part and in a colour readable on the background over
// the rest. The idle text of the time formatter ("Please wait" in the application, "Completing
// process" in the converter) is a constructor argument.
//
// Every new range or position repaints the bar and pumps messages (GRV_PumpMessages), so the bar
// moves and the window stays alive inside long jobs on the user-interface thread.
// User-interface thread only.
#pragma once

#include <QColor>
#include <QWidget>

#include "platform/mfc-ui/core/WindowConstants.h"
#include "platform/mfc/TProgressTimeToComplete.h"

class CTimeToCompleteBar : public QWidget, public TProgressTimeToComplete {
  Q_OBJECT

 public:
  // style: PBS_SMOOTH and/or PBS_VERTICAL (0: horizontal blocks).
  explicit CTimeToCompleteBar(QWidget* parent = nullptr, const char* idleText = "Please wait",
                              UINT style = PBS_SMOOTH);

  UINT GetStyle() const { return m_style; }
  void SetStyle(UINT style);

  // The bar's colour (the palette's highlight colour by default).
  void SetBarColor(const QColor& color);
  // The background (the parent's window colour by default; an invalid colour returns to it).
  void SetBackgroundColor(const QColor& color);

  // The registered message "WM_SETCUROP_MT": the operation named before the remaining time; a
  // null text keeps the previous one. Repaints and pumps messages.
  void OnSetCurrentOperation(const char* text);

  // The text that the last paint showed.
  const QString& GetShownText() const { return m_shownText; }

  // Blocks of a bar that is not smooth: trunc(fraction x 18 + 0.9) blocks of
  // trunc((length - 18) / 18) pixels each, 2 pixels apart (length: the width, or the height of a
  // vertical bar).
  static int BlockCount(double fraction);
  static int BlockLength(int length);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void OnPositionChanged() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QRect FilledRect(double fraction) const;
  void PaintBlocks(class QPainter& painter, double fraction) const;
  void PaintText(QPainter& painter, const QRect& filled, const QString& text) const;
  QColor BackgroundColor() const;

  UINT m_style;
  QColor m_barColor;
  QColor m_backgroundColor;
  QString m_shownText;
};
