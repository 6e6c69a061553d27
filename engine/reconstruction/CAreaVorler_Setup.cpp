// Set-up of an area: reference surface and its working copy, area geometry, the images that see
// the area, their average ground sample distance, and the locators of the tile pipelines.
#include <gdal_alg.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <vtkCellLocator.h>
#include <vtkDoubleArray.h>
#include <vtkNew.h>
#include <vtkPointLocator.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "engine/clouds/CDrawingAccess.h"
#include "engine/common/GeoTiffOptions.h"
#include "engine/common/NoDataHeight.h"
#include "engine/reconstruction/AreaLog.h"
#include "engine/reconstruction/AreaSetupChecks.h"
#include "engine/reconstruction/AreaSetupOptions.h"
#include "engine/reconstruction/CAreaVorler.h"
#include "engine/reconstruction/CDemUtils.h"
#include "engine/reconstruction/CriticalSections.h"
#include "engine/reconstruction/ReferenceMesh.h"
#include "platform/photogrammetry/CCameraPassport.h"
#include "platform/photogrammetry/CPgon.h"
#include "platform/tools/GRVTools.h"
#include "platform/tools/LocalPaths.h"

namespace {

constexpr double kRayLength = 1000000.0;
// Images are sampled every tenth of their width and height; smaller images cannot be sampled.
constexpr int kSamplingDivisions = 10;
constexpr double kInitialBound = 1e11;

// The folder exists now (created one level deep when it did not).
bool EnsureFolder(const CString& folder) {
  std::error_code error;
  const std::filesystem::path path(folder.GetString());
  if (!std::filesystem::is_directory(path, error)) std::filesystem::create_directory(path, error);
  return std::filesystem::is_directory(path, error);
}

std::unique_ptr<CPgon> PolygonFromPoints(const CArray<Wml::Point2<double>>& points) {
  return std::make_unique<CPgon>(points.GetData(), static_cast<int>(points.GetSize()));
}

// The raster size of an image that can be sampled: RPC images carry it in their record, frame
// images in their orientation. False for a frame image without orientation, and for an image under
// 10 pixels wide or high, a tenth of which is no step at all.
bool SampleableRasterSize(const imageStruct& image, int& width, int& height) {
  if (image.hRpc) {
    width = image.width;
    height = image.height;
  } else {
    if (!image.pOrientation) return false;
    image.pOrientation->GetRasterSize(width, height);
  }
  return width >= kSamplingDivisions && height >= kSamplingDivisions;
}

// Ground distance per pixel of a frame image at a ground point: |P - C| x pixel size / focal length.
double FrameGsd(const fenx::COrientation& orientation, const Wml::Point3<double>& ground) {
  const Wml::Point3<double> centre = orientation.GetN();
  return (ground - centre).Length() * orientation.GetPixToFidMatrix()(0, 0) / orientation.GetFocalLength();
}

}  // namespace

int CAreaVorler::Initialize(SmartRGBToGray_Channel channel, const double* origin, double avgGSD,
                            CString areaName, CString outputFolder, CArray<imageStruct*>* images,
                            CString refPath, CPgon* area, CArray<CArray<Wml::Point2<double>>*>* /*holes*/,
                            CArray<Wml::Point3<double>>* tiePoints, int* cancel, double /*unusedDouble*/,
                            CProgressCtrl* progress, uint64_t drawing, uint64_t tileLayer, LogFunc logFunc,
                            UpdateCloudFunc updateCloudFunc, UpdateCaptionFunc updateCaptionFunc,
                            DoubleArrayFunc /*pointsFunc*/, ProgressFunc progressFunc,
                            TileResultFunc tileResultFunc, DoubleArrayFunc /*pointsFunc2*/, int /*unusedInt*/,
                            OGRCoordinateTransformation* geoToProject,
                            OGRCoordinateTransformation* projectToGeo) {
  AreaSetupOptions setup;
  setup.channel = channel;
  if (origin) std::copy(origin, origin + 3, setup.origin.begin());
  setup.avgGSD = avgGSD;
  setup.areaName = areaName;
  setup.outputFolder = outputFolder;
  setup.images = images;
  setup.refPath = refPath;
  setup.area = area;
  setup.tiePoints = tiePoints;
  setup.cancel = cancel;
  setup.progress = progress;
  setup.drawing = drawing;
  setup.tileLayer = tileLayer;
  setup.logFunc = logFunc;
  setup.updateCloudFunc = updateCloudFunc;
  setup.updateCaptionFunc = updateCaptionFunc;
  setup.progressFunc = progressFunc;
  setup.tileResultFunc = tileResultFunc;
  setup.geoToProject = geoToProject;
  setup.projectToGeo = projectToGeo;
  return SetUp(setup);
}

