// The sample area's products as Ladrimo builds them, and their checks against the truth.
#include "examples/SampleProducts.h"

#include <gdal_priv.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "app/products/pointcloud/BuildPointCloud.h"
#include "app/products/rasters/BuildPatchMosaic.h"
#include "app/products/rasters/BuildTrueOrthoPhoto.h"
#include "app/products/rasters/FilterGroundToDTM.h"
#include "app/products/rasters/GroundFilterParameters.h"
#include "app/project/CLadrimoAppModel.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/CReconstructionArea.h"
#include "app/project/CVorlImage.h"
#include "app/shell/frame/ProductHooks.h"
#include "engine/clouds/CCloud.h"
#include "examples/SampleDocument.h"
#include "examples/SampleRasters.h"
#include "platform/drawing/Cad.h"
#include "platform/photogrammetry/CPgon.h"

namespace fs = std::filesystem;

namespace {

// Builds a DTM, a point cloud, an overview mosaic and a true orthophoto from a project document
// held in memory, and measures each one. BuildSampleProducts drives the work: it fills the
// document, places the finished DSM in it, loads the truth rasters, then follows each build with
// its check. The first build that fails ends the run with a message, whereas a check that cannot
// read its product returns early and leaves its figures unset. All figures gather in one
// SampleProductChecks.
const char* const kAreaName = "Area";
const char* const kTemplate = "Default";
constexpr double kCurvatureThreshold = 0.3;  // the ground-filter dialog's default
// The DTM's ground sample distance: the dialog's default for a DSM of this cell, 2.5 m. The
// sample's DSM of 1 m cells would get 10 m, at which the smoothing of the filled DTM (11 cells
// wide) flattens the sample's hills by metres.
constexpr double kDtmFinestDefaultCell = 0.25;
constexpr double kMediumLevel = 10.0;  // the raster-detail level "Medium"

CPgon Outline(const CReconstructionArea& area) {
  CPgon outline;
  outline.AddContour(area.m_Polygon.GetData(), static_cast<int>(area.m_Polygon.GetSize()));
  return outline;
}

// The area's DSM on the drawing, as "Build DSM" places it.
bool PlaceDsm(CLadrimoDoc& document, CReconstructionArea& area, const fs::path& dsm) {
  GDALDatasetUniquePtr grid(GDALDataset::Open(dsm.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  if (!grid) return false;
  double g[6];
  grid->GetGeoTransform(g);
  const int w = grid->GetRasterXSize(), h = grid->GetRasterYSize();
  // The place is given by its lower left corner and its pixels per metre. With a top edge at 5000,
  // 200 rows and g[5] = -1 the lower edge is 4800; cells of 0.5 m give a scale of 2. This holds
  // for a north-up raster.
  area.m_hDSMImage = CadAddImagePlace(document.m_hDrawing, document.NextImageCode(), w, h, g[0],
                                      g[3] + h * g[5], 0.0, 1.0 / g[1]);
  CadImagePutFile(area.m_hDSMImage, dsm.c_str());
  return area.m_hDSMImage != 0;
}

// True when no truth cell within `radius` of (x, y) stands above the ground: bare ground.
bool BareAround(const SampleRaster& surface, const SampleRaster& ground, double x, double y, double radius) {
  // One sample per truth cell, over a square and not a circle: radius 2 on cells of 1 m tests 5 x
  // 5 points.
  const double step = std::abs(surface.geoTransform[1]);
  for (double dy = -radius; dy <= radius; dy += step) {
    for (double dx = -radius; dx <= radius; dx += step) {
      const double s = surface.Nearest(x + dx, y + dy), g = ground.Nearest(x + dx, y + dy);
      // Up to 5 cm above the ground still counts as bare. A point without truth counts as not
      // bare, so places near the raster's edge drop out.
      if (std::isnan(s) || std::isnan(g) || s - g > 0.05) return false;
    }
  }
  return true;
}

// The DTM by ground filtering, with the parameters dialog's defaults but for the ground sample
// distance (kDtmFinestDefaultCell).
bool BuildDtm(CReconstructionArea& area, const SampleJobSummary& summary, const fs::path& work,
              SampleProductChecks& checks, std::string& error) {
  // A raw pointer, because the filter takes its address and can change it; hence the test before
  // GDALClose.
  GDALDataset* dsm = GDALDataset::Open(summary.dsm.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY);
  if (!dsm) {
    error = "cannot open the DSM for the ground filter";
    return false;
  }
  double g[6];
  dsm->GetGeoTransform(g);
  const double gsd = DefaultGroundSampleDistance(kDtmFinestDefaultCell);
  // The table holds thousandths: an item value of 1500 would give a factor of 1.5.
  const double factor = GroundTypes()[kDefaultGroundType].itemValue / 1000.0;
  const int built =
      FilterGroundToDTM(&area, &dsm, gsd, factor, kCurvatureThreshold, nullptr, nullptr, nullptr, work);
  if (dsm) GDALClose(dsm);
  checks.dtm = AreaDtmPath(area);
  checks.dtmCell = gsd;
  if (built != 1) error = "the DTM by ground filtering was not built (the log line above says why)";
  return built == 1;
}

// Compares at the centres of the DTM's cells. If the DTM cannot be read, dtmOnBareGround stays as
// it was.
void CheckDtm(const CPgon& area, const SampleRaster& surface, const SampleRaster& ground,
              SampleProductChecks& checks) {
  SampleRaster dtm;
  if (!ReadSampleRaster(checks.dtm, dtm)) return;
  const double* g = dtm.geoTransform;
  std::vector<double> errors;
  for (int r = 0; r < dtm.height; ++r) {
    for (int c = 0; c < dtm.width; ++c) {
      const double x = g[0] + (c + 0.5) * g[1], y = g[3] + (r + 0.5) * g[5];
      // Bilinear, since a centre of the coarser DTM seldom falls on the centre of a truth cell.
      const double truth = ground.Bilinear(x, y);
      if (dtm.At(c, r) == -9999.0f || std::isnan(truth) || !area.PtInPolygon(x, y)) continue;
      // Half a DTM cell to each side, 1.25 m for cells of 2.5 m, so that the ground under the
      // whole cell is judged. It comes after the cheaper tests because it samples many points.
      if (!BareAround(surface, ground, x, y, 0.5 * std::abs(g[1]))) continue;
      // Signed: positive where the DTM lies too high.
      errors.push_back(dtm.At(c, r) - truth);
    }
  }
  checks.dtmOnBareGround = SummariseErrors(errors);
}

// Every point of the cloud tiles against the truth surface.
void CheckCloud(const CReconstructionArea& area, const SampleRaster& surface, SampleProductChecks& checks) {
  checks.cloudFolder = area.GridFolder();
  std::vector<double> errors;
  std::error_code ignored;
  // With the error code, a folder that cannot be opened gives an empty loop instead of an
  // exception.
  for (const auto& entry : fs::directory_iterator(checks.cloudFolder, ignored)) {
    if (entry.path().extension() != ".cld") continue;
    double bounds[6];
    vtkPolyData* cloud = CCloud::ReadPolyDataFromCloud(entry.path().c_str(), 1, bounds);
    if (!cloud) continue;
    vtkPoints* points = cloud->GetPoints();
    for (vtkIdType k = 0; points && k < points->GetNumberOfPoints(); ++k) {
      double p[3];
      points->GetPoint(k, p);
      // The points are offsets from the tile's origin, which the read put into bounds[0], [2] and
      // [4]. An x of 3 with bounds[0] = 500000 lies at 500003.
      const double truth = surface.Nearest(p[0] + bounds[0], p[1] + bounds[2]);
      if (!std::isnan(truth)) errors.push_back(p[2] + bounds[4] - truth);
    }
    // Releases the reference this loop holds; `points` belongs to the cloud and must not be used
    // afterwards.
    cloud->Delete();
  }
  checks.cloud = SummariseErrors(errors);
}

// The share of the images' footprints (ground points, on a grid of 1 m, that project into an
// image's raster at the reference surface's height) where the mosaic shows image content.
void CheckMosaic(const CLadrimoDoc& document, const SampleRaster& reference, SampleProductChecks& checks) {
  SampleRaster bands[3];
  for (int b = 0; b < 3; ++b)
    if (!ReadSampleRaster(checks.mosaic, bands[b], b + 1)) return;
  checks.mosaicWidth = bands[0].width;
  checks.mosaicHeight = bands[0].height;
  std::vector<const CVorlImage*> images;
  // Starts inverted, so the first vertex sets all four limits. Without any footprint the loops
  // below don't run and the coverage is 0.
  double xmin = 1e300, xmax = -1e300, ymin = 1e300, ymax = -1e300;
  for (auto* pair = document.m_Images.PGetFirstAssoc(); pair; pair = document.m_Images.PGetNextAssoc(pair)) {
    images.push_back(pair->value);
    for (int k = 0; pair->value->m_hFootprint && k < CadPlineGetNumVers(pair->value->m_hFootprint); ++k) {
      double x = 0, y = 0, z = 0;
      CadPlineGetVer(pair->value->m_hFootprint, k, &x, &y, &z);
      xmin = std::min(xmin, x), xmax = std::max(xmax, x), ymin = std::min(ymin, y), ymax = std::max(ymax, y);
    }
  }
  long inside = 0, shown = 0;
  for (double y = ymin; y <= ymax; y += 1.0) {
    for (double x = xmin; x <= xmax; x += 1.0) {
      const double z = reference.Bilinear(x, y);
      if (std::isnan(z)) continue;
      // A ground point seen by several images counts once.
      const bool seen = std::any_of(images.begin(), images.end(), [&](const CVorlImage* image) {
        const Wml::Point2<double> p = image->m_Orientation.Pt3dToPix(Wml::Point3<double>(x, y, z));
        return p.X() >= 0 && p.Y() >= 0 && p.X() <= image->m_Orientation.GetRasterWidth() - 1 &&
               p.Y() <= image->m_Orientation.GetRasterHeight() - 1;
      });
      if (!seen) continue;
      ++inside;
      // Content means a sum above zero over the three bands: pure black counts as empty, and a
      // band without a value adds nothing.
      double sum = 0.0;
      for (const SampleRaster& band : bands) {
        const double value = band.Nearest(x, y);
        sum += std::isnan(value) ? 0.0 : value;
      }
      shown += sum > 0.0;
    }
  }
  checks.mosaicCoverage = inside ? static_cast<double>(shown) / inside : 0.0;
}

// The orthophoto over the area: the share of its pixels with a colour (its mask), and on bare ground
// away from walls the grey level against the truth colours seen from above.
void CheckOrtho(const CPgon& area, const SampleRaster& surface, const SampleRaster& ground,
                const fs::path& truthColours, SampleProductChecks& checks) {
  // Opened next to the band rasters because the mask is reached through the dataset.
  GDALDatasetUniquePtr ortho(GDALDataset::Open(checks.ortho.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  if (!ortho || ortho->GetRasterCount() != 3) return;
  SampleRaster bands[3], truth[3];
  for (int b = 0; b < 3; ++b)
    if (!ReadSampleRaster(checks.ortho, bands[b], b + 1)) return;
  checks.colourChecked = true;
  // Missing truth colours only switch off the colour comparison; the coverage is still measured.
  for (int b = 0; b < 3 && checks.colourChecked; ++b)
    checks.colourChecked = ReadSampleRaster(truthColours, truth[b], b + 1);
  const int w = bands[0].width, h = bands[0].height;
  std::vector<unsigned char> mask(static_cast<size_t>(w) * h);
  if (ortho->GetRasterBand(1)->GetMaskBand()->RasterIO(GF_Read, 0, 0, w, h, mask.data(), w, h, GDT_Byte, 0,
                                                       0) != CE_None)
    return;
  const double* g = bands[0].geoTransform;
  const auto grey = [](double r, double gr, double b) { return 0.299 * r + 0.587 * gr + 0.114 * b; };
  long inArea = 0, coloured = 0;
  std::vector<double> greyErrors;
  // Every second row and column, a quarter of the pixels, is enough for a share.
  for (int j = 0; j < h; j += 2) {
    for (int i = 0; i < w; i += 2) {
      // Taken at the pixel's corner, without the half cell that CheckDtm adds.
      const double x = g[0] + i * g[1], y = g[3] + j * g[5];  // the pixel's ground point
      if (!area.PtInPolygon(x, y)) continue;
      ++inArea;
      if (!mask[static_cast<size_t>(j) * w + i]) continue;
      ++coloured;
      // Both i and j are even, so this keeps one in four of the sampled pixels: (2, 6) and (8, 0)
      // pass, (2, 0) does not. The colour flag is tested first, as the truth bands may not have
      // been read.
      if (!checks.colourChecked || (i + j) % 8 != 0 || !BareAround(surface, ground, x, y, 2.0)) continue;
      // NaN in one channel makes the whole grey NaN, so a single test below covers all three.
      const double expected = grey(truth[0].Nearest(x, y), truth[1].Nearest(x, y), truth[2].Nearest(x, y));
      if (!std::isnan(expected))
        greyErrors.push_back(grey(bands[0].At(i, j), bands[1].At(i, j), bands[2].At(i, j)) - expected);
    }
  }
  checks.orthoCoverage = inArea ? static_cast<double>(coloured) / inArea : 0.0;
  // Nothing was compared, so the flag is cleared and the zero figures are not reported as a
  // result.
  if (greyErrors.empty()) {
    checks.colourChecked = false;
    return;
  }
  // From here on sizes only: differences of -4, 10 and 20 become 4, 10 and 20, which gives a share
  // of 2/3 within 16 levels and a median of 10.
  for (double& e : greyErrors) e = std::fabs(e);
  checks.orthoWithin16 = static_cast<double>(std::count_if(greyErrors.begin(), greyErrors.end(),
                                                           [](double e) { return e <= 16.0; })) /
                         greyErrors.size();
  checks.orthoMedianGreyError = Median(greyErrors);
}

}  // namespace

bool BuildSampleProducts(const SampleJobSettings& settings, const SampleJobSummary& summary,
                         SampleProductChecks& checks, std::string& error) {
  // The time covers the checks as well as the builds.
  const auto start = std::chrono::steady_clock::now();
  CLadrimoAppModel app;
  // The document keeps a pointer to the application model, so the model is declared first and
  // destroyed last.
  CLadrimoDoc document(&app);
  // Set before the document is filled; the mosaic is later looked for in this file's folder.
  document.SetPathName((settings.output / "Sample.qzr").c_str());
  if (!BuildSampleDocument(settings.project, document, kAreaName, kTemplate, error)) return false;
  document.m_GSD = summary.averageGsd;
  CString layer;
  layer.Format("Template_%s", kTemplate);
  CadAddLayer(document.m_hDrawing, layer, 3, 0, -3);
  CReconstructionArea* area = nullptr;
  // The lookup must come first, as it sets the pointer that PlaceDsm's argument dereferences. The
  // area stays the document's.
  if (!document.m_Areas.Lookup(kAreaName, area) || !PlaceDsm(document, *area, summary.dsm)) {
    error = "cannot place the DSM of the area";
    return false;
  }
  SampleRaster surface, ground, reference;
  const fs::path truthGround = settings.project / "truth_dtm.tif";
  // Read before the long builds, so an incomplete sample folder fails early.
  if (!ReadSampleRaster(settings.project / "truth_dsm.tif", surface) ||
      !ReadSampleRaster(truthGround, ground) ||
      !ReadSampleRaster(settings.project / "reference.tif", reference)) {
    error =
        "cannot read the truth DSM, the truth DTM or the reference surface of " + settings.project.string();
    return false;
  }

  const fs::path work = settings.output / "GroundFiltering";
  const bool dtm = BuildDtm(*area, summary, work, checks, error);
  std::error_code ignored;
  // Done before the result is looked at, so a failed filter is tidied up too. A folder that still
  // holds files stays, as remove only takes an empty one.
  fs::remove(work, ignored);  // when empty: each run removes its own work folder
  if (!dtm) return false;
  const CPgon outline = Outline(*area);
  CheckDtm(outline, surface, ground, checks);

  int abort = 0, points = 0;
  // Success is exactly 1 here and for the orthophoto, while the mosaic's result is tested as true
  // or false.
  if (BuildPointCloud(*area, nullptr, &abort, document.m_hDrawing, 0, &points) != 1) {
    error = "the point cloud was not built";
    return false;
  }
  CheckCloud(*area, surface, checks);

  if (!BuildPatchMosaic(&document, kMediumLevel)) {
    error = "the overview mosaic was not built (the message above says why)";
    return false;
  }
  checks.mosaic = document.ProjectFileFolder() / "PatchMosaic.tif";
  CheckMosaic(document, reference, checks);

  if (BuildTrueOrthoPhoto(area, kTrueOrthoResolution, nullptr) != 1) {
    error = "the true orthophoto was not built (the log line above says why)";
    return false;
  }
  checks.ortho = TrueOrthoPhotoPath(*area);
  CheckOrtho(outline, surface, ground, settings.project / "truth_ortho.tif", checks);
  checks.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return true;
}
