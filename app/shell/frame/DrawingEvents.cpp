/*
 * Answers the drawing kit's events for all projects through one set of handlers, which look up the
 * project from the drawing's handle. Painting an area raster also caches its heights on the raster
 * record, and mouse moves read that cache back to put a height in the status bar. A finished
 * polyline is closed, erased and remembered in a file-wide variable until the view takes it for a
 * new area. A second file-wide variable holds back the 3-D clouds while the middle button pans,
 * and the button's release brings them up to date once.
 */
#include "app/shell/frame/DrawingEvents.h"

#include <gdal_priv.h>
#include <opencv2/core/core_c.h>

#include <QBrush>
#include <QMenu>
#include <QPainter>
#include <QPolygon>
#include <QTimer>
#include <opencv2/core.hpp>

#include "app/project/CLadrimoAppModel.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/CReconstructionArea.h"
#include "app/project/CReconstructionTemplate.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/frame/CLadrimoView.h"
#include "app/shell/frame/CProjectDocument.h"
#include "app/shell/frame/ProductHooks.h"
#include "app/shell/frame/RasterPainting.h"
#include "app/shell/panes/TemplateRules.h"
#include "engine/common/NoDataHeight.h"
#include "platform/drawing/Cad.h"
#include "platform/drawing/qt/CCadCanvas.h"
#include "platform/mfc-ui/CWinAppEx.h"
#include "platform/tools/LocalPaths.h"