int CAreaVorler::Initialize(SmartRGBToGray_Channel channel, const double* origin, double avgGSD,
                            CString areaName, CString outputFolder, CArray<imageStruct*>* images,
                            CString refPath, CArray<Wml::Point2<double>>* areaPoints,
                            CArray<CArray<Wml::Point2<double>>*>* holePoints,
                            CArray<Wml::Point3<double>>* tiePoints, int* cancel, CProgressCtrl* progress,
                            uint64_t drawing, uint64_t tileLayer, LogFunc logFunc,
                            UpdateCloudFunc updateCloudFunc, UpdateCaptionFunc updateCaptionFunc,
                            OGRCoordinateTransformation* geoToProject,
                            OGRCoordinateTransformation* projectToGeo) {
  AreaSetupOptions setup;
  setup.channel = channel;
  if (origin) std::copy(origin, origin + 3, setup.origin.begin());
  setup.avgGSD = avgGSD;
  setup.areaName = areaName;
  setup.outputFolder = outputFolder;
  setup.images = images;
  setup.refPath = refPath;
  setup.areaPoints = areaPoints;
  setup.holePoints = holePoints;
  setup.tiePoints = tiePoints;
  setup.cancel = cancel;
  setup.progress = progress;
  setup.drawing = drawing;
  setup.tileLayer = tileLayer;
  setup.logFunc = logFunc;
  setup.updateCloudFunc = updateCloudFunc;
  setup.updateCaptionFunc = updateCaptionFunc;
  // This overload takes no progress or tile-result callback: those set before stay.
  setup.progressFunc = m_ProgressFunc;
  setup.tileResultFunc = m_TileResultFunc;
  setup.geoToProject = geoToProject;
  setup.projectToGeo = projectToGeo;
  return SetUp(setup);
}

int CAreaVorler::SetUp(const AreaSetupOptions& setup) {
  m_ProgressFunc = setup.progressFunc;
  m_TileResultFunc = setup.tileResultFunc;
  m_pAreaPoints = setup.areaPoints;
  m_pHolePoints = setup.holePoints;
  ReleaseAreaState();
  m_GrayChannel = setup.channel;
  std::copy(setup.origin.begin(), setup.origin.end(), m_Origin);
  m_AvgGSD = setup.avgGSD;
  m_AreaName = setup.areaName;
  m_OutputFolder = setup.outputFolder;
  m_pCancel = setup.cancel;
  m_hDrawing = setup.drawing;
  m_hTileLayer = setup.tileLayer;
  m_pGeoToProject = setup.geoToProject;
  m_pProjectToGeo = setup.projectToGeo;
  m_nThreads = 1;
  // The log callback is needed for the refusals below, before the other callbacks are stored.
  m_LogFunc = setup.logFunc;
  if (!EnsureFolder(m_OutputFolder)) {
    LogRefusal("the output folder %s cannot be created", m_OutputFolder.GetString());
    return 0;
  }

  m_pImages = setup.images;
  if (!CheckImages()) return 0;
  std::string refusal;
  m_pRefDataset = OpenLocalRaster(setup.refPath.GetString(), &refusal);
  if (!m_pRefDataset) {
    if (refusal.empty()) {
      LogRefusal("the reference surface %s cannot be opened", setup.refPath.GetString());
    } else {
      LogRefusal("the reference surface %s", refusal.c_str());
    }
    return 0;
  }
  m_RefPath = setup.refPath;
  if (m_pRefDataset->GetGeoTransform(m_RefGeoTransform) != CE_None)
    for (double& term : m_RefGeoTransform) term = 0.0;
  MakeReferenceWorkingCopy();

  m_pProgress = setup.progress;
  m_UpdateCloudFunc = setup.updateCloudFunc;
  m_UpdateCaptionFunc = setup.updateCaptionFunc;

  if (!InitGeometry(setup.area, nullptr)) return 0;
  // The tile grid has one cell per GSD: without one no tile can be laid.
  if (!(m_AvgGSD > 0.0)) {
    LogRefusal("no ground sample distance is known (given %g, and no image gave a sample)", setup.avgGSD);
    return 0;
  }
  const std::string gsdDefect = GsdSetupDefect(m_AvgGSD, m_Bounds);
  if (!gsdDefect.empty()) {
    LogRefusal("%s", gsdDefect.c_str());
    return 0;
  }

  m_Results = Reconstruction_Results();
  m_Results.area = (m_Bounds[3] - m_Bounds[2]) * (m_Bounds[1] - m_Bounds[0]);
  m_Results.areaName = m_AreaName;

  BuildTiePoints(setup.tiePoints);
  BuildImageCentres();
  ClearObjectCaches();
  return 1;
}

