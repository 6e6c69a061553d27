// The overview mosaic of a project.
#include "app/products/rasters/BuildPatchMosaic.h"

#include <gdal_priv.h>
#include <opencv2/core/core_c.h>
#include <vtkCellArray.h>
#include <vtkCellLocator.h>
#include <vtkDelaunay2D.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "app/common/SessionLog.h"
#include "app/products/rasters/AddImageToPatchMosaic.h"
#include "app/products/rasters/CProductFile.h"
#include "app/products/rasters/ImageCentreIndex.h"
#include "app/products/rasters/ImagesInOrder.h"
#include "app/products/rasters/PatchMosaicGeometry.h"
#include "app/products/rasters/WorldFile.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/CVorlImage.h"
#include "engine/clouds/GridTypes.h"
#include "platform/drawing/Cad.h"
#include "platform/mfc-ui/core/AfxMessageBox.h"
#include "platform/mfc-ui/vtk/vtkListener.h"
#include "platform/mfc/CProgressCtrl.h"
#include "platform/photogrammetry/CCameraPassport.h"
#include "platform/photogrammetry/GDALExtractROI.h"
#include "platform/photogrammetry/WriteVtpPolyData.h"
#include "platform/tools/GRV_PumpMessages.h"
#include "platform/tools/GRV_Timer.h"
#include "platform/tools/LocalPaths.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kNotWritten =
    "PatchMosaic.tif could not be written (is the disk full?); the former overview stays.";

constexpr double kMaxReducedCells = 1048576.0;

// The reference surface reduced to at most 2^20 cells, as ground points relative to the centre
// offset, with their mean height and height range.
struct GroundPoints {
  vtkSmartPointer<vtkPolyData> points = vtkSmartPointer<vtkPolyData>::New();
  double cx = 0.0, cy = 0.0, meanHeight = 0.0, zmin = 0.0, zmax = 0.0;
  int rows = 0;
};

void SetRange(CProgressCtrl* progress, int upper) {
  if (!progress) return;
  progress->SetRange32(0, upper);
  progress->SetPos(0);
}

void Advance(CProgressCtrl* progress) {
  if (progress) progress->OffsetPos(1);
}

