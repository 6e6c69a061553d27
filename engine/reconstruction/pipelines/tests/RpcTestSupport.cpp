// Support of the tests of the pipeline for rational polynomial images.
#include "engine/reconstruction/pipelines/tests/RpcTestSupport.h"

#include <gdal_alg.h>
#include <gdal_priv.h>

#include <algorithm>
#include <cmath>

#include "engine/reconstruction/stages/tests/AreaTestSupport.h"
#include "platform/photogrammetry/CPgon.h"
#include "testing/ApplicationRecords.h"

namespace rpc_tests {

namespace fs = std::filesystem;

namespace {

// Builds the inputs for test runs over rational polynomial images and measures what the runs
// produce. Image files become records with transformers, held by one object whose pointer array
// the area under test borrows. A synthetic scene is written to a folder on construction, and its
// files, reference surface and coordinate transformations then feed the area's initialization.
// After a run, the tile heights in the output folder are compared with the scene's true heights.
// Failures while loading or writing are kept in validity flags, so those need checking before a
// run.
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
    // A file that fails here is skipped, not fatal: the set turns invalid and loading goes on.
    // Later records keep their position in `paths` as index, so after a skip the index no longer
    // equals the place in m_Images.
    if (!dataset || !GDALExtractRPCInfoV2(dataset->GetMetadata("RPC"), &record->rpcInfo)) {
      if (dataset) GDALClose(dataset);
      m_Valid = false;
      continue;
    }
    record->name = paths[i].stem().string().c_str();
    record->path = paths[i].string().c_str();
    // FALSE keeps the transformer's normal direction, from pixel and line to longitude and
    // latitude.
    record->hRpc = GDALCreateRPCTransformerV2(&record->rpcInfo, FALSE, 0.0, nullptr);
    record->index = static_cast<int32_t>(i);
    record->width = dataset->GetRasterXSize();
    record->height = dataset->GetRasterYSize();
    GDALClose(dataset);
    m_Valid = m_Valid && record->hRpc;
    // The raw pointer is taken before the move empties `record`; it stays valid because moving a
    // unique_ptr leaves the imageStruct at its address.
    m_Images.Add(record.get());
    m_Records.push_back(std::move(record));
  }
}

CRpcImageSet::~CRpcImageSet() {
  for (auto& record : m_Records)
    if (record->hRpc) GDALDestroyRPCTransformer(record->hRpc);
}

Reconstruction_Parameters RpcTestTemplate(double step, int tileSize, int tileOverlap, int multiView) {
  Reconstruction_Parameters p;
  p.step = step;
  p.tileSize = tileSize;
  p.tileOverlap = tileOverlap;
  p.multiView = multiView;
  quivane::testing::SetApplicationDisparityAndCleaning(p);
  p.mode = 9;
  return p;
}

GeoTransformations::GeoTransformations(int epsg) {
  OGRSpatialReference geographic, projected;
  geographic.SetWellKnownGeogCS("WGS84");
  projected.importFromEPSG(epsg);
  // Without the traditional order, GDAL 3 would follow the authority's axis order and expect
  // latitude before longitude.
  geographic.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  projected.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  geoToProject.reset(OGRCreateCoordinateTransformation(&geographic, &projected));
  projectToGeo.reset(OGRCreateCoordinateTransformation(&projected, &geographic));
}

CSyntheticRpcArea::CSyntheticRpcArea(const quivane::testing::SyntheticSceneOptions& options,
                                     const fs::path& folder)
    : m_Scene(WithoutJpeg(options)), m_Transformations(options.epsg) {
  GDALAllRegister();
  // Write must come first in this chain, since it fills the file lists whose sizes are tested
  // after it.
  m_Valid = m_Scene.Write(folder, &m_Files) && m_Transformations.geoToProject &&
            m_Transformations.projectToGeo && m_Files.satellite8.size() == 3 &&
            m_Files.satellite16.size() == 3;
}

std::vector<fs::path> CSyntheticRpcArea::ImagePaths(bool uint16) const {
  return uint16 ? m_Files.satellite16 : m_Files.satellite8;
}

CPgon* CSyntheticRpcArea::NewAreaPolygon(double side) const {
  const double x = m_Scene.Options().centreX, y = m_Scene.Options().centreY, h = side / 2;
  // Corners run counterclockwise with y upwards, and the first is not repeated at the end.
  const Wml::Point2<double> ring[4] = {{x - h, y - h}, {x + h, y - h}, {x + h, y + h}, {x - h, y + h}};
  return new CPgon(ring, 4);
}

int CSyntheticRpcArea::Initialize(CAreaVorler& area, const fs::path& output, CArray<imageStruct*>& images,
                                  double side, int* cancel, ProgressFunc progress, const double* origin,
                                  const fs::path& reference) {
  std::unique_ptr<CPgon> polygon(NewAreaPolygon(side));
  const fs::path surface = reference.empty() ? m_Files.reference : reference;
  return area_tests::InitializeArea(area, output, images, surface, polygon.get(), cancel, progress, origin,
                                    m_Transformations.geoToProject.get(),
                                    m_Transformations.projectToGeo.get());
}

Reconstruction_Parameters CSyntheticRpcArea::Parameters() {
  Reconstruction_Parameters p = RpcTestTemplate(1.0, 120, 40, 2);
  p.windowSize = 5;
  return p;
}

TileAccuracy CSyntheticRpcArea::CompareTiles(const fs::path& output, double side) const {
  const double cx = m_Scene.Options().centreX, cy = m_Scene.Options().centreY, half = side / 2;
  TileAccuracy accuracy;
  std::vector<double> errors;
  double squares = 0.0, sum = 0.0;
  area_tests::ForEachTileHeight(output, [&](double x, double y, float value) {
    // Points exactly on the square's edge are kept.
    if (std::fabs(x - cx) > half || std::fabs(y - cy) > half) return;
    ++accuracy.cells;
    // `cells` is already counted here, so it includes cells near buildings, while the error
    // figures do not.
    if (!area_tests::IsOpenGround(m_Scene, x, y)) return;
    const double error = value - m_Scene.TruthHeight(x, y);
    squares += error * error;
    sum += error;
    errors.push_back(std::fabs(error));
  });
  accuracy.smoothCells = static_cast<int>(errors.size());
  // With no open ground cell the errors stay 0, which looks like a perfect match; smoothCells
  // tells the two apart.
  if (!errors.empty()) {
    accuracy.smoothRmse = std::sqrt(squares / errors.size());
    accuracy.smoothMeanError = sum / errors.size();
    // The median is of absolute errors, unlike the signed mean. For an even count it is the upper
    // middle value: of four errors, the third smallest.
    std::nth_element(errors.begin(), errors.begin() + static_cast<long>(errors.size() / 2), errors.end());
    accuracy.smoothMedianError = errors[errors.size() / 2];
  }
  return accuracy;
}

}  // namespace rpc_tests