namespace {

constexpr int kFirstAreaCode = 101;
constexpr int kLastAreaCode = 999;
constexpr int kOverviewCode = 1000;

// The application's state of the drawing views.
uint64_t g_justDrawn = 0;
// Shared by all drawings: set on middle button down, cleared on its release, and read when a view
// changes.
bool g_panning = false;

// --- Raster painting ---

draw_image_struct* FindRaster(CLadrimoDoc& document, int code) {
  for (draw_image_struct& raster : document.m_Rasters) {
    if (raster.imageCode == code) return &raster;
  }
  return nullptr;
}

// Whether the area shows this raster: its DSM with the DSM shown, or its DTM with the DTM shown.
bool AreaShowsRaster(const draw_image_struct& raster) {
  // A raster that belongs to no area has no visibility switches and counts as shown.
  const CReconstructionArea* area = raster.pArea;
  if (!area) return true;
  return (raster.hImage == area->m_hDSMImage && area->m_DSMVisible) ||
         (raster.hImage == area->m_hDTMImage && area->m_DTMVisible);
}

// Keeps the painted heights and where they lie, for the cursor's height.
void CacheHeights(CLadrimoDoc& document, draw_image_struct& raster, const RasterWindow& window,
                  const std::vector<float>& heights) {
  // The cache has the size of the painted window, not of the whole raster, so it is made anew at
  // each painting.
  if (raster.pPicture) cvReleaseImage(&raster.pPicture);
  raster.pPicture =
      cvCreateImage(cvSize(window.destinationWidth, window.destinationHeight), IPL_DEPTH_32F, 1);
  // The target shares the picture's memory. Size and type match, so copyTo writes into that memory
  // instead of allocating its own, and the heights are merely read despite the const_cast.
  cv::Mat target = cv::cvarrToMat(raster.pPicture);
  cv::Mat(window.destinationHeight, window.destinationWidth, CV_32F, const_cast<float*>(heights.data()))
      .copyTo(target);
  double x = 0, y = 0;
  CadCoordWinToModel(document.m_hDrawing, window.destinationX, window.destinationY, &x, &y);
  const double cell = CadDistWinToModel(document.m_hDrawing, 1.0);
  // Ordered as a GDAL geotransform: x origin, cell width, 0, y origin, 0, negative cell height,
  // because rows run down the screen while model y runs up. With x 500, y 200 and cell 0.5, the
  // point (510.2, 197.4) falls in column 20, row 5, as CursorText works it out.
  const double transform[6] = {x, cell, 0.0, y, 0.0, -cell};
  std::copy(transform, transform + 6, raster.geoTransform);
}

void OnDrawingDrawImage(uint64_t drawing, void* dc, int l, int t, int r, int b, int imageCode, int left,
                        int bottom, int width, int height) {
  CProjectDocument* document = CProjectDocument::FindDocumentByDrawing(drawing);
  if (!document || !dc) return;
  const bool areaRaster = imageCode >= kFirstAreaCode && imageCode <= kLastAreaCode;
  if (!areaRaster && imageCode != kOverviewCode) return;

  draw_image_struct* raster = nullptr;
  GDALDataset* dataset = nullptr;
  if (areaRaster) {
    raster = FindRaster(*document, imageCode);
    if (!raster || !raster->hImage) return CadSetReturnInt(0);
    // A hidden grid leaves the kit's return value alone, unlike a missing or unreadable raster,
    // which answers 0. A raster outside the repainted rectangle also sets no value.
    if (!AreaShowsRaster(*raster)) return;
    dataset = OpenLocalRaster(raster->file);
    if (!dataset) return CadSetReturnInt(0);
  } else {
    dataset = document->m_OverviewMosaic.Get();
    if (!dataset || !document->m_hOverviewMosaicImage) return CadSetReturnInt(0);
  }
  // The kit's rectangles are inclusive (Qt's); the geometry takes exclusive right and bottom edges.
  RasterWindow window;
  // The image is given by its bottom row, so its top is bottom + 1 - height: bottom 99 and height
  // 100 give top 0. Adding 1 to r and b turns the last pixel into an exclusive edge.
  const bool meets = ComputeRasterWindow(l, t, r + 1, b + 1, left, bottom + 1 - height, width, height,
                                         dataset->GetRasterXSize(), dataset->GetRasterYSize(), window);
  int painted = 0;
  if (meets) {
    auto& painter = *static_cast<QPainter*>(dc);
    if (areaRaster) {
      std::vector<float> heights;
      painted =
          PaintFalseColour(*dataset, painter, window, document->m_MinHeight, document->m_MaxHeight, heights);
      // Heights are kept after a successful painting alone, so a failed one leaves the previous
      // cache in place.
      if (painted) CacheHeights(*document, *raster, window, heights);
    } else {
      painted = PaintColourImage(*dataset, painter, window);
    }
  }
  // The area's dataset was opened for this call. The overview's belongs to the document and must
  // stay open for later paintings.
  if (areaRaster) GDALClose(dataset);
  if (meets) CadSetReturnInt(painted);
}

// --- Polygon fills ---

void FillPolygons(QPainter& painter, const CadPoint* points, const int* counts, int polygons,
                  const QBrush& brush) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(brush);
  // The polygons lie end to end in one array: with counts 4 and 3, the second starts at point 4.
  const CadPoint* p = points;
  for (int i = 0; i < polygons; ++i) {
    QPolygon polygon;
    for (int k = 0; k < counts[i]; ++k) polygon << QPoint(p[k].x, p[k].y);
    painter.drawPolygon(polygon, Qt::OddEvenFill);
    p += counts[i];
  }
}