void Refuse(const char* reason) {
  CString text;
  text.Format("Unable to build the raster overview: %s", reason);
  LogSessionMessage(text);
  AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

bool ReadGround(GDALDataset& surface, CProgressCtrl* progress, GroundPoints& ground, int imageCount) {
  const double x = surface.GetRasterXSize(), y = surface.GetRasterYSize();
  const double f = x * y > kMaxReducedCells ? std::sqrt(kMaxReducedCells / (x * y)) : 1.0;
  const int xr = static_cast<int>(x * f), yr = static_cast<int>(y * f);
  double g[6] = {0, 1, 0, 0, 0, -1};
  surface.GetGeoTransform(g);
  g[1] /= f;
  g[5] /= f;
  GDALRasterBand* band = surface.GetRasterBand(1);
  const GDALDataType type = band->GetRasterDataType();
  int hasNoData = 0;
  const double noData = band->GetNoDataValue(&hasNoData);
  cv::Mat cells(yr, xr, CV_32F, cv::Scalar(kNoDataHeight));
  const bool usable = (type == GDT_Int16 || type == GDT_UInt16 || type == GDT_Float32) && xr > 0 && yr > 0;
  if (usable) {
    cv::Mat raw(yr, xr, type == GDT_Float32 ? CV_32F : (type == GDT_Int16 ? CV_16S : CV_16U));
    IplImage header = cvIplImage(raw);
    if (!GDALExtractROI(&surface, &header, nullptr, kExtractRaw, nullptr)) return false;
    raw.convertTo(cells, CV_32F);
  }
  SetRange(progress, 2 * (imageCount + 4) + yr);
  ground.cx = (xr / 2) * g[1] + g[0];
  ground.cy = (yr / 2) * g[5] + g[3];
  ground.rows = yr;
  auto points = vtkSmartPointer<vtkPoints>::New();
  auto vertices = vtkSmartPointer<vtkCellArray>::New();
  double sum = 0.0;
  ground.zmin = std::numeric_limits<double>::max();
  ground.zmax = -std::numeric_limits<double>::max();
  for (int r = 0; r < yr && usable; ++r) {
    for (int c = 0; c < xr; ++c) {
      const double v = cells.at<float>(r, c);
      if ((hasNoData && v == static_cast<float>(noData)) || v == kNoDataHeight || !std::isfinite(v)) continue;
      const vtkIdType id =
          points->InsertNextPoint(g[0] + c * g[1] - ground.cx, g[3] + r * g[5] - ground.cy, v);
      vertices->InsertNextCell(1, &id);
      sum += v;
      ground.zmin = std::min(ground.zmin, v), ground.zmax = std::max(ground.zmax, v);
    }
    Advance(progress);
  }
  ground.points->SetPoints(points);
  ground.points->SetVerts(vertices);
  ground.meanHeight = points->GetNumberOfPoints() ? sum / points->GetNumberOfPoints() : 0.0;
  Advance(progress), Advance(progress);
  return true;
}

// The pixel size: the project's ground sample distance, else the passports' estimate.
double MosaicPixelSize(const CLadrimoDoc& document, double meanCentreHeight, double meanGroundHeight) {
  if (document.m_GSD > 0.0) return document.m_GSD;
  std::vector<double> pixelSizes, focalLengths;
  POSITION position = document.m_Passports.GetStartPosition();
  while (position) {
    CString name;
    CCameraPassport* passport = nullptr;
    document.m_Passports.GetNextAssoc(position, name, passport);
    if (!passport) continue;
    pixelSizes.push_back(passport->GetPixelSize());
    focalLengths.push_back(passport->GetFocalLength());
  }
  return EstimatedMosaicPixelSize(pixelSizes, focalLengths, meanCentreHeight, meanGroundHeight);
}

// The world file: g, 0, 0, -g and the ground position of the upper-left pixel.
bool WritePatchMosaicWorldFile(const fs::path& path, const PatchMosaicGeometry& m) {
  const double lines[6] = {m.g, 0.0, 0.0, -m.g, m.xmin + m.cx, m.ymax + m.cy};
  return WriteWorldFile(path, lines, 6);
}

// The mosaic's own georeferencing, the same as its world file's: the project's coordinate system
// and the outer corner of the upper-left pixel.
void Georeference(GDALDataset& mosaic, const PatchMosaicGeometry& m, const CString& wkt) {
  double g[6] = {m.xmin + m.cx - 0.5 * m.g, m.g, 0.0, m.ymax + m.cy + 0.5 * m.g, 0.0, -m.g};
  mosaic.SetGeoTransform(g);
  if (!wkt.IsEmpty()) mosaic.SetProjection(wkt);
}

void RemovePreviousOverview(CLadrimoDoc& document) {
  if (document.m_hOverviewMosaicImage) {
    CadEntityErase(document.m_hOverviewMosaicImage, 1);
    document.m_hOverviewMosaicImage = 0;
  }
  CadRegen(document.m_hDrawing);
  document.m_OverviewMosaic.Close();
}

// Why no image went into the mosaic: the images chosen for no block, and the others' results
// counted by kind.
CString NothingCompositedReason(int withoutSeeds, const std::vector<MosaicImageResult>& results) {
  struct Kind {
    MosaicImageResult result;
    const char* text;
  };
  static const Kind kKinds[] = {
      {MosaicImageResult::Unreadable, "unreadable"},
      {MosaicImageResult::EmptyRegion, "without a region of their own"},
      {MosaicImageResult::NoGroundWindow, "whose region misses the reference surface"},
      {MosaicImageResult::OutsideMosaic, "outside the mosaic"},
      {MosaicImageResult::WindowTooSmall, "whose region is under one block"},
  };
  CString reason = "no image could be composited into the mosaic (";
  const char* separator = "";
  CString part;
  if (withoutSeeds > 0) {
    part.Format("%d chosen for no block", withoutSeeds);
    reason += part;
    separator = ", ";
  }
  for (const Kind& kind : kKinds) {
    const auto count = std::count(results.begin(), results.end(), kind.result);
    if (count == 0) continue;
    part.Format("%s%d %s", separator, static_cast<int>(count), kind.text);
    reason += part;
    separator = ", ";
  }
  return reason + ").";
}

// The ground mesh of the ground points, its progress shown on the control.
vtkSmartPointer<vtkPolyData> Triangulate(vtkPolyData* points, CProgressCtrl* progress) {
  auto delaunay = vtkSmartPointer<vtkDelaunay2D>::New();
  delaunay->SetInputData(points);
  const vtkSmartPointer<vtkListener> listener = vtkSmartPointer<vtkListener>::New();
  listener->SetTarget(progress);
  delaunay->AddObserver(vtkCommand::ProgressEvent, listener);
  SetRange(progress, 100);
  GRV_PumpMessages();
  delaunay->Update();
  GRV_PumpMessages();
  delaunay->RemoveAllObservers();
  return delaunay->GetOutput();
}

// The reference surface's ground points. False when it cannot be opened (PatchMosaicRefusal has
// just read it) or, refused, when its cells cannot be read.
bool LoadGround(const CLadrimoDoc& document, CProgressCtrl* progress, int imageCount, GroundPoints& ground) {
  GDALDatasetUniquePtr surface(OpenLocalRaster(document.m_ReferenceSurfacePath));
  if (!surface) return false;
  if (!ReadGround(*surface, progress, ground, imageCount)) {
    Refuse("the reference surface cannot be read.");
    return false;
  }
  return true;
}

// The images' projection centres, one step of progress each.
std::vector<ImageCentreIndex::Centre> ProjectionCentres(const std::vector<CVorlImage*>& images,
                                                        CProgressCtrl* progress) {
  std::vector<ImageCentreIndex::Centre> centres;
  for (std::size_t i = 0; i < images.size(); ++i) {
    const auto& n = images[i]->m_Orientation.GetN();
    centres.push_back({n.X(), n.Y(), n.Z(), static_cast<int>(i)});
    Advance(progress);
  }
  return centres;
}

double MeanCentreHeight(const std::vector<ImageCentreIndex::Centre>& centres) {
  double sum = 0.0;
  for (const ImageCentreIndex::Centre& centre : centres) sum += centre.z;
  return sum / centres.size();
}

// The mosaic's extent: the images' footprints, relative to the ground's centre offset.
void FootprintExtent(const std::vector<CVorlImage*>& images, CProgressCtrl* progress,
                     PatchMosaicGeometry& geometry) {
  geometry.xmin = geometry.ymin = std::numeric_limits<double>::max();
  geometry.xmax = geometry.ymax = -std::numeric_limits<double>::max();
  const double cx = geometry.cx, cy = geometry.cy;
  for (const CVorlImage* image : images) {
    for (int k = 0; image->m_hFootprint && k < CadPlineGetNumVers(image->m_hFootprint); ++k) {
      double x = 0, y = 0, z = 0;
      CadPlineGetVer(image->m_hFootprint, k, &x, &y, &z);
      geometry.xmin = std::min(geometry.xmin, x - cx), geometry.xmax = std::max(geometry.xmax, x - cx);
      geometry.ymin = std::min(geometry.ymin, y - cy), geometry.ymax = std::max(geometry.ymax, y - cy);
    }
    Advance(progress);
  }
}

// The mosaic's pixel size, extent and raster size; false, refused, when no mosaic can be made of
// them and the ground.
bool PlanMosaic(const CLadrimoDoc& document, const std::vector<CVorlImage*>& images,
                const GroundPoints& ground, double meanCentreHeight, CProgressCtrl* progress,
                PatchMosaicGeometry& geometry) {
  geometry.cx = ground.cx, geometry.cy = ground.cy;
  geometry.zmin = ground.zmin, geometry.zmax = ground.zmax;
  geometry.g = MosaicPixelSize(document, meanCentreHeight, ground.meanHeight);
  FootprintExtent(images, progress, geometry);
  if (progress) progress->SetPos(0);
  if (!(geometry.g > 0.0) || !std::isfinite(geometry.g)) {
    Refuse("the ground sample distance is not positive.");
    return false;
  }
  MosaicRasterSize(geometry.xmin, geometry.xmax, geometry.ymin, geometry.ymax, geometry.g, geometry.width,
                   geometry.height);
  if (geometry.width < kMosaicBlock || geometry.height < kMosaicBlock || geometry.width > kMosaicMaxSide ||
      geometry.height > kMosaicMaxSide || double(geometry.width) * geometry.height > kMosaicMaxPixels ||
      ground.points->GetNumberOfPoints() < 3) {
    CString reason;
    reason.Format("no mosaic of %d x %d pixels at step %.3lf can be made.", geometry.width, geometry.height,
                  geometry.g);
    Refuse(reason);
    return false;
  }
  return true;
}

// The ground mesh, also written into the project folder as RawGround.vtp.
vtkSmartPointer<vtkPolyData> MeshGround(const GroundPoints& ground, const fs::path& folder,
                                        CProgressCtrl* progress) {
  const vtkSmartPointer<vtkPolyData> mesh = Triangulate(ground.points, progress);
  const double offset[3] = {ground.cx, ground.cy, 0.0};
  WriteVtpPolyData(mesh, (folder / "RawGround.vtp").c_str(), offset, nullptr, nullptr, nullptr);
  GRV_PumpMessages();
  return mesh;
}

// The locator of the mesh's cells, lent to the geometry: the caller keeps it for as long as the
// geometry is used.
vtkSmartPointer<vtkCellLocator> LocateGround(vtkPolyData* mesh, PatchMosaicGeometry& geometry) {
  auto locator = vtkSmartPointer<vtkCellLocator>::New();
  locator->SetDataSet(mesh);
  locator->BuildLocator();
  geometry.ground = locator;
  return locator;
}

// Chooses one image per block: the seeds of each image.
std::vector<std::vector<Wml::Point3<double>>> ChooseBlockImages(const PatchMosaicGeometry& geometry,
                                                                const ImageCentreIndex& centres,
                                                                std::size_t images, CProgressCtrl* progress) {
  std::vector<std::vector<Wml::Point3<double>>> seeds(images);
  SetRange(progress, (geometry.width / kMosaicBlock) * (geometry.height / kMosaicBlock));
  for (int r0 = 0; r0 < geometry.height; r0 += kMosaicBlock) {
    for (int c0 = 0; c0 < geometry.width; c0 += kMosaicBlock) {
      GRV_PumpMessages();
      Advance(progress);
      const double x = geometry.xmin + (c0 + 32) * geometry.g, y = geometry.ymax - (r0 + 32) * geometry.g;
      double z = 0.0;
      if (!GroundHeightAt(geometry, x, y, z)) continue;
      const int chosen = centres.Choose(x + geometry.cx, y + geometry.cy, z);
      if (chosen >= 0) seeds[chosen].emplace_back(x + geometry.cx, y + geometry.cy, z);
    }
  }
  return seeds;
}

// The images composited in the project's order, each with the seeds of its blocks; stops at the
// first write that fails.
struct Compositing {
  std::vector<MosaicImageResult> results;
  int withoutSeeds = 0;  // images chosen for no block

  long Count(MosaicImageResult kind) const {
    return static_cast<long>(std::count(results.begin(), results.end(), kind));
  }
};

Compositing CompositeImages(GDALDataset& mosaic, const PatchMosaicGeometry& geometry,
                            const std::vector<CVorlImage*>& images,
                            const std::vector<std::vector<Wml::Point3<double>>>& seeds, double step,
                            CProgressCtrl* progress) {
  SetRange(progress, static_cast<int>(images.size()));
  PatchMosaicWork work;
  Compositing done;
  for (std::size_t i = 0; i < images.size(); ++i) {
    GRV_PumpMessages();
    Advance(progress);
    if (seeds[i].empty()) {
      ++done.withoutSeeds;
      continue;
    }
    done.results.push_back(AddImageToPatchMosaic(mosaic, geometry, *images[i], seeds[i], step, work));
    if (done.results.back() == MosaicImageResult::WriteFailed) break;
  }
  if (progress) progress->SetPos(0);
  return done;
}

// The mosaic closed, given its overviews and renamed over the former one; false when any of it
// (or a composited image) could not be written. The dataset is closed or abandoned either way.
bool WriteMosaic(CProductFile& file, GDALDatasetUniquePtr& mosaic, const Compositing& done,
                 CProgressCtrl* progress) {
  bool written = done.Count(MosaicImageResult::WriteFailed) == 0;
  if (written) {
    GRV_PumpMessages();
    written = file.CloseWithOverviews(mosaic, progress);
  } else {
    CProductFile::Abandon(mosaic);
  }
  if (progress) progress->SetPos(0);
  return written && file.Commit();
}

// The new mosaic on the drawing's layer "PatchMosaic", in place of the former one; its size in
// pixels (the planned size when it cannot be opened).
void ShowOnDrawing(CLadrimoDoc& doc, const fs::path& mosaic, const PatchMosaicGeometry& geometry, int& w,
                   int& h) {
  RemovePreviousOverview(doc);
  w = geometry.width, h = geometry.height;
  if (doc.m_OverviewMosaic.Open(mosaic.c_str())) {
    GDALDataset& opened = *doc.m_OverviewMosaic.Get();
    w = opened.GetRasterXSize(), h = opened.GetRasterYSize();
    double g[6] = {0, 1, 0, 0, 0, -1};
    opened.GetGeoTransform(g);
    doc.m_hOverviewMosaicImage = CadAddImagePlace(doc.m_hDrawing, CLadrimoDoc::kOverviewMosaicCode, w, h,
                                                  g[0], g[3] + h * g[5], 0.0, 1.0 / g[1]);
    const uint64_t layer = CadGetLayerByName(doc.m_hDrawing, "PatchMosaic");
    if (doc.m_hOverviewMosaicImage && layer)
      CadEntityPutLayerID(doc.m_hOverviewMosaicImage, doc.m_hDrawing, CadLayerGetID(layer));
  }
  CadRegen(doc.m_hDrawing);
}

// "Raster (w x h) built at step g" in the log and a message box, the project saved between.
void ReportBuilt(CLadrimoDoc& doc, int w, int h, double g) {
  CString text;
  text.Format("Raster (%d x %d) built at step %.3lf", w, h, g);
  GRV_PumpMessages();
  LogSessionMessage(text);
  doc.DoFileSave();
  AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
}

}  // namespace

