// Loading a folder, the preview and the level of detail of CIsmeraView.
#include <omp.h>
#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkCommand.h>
#include <vtkElevationFilter.h>
#include <vtkFloatArray.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkMatrix4x4.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>
#include <vtkTransform.h>
#include <vtkUnsignedCharArray.h>

#include <QApplication>
#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <filesystem>
#include <random>

#include "platform/mfc/PrivateProfile.h"
#include "platform/mfc/WallClock.h"
#include "platform/tools/GRV_Profile.h"
#include "platform/tools/GRV_PumpMessages.h"
#include "platform/tools/GRV_Strings.h"
#include "viewer/frame/CIsmeraDoc.h"
#include "viewer/io/CloudFolder.h"
#include "viewer/io/CloudFolderReading.h"
#include "viewer/io/CloudTileReaders.h"
#include "viewer/scene/COpenGLPolyDataMapper.h"
#include "viewer/scene/LevelOfDetail.h"
#include "viewer/view/CIsmeraView.h"
#include "viewer/view/CIsmeraViewScene.h"
#include "viewer/view/CVTKCanvas.h"
#include "viewer/view/CVTKViewRenderObjects.h"
#include "viewer/view/CViewerFrameServices.h"

namespace {

// Reads a folder's tile headers, shows a coarse preview to place the camera, then replaces it with
// a sample of the tiles in view. LoadTiles fixes the order: the point total from the headers and
// the bands found in the tiles must be known before the preview is read. UpdateLevelOfDetail is
// the rebuild that loading shares with later changes: it finds the visible tiles, derives a step
// and has ReadDetail fill layer 1. Probes and points share m_Origin, which the preview sets up,
// and m_Busy keeps one rebuild from starting inside another.
constexpr int kProbesPerTile = 128;
// The fixed seed gives a tile the same probes in each rebuild, so an unchanged view finds the same
// tiles and ReadDetail can keep what it has.
constexpr std::uint32_t kProbeSeed = 0x15e7a;

}  // namespace

void CIsmeraView::SetProgressRange(int upper) {
  CViewerFrameServices* frame = GetViewerFrameServices();
  if (frame != nullptr && frame->GetProgressBar() != nullptr) frame->GetProgressBar()->SetRange32(0, upper);
}

void CIsmeraView::ReportProgress(int position) {
  CViewerFrameServices* frame = GetViewerFrameServices();
  if (frame == nullptr || frame->GetProgressBar() == nullptr) return;
  frame->ShowProgressBar();
  frame->GetProgressBar()->SetPos(position);
}

void CIsmeraView::EndProgress() {
  CViewerFrameServices* frame = GetViewerFrameServices();
  if (frame == nullptr || frame->GetProgressBar() == nullptr) return;
  frame->GetProgressBar()->SetPos(0);
  frame->HideProgressBar();
}

// Relies on the inverted bounds that LoadTiles sets (DBL_MAX, -DBL_MAX), which the first tile
// replaces: x from 100 to 200, then a second tile from 150 to 260 widens the range to 100 to 260.
void CIsmeraView::ReadHeaders(const std::vector<std::string>& files, std::vector<TileProblem>& problems) {
  const auto progress = [this](int position) { ReportProgress(position); };
  for (const TileHeader& header : ReadTileHeaders(files, progress, &problems)) {
    auto* tile = new cloud_tile{CString(header.path.c_str()), {}, header.count, header.listingIndex};
    std::copy(header.bounds, header.bounds + 6, tile->bounds);
    for (int axis = 0; axis < 3; ++axis) {
      m_Bounds[2 * axis] = std::min(m_Bounds[2 * axis], tile->bounds[2 * axis]);
      m_Bounds[2 * axis + 1] = std::max(m_Bounds[2 * axis + 1], tile->bounds[2 * axis + 1]);
    }
    m_Tiles.Add(tile);
    m_TotalPoints += tile->count;
    m_HasConfidence = m_HasConfidence || header.hasConfidence;
  }
}