bool CAreaVorler::CheckImages() const {
  for (INT_PTR i = 0; m_pImages && i < m_pImages->GetSize(); ++i) {
    const imageStruct* image = (*m_pImages)[i];
    if (!image) continue;
    const std::string refusal = LocalPathRefusal(image->path.GetString());
    if (!refusal.empty()) {
      LogRefusal("image %s: %s", image->name.GetString(), refusal.c_str());
      return false;
    }
    const std::string defect = ImageSetupDefect(*image);
    if (defect.empty()) continue;
    LogRefusal("image %s: %s", image->name.GetString(), defect.c_str());
    return false;
  }
  return true;
}

int CAreaVorler::MakeReferenceWorkingCopy() {
  // The copy goes into the area's own folder, never beside the user's reference file.
  const std::filesystem::path reference(m_RefPath.GetString());
  const std::filesystem::path path = std::filesystem::path(m_OutputFolder.GetString()) /
                                     (reference.stem().string() + "_0" + reference.extension().string());
  std::error_code error;
  const bool existedBefore = std::filesystem::exists(path, error);

  // Tiles of 64 cells: the tile pipelines read the copy in small windows.
  const CPLStringList options = quivane::TiledGeoTiffOptions(64);
  GDALDriver* driver = m_pRefDataset->GetDriver();
  ReferenceCopy copy;
  copy.dataset.reset(
      driver ? driver->CreateCopy(path.c_str(), m_pRefDataset, TRUE, options.List(), nullptr, nullptr)
             : nullptr);
  if (!copy.dataset && !existedBefore) std::filesystem::remove(path, error);  // no half-written file stays
  copy.path = path.string();
  copy.created = copy.dataset != nullptr;
  const int made = copy.created ? 1 : 0;
  m_RefCopies.clear();
  m_RefCopies.push_back(std::move(copy));
  return made;
}

int CAreaVorler::InitGeometry(CPgon* area, CPgon* holes) {
  if (!m_pImages) {
    LogRefusal("no image list was given");
    return 0;
  }
  delete m_pAreaPolygon;
  delete m_pHolePolygon;
  m_pAreaPolygon = nullptr;
  m_pHolePolygon = nullptr;
  if (area && area->GetArea() == 0.0) area = nullptr;

  if (!SetAreaPolygon(area)) {
    LogRefusal("the area has no outline, and no image footprint on the drawing bounds it");
    return 0;
  }
  if (m_pHolePoints) {
    for (INT_PTR i = 0; i < m_pHolePoints->GetSize(); ++i) {
      if (!(*m_pHolePoints)[i]) continue;
      std::unique_ptr<CPgon> hole = PolygonFromPoints(*(*m_pHolePoints)[i]);
      if (!m_pHolePolygon) {
        m_pHolePolygon = hole.release();
      } else {
        CPgon* joined = new CPgon(*m_pHolePolygon | *hole);
        delete m_pHolePolygon;
        m_pHolePolygon = joined;
      }
    }
  } else if (holes && holes->GetArea() != 0.0) {
    m_pHolePolygon = new CPgon(*holes);
  }

  CDemUtils sampler(m_pRefDataset);
  BuildReferenceLocators();

  m_Images.RemoveAll();
  m_SeenPoints.RemoveAll();
  double gsdSum = 0.0;
  int gsdCount = 0;
  for (INT_PTR i = 0; i < m_pImages->GetSize(); ++i) {
    GRV_PumpMessages();
    imageStruct* image = (*m_pImages)[i];
    if (!image) continue;
    image->score = 0.0;
    Wml::Point3<double> seenAt;
    bool seen = SampleImage(*image, gsdSum, gsdCount, seenAt);
    if (!seen) seen = TryAreaVertices(*image, sampler, gsdSum, gsdCount, seenAt);
    if (seen) {
      m_Images.Add(image);
      m_SeenPoints.Add(seenAt);
    }
  }
  if (gsdCount > 0 && m_AvgGSD == 0.0) m_AvgGSD = gsdSum / gsdCount;
  if (m_Images.GetSize() == 0) {
    LogRefusal("no image sees the area (%d images tried)%s", static_cast<int>(m_pImages->GetSize()),
               WhyNoImageSeesTheArea().c_str());
    return 0;
  }
  return 1;
}

