// Support of the tests of the pipeline for rational polynomial images.
#include "engine/reconstruction/pipelines/tests/RpcTestSupport.h"

#include <gdal_alg.h>
#include <gdal_priv.h>

#include <algorithm>
#include <cmath>

#include "platform/photogrammetry/CPgon.h"

namespace rpc_tests {

namespace fs = std::filesystem;

namespace {

constexpr double kNoData = -9999.0;
// Open ground: no building within this distance of a cell's centre.
constexpr double kBuildingClearance = 3.0;

quivane::testing::SyntheticSceneOptions WithoutJpeg(quivane::testing::SyntheticSceneOptions options) {
  options.frame.writeJpeg = false;
  return options;
}

}  // namespace

CRpcImageSet::CRpcImageSet(const std::vector<fs::path>& paths) {
  GDALAllRegister();
  for (size_t i = 0; i < paths.size(); ++i) {
    GDALDataset* dataset = GDALDataset::Open(paths[i].c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY);
    auto record = std::make_unique<imageStruct>();
    if (!dataset || !GDALExtractRPCInfoV2(dataset->GetMetadata("RPC"), &record->rpcInfo)) {
      if (dataset) GDALClose(dataset);
      m_Valid = false;
      continue;
    }
    record->name = paths[i].stem().string().c_str();
    record->path = paths[i].string().c_str();
    record->hRpc = GDALCreateRPCTransformerV2(&record->rpcInfo, FALSE, 0.0, nullptr);
    record->index = static_cast<int32_t>(i);
    record->width = dataset->GetRasterXSize();
    record->height = dataset->GetRasterYSize();
    GDALClose(dataset);
    m_Valid = m_Valid && record->hRpc;
    m_Images.Add(record.get());
    m_Records.push_back(std::move(record));
  }
}

CRpcImageSet::~CRpcImageSet() {
  for (auto& record : m_Records)
    if (record->hRpc) GDALDestroyRPCTransformer(record->hRpc);
}

GeoTransformations::GeoTransformations(int epsg) {
  OGRSpatialReference geographic, projected;
  geographic.SetWellKnownGeogCS("WGS84");
  projected.importFromEPSG(epsg);
  geographic.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  projected.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  geoToProject.reset(OGRCreateCoordinateTransformation(&geographic, &projected));
  projectToGeo.reset(OGRCreateCoordinateTransformation(&projected, &geographic));
}

CSyntheticRpcArea::CSyntheticRpcArea(const quivane::testing::SyntheticSceneOptions& options,
                                     const fs::path& folder)
    : m_Scene(WithoutJpeg(options)), m_Transformations(options.epsg) {
  GDALAllRegister();
  m_Valid = m_Scene.Write(folder, &m_Files) && m_Transformations.geoToProject &&
            m_Transformations.projectToGeo && m_Files.satellite8.size() == 3 &&
            m_Files.satellite16.size() == 3;
}

std::vector<fs::path> CSyntheticRpcArea::ImagePaths(bool uint16) const {
  return uint16 ? m_Files.satellite16 : m_Files.satellite8;
}

CPgon* CSyntheticRpcArea::NewAreaPolygon(double side) const {
  const double x = m_Scene.Options().centreX, y = m_Scene.Options().centreY, h = side / 2;
  const Wml::Point2<double> ring[4] = {{x - h, y - h}, {x + h, y - h}, {x + h, y + h}, {x - h, y + h}};
  return new CPgon(ring, 4);
}

int CSyntheticRpcArea::Initialize(CAreaVorler& area, const fs::path& output, CArray<imageStruct*>& images,
                                  double side, int* cancel, ProgressFunc progress, const double* origin,
                                  const fs::path& reference) {
  std::unique_ptr<CPgon> polygon(NewAreaPolygon(side));
  const fs::path surface = reference.empty() ? m_Files.reference : reference;
  return area.Initialize(SMART_GRAY_LUMINANCE, origin, 0.0, "Area", output.string().c_str(), &images,
                         surface.string().c_str(), polygon.get(), nullptr, nullptr, cancel, 50.0, nullptr, 0,
                         0, nullptr, nullptr, nullptr, nullptr, progress, nullptr, nullptr, 0,
                         m_Transformations.geoToProject.get(), m_Transformations.projectToGeo.get());
}

Reconstruction_Parameters CSyntheticRpcArea::Parameters() {
  Reconstruction_Parameters p;
  p.step = 1.0;
  p.tileSize = 120;
  p.tileOverlap = 40;
  p.multiView = 2;
  p.windowSize = 5;
  p.disparity = -1;
  p.outlierRadius = 5;
  p.outlierMinPoints = -2;
  p.minArea = 0;
  p.rasterLevel = 0;
  p.fillHoles = false;
  p.mode = 9;
  return p;
}

TileAccuracy CSyntheticRpcArea::CompareTiles(const fs::path& output, double side) const {
  const double cx = m_Scene.Options().centreX, cy = m_Scene.Options().centreY, half = side / 2;
  TileAccuracy accuracy;
  std::vector<double> errors;
  double squares = 0.0, sum = 0.0;
  for (const auto& entry : fs::directory_iterator(output)) {
    if (entry.path().extension() != ".r5") continue;
    GDALDataset* dataset = GDALDataset::Open(entry.path().c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY);
    if (!dataset) continue;
    double gt[6];
    dataset->GetGeoTransform(gt);
    const int width = dataset->GetRasterXSize(), height = dataset->GetRasterYSize();
    std::vector<float> band(static_cast<size_t>(width) * height);
    for (int b = 1; b <= dataset->GetRasterCount(); ++b) {
      if (dataset->GetRasterBand(b)->RasterIO(GF_Read, 0, 0, width, height, band.data(), width, height,
                                              GDT_Float32, 0, 0) != CE_None)
        continue;
      for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
          const float value = band[static_cast<size_t>(r) * width + c];
          const double x = gt[0] + (c + 0.5) * gt[1], y = gt[3] + (r + 0.5) * gt[5];
          if (value == kNoData || std::fabs(x - cx) > half || std::fabs(y - cy) > half) continue;
          ++accuracy.cells;
          bool open = true;
          for (double dx : {-kBuildingClearance, 0.0, kBuildingClearance})
            for (double dy : {-kBuildingClearance, 0.0, kBuildingClearance})
              open = open && m_Scene.TruthHeight(x + dx, y + dy) == m_Scene.GroundHeight(x + dx, y + dy);
          if (!open) continue;
          const double error = value - m_Scene.TruthHeight(x, y);
          squares += error * error;
          sum += error;
          errors.push_back(std::fabs(error));
        }
    }
    GDALClose(dataset);
  }
  accuracy.smoothCells = static_cast<int>(errors.size());
  if (!errors.empty()) {
    accuracy.smoothRmse = std::sqrt(squares / errors.size());
    accuracy.smoothMeanError = sum / errors.size();
    std::nth_element(errors.begin(), errors.begin() + static_cast<long>(errors.size() / 2), errors.end());
    accuracy.smoothMedianError = errors[errors.size() / 2];
  }
  return accuracy;
}

}  // namespace rpc_tests