void OnDrawingPolyFill(uint64_t drawing, uint64_t /*entity*/, void* userPtr, void* dc, const CadPoint* points,
                       const int* counts, int polygons, uint32_t colour) {
  const auto* record = static_cast<const CProjectUserRecord*>(userPtr);
  if (!record || !dc || record->kind < CProjectUserRecord::kFootprint ||
      record->kind > CProjectUserRecord::kHoleOutline) {
    return;
  }
  // The answer is given before the area is looked up, so a hidden or unknown area also answers 1
  // and paints nothing.
  CadSetReturnInt(1);
  // Red sits in the lowest byte: 0xFF8040 gives red 0x40, green 0x80 and blue 0xFF.
  QColor fill(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
  bool hatched = false;
  if (record->kind == CProjectUserRecord::kFootprint) {
    fill.setAlpha(0x1E);
  } else if (record->kind == CProjectUserRecord::kHoleOutline) {
    fill.setAlpha(0x32);
  } else {
    CProjectDocument* document = CProjectDocument::FindDocumentByDrawing(drawing);
    CReconstructionArea* area = nullptr;
    // The record's text is the key of the area map, so the area's name in the record and in the
    // map must agree.
    if (!document || !document->m_Areas.Lookup(record->name, area) || !area->m_AreaVisible) return;
    fill.setAlpha(0x14);
    hatched = area->HasReconstruction() != FALSE;
  }
  auto& painter = *static_cast<QPainter*>(dc);
  // The pen the painter came with is kept, because the fills switch it off and the outlines below
  // are drawn with it.
  const QPen pen = painter.pen();
  painter.save();
  // Three layers make a reconstructed area: a faint wash, white diagonals, then the normal fill
  // over both.
  if (hatched) {
    QColor background = fill;
    background.setAlpha(10);
    FillPolygons(painter, points, counts, polygons, QBrush(background));
    FillPolygons(painter, points, counts, polygons, QBrush(Qt::white, Qt::DiagCrossPattern));
  }
  FillPolygons(painter, points, counts, polygons, QBrush(fill));
  painter.restore();
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  const CadPoint* p = points;
  for (int i = 0; i < polygons; ++i) {
    QPolygon polygon;
    for (int k = 0; k < counts[i]; ++k) polygon << QPoint(p[k].x, p[k].y);
    painter.drawPolygon(polygon);
    p += counts[i];
  }
}

// --- Cursor ---

void OnDrawingMouseMove(uint64_t drawing, uint64_t window, int buttons, int /*winX*/, int /*winY*/, double x,
                        double y) {
  // Focus follows the cursor into the canvas, even while panning, since this comes before the
  // middle button check.
  if (CCadCanvas* canvas = CCadCanvas::FromWindow(window); canvas && !canvas->hasFocus()) canvas->setFocus();
  if (buttons & kCadButtonMiddle) return;
  CProjectDocument* document = CProjectDocument::FindDocumentByDrawing(drawing);
  if (!document) return;
  document->m_CursorX = x;
  document->m_CursorY = y;
  double left = 0, bottom = 0, right = 0, top = 0;
  int width = 0, height = 0;
  // The scale is window width over visible model width: 800 pixels across 400 units give 2. An
  // empty view keeps the old scale and avoids a division by zero.
  if (CadGetWinRect(drawing, &left, &bottom, &right, &top) && CadWndGetSize(window, &width, &height) &&
      right > left) {
    document->m_PixelsPerUnit = width / (right - left);
  }
  if (auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd())) {
    frame->GetStatusBar().SetPaneText(1, CursorText(*document, x, y));
  }
}

// --- New areas ---

void OnDrawingEntityCreated(uint64_t drawing, uint64_t entity) {
  CProjectDocument* document = CProjectDocument::FindDocumentByDrawing(drawing);
  auto* view = document ? dynamic_cast<CLadrimoView*>(document->GetView(0)) : nullptr;
  if (!view || CadEntityGetType(entity) != kCadEntPolyline) return;
  // Closed so that it bounds an area, then erased so that it stays out of sight until a template
  // is chosen. The erasing is reversible: CreateAreaFromPolyline restores the same entity.
  CadPlinePutClosed(entity, 1);
  CadEntityErase(entity, 1);
  CadUpdate(drawing);
  // Stored before the menu or the posted command, because the entity has to be in place when the
  // template's command runs.
  g_justDrawn = entity;
  if (document->m_HolesMode) {
    if (const CReconstructionTemplate* holes =
            document->m_pApp ? document->m_pApp->FindTemplate(kHolesTemplate) : nullptr) {
      // Posted, as the Windows view receives it: the command runs once this event is over.
      const UINT id = static_cast<UINT>(holes->m_CommandID);
      // The id is copied because the command runs later, and the guarded pointer turns null if the
      // view is destroyed in the meantime.
      QPointer<CLadrimoView> receiver(view);
      QTimer::singleShot(0, view, [receiver, id] {
        if (receiver) receiver->OnTemplateCommand(id);
      });
    }
    return;
  }
  view->ShowTemplateMenu();
}

