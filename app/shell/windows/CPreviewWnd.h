// An image preview: an OpenCV image of any depth with 1, 3 or 4 channels shown as an 8-bit colour
// picture fitted to the window on a black canvas, with zoom into a rectangle drawn with the mouse
// (left click the first corner, left click the second; right click cancels the selection or
// returns to the whole image). A zoom shows "Zoom %dx" (relative to the source image's size),
// fading out over one second. The screenshot manager, the reconstruction run and the grid builder
// show their images in it.
//
// Conversions (SetImage): 4 channels RGBA to BGR (alpha dropped), 1 channel grey to BGR, other
// depths than 8-bit unsigned saturated to 0..255 without stretching (callers stretch float grids).
// Geometry (FitToWindow): the canvas is the window's size less 5 pixels each way (at least 1); the
// image keeps its aspect: scale = canvas width / w when canvas width / canvas height <= w / h,
// else canvas height / h; it is centred on the canvas. Selections are in fitted-image pixels and
// turn into working-image pixels by the scale.
// User-interface thread only.
#pragma once

#include <QWidget>
#include <memory>
#include <opencv2/core.hpp>

#include "platform/photogrammetry/OpenCVForward.h"

class CPreviewWnd : public QWidget {
  Q_OBJECT

 public:
  explicit CPreviewWnd(QWidget* parent = nullptr);
  ~CPreviewWnd() override;

  // A copy of the image is shown (the caller keeps its own); null clears the held images.
  void SetImage(const IplImage* image);
  void SetImage(const cv::Mat& image);
  // Fits the image (null: the source image) into a new display image and repaints; 0 when there
  // is no image at all.
  int FitToWindow(const cv::Mat* image = nullptr);
  // Repaints the display image.
  void DrawImage();
  void ResetZoom();
  void ZoomToSelection();

  // State, for the windows that embed it and tests.
  const cv::Mat& GetSourceImage() const { return m_Source; }
  const cv::Mat& GetWorkingImage() const { return m_Working; }
  const cv::Mat& GetDisplayImage() const { return m_Display; }
  QRect GetVisibleRect() const { return m_Visible; }
  QPoint GetFitOffset() const { return m_FitOffset; }
  QSize GetFitSize() const { return m_FitSize; }
  double GetScale() const { return m_Scale; }
  int GetZoomFactor() const { return m_ZoomFactor; }
  int GetLabelLevel() const { return m_LabelLevel; }
  bool HasFirstCorner() const { return m_FirstCorner != nullptr; }
  // "Zoom %dx" while the label shows, empty otherwise.
  QString GetLabelText() const;

  // The canvas size of a window size (each side less 5, at least 1).
  static QSize CanvasSize(const QSize& window);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  void ClearCorners();
  void StartLabelFade();

  cv::Mat m_Source;   // 8-bit, 3 channels
  cv::Mat m_Working;  // the part of the source zoomed into
  cv::Mat m_Display;  // the canvas painted
  QRect m_Visible;
  QRect m_Canvas;
  QPoint m_FitOffset;
  QSize m_FitSize;
  double m_Scale = 1.0;
  std::unique_ptr<QPoint> m_FirstCorner;
  std::unique_ptr<QPoint> m_SecondCorner;
  QPoint m_Mouse;
  QPoint m_PreviousMouse;
  int m_LabelLevel = 0;
  int m_ZoomFactor = 1;
  int m_FadeTimer = 0;
};