// Versions 100, 300 and 301 carry one array "RGB", which names the kind SENSOR_RGB. Only the
// tiles shown count: a refused file's bands would offer modes that show nothing.
void CIsmeraView::LearnBandKinds() {
  for (INT_PTR i = 0; i < m_Tiles.GetSize(); ++i) {
    const std::string file = m_Tiles[i]->path.GetString();
    double bounds[6];
    int count = 0;
    if (!ReadCloudProp(file.c_str(), bounds, count)) continue;
    // Only the names of the arrays are wanted, so the step is the tile's whole point count, which
    // keeps the read as small as possible; an empty tile gets step 1 instead of 0.
    const auto first =
        vtkSmartPointer<vtkPolyData>::Take(ReadCloudTile(file.c_str(), std::max(count, 1), bounds, nullptr));
    if (first == nullptr) continue;
    vtkPointData* arrays = first->GetPointData();
    for (int a = 0; a < arrays->GetNumberOfArrays(); ++a) {
      m_BandsPresent[SensorTypeFromName(arrays->GetArrayName(a))] = 1;
    }
  }
}

std::vector<TileFootprint> CIsmeraView::TileFootprints() const {
  std::vector<TileFootprint> footprints;
  for (INT_PTR i = 0; i < m_Tiles.GetSize(); ++i) {
    const double* bounds = m_Tiles[i]->bounds;
    footprints.push_back({(bounds[1] - bounds[0]) * (bounds[3] - bounds[2]), m_Tiles[i]->count});
  }
  return footprints;
}

// Needs at least one tile, in whose folder it looks. The defaults apply where the file or a key is
// missing, so the fields and the document's title are set even when the result is false.
bool CIsmeraView::ReadInfoFile() {
  const std::string info =
      (std::filesystem::path(m_Tiles[0]->path.GetString()).parent_path() / "Info.ini").string();
  char text[256];
  m_AreaKm2 = 0.0;
  m_StepMetres = 0.0;
  GetPrivateProfileStringA("Info", "Area", "0.0", text, 128, info.c_str());
  GRV_StringToDouble(text, &m_AreaKm2);
  GetPrivateProfileStringA("Info", "Step", "0.0", text, 128, info.c_str());
  GRV_StringToDouble(text, &m_StepMetres);
  GetPrivateProfileStringA("Info", "Name", "Cloud", text, sizeof text, info.c_str());
  m_CloudName = text;
  if (CIsmeraDoc* document = GetIsmeraDocument()) document->SetTitle(m_CloudName);
  std::error_code error;
  return std::filesystem::is_regular_file(info, error);
}

// Uses m_PointSpacing, so that must be set first. For coordinates in metres, tiles covering 2000
// by 500 units give 1,000,000 / 1e6 = 1 square kilometre; for degrees the factor is 0, and area
// and step both become 0.
void CIsmeraView::DescribeFromTiles() {
  std::vector<GroundRectangle> rectangles;
  for (INT_PTR i = 0; i < m_Tiles.GetSize(); ++i) {
    const double* bounds = m_Tiles[i]->bounds;
    rectangles.push_back({bounds[0], bounds[1], bounds[2], bounds[3]});
  }
  const double metres = m_CoordinateSystem.metresPerUnit;  // 0 for degrees: no ground length
  m_AreaKm2 = CoveredArea(rectangles) * metres * metres / 1e6;
  m_StepMetres = m_PointSpacing * metres;
}

// The operation scope covers the load and its warnings, so actions deferred by the rebuild inside
// wait until this method is done. A file count of 0 tells an empty folder from one whose files
// were all refused.
int CIsmeraView::LoadCloudFolder(CString folder) {
  OperationScope operation(*this);
  std::vector<TileProblem> problems;
  int fileCount = 0;
  const int loaded = LoadTiles(folder, fileCount, problems);
  m_CloudFiles = fileCount;
  EndProgress();
  // Once per folder, after the load: what was not shown, and why.
  CViewerFrameServices* frame = GetViewerFrameServices();
  if (fileCount == 0) {
    CString text;
    text.Format("No cloud file (*.cld or *.cloud) was found in %s.", folder.GetString());
    ShowMessageInView(text);
    if (frame != nullptr) frame->ShowWarning(text);
  } else if (!problems.empty() && frame != nullptr) {
    frame->ShowWarning(DescribeTileProblems(folder.GetString(), fileCount, problems).c_str());
  }
  return loaded;
}

