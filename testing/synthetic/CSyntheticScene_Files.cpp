// A synthetic photogrammetric scene: the files of the satellite images and the surfaces.
#include <cpl_string.h>
#include <ogr_spatialref.h>

#include <cmath>
#include <cstdio>
#include <system_error>

#include "testing/synthetic/CSceneRenderer.h"
#include "testing/synthetic/CSyntheticScene.h"
#include "testing/synthetic/SyntheticFiles.h"

namespace quivane::testing {

namespace fs = std::filesystem;

std::vector<fs::path> SyntheticSceneFiles::All() const {
  std::vector<fs::path> all = frameImages;
  all.insert(all.end(), frameJpegs.begin(), frameJpegs.end());
  // Paths of parts that were not written are empty and are skipped here.
  for (const fs::path& p : {passport, orientations, tiePoints}) {
    if (!p.empty()) all.push_back(p);
  }
  all.insert(all.end(), satellite8.begin(), satellite8.end());
  all.insert(all.end(), satellite16.begin(), satellite16.end());
  // The SRTM folder is left out because it is a directory, not a file.
  for (const fs::path& p : {reference, srtmTile, truthDsm, truthDtm, truthOrtho}) {
    if (!p.empty()) all.push_back(p);
  }
  if (!area.empty()) {
    // The area member names only the .shp file, but a shapefile is a set of files, so its
    // companions are derived from that path. The extension is replaced on a copy.
    for (const char* extension : {".shp", ".shx", ".dbf", ".prj"})
      all.push_back(fs::path(area).replace_extension(extension));
  }
  return all;
}

bool CSyntheticScene::Write(const fs::path& folder, SyntheticSceneFiles* files) {
  SyntheticSceneFiles written;
  std::error_code error;
  // The error code is only there to stop an exception; the directory test below decides, so a
  // folder that already exists is fine.
  fs::create_directories(folder, error);
  if (!fs::is_directory(folder)) return false;
  bool ok = WriteReference(folder, written);
  // The call stands before the && so that it runs even after an earlier failure. With the operands
  // swapped, one failed part would skip all the later ones.
  ok = WriteSrtmTile(folder, written) && ok;
  ok = WriteTruth(folder, written) && ok;
  written.area = folder / "area.shp";
  ok = WritePolygonShapefile(written.area, m_area, "Area", m_wkt) && ok;
  ok = WriteFrames(folder, written) && ok;
  ok = WriteSatellites(folder, written) && ok;
  // The paths are handed over even when the result is false, so a listed file need not exist then.
  if (files) *files = written;
  return ok;
}

namespace {

// The grey of a linear RGB rendering (the mean of red, green and blue) in each of its channels.
cv::Mat Panchromatic(const cv::Mat& linear) {
  // The grey image keeps three channels because To8Bit and To12Bit take RGB; WriteSatellites drops
  // the surplus channels after the conversion.
  cv::Mat grey(linear.size(), CV_32FC3);
  for (int row = 0; row < linear.rows; ++row) {
    const auto* in = linear.ptr<cv::Vec3f>(row);
    auto* out = grey.ptr<cv::Vec3f>(row);
    for (int column = 0; column < linear.cols; ++column) {
      // The mean is taken of linear light, before any display gamma: (0.9, 0.3, 0.3) becomes 0.5.
      const float mean = (in[column][0] + in[column][1] + in[column][2]) / 3.0f;
      out[column] = cv::Vec3f(mean, mean, mean);
    }
  }
  return grey;
}

}  // namespace

bool CSyntheticScene::WriteSatellites(const fs::path& folder, SyntheticSceneFiles& files) {
  // A scene without satellite images has nothing to write, which counts as success.
  if (m_satellites.empty()) return true;
  const fs::path folder8 = folder / "satellite" / "byte";
  const fs::path folder16 = folder / "satellite" / "uint16";
  std::error_code error;
  fs::create_directories(folder8, error);
  fs::create_directories(folder16, error);
  bool ok = true;
  for (int i = 0; i < static_cast<int>(m_satellites.size()); ++i) {
    SyntheticSatelliteImage& image = m_satellites[i];
    // Both bit depths come from this one rendering, so they show the same picture and the costly
    // ray casting runs once per image.
    cv::Mat linear = RenderSatelliteImage(i);
    if (m_options.satellite.panchromatic) linear = Panchromatic(linear);
    cv::Mat image8 = CSceneRenderer::To8Bit(linear), image16 = CSceneRenderer::To12Bit(linear);
    if (m_options.satellite.panchromatic) {
      // The three channels are equal here, so the first one holds the whole image and the file
      // gets a single band.
      cv::extractChannel(image8, image8, 0);
      cv::extractChannel(image16, image16, 0);
    }
    // The string list belongs to this function. Both files use it, so it may be freed only after
    // the second write.
    char** rpc = CRpcFitter::ToMetadata(image.fit.rpc);
    image.path8 = folder8 / (image.name + ".tif");
    image.path16 = folder16 / (image.name + ".tif");
    ok = WriteTiff(image.path8, image8, nullptr, nullptr, rpc) && ok;
    ok = WriteTiff(image.path16, image16, nullptr, nullptr, rpc) && ok;
    CSLDestroy(rpc);
    files.satellite8.push_back(image.path8);
    files.satellite16.push_back(image.path16);
  }
  return ok;
}

bool CSyntheticScene::WriteReference(const fs::path& folder, SyntheticSceneFiles& files) const {
  SyntheticGeoreference geo;
  // ReferenceGrid also fills the geotransform, so the call has to come before geo is used for
  // writing.
  const cv::Mat grid = ReferenceGrid(geo.geoTransform);
  geo.wkt = m_wkt;
  const double noData = -9999.0;
  files.reference = folder / "reference.tif";
  return WriteTiff(files.reference, grid, &geo, &noData, nullptr);
}

// An SRTM-like tile: Int16 heights in whole metres on a WGS84 grid of whole arc-seconds, covering
// the reference surface, named after the south-west corner of its degree cell like SRTM tiles.
bool CSyntheticScene::WriteSrtmTile(const fs::path& folder, SyntheticSceneFiles& files) const {
  if (!m_toGeographic || !m_fromGeographic) return false;
  SyntheticBox lonLat;
  // The tile is bounded by the reference grid's outline in longitude and latitude, so it encloses
  // that grid although its edges bend.
  if (!GeographicBounds(ReferenceLayout().Bounds(), lonLat)) return false;
  // The option is in arc-seconds and the grid in degrees: 3 arc-seconds are 3 / 3600 = 0.00083
  // degrees.
  const SyntheticGrid grid = SyntheticGrid::Covering(lonLat, m_options.reference.srtmArcSeconds / 3600.0);
  cv::Mat tile(grid.rows, grid.columns, CV_16S);
  std::vector<double> xs(grid.columns), ys(grid.columns);
  for (int row = 0; row < grid.rows; ++row) {
    for (int column = 0; column < grid.columns; ++column) {
      // Both arrays are filled again for every row, ys too, because Transform replaces their
      // contents with projected coordinates.
      xs[column] = grid.X(column);
      ys[column] = grid.Y(row);
    }
    if (!m_fromGeographic->Transform(grid.columns, xs.data(), ys.data())) return false;
    auto* out = tile.ptr<short>(row);
    for (int column = 0; column < grid.columns; ++column) {
      // The smoothed ground is evaluated at the cell's own position rather than resampled from the
      // reference grid. Halves round away from zero, so 12.5 becomes 13.
      out[column] = static_cast<short>(std::lround(ReferenceHeight(xs[column], ys[column])));
    }
  }
  SyntheticGeoreference geo;
  grid.GeoTransform(geo.geoTransform);
  geo.wkt = EpsgWkt(4326);
  // The centre picks the degree cell, so a tile that crosses a degree line still gets one name.
  // The floor leads to the south-west corner: 48.3 and 11.6 give N48E011, and a latitude of -0.5
  // gives S01, where truncation would give 00.
  const double centreLon = 0.5 * (lonLat.xmin + lonLat.xmax);
  const double centreLat = 0.5 * (lonLat.ymin + lonLat.ymax);
  char name[32];
  std::snprintf(name, sizeof name, "%c%02d%c%03d.tif", centreLat >= 0.0 ? 'N' : 'S',
                static_cast<int>(std::abs(std::floor(centreLat))), centreLon >= 0.0 ? 'E' : 'W',
                static_cast<int>(std::abs(std::floor(centreLon))));
  files.srtmFolder = folder / "support";
  std::error_code error;
  fs::create_directories(files.srtmFolder, error);
  files.srtmTile = files.srtmFolder / name;
  const double noData = -32768.0;
  return WriteTiff(files.srtmTile, tile, &geo, &noData, nullptr);
}

// Truth heights at the centres of cells of the frame images' ground sample distance over the area.
bool CSyntheticScene::WriteTruth(const fs::path& folder, SyntheticSceneFiles& files) const {
  // One grid serves all three truth files, so their cells can be compared one to one. The 20 m
  // around the area keep its border away from the raster's edge.
  const SyntheticGrid grid = SyntheticGrid::Covering(AreaBounds().Grown(20.0), m_options.frame.gsd);
  const cv::Mat heights = SampleHeights(grid, [this](double x, double y) { return TruthHeight(x, y); });
  SyntheticGeoreference geo;
  grid.GeoTransform(geo.geoTransform);
  geo.wkt = m_wkt;
  files.truthDsm = folder / "truth_dsm.tif";
  files.truthDtm = folder / "truth_dtm.tif";
  files.truthOrtho = folder / "truth_ortho.tif";
  const cv::Mat ground = SampleHeights(grid, [this](double x, double y) { return GroundHeight(x, y); });
  // The chain stops at the first failure, and the colours, which need ray casting, are sampled
  // only once both height files are written.
  return WriteTiff(files.truthDsm, heights, &geo, nullptr, nullptr) &&
         WriteTiff(files.truthDtm, ground, &geo, nullptr, nullptr) &&
         WriteTiff(files.truthOrtho, CSceneRenderer::To8Bit(SampleTopColours(grid)), &geo, nullptr, nullptr);
}

}  // namespace quivane::testing
