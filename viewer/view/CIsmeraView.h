// The viewer's view: every cloud tile of one folder shown as one cloud, with level of detail,
// colour modes, measuring and export.
#pragma once

#include <QSize>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/mfc/CArray.h"
#include "platform/mfc/CString.h"
#include "viewer/io/CloudFolder.h"
#include "viewer/io/CloudFolderReading.h"
#include "viewer/scene/ColourModes.h"
#include "viewer/scene/LevelOfDetail.h"
#include "viewer/scene/Measurement.h"
#include "viewer/view/CVTKView.h"

class CIsmeraDoc;
class vtkPolyData;
template <class T>
class vtkSmartPointer;
class QTimer;

// One readable cloud file of the folder.
struct cloud_tile {
  CString path;
  double bounds[6];    // x min, x max, y min, y max, z min, z max as stored in the header
  std::int64_t count;  // points stored in the file
  int listingIndex;    // position in the folder listing (the order of m_Tiles)
};

enum MeasureMode { MEASURE_NONE = 0, MEASURE_DISTANCE = 1, MEASURE_AREA = 2 };

// Elements of the ribbon panel "Cloud Management" that hold the sliders.
constexpr int kPointSizeSlider = 4;
constexpr int kLevelOfDetailSlider = 7;
constexpr int kConfidenceSlider = 10;

// Loading reads every tile header in parallel and shows a coarse preview of about 256 points to
// place the camera; every rebuild (after a mouse button is released or a setting changed) probes
// which tiles lie in the view volume, derives a point step from a budget of at most 2,000,000
// points and reads that uniform sample of the visible tiles (see LevelOfDetail.h), unless the
// display holds that sample already. At rest every point of the detailed display is drawn. While
// a mouse button is down only an even part of it is drawn, from the same buffer objects: no more
// of its points than fill a fixed number of pixels at their size (kInteractionPoints).
//
// Threads: everything runs on the user-interface thread except the bodies of the OpenMP loops of
// loading and rebuilding (header reads, tile reads, visibility probes); each tile is read into its
// own cloud and the clouds are joined in listing order, so the display does not depend on which
// thread finished first. Only the team's master (the user-interface thread) reports progress.
//
// Re-entry: m_Busy is set while the view loads, rebuilds, recentres or exports; the mouse
// buttons, the export commands and closing do nothing meanwhile. Messages that arrived are
// dispatched at the end of a rebuild; a close request that arrives then, while an outer
// operation (loading, a mouse handler) is still running, is carried out from the event loop once
// that operation and its caller have returned (DeferUntilIdle), so the view, its frame and its
// document are never destroyed under a running operation.
class CIsmeraView : public CVTKView {
  Q_OBJECT

 public:
  explicit CIsmeraView(QWidget* parent = nullptr);
  ~CIsmeraView() override;

  CIsmeraDoc* GetIsmeraDocument() const;

  void OnInitialUpdate() override;

  int LoadCloudFolder(CString folder);
  int ShowCloudPreview();
  int UpdateLevelOfDetail();
  void ClearCloudDisplay();
  // Moves the camera's focal point onto the cloud at the window's centre, as last drawn, and
  // draws the scene again when `render` is set.
  void RecenterFocalPoint(bool render = true);

  // Display settings and colour modes.
  void OnPointSize();
  void OnLevelOfDetail();
  void OnConfidence();
  void OnColorRGB();
  void OnColorNGB();
  void OnColorNRG();
  void OnColorPAN();
  void OnColorElevation();
  void OnAnaglyph();
  // Update handlers: whether a mode's command is enabled, and whether it is checked.
  bool IsColorModeEnabled(int colorMode) const;
  bool IsColorModeChecked(int colorMode) const { return m_ColorMode == colorMode; }
  bool IsAnaglyphOn() const;
  // Sets the point size of both display layers: the size of the point-size slider, or more
  // where points drawn at it would leave gaps between the cells of the cloud at the current zoom
  // (the cloud's spacing, widened by the layer's point step, in pixels). Returns the slider's size
  // (stored under "PointSize"/"LastPos"); 0, changing nothing, without the slider.
  int ApplyPointSize();
  int GetLevelOfDetail() const;
  int GetConfidenceThreshold() const;