void CIsmeraView::ShowMessageInView(const CString& text) {
  m_StatusLine = text;
  m_Scene->statusText->GetTextProperty()->SetFontSize(16);
  m_Scene->statusText->GetTextProperty()->SetColor(1.0, 0.8, 0.2);
  m_Scene->statusText->SetInput(text);
  // Loading removes all props from the renderer, so the text may have to be added again, but it
  // must not be added twice.
  if (!m_Render->renderer->HasViewProp(m_Scene->statusText))
    m_Render->renderer->AddActor2D(m_Scene->statusText);
  RenderScene();
}

int CIsmeraView::LoadTiles(const CString& folder, int& fileCount, std::vector<TileProblem>& problems) {
  if (m_MeasureMode != MEASURE_NONE) EndMeasure(m_MeasureMode);  // it measured the cloud shown until now
  m_Busy = 1;
  m_CloudFolder = folder;
  m_CoordinateSystem = ReadCloudCoordinateSystem(folder.GetString());
  m_Render->renderer->RemoveAllViewProps();
  m_BandsPresent.RemoveAll();
  ClearCloudDisplay();
  m_PointsShown = 0;

  const std::vector<std::string> files = ListCloudFiles(folder.GetString());
  fileCount = static_cast<int>(files.size());
  if (files.empty()) {
    m_Busy = 0;
    return 0;
  }
  SetProgressRange(static_cast<int>(files.size()));
  for (int axis = 0; axis < 3; ++axis) {
    m_Bounds[2 * axis] = DBL_MAX;
    m_Bounds[2 * axis + 1] = -DBL_MAX;
  }
  m_TotalPoints = 0;
  m_HasConfidence = false;
  ReadHeaders(files, problems);
  LearnBandKinds();
  m_MixedFrames = MixesCoordinateFrames(files);
  if (m_MixedFrames) {
    std::fprintf(stderr,
                 "Ismera: warning: %s mixes tiles of versions 300/301 (coordinates as stored) with tiles of "
                 "versions 100/200 (coordinates relative to their bounds); they may not line up.\n",
                 folder.GetString());
  }
  // Must follow LearnBandKinds, whose result it chooses from, and precede the preview, which is
  // read with the chosen bands.
  ChooseInitialColouring(m_BandsPresent, m_ColorMode, m_BandSelection);
  ReportProgress(0);
  if (m_Tiles.IsEmpty()) {
    m_Busy = 0;
    return 0;
  }
  const bool described = ReadInfoFile();
  // The step is in metres, the points are drawn in the units of the coordinates; degrees have no
  // fixed length, so a geographic cloud's spacing is its tiles'.
  const double metresPerUnit = m_CoordinateSystem.metresPerUnit;
  // Metres become coordinate units: a step of 0.5 metres in feet of 0.3048 metres is 0.5 / 0.3048,
  // about 1.64 units. Without a step or a fixed unit length the tiles' mean spacing serves.
  m_PointSpacing = m_StepMetres > 0 && metresPerUnit > 0 ? m_StepMetres / metresPerUnit
                                                         : MeanPointSpacing(TileFootprints());
  // A folder without a description shows what its tiles tell of the ground they cover.
  if (!described) DescribeFromTiles();
  const int preview = ShowCloudPreview();
  // UpdateLevelOfDetail and RecenterFocalPoint both return at once while m_Busy is set, so it is
  // cleared before they are called.
  m_Busy = 0;
  const int detail = UpdateLevelOfDetail();
  RecenterFocalPoint();
  // The result is 0 also when the detail could not be built, as in a minimised window, though the
  // preview is then already shown.
  return preview && detail ? 1 : 0;
}

