// The preview window's conversions, fit and zoom, and the 3-D window's plan view.
#include <gtest/gtest.h>
#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>

#include <QElapsedTimer>
#include <QTest>
#include <opencv2/core.hpp>

#include "app/shell/windows/CPreviewWnd.h"
#include "app/shell/windows/CVtkWnd.h"

namespace {

// Runs the event loop until the condition holds or the deadline passes (a loaded machine may
// deliver fewer timer ticks than asked for, so a fade can outlast its nominal second).
template <typename Condition>
void WaitUntil(Condition condition, int deadlineMilliseconds = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition() && timer.elapsed() < deadlineMilliseconds)
    QApplication::processEvents(QEventLoop::AllEvents, 5);
}

}  // namespace

TEST(PreviewWnd, ImagesOfAnyDepthAndChannelsBecomeBgrWithoutStretching) {
  CPreviewWnd preview;
  preview.resize(205, 105);
  cv::Mat heights(2, 2, CV_32F);
  heights.at<float>(0, 0) = 300.0f;
  heights.at<float>(0, 1) = -4.0f;
  heights.at<float>(1, 0) = 128.6f;
  heights.at<float>(1, 1) = 0.0f;
  preview.SetImage(heights);
  const cv::Mat& grey = preview.GetSourceImage();
  ASSERT_EQ(grey.type(), CV_8UC3);
  EXPECT_EQ(grey.at<cv::Vec3b>(0, 0), cv::Vec3b(255, 255, 255));  // saturated, not stretched
  EXPECT_EQ(grey.at<cv::Vec3b>(0, 1), cv::Vec3b(0, 0, 0));
  EXPECT_EQ(grey.at<cv::Vec3b>(1, 0), cv::Vec3b(129, 129, 129));

  cv::Mat rgba(1, 1, CV_8UC4, cv::Scalar(10, 20, 30, 255));  // red first
  preview.SetImage(rgba);
  EXPECT_EQ(preview.GetSourceImage().at<cv::Vec3b>(0, 0), cv::Vec3b(30, 20, 10));  // shown red in BGR
  cv::Mat wide(3, 3, CV_16UC1, cv::Scalar(1000));
  preview.SetImage(wide);
  EXPECT_EQ(preview.GetSourceImage().at<cv::Vec3b>(2, 2), cv::Vec3b(255, 255, 255));
  preview.SetImage(cv::Mat());
  EXPECT_TRUE(preview.GetSourceImage().empty());
  EXPECT_EQ(preview.FitToWindow(), 0);
}

TEST(PreviewWnd, FitsToTheCanvasAndZoomsIntoSelectionsRelativeToTheSource) {
  CPreviewWnd preview;
  preview.resize(205, 105);  // canvas 200 x 100
  preview.show();
  cv::Mat image(400, 800, CV_8UC3, cv::Scalar(0, 0, 0));
  image(cv::Rect(0, 0, 200, 100)).setTo(cv::Scalar(0, 0, 255));
  preview.SetImage(image);
  EXPECT_DOUBLE_EQ(preview.GetScale(), 0.25);
  EXPECT_EQ(preview.GetFitSize(), QSize(200, 100));
  EXPECT_EQ(preview.GetFitOffset(), QPoint(0, 0));
  EXPECT_EQ(preview.GetVisibleRect(), QRect(QPoint(0, 0), QPoint(799, 399)));

  // A selection of a quarter of the source's larger side: zoom 4x, shown at once, gone in a second.
  QTest::mouseClick(&preview, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
  EXPECT_TRUE(preview.HasFirstCorner());
  QTest::mouseClick(&preview, Qt::LeftButton, Qt::NoModifier, QPoint(51, 26));
  EXPECT_EQ(preview.GetVisibleRect(), QRect(QPoint(0, 0), QPoint(200, 100)));
  EXPECT_EQ(preview.GetZoomFactor(), 4);
  EXPECT_EQ(preview.GetLabelText(), "Zoom 4x");
  EXPECT_EQ(preview.GetWorkingImage().cols, 200);
  EXPECT_EQ(preview.GetWorkingImage().at<cv::Vec3b>(50, 100), cv::Vec3b(0, 0, 255));
  // Zooming again measures in the zoomed image; the factor stays relative to the source.
  QTest::mouseClick(&preview, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
  QTest::mouseClick(&preview, Qt::LeftButton, Qt::NoModifier, QPoint(101, 51));
  EXPECT_EQ(preview.GetWorkingImage().cols, 100);
  EXPECT_EQ(preview.GetZoomFactor(), 8);
  WaitUntil([&] { return preview.GetLabelLevel() == 0; });
  EXPECT_EQ(preview.GetLabelLevel(), 0);
  EXPECT_EQ(preview.GetLabelText(), "");

  // A right click after a first corner cancels only the selection; the next returns to the whole.
  QTest::mouseClick(&preview, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  QTest::mouseClick(&preview, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
  EXPECT_FALSE(preview.HasFirstCorner());
  EXPECT_EQ(preview.GetWorkingImage().cols, 100);
  QTest::mouseClick(&preview, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
  EXPECT_EQ(preview.GetWorkingImage().cols, 800);
  // Clicking the same point twice resets the zoom too.
  QTest::mouseClick(&preview, Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
  QTest::mouseClick(&preview, Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
  EXPECT_EQ(preview.GetWorkingImage().cols, 800);
  EXPECT_FALSE(preview.HasFirstCorner());
}

TEST(PreviewWnd, TallImagesAreCentredAndTinyWindowsKeepACanvas) {
  CPreviewWnd preview;
  preview.resize(205, 105);
  preview.SetImage(cv::Mat(100, 50, CV_8UC3, cv::Scalar::all(9)));
  EXPECT_EQ(preview.GetFitSize(), QSize(50, 100));
  EXPECT_EQ(preview.GetFitOffset(), QPoint(75, 0));
  EXPECT_EQ(CPreviewWnd::CanvasSize(QSize(3, 5)), QSize(1, 1));
}

TEST(VtkWnd, ResetViewLooksStraightDownWithNorthUpAtEverythingShown) {
  CVtkWnd window;
  window.Init();
  vtkSmartPointer<vtkSphereSource> sphere = vtkSmartPointer<vtkSphereSource>::New();
  sphere->SetCenter(500100.0, 5000200.0, 300.0);
  sphere->SetRadius(50.0);
  vtkSmartPointer<vtkPolyDataMapper> mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
  mapper->SetInputConnection(sphere->GetOutputPort());
  vtkSmartPointer<vtkActor> actor = vtkSmartPointer<vtkActor>::New();
  actor->SetMapper(mapper);
  window.GetRenderer()->AddActor(actor);
  window.ResetView();
  vtkCamera* camera = window.GetRenderer()->GetActiveCamera();
  double direction[3], up[3], focal[3];
  camera->GetDirectionOfProjection(direction);
  camera->GetViewUp(up);
  camera->GetFocalPoint(focal);
  EXPECT_NEAR(direction[2], -1.0, 1e-9);
  EXPECT_NEAR(up[1], 1.0, 1e-9);
  EXPECT_NEAR(up[0], 0.0, 1e-9);
  EXPECT_NEAR(focal[0], 500100.0, 1.0);
  EXPECT_NEAR(focal[1], 5000200.0, 1.0);
  double position[3];
  camera->GetPosition(position);
  EXPECT_GT(position[2], 350.0);  // above the sphere, far enough to see it whole
}