  // Standard views (the "3D Views" commands).
  void OnStandardView(int viewCode) { SetStandardView(viewCode); }

  // Measuring.
  void OnMeasureDistance();
  void OnMeasureArea();
  void StartDistanceMeasure();
  void StartAreaMeasure();
  void EndDistanceMeasure();
  void EndAreaMeasure();
  void MeasureDistance(const Wml::Point3<double>& point);
  void MeasureArea(const Wml::Point3<double>& point);
  void RescaleDistanceMarkers(int render);
  void RescaleAreaMarkers(int render);
  int GetMeasureMode() const { return m_MeasureMode; }
  // The caption of the measurement in progress; empty when none is.
  std::string GetMeasureCaption() const;

  // Printing (ID_FILE_PRINT, ID_FILE_PRINT_DIRECT) and its preview (ID_FILE_PRINT_PREVIEW).
  void OnFilePrint();
  void OnFilePrintPreview();

  // Export of every tile as a text point list beside it.
  void ExportTilesXYZ();
  void ExportTilesXYZRGB();

  // State that the frame, the document and the update handlers read.
  bool IsBusy() const { return m_Busy != 0; }
  bool IsLoaded() const { return m_Loaded != 0; }
  // True while an operation (load, rebuild, mouse handler, export) is on the call stack.
  bool IsInOperation() const { return m_OperationDepth > 0; }
  // Runs `action` now when no operation is running; else from the event loop, after the
  // outermost operation has returned to its caller. An action must check that what it uses
  // still exists (QPointer): an earlier one may have closed it.
  void DeferUntilIdle(std::function<void()> action);

  const CArray<cloud_tile*, cloud_tile*>& GetTiles() const { return m_Tiles; }
  std::int64_t GetTotalPoints() const { return m_TotalPoints; }
  const double* GetOrigin() const { return m_Origin; }
  int GetColorMode() const { return m_ColorMode; }
  const BandSelection& GetBandSelection() const { return m_BandSelection; }
  const BandKindMap& GetBandsPresent() const { return m_BandsPresent; }
  std::int64_t GetPointsShown() const { return m_PointsShown; }
  // The points of the detailed display that a frame draws: all of them at rest, an even part of
  // them while a mouse button is down. The status line gives this number.
  std::int64_t GetPointsDrawn() const;
  // How many times the detailed display was rebuilt (UpdateLevelOfDetail ran); a test and the
  // benchmark read it.
  int GetRebuildCount() const { return m_Rebuilds; }
  // The status line, or the message shown in its place, on one line (the view breaks a line
  // longer than itself).
  CString GetStatusText() const;
  const CString& GetCloudName() const { return m_CloudName; }
  // True when the folder mixes tiles of versions 300/301 with tiles of versions 100/200 (a
  // warning is written to the standard error when such a folder is loaded).
  bool HasMixedCoordinateFrames() const { return m_MixedFrames; }

 protected:
  bool OnMouseEvent(QMouseEvent* event) override;
  // The mouse leaving the view empties the coordinates pane.
  bool OnCanvasEvent(QEvent* event) override;
  // A new window size changes the point budget: the detail is rebuilt once the size has settled.
  void resizeEvent(QResizeEvent* event) override;
  // The view's size in device pixels, as the point budget counts it.
  QSize DeviceSize() const;

 private:
  // One display layer (0 the preview, 1 the detailed display), what one measurement draws, and
  // all the VTK objects of the view: defined in CIsmeraViewScene.h.
  struct DisplayLayer;
  struct MeasureDrawing;
  struct Scene;
  // Counts the operations on the call stack; the outermost one runs the deferred actions.
  class OperationScope {
   public:
    explicit OperationScope(CIsmeraView& view);
    ~OperationScope();

   private:
    CIsmeraView& m_View;
  };