int CIsmeraView::ShowCloudPreview() {
  m_PreviewStep = PreviewStep(m_TotalPoints);
  m_Origin[0] = m_Origin[1] = m_Origin[2] = 0.0;
  if (m_Tiles.IsEmpty()) return 0;
  double bounds[6];
  // The first tile is read alone with the zeroed m_Origin; the others are then read with what
  // m_Origin holds afterwards, so this read has to come first.
  auto preview = vtkSmartPointer<vtkPolyData>::Take(
      ReadCloudTileBands(m_Tiles[0]->path, m_PreviewStep, bounds, m_BandSelection, m_Origin));
  if (preview == nullptr) return 0;

  // The other tiles, each read into its own cloud and joined in listing order.
  std::vector<int> others;
  for (int i = 1; i < static_cast<int>(m_Tiles.GetSize()); ++i) others.push_back(i);
  std::int64_t appended = 0;
  AppendCloud(preview, ReadTileSamples(others, m_PreviewStep, 0, appended));
  ReportProgress(0);

  ReleaseLayer(0);
  ShowLayer(0, preview, false);
  // The camera can frame the cloud only once its actor is in the renderer, and the point sizes
  // depend on the resulting zoom; hence layer, camera, sizes, render.
  m_Render->renderer->ResetCamera();
  ApplyPointSize();
  RenderScene();
  m_Canvas->update();
  m_LayerCount = 1;
  m_Loaded = 1;
  return 1;
}

vtkSmartPointer<vtkPolyData> CIsmeraView::ReadTileSamples(const std::vector<int>& tiles, int step,
                                                          int confidence, std::int64_t& appended) {
  std::vector<std::string> paths;
  for (int index : tiles) paths.push_back(m_Tiles[index]->path.GetString());
  // The leading :: selects the free function of the same name; without it the member would hide
  // that function. Take adopts the returned reference without adding another.
  return vtkSmartPointer<vtkPolyData>::Take(::ReadTileSamples(
      paths, step, confidence, m_Origin, m_BandSelection, [this](int position) { ReportProgress(position); },
      appended));
}

// A tile counts as visible as soon as one of up to 128 random points in its box falls inside the
// view volume. The result is in listing order, which ReadDetail needs to compare it with the tiles
// it holds.
std::vector<int> CIsmeraView::FindVisibleTiles(std::int64_t& visiblePoints) {
  visiblePoints = 0;
  UpdateViewTransforms();
  if (m_Render->worldToView == nullptr) return {};
  double matrix[16];
  vtkMatrix4x4::DeepCopy(matrix, m_Render->worldToView->GetMatrix());
  const int count = static_cast<int>(m_Tiles.GetSize());
  // Elements of type char can be written by different threads at once; vector<bool> would pack
  // several tiles into one byte and make these writes a data race.
  std::vector<char> visible(m_Tiles.GetSize(), 0);
  SetProgressRange(count);
#pragma omp parallel for schedule(static)
  for (int i = 0; i < count; ++i) {
    const cloud_tile* tile = m_Tiles[i];
    // Seeding by tile index keeps the result independent of the number of threads and of their
    // timing.
    std::mt19937 generator(kProbeSeed + static_cast<std::uint32_t>(i));  // one generator per tile
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int probe = 0; probe < kProbesPerTile && !visible[i]; ++probe) {
      // With the static schedule the master gets the first block of tiles, so its index is scaled
      // to the whole range: with 4 threads and 100 tiles it runs from 0 to 24 and reports 0 to 96.
      if (omp_get_thread_num() == 0) ReportProgress(omp_get_num_threads() * i);
      double world[4] = {0, 0, 0, 1};
      for (int axis = 0; axis < 3; ++axis) {
        const double low = tile->bounds[2 * axis], high = tile->bounds[2 * axis + 1];
        world[axis] = unit(generator) * (high - low) + low - m_Origin[axis];
      }
      double view[4];
      vtkMatrix4x4::MultiplyPoint(matrix, world, view);
      // The division by the fourth coordinate below is undefined for 0, so such a probe is passed
      // over.
      if (view[3] == 0.0) continue;
      bool inside = true;
      for (int axis = 0; axis < 3; ++axis) inside = inside && std::abs(view[axis] / view[3]) < 1.0;
      if (inside) visible[i] = 1;
    }
  }
  ReportProgress(0);
  std::vector<int> found;
  for (int i = 0; i < count; ++i) {
    if (!visible[i]) continue;
    found.push_back(i);
    // A visible tile counts with all its points, even if only a corner of it is in view.
    visiblePoints += m_Tiles[i]->count;
  }
  return found;
}