CString PatchMosaicRefusal(const CLadrimoDoc& document) {
  if (document.m_ReferenceSurfacePath.IsEmpty()) return "the project has no reference surface.";
  std::string refusal;
  GDALDatasetUniquePtr surface(OpenLocalRaster(document.m_ReferenceSurfacePath, &refusal));
  if (!refusal.empty()) return CString(("the reference surface " + refusal + ".").c_str());
  if (!surface || surface->GetRasterCount() < 1) {
    CString reason;
    reason.Format("the reference surface %s cannot be read.", document.m_ReferenceSurfacePath.GetString());
    return reason;
  }
  bool anyFootprint = false;
  const std::vector<CVorlImage*> images = ImagesInOrder(document);
  for (const CVorlImage* image : images) {
    if (image && image->IsSatellite())
      return "satellite images have no camera passport (the mosaic is made of frame images).";
    if (!image || !image->m_pPassport || image->m_Orientation.GetRasterWidth() <= 0)
      return "an image has no camera passport.";
    anyFootprint = anyFootprint || (image->m_hFootprint && CadPlineGetNumVers(image->m_hFootprint) > 0);
  }
  return anyFootprint || images.empty() ? "" : "the images have no footprints.";
}

void ReportPatchMosaicRefusal(const char* reason) { Refuse(reason); }