std::string CAreaVorler::WhyNoImageSeesTheArea() const {
  if (!m_pRefMesh || m_pRefMesh->GetNumberOfPoints() == 0) return ": the reference surface has no valid height";
  double mesh[6];
  m_pRefMesh->GetBounds(mesh);
  if (mesh[0] > m_Bounds[1] || mesh[1] < m_Bounds[0] || mesh[2] > m_Bounds[3] || mesh[3] < m_Bounds[2])
    return ": the reference surface does not cover the area";
  // Rational polynomial images are reached through the project-to-geographic transformation: test it
  // at the area's centre against the first such image's coefficients.
  for (INT_PTR i = 0; i < m_pImages->GetSize(); ++i) {
    const imageStruct* image = (*m_pImages)[i];
    if (!image || !image->hRpc || !m_pProjectToGeo) continue;
    double x = (m_Bounds[0] + m_Bounds[1]) / 2, y = (m_Bounds[2] + m_Bounds[3]) / 2;
    std::lock_guard<std::mutex> lock(CriticalSections::RpcTransform);
    if (!m_pProjectToGeo->Transform(1, &x, &y)) return ": the project-to-geographic transformation fails";
    const GDALRPCInfo& rpc = image->rpcInfo;
    const auto inside = [&rpc](double longitude, double latitude) {
      return std::fabs(longitude - rpc.dfLONG_OFF) <= std::fabs(rpc.dfLONG_SCALE) &&
             std::fabs(latitude - rpc.dfLAT_OFF) <= std::fabs(rpc.dfLAT_SCALE);
    };
    if (!inside(x, y) && inside(y, x))
      return ": the coordinate transformation gives latitude before longitude (set the traditional GIS axis "
             "order)";
    return "";
  }
  return "";
}

void CAreaVorler::LogRefusal(const char* format, ...) const {
  va_list args;
  va_start(args, format);
  const std::string text = FormatLogText(format, args);
  va_end(args);
  WriteAreaLog(m_LogFunc, AreaLogLine(m_AreaName, "set-up refused: %s", text.c_str()));
}

bool CAreaVorler::SetAreaPolygon(CPgon* area) {
  double bounds[4] = {kInitialBound, -kInitialBound, kInitialBound, -kInitialBound};
  auto extend = [&bounds](double x, double y) {
    bounds[0] = std::min(bounds[0], x);
    bounds[1] = std::max(bounds[1], x);
    bounds[2] = std::min(bounds[2], y);
    bounds[3] = std::max(bounds[3], y);
  };
  if (m_pAreaPoints) {
    for (INT_PTR i = 0; i < m_pAreaPoints->GetSize(); ++i)
      extend((*m_pAreaPoints)[i].X(), (*m_pAreaPoints)[i].Y());
    m_pAreaPolygon = PolygonFromPoints(*m_pAreaPoints).release();
  } else if (area) {
    m_pAreaPolygon = new CPgon(*area);
    for (int c = 0; c < area->GetContourCount(); ++c) {
      const Wml::Point2<double>* vertices = nullptr;
      int count = 0;
      if (!area->GetContour(c, vertices, count)) continue;
      for (int v = 0; v < count; ++v) extend(vertices[v].X(), vertices[v].Y());
    }
  } else {
    // No area: the images' footprints on the drawing bound it.
    CDrawingAccess* kit = GetDrawingAccess();
    for (INT_PTR i = 0; kit && i < m_pImages->GetSize(); ++i) {
      std::vector<Wml::Point2<double>> vertices;
      if ((*m_pImages)[i] && kit->PlineGetVertices(m_hDrawing, (*m_pImages)[i]->hFootprint, vertices))
        for (const Wml::Point2<double>& vertex : vertices) extend(vertex.X(), vertex.Y());
    }
    if (bounds[0] > bounds[1] || bounds[2] > bounds[3]) return false;
    const Wml::Point2<double> corners[4] = {
        {bounds[0], bounds[2]}, {bounds[1], bounds[2]}, {bounds[1], bounds[3]}, {bounds[0], bounds[3]}};
    m_pAreaPolygon = new CPgon(corners, 4);
  }
  if (bounds[0] > bounds[1] || bounds[2] > bounds[3]) return false;
  m_Bounds[0] = bounds[0];
  m_Bounds[1] = bounds[1];
  m_Bounds[2] = bounds[2];
  m_Bounds[3] = bounds[3];
  return true;
}