// The slot's former actor must have been released by the caller: the slot is overwritten here, and
// an old actor would stay in the renderer with nothing left to remove it by.
void CIsmeraView::ShowLayer(int layer, vtkSmartPointer<vtkPolyData> cloud, bool elevation) {
  DisplayLayer& slot = m_Scene->layers[layer];
  slot.cloud = cloud;
  slot.mapper = vtkSmartPointer<COpenGLPolyDataMapper>::New();
  if (elevation) {
    const double cx = (m_Bounds[0] + m_Bounds[1]) / 2 - m_Origin[0];
    const double cy = (m_Bounds[2] + m_Bounds[3]) / 2 - m_Origin[1];
    slot.elevation = vtkSmartPointer<vtkElevationFilter>::New();
    slot.elevation->SetInputData(cloud);
    // The low point is put at the greatest height and the high point at the least, so the filter's
    // default scalars run from 0 at the top of the cloud to 1 at its bottom.
    slot.elevation->SetLowPoint(cx, cy, m_Bounds[5] - m_Origin[2]);
    slot.elevation->SetHighPoint(cx, cy, m_Bounds[4] - m_Origin[2]);
    slot.elevation->Update();
    slot.mapper->SetInputConnection(slot.elevation->GetOutputPort());
  } else {
    slot.mapper->SetInput(cloud);
  }
  slot.mapper->Update();
  slot.actor = vtkSmartPointer<vtkActor>::New();
  slot.actor->SetMapper(slot.mapper);
  slot.actor->GetProperty()->SetRepresentationToPoints();
  m_Render->renderer->AddActor(slot.actor);
}

void CIsmeraView::ReadDetail(const std::vector<int>& visible, int step, int confidence) {
  // Everything that decides which points are read is compared; a new setting that affects the read
  // must be added here and stored below, or the old points would stay on display.
  if (m_Scene->layers[1].actor != nullptr && visible == m_DetailTiles && step == m_DetailStep &&
      confidence == m_DetailConfidence && m_ColorMode == m_DetailColorMode) {
    return;  // a turn that kept every tile in sight, or a new point size
  }
  SetProgressRange(static_cast<int>(visible.size()));
  vtkSmartPointer<vtkPolyData> cloud = ReadTileSamples(visible, step, confidence, m_PointsShown);
  ReportProgress(0);
  // The old layer is released only after the new cloud has been read, so it stays in the scene
  // during the read.
  ReleaseLayer(1);
  ShowLayer(1, cloud, m_ColorMode == COLOR_ELEVATION);
  m_DetailTiles = visible;
  m_DetailStep = step;
  m_DetailConfidence = confidence;
  m_DetailColorMode = m_ColorMode;
}

void CIsmeraView::ShowStatusLine(int milliseconds) {
  m_StatusMilliseconds = milliseconds;
  std::string notice;
  if (!m_CoordinateSystem.unreadablePrj.empty()) {
    const CloudCoordinateSystem& system = m_CoordinateSystem;
    notice = system.unreadablePrj + " cannot be read: lengths in " + system.lengthUnit;
  }
  const std::string text =
      FormatStatusLine(GetPointsDrawn(), m_TotalPoints, milliseconds, m_AreaKm2, m_StepMetres, notice);
  // The stored line stays unbroken for GetStatusText; only the text actor gets the line breaks.
  m_StatusLine = text.c_str();
  m_Scene->statusText->GetTextProperty()->SetFontSize(16);
  m_Scene->statusText->GetTextProperty()->SetColor(1.0, 0.8, 0.2);
  m_Scene->statusText->SetInput(FitStatusLine(text).c_str());
  if (!m_Render->renderer->HasViewProp(m_Scene->statusText))
    m_Render->renderer->AddActor2D(m_Scene->statusText);
}