  // The view's commands and update handlers (the frame routes them to the active view).
  void RegisterCommands();
  // Loading without the report of what was not loaded; fileCount: the cloud files listed.
  int LoadTiles(const CString& folder, int& fileCount, std::vector<TileProblem>& problems);
  // A line of text in the status line's place, for a view with nothing to show.
  void ShowMessageInView(const CString& text);
  void ReadHeaders(const std::vector<std::string>& files, std::vector<TileProblem>& problems);
  void LearnBandKinds();
  // The folder's Info.ini (name, area, step); false when there is none.
  bool ReadInfoFile();
  // The area and step of a folder without Info.ini: the ground its tiles cover and their mean
  // point spacing, in the units of its coordinate system.
  void DescribeFromTiles();
  std::vector<TileFootprint> TileFootprints() const;
  std::vector<int> FindVisibleTiles(std::int64_t& visiblePoints);
  vtkSmartPointer<vtkPolyData> ReadTileSamples(const std::vector<int>& tiles, int step, int confidence,
                                               std::int64_t& appended);
  void ShowLayer(int layer, vtkSmartPointer<vtkPolyData> cloud, bool elevation);
  void ReleaseLayer(int layer);
  // Reads the visible tiles at `step` into the detailed display, unless it holds them already.
  void ReadDetail(const std::vector<int>& visible, int step, int confidence);
  // While a mouse button is down, the detailed display draws an even sample of its points.
  void SetInteracting(bool interacting);
  // While a mouse button is down the detailed display draws no more of its points than fill
  // kInteractionPoints pixels at their size (the fewer, the larger they are); at rest all of them.
  void LimitDrawnPoints();
  // The status line with the points drawn and the milliseconds of the last rebuild.
  void ShowStatusLine(int milliseconds);
  // The line broken between its " - " parts where it would run past the view's right edge, as
  // the view shows it.
  std::string FitStatusLine(const std::string& line);
  void ChooseModeAndRebuild(int colorMode);
  void StoreSliderValue(const char* section, const char* key, int value);
  void RestoreSlider(int element, const char* section, const char* key);
  void ReportProgress(int position);
  // At the end of an operation: the bar back at 0 and out of sight.
  void EndProgress();
  void SetProgressRange(int upper);

  MeasureDrawing& Drawing(int mode);
  void StartMeasure(int mode);
  void EndMeasure(int mode);
  void ClearMeasureDrawing(MeasureDrawing& drawing);
  // Keeps the captions in the upper left corner of the window, whatever its size.
  void PlaceMeasureCaptions();
  void AddMeasurePoint(int mode, const Wml::Point3<double>& point);
  void RescaleMarkers(MeasureDrawing& drawing, int render);
  double MarkerScale() const;
  void ExportTiles(bool withColours);

  std::unique_ptr<Scene> m_Scene;
  CString m_CloudFolder;
  CArray<cloud_tile*, cloud_tile*> m_Tiles;
  double m_Bounds[6] = {0, 0, 0, 0, 0, 0};
  std::int64_t m_TotalPoints = 0;
  double m_Origin[3] = {0, 0, 0};
  int m_PreviewStep = 1;
  int m_DetailStep = 1;  // the point step of the last rebuild
  // What the detailed display was read from: a rebuild that would read the same shows it again
  // from the buffer objects it has.
  std::vector<int> m_DetailTiles;
  int m_DetailConfidence = -1;
  int m_DetailColorMode = -1;
  double m_PointSpacing = 0.0;  // between the points on the ground, in coordinate units; 0: unknown
  int m_CloudFiles = 0;         // the cloud files that the last load listed
  int m_Busy = 0;
  int m_Loaded = 0;
  int m_ColorMode = COLOR_RGB;
  BandSelection m_BandSelection;
  int m_LayerCount = 0;
  double m_AreaKm2 = 0.0;
  double m_StepMetres = 0.0;
  CString m_CloudName = "Cloud";
  BandKindMap m_BandsPresent;
  std::int64_t m_PointsShown = 0;
  int m_StatusMilliseconds = 0;  // of the last rebuild, as the status line gives it
  CString m_StatusLine;
  bool m_MixedFrames = false;
  bool m_HasConfidence = false;  // a tile carries confidences: the confidence slider applies
  bool m_Interacting = false;    // a mouse button is down on the view

  int m_MeasureMode = MEASURE_NONE;
  CloudCoordinateSystem m_CoordinateSystem;  // of the cloud's coordinates: the captions' unit

  QTimer* m_ResizeRebuild = nullptr;
  QSize m_RebuiltSize;  // the view's size in device pixels at the last rebuild
  int m_Rebuilds = 0;
  int m_OperationDepth = 0;
  std::vector<std::function<void()>> m_DeferredActions;
};