void OnDrawingMouseDown(uint64_t /*drawing*/, uint64_t /*window*/, int button, int /*buttons*/, int /*winX*/,
                        int /*winY*/, double /*x*/, double /*y*/) {
  if (button == kCadButtonMiddle) g_panning = true;
}

void OnDrawingMouseUp(uint64_t drawing, uint64_t /*window*/, int button, int /*buttons*/, int /*winX*/,
                      int /*winY*/, double /*x*/, double /*y*/) {
  if (button != kCadButtonMiddle) return;
  // Cleared before the clouds are refreshed, so view changes from here on are no longer held back.
  g_panning = false;
  CProjectDocument* document = CProjectDocument::FindDocumentByDrawing(drawing);
  if (document && GetProductHooks().showCloudsInView) GetProductHooks().showCloudsInView(*document, drawing);
}

void OnDrawingViewChanged(uint64_t drawing, uint64_t /*window*/) {
  // A pan can change the view many times. The clouds are refreshed once on release instead of at
  // each step.
  if (g_panning) return;
  CProjectDocument* document = CProjectDocument::FindDocumentByDrawing(drawing);
  if (document && GetProductHooks().showCloudsInView) GetProductHooks().showCloudsInView(*document, drawing);
}

void OnDrawingArea(uint64_t /*drawing*/, double /*area*/, double /*perimeter*/) {}

}  // namespace

void RegisterDrawingEvents() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  CadOnEventDrawImage(OnDrawingDrawImage);
  CadOnEventMouseMove(OnDrawingMouseMove);
  CadOnEventPolyFill(OnDrawingPolyFill, 0);
  CadOnEventEntityCreated(OnDrawingEntityCreated);
  CadOnEventViewChanged(OnDrawingViewChanged);
  CadOnEventMouseDown(OnDrawingMouseDown);
  CadOnEventMouseUp(OnDrawingMouseUp);
  CadOnEventArea(OnDrawingArea);
}

uint64_t GetJustDrawnEntity() { return g_justDrawn; }

// Taking clears the variable, so a second call returns 0 and one polyline cannot be used for two
// areas.
uint64_t TakeJustDrawnEntity() {
  const uint64_t entity = g_justDrawn;
  g_justDrawn = 0;
  return entity;
}

CString CursorText(const CLadrimoDoc& document, double x, double y) {
  CString text;
  text.Format("%.3f, %.3f", x, y);
  // Rasters are tried in list order and the first whose cache covers the point decides. If its
  // cell has no height, the text stays at two numbers and no further raster is tried.
  for (const draw_image_struct& raster : document.m_Rasters) {
    if (raster.imageCode >= kOverviewCode || !raster.hImage || CadEntityGetDeleted(raster.hImage) ||
        !raster.pPicture) {
      continue;
    }
    // A grid hidden since it was painted keeps its cache, but shows no height.
    if (!CadEntityGetVisible(raster.hImage) || !AreaShowsRaster(raster)) continue;
    double left = 0, bottom = 0, right = 0, top = 0;
    if (!CadEntityGetExtents(raster.hImage, &left, &bottom, &right, &top)) continue;
    if (x < left || x > right || y < bottom || y > top) continue;
    const double* g = raster.geoTransform;
    // A zero cell size means no usable transform and would divide by zero below.
    if (g[1] == 0.0 || g[5] == 0.0) continue;
    const int column = static_cast<int>((x - g[0]) / g[1]);
    const int row = static_cast<int>((y - g[3]) / g[5]);
    // The extents cover the whole raster but the cache just the part last painted, so a point
    // inside the raster can still miss the cache.
    if (column < 0 || row < 0 || column >= raster.pPicture->width || row >= raster.pPicture->height) continue;
    const float height = cv::cvarrToMat(raster.pPicture).at<float>(row, column);
    if (height != kNoDataHeight) text.Format("%.3f, %.3f, %.3f", x, y, height);
    break;
  }
  return text;
}