std::string CIsmeraView::FitStatusLine(const std::string& line) {
  vtkTextActor* actor = m_Scene->statusText;
  const int room = m_Render->window != nullptr ? m_Render->window->GetSize()[0] - 10 : 0;
  // Measures with the actor itself and so overwrites its text; the caller must set the final text
  // afterwards.
  const auto fits = [&](const std::string& text) {
    actor->SetInput(text.c_str());
    double box[4] = {0, 0, 0, 0};
    actor->GetBoundingBox(m_Render->renderer, box);
    return box[1] - box[0] <= room;
  };
  if (room <= 0 || fits(line)) return line;
  // Its parts, each kept whole, as many on a line as fit.
  static const std::string kSeparator = " - ";
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t at = line.find(kSeparator); at != std::string::npos; at = line.find(kSeparator, start)) {
    parts.push_back(line.substr(start, at - start));
    start = at + kSeparator.size();
  }
  parts.push_back(line.substr(start));
  std::string fitted, current = parts.front();
  for (std::size_t i = 1; i < parts.size(); ++i) {
    // Parts are added while the line still fits. If "A - B" fits and "A - B - C" does not, the
    // result is "A - B", a line break and "C", without the separator at the break. A part too wide
    // by itself stays whole.
    if (fits(current + kSeparator + parts[i])) {
      current += kSeparator + parts[i];
      continue;
    }
    fitted += current + "\n";
    current = parts[i];
  }
  return fitted + current;
}

// Returns 1 after a rebuild and 0 when it was refused; the checks come before any change, so a
// refused call leaves display, cursor and rebuild count as they were.
int CIsmeraView::UpdateLevelOfDetail() {
  if (m_Busy || m_Tiles.IsEmpty()) return 0;
  const QSize size = DeviceSize();
  const std::int64_t budget = PointBudget(size.width(), size.height(), GetLevelOfDetail());
  if (budget == 0) return 0;  // a minimised window: keep what is shown
  OperationScope operation(*this);
  m_Busy = 1;
  ++m_Rebuilds;
  m_RebuiltSize = size;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  m_DepthBuffer = std::vector<float>();  // the depth image of the last refresh is stale
  const int start = WallClockMilliseconds();

  std::int64_t visiblePoints = 0;
  const std::vector<int> visible = FindVisibleTiles(visiblePoints);
  const int level = GetLevelOfDetail(), confidence = GetConfidenceThreshold();
  StoreSliderValue("LOD", "curLOD", level);
  StoreSliderValue("Confidence", "curConfidence", confidence);
  const int step = PointStep(visiblePoints, budget);

  ReadDetail(visible, step, confidence);
  m_LayerCount = 2;

  PlaceMeasureCaptions();
  // The preview leaves only when the detail is in the scene, and both changes reach the screen
  // with the one render below.
  if (m_Scene->layers[0].actor != nullptr) m_Render->renderer->RemoveActor(m_Scene->layers[0].actor);
  UpdateViewTransforms();
  RescaleDistanceMarkers(0);
  RescaleAreaMarkers(0);
  // Everything is set before the one render, which shows it at once. No progress is reported
  // while the scene renders: a repaint of the bar then would put the half-drawn frame on the
  // screen (the points without the status line).
  ApplyPointSize();
  // Follows ApplyPointSize, which updates the limit on the points drawn that this line reports.
  // The time covers finding and reading the tiles, but not the render.
  ShowStatusLine(WallClockElapsed(start));
  RenderScene();
  m_Canvas->update();

  // Cleared before the messages are pumped, so a command that was waiting can run, even another
  // rebuild. The operation scope is still open then, which holds back deferred actions such as
  // closing.
  m_Busy = 0;
  QApplication::restoreOverrideCursor();
  EndProgress();
  GRV_PumpMessages();
  return 1;
}

// The pick uses the cloud as last drawn, so a rebuild has to come first. If no point is found near
// the centre, the camera stays as it is and nothing is rendered.
void CIsmeraView::RecenterFocalPoint(bool render) {
  if (m_Busy) return;
  OperationScope operation(*this);
  m_Busy = 1;
  const QSize size = DeviceSize();
  const QPoint centre(size.width() / 2, size.height() / 2);
  double world[3];
  if (PickPointAround(centre, 7, world, 0)) {
    m_Render->renderer->GetActiveCamera()->SetFocalPoint(world);
    if (render) m_Render->window->Render();
  }
  m_Busy = 0;
}