void CAreaVorler::BuildReferenceLocators() {
  m_pRefMesh = BuildReferenceMesh(m_pRefDataset);
  if (!m_pRefMesh) return;
  m_pRefMeshLocator = NewReferenceMeshLocator(m_pRefMesh);

  m_pRefMeshFlat = vtkPolyData::New();
  m_pRefMeshFlat->DeepCopy(m_pRefMesh);
  vtkPoints* points = m_pRefMeshFlat->GetPoints();
  for (vtkIdType id = 0; points && id < points->GetNumberOfPoints(); ++id) {
    double p[3];
    points->GetPoint(id, p);
    points->SetPoint(id, p[0], p[1], 0.0);
  }
  if (!points || points->GetNumberOfPoints() == 0) return;
  m_pRefMeshFlatLocator = vtkPointLocator::New();
  m_pRefMeshFlatLocator->SetDataSet(m_pRefMeshFlat);
  // Built here, on one thread, so that later nearest-point queries may run concurrently.
  m_pRefMeshFlatLocator->BuildLocator();
}

bool CAreaVorler::SampleImage(imageStruct& image, double& gsdSum, int& gsdCount,
                              Wml::Point3<double>& seenAt) {
  const bool rpc = image.hRpc != nullptr;
  int width = 0, height = 0;
  if (!SampleableRasterSize(image, width, height)) return false;
  // 64-bit steps: a step added to a position near INT_MAX must not wrap round.
  const int64_t columnStep = width / kSamplingDivisions, rowStep = height / kSamplingDivisions;

  bool seen = false;
  bool estimated = false;
  double rpcGsd = kGsdNotMeasured;
  for (int64_t row = 0; row < height; row += rowStep) {
    GRV_PumpMessages();
    for (int64_t column = 0; column < width; column += columnStep) {
      const Wml::Point2<double> pixel(static_cast<double>(column), static_cast<double>(row));
      Wml::Point3<double> hit;
      if (rpc) {
        if (!IntersectImageRayWithSurface(&image, m_pRefMeshLocator, m_pGeoToProject, pixel, hit)) continue;
      } else {
        const Wml::Point3<double> centre = image.pOrientation->GetN();
        const Wml::Vector3<double> ray = image.pOrientation->PixToVec3d(pixel) * kRayLength;
        const double from[3] = {centre.X(), centre.Y(), centre.Z()};
        const double to[3] = {centre.X() + ray.X(), centre.Y() + ray.Y(), centre.Z() + ray.Z()};
        double point[3];
        if (!IntersectSegmentWithSurface(m_pRefMeshLocator, from, to, point)) continue;
        hit = Wml::Point3<double>(point[0], point[1], point[2]);
      }
      if (!m_pAreaPolygon->PtInPolygon(hit.X(), hit.Y())) continue;
      if (!seen) seenAt = hit;
      seen = true;
      if (rpc) {
        // The estimate belongs to the image, not to the row: measured once.
        if (!estimated) rpcGsd = EstimateRpcImageGsd(&image, m_pGeoToProject, m_pRefMeshLocator);
        estimated = true;
        if (rpcGsd != kGsdNotMeasured) {
          gsdSum += rpcGsd;
          ++gsdCount;
        }
      } else {
        gsdSum += FrameGsd(*image.pOrientation, hit);
        ++gsdCount;
      }
      break;
    }
  }
  return seen;
}