bool BuildPatchMosaic(CLadrimoDoc* document, double step) {
  if (!document) return false;
  CLadrimoDoc& doc = *document;
  const CString refusal = PatchMosaicRefusal(doc);
  if (!refusal.IsEmpty()) {
    Refuse(refusal);
    return false;
  }
  const std::vector<CVorlImage*> images = ImagesInOrder(doc);
  GRV_StartTimer();
  CProgressCtrl* progress = doc.m_pProgress;

  GroundPoints ground;
  if (!LoadGround(doc, progress, static_cast<int>(images.size()), ground)) return false;
  const std::vector<ImageCentreIndex::Centre> centres = ProjectionCentres(images, progress);
  if (images.empty()) {
    if (progress) progress->SetPos(0);
    Refuse("the project has no image.");
    return false;
  }
  const ImageCentreIndex centreIndex(centres);
  Advance(progress), Advance(progress);
  PatchMosaicGeometry geometry;
  if (!PlanMosaic(doc, images, ground, MeanCentreHeight(centres), progress, geometry)) return false;

  const fs::path folder = doc.ProjectFileFolder();
  // The mosaic is written under a temporary name and replaces the former one only when complete.
  CProductFile file(folder / "PatchMosaic.tif");
  // A disk known to be too small is not written (see CProductFile::HasRoomFor), the ground mesh
  // neither: nothing of the run is written before this check.
  if (!file.HasRoomFor(CProductFile::MostBytes(geometry.width, geometry.height, 3))) {
    if (progress) progress->SetPos(0);
    Refuse(kNotWritten);
    return false;
  }
  const vtkSmartPointer<vtkPolyData> mesh = MeshGround(ground, folder, progress);
  GDALDatasetUniquePtr mosaic = file.CreateTiledGeoTiff(geometry.width, geometry.height, 3);
  if (!mosaic) {
    if (progress) progress->SetPos(0);
    Refuse("PatchMosaic.tif cannot be created in the project folder.");
    return false;
  }
  Georeference(*mosaic, geometry, doc.BuildCoordinateSystemWkt());
  const vtkSmartPointer<vtkCellLocator> locator = LocateGround(mesh, geometry);

  const std::vector<std::vector<Wml::Point3<double>>> seeds =
      ChooseBlockImages(geometry, centreIndex, images.size(), progress);
  const Compositing done = CompositeImages(*mosaic, geometry, images, seeds, step, progress);
  if (done.Count(MosaicImageResult::Composited) == 0 && done.Count(MosaicImageResult::WriteFailed) == 0) {
    CProductFile::Discard(mosaic);
    Refuse(NothingCompositedReason(done.withoutSeeds, done.results));
    return false;
  }
  if (!WriteMosaic(file, mosaic, done, progress)) {
    if (file.CommitError()) {
      // Written whole, but not put in place: no full disk to blame.
      const std::string reason = "PatchMosaic.tif could not replace the former overview (" +
                                 file.CommitError().message() + "); the former overview stays.";
      Refuse(reason.c_str());
    } else {
      Refuse(kNotWritten);
    }
    return false;
  }
  // The mosaic carries its georeferencing itself: without the world file it still lies in place.
  if (!WritePatchMosaicWorldFile(folder / "PatchMosaic.tfw", geometry))
    LogSessionMessage("PatchMosaic.tfw could not be written");
  int w = 0, h = 0;
  ShowOnDrawing(doc, file.Target(), geometry, w, h);
  ReportBuilt(doc, w, h, geometry.g);
  return true;
}