bool CAreaVorler::TryAreaVertices(imageStruct& image, CDemUtils& sampler, double& gsdSum, int& gsdCount,
                                  Wml::Point3<double>& seenAt) {
  const bool rpc = image.hRpc != nullptr;
  int width = 0, height = 0;
  if (!SampleableRasterSize(image, width, height)) return false;

  for (int c = 0; c < m_pAreaPolygon->GetContourCount(); ++c) {
    const Wml::Point2<double>* vertices = nullptr;
    int count = 0;
    if (!m_pAreaPolygon->GetContour(c, vertices, count)) continue;
    for (int v = 0; v < count; ++v) {
      const Wml::Point2<double>& vertex = vertices[v];
      const double height0 = sampler.GetDemHeight(vertex);
      if (height0 == kNoDataHeight) continue;
      const Wml::Point3<double> ground(vertex.X(), vertex.Y(), height0);
      double x = 0.0, y = 0.0;
      if (rpc) {
        double z = height0;
        x = vertex.X();
        y = vertex.Y();
        int success = 0;
        std::lock_guard<std::mutex> lock(CriticalSections::RpcTransform);
        if (m_pProjectToGeo && !m_pProjectToGeo->Transform(1, &x, &y)) continue;
        GDALRPCTransform(image.hRpc, TRUE, 1, &x, &y, &z, &success);
        if (!success) continue;
      } else {
        Wml::Point2<double> pixel = image.pOrientation->Pt3dToPix(ground);
        // An orientation without distortion projects into the ideal image; the raster is the raw one.
        if (image.pPassport && !image.pOrientation->HasDistortion())
          pixel = image.pPassport->IdealToRawPixel(pixel);
        x = pixel.X();
        y = pixel.Y();
      }
      // The vertex must fall on the image, for RPC images as for frame images.
      if (!(x >= 0.0 && x < width && y >= 0.0 && y < height)) continue;
      seenAt = ground;
      const double gsd = rpc ? EstimateRpcImageGsd(&image, m_pGeoToProject, m_pRefMeshLocator)
                             : FrameGsd(*image.pOrientation, ground);
      if (gsd != kGsdNotMeasured) {
        gsdSum += gsd;
        ++gsdCount;
      }
      return true;
    }
  }
  return false;
}

void CAreaVorler::BuildTiePoints(CArray<Wml::Point3<double>>* tiePoints) {
  if (!tiePoints || tiePoints->GetSize() == 0) return;
  vtkNew<vtkPoints> points;
  points->SetDataTypeToDouble();
  for (INT_PTR i = 0; i < tiePoints->GetSize(); ++i)
    points->InsertNextPoint((*tiePoints)[i].X(), (*tiePoints)[i].Y(), (*tiePoints)[i].Z());
  m_pTiePoints = vtkPolyData::New();
  m_pTiePoints->SetPoints(points);
  m_pTieLocator = vtkPointLocator::New();
  m_pTieLocator->SetDataSet(m_pTiePoints);
  m_pTieLocator->BuildLocator();
}

void CAreaVorler::BuildImageCentres() {
  vtkNew<vtkPoints> points;
  points->SetDataTypeToDouble();
  for (INT_PTR i = 0; i < m_Images.GetSize(); ++i) {
    const imageStruct* image = m_Images[i];
    Wml::Point3<double> position = m_SeenPoints[i];
    if (image->hRpc) {
      const Wml::Point2<double> centre(image->width / 2, image->height / 2);
      Wml::Point3<double> ground;
      // A centre ray that misses keeps the point where the image was seen, so that every image
      // has its point and point ids stay positions in m_Images.
      if (IntersectImageRayWithSurface(image, m_pRefMeshLocator, m_pGeoToProject, centre, ground))
        position = ground;
    } else {
      position = image->pOrientation->GetN();
    }
    points->InsertNextPoint(position.X(), position.Y(), 0.0);
  }
  m_pImageCentres = vtkPolyData::New();
  m_pImageCentres->SetPoints(points);
  m_pImageCentreLocator = vtkPointLocator::New();
  m_pImageCentreLocator->SetDataSet(m_pImageCentres);
  m_pImageCentreLocator->BuildLocator();
}
