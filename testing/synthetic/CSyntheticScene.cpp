// A synthetic photogrammetric scene: layout of the images, truth surface and reference heights.
#include "testing/synthetic/CSyntheticScene.h"

#include <ogr_spatialref.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "testing/synthetic/CSceneRenderer.h"
#include "testing/synthetic/SyntheticFiles.h"

namespace quivane::testing {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kDegree = kPi / 180.0;

SyntheticBox Union(const SyntheticBox& a, const SyntheticBox& b) {
  return {std::min(a.xmin, b.xmin), std::min(a.ymin, b.ymin), std::max(a.xmax, b.xmax),
          std::max(a.ymax, b.ymax)};
}

}  // namespace

// The object comes from GDAL's factory function and has to be released by GDAL's own counterpart,
// not by a plain delete.
void CSyntheticScene::TransformDeleter::operator()(OGRCoordinateTransformation* transformation) const {
  OGRCoordinateTransformation::DestroyCT(transformation);
}

// The order of the steps matters. The satellites are aimed using the area's bounds, the extent
// needs the satellite cameras, the terrain needs the extent, and FitRpc takes its height range
// from the finished terrain.
CSyntheticScene::CSyntheticScene(const SyntheticSceneOptions& options) : m_options(options) {
  m_wkt = EpsgWkt(options.epsg);
  OGRSpatialReference projected;
  OGRSpatialReference geographic;
  projected.importFromEPSG(options.epsg);
  geographic.importFromEPSG(4326);
  // Both systems are set to x before y, thus longitude before latitude. Under the authority's
  // order EPSG:4326 puts latitude first, and the boxes and the RPC fit would have their axes
  // swapped.
  projected.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  geographic.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  m_toGeographic.reset(OGRCreateCoordinateTransformation(&projected, &geographic));
  m_fromGeographic.reset(OGRCreateCoordinateTransformation(&geographic, &projected));

  LayOutFrames();
  LayOutArea();
  LayOutSatellites();

  const SyntheticTerrainOptions& t = options.terrain;
  m_extent = FrameExtent();
  for (const SyntheticSatelliteImage& image : m_satellites) {
    // An oblique ray meets the ground at a place that depends on its height, so the footprint is
    // taken below the lowest hills and above the highest roofs. With base height 100, amplitude 10
    // and buildings up to 20, these are 88 and 140.
    m_extent = Union(m_extent, SatelliteFootprint(image.camera, t.baseHeight - t.hillAmplitude - 2.0));
    m_extent = Union(m_extent, SatelliteFootprint(image.camera, t.baseHeight + t.hillAmplitude +
                                                                    t.buildingMaxHeight + 10.0));
  }
  // The buildings stand around the area: the raster holds them whatever images are enabled.
  m_extent = Union(m_extent, AreaBounds().Grown(t.buildingLot)).Grown(20.0);
  m_terrain = std::make_unique<CSyntheticTerrain>(options.seed, t, options.centreX, options.centreY, m_extent,
                                                  AreaBounds().Grown(t.buildingLot));
  // The sharper of the two sensors sets the finest texture: sample distances of 0.1 and 0.5 give
  // 0.25, or 2.5 of the smaller pixels.
  const double finest = 2.5 * std::min(options.frame.gsd, options.satellite.gsd);
  m_shader = std::make_unique<CSurfaceShader>(options.seed, finest, options.textureScale);

  for (SyntheticSatelliteImage& image : m_satellites) FitRpc(image);
  ChooseTiePoints();
}

CSyntheticScene::~CSyntheticScene() = default;

// A hexagon inside the ground that at least two images of each strip pair see: the block's stereo
// coverage less a margin for tilts, relief and the turned image, with two corners cut.
void CSyntheticScene::LayOutArea() {
  const SyntheticFrameOptions& f = m_options.frame;
  const double footprintX = f.width * f.gsd;
  const double footprintY = f.height * f.gsd;
  const double base = (1.0 - f.forwardOverlap) * footprintX;
  const double spacing = (1.0 - f.sideOverlap) * footprintY;
  // Stereo needs two images in a strip, so smaller option values are raised to 2.
  const int n = std::max(2, f.imagesPerStrip);
  // Image i stands (i - (n - 1) / 2) * base from the centre. With 4 images, a footprint of 100 and
  // an overlap of 0.6, base is 40, the second image stands at -20 and its left end is at -70. The
  // first image reaches from -110 to -10, so double coverage starts there; the right side mirrors
  // it.
  const double firstStereo = (1 - 0.5 * (n - 1)) * base - 0.5 * footprintX;  // left end of the second image
  const double margin = f.areaMargin * std::min(footprintX, footprintY);
  const double halfX = -firstStereo - margin;
  // Across the strips the limit is the outer edge of the outermost strip, since the forward
  // overlap alone already gives two views. Two strips 60 apart with a footprint of 80 reach 30 +
  // 40 = 70, less the margin.
  const double halfY = 0.5 * (std::max(1, f.strips) - 1) * spacing + 0.5 * footprintY - margin;
  const double x0 = m_options.centreX - halfX, x1 = m_options.centreX + halfX;
  const double y0 = m_options.centreY - halfY, y1 = m_options.centreY + halfY;
  const double cut = 0.15 * std::min(x1 - x0, y1 - y0);
  // The ring runs counter-clockwise. The cuts remove the lower right and the upper left corner,
  // each by 15 percent of the shorter side.
  m_area = {{x0, y0}, {x1 - cut, y0}, {x1, y0 + cut}, {x1, y1}, {x0 + cut, y1}, {x0, y1 - cut}};
}

SyntheticBox CSyntheticScene::AreaBounds() const {
  // The box starts inside out, so the first union replaces all four limits. An empty polygon would
  // leave it that way.
  SyntheticBox box{1e300, 1e300, -1e300, -1e300};
  for (const Eigen::Vector2d& p : m_area) box = Union(box, SyntheticBox{p.x(), p.y(), p.x(), p.y()});
  return box;
}

// Forward, nadir and backward views of one pass, each just covering the area and a margin.
void CSyntheticScene::LayOutSatellites() {
  const SyntheticSatelliteOptions& s = m_options.satellite;
  if (!s.enabled) return;
  const SyntheticBox ground = AreaBounds().Grown(s.margin);
  const double along[2] = {std::cos(s.heading * kDegree), std::sin(s.heading * kDegree)};
  // These are the sides of the rotated rectangle that encloses the ground box, aligned with the
  // flight. The heading is counted from the x axis towards y: at 90 degrees the extent along the
  // flight is the box's height and the extent across it is the width.
  const double extentAlong = ground.Width() * std::abs(along[0]) + ground.Height() * std::abs(along[1]);
  const double extentAcross = ground.Width() * std::abs(along[1]) + ground.Height() * std::abs(along[0]);
  // Halving, rounding up and doubling gives an even count that covers at least the extent, with
  // the image centre on a pixel boundary. An extent of 101 at 2 m per pixel gives 26 * 2 = 52
  // lines, or 104 m.
  const int lines = 2 * static_cast<int>(std::ceil(0.5 * extentAlong / s.gsd));
  const int width = 2 * static_cast<int>(std::ceil(0.5 * extentAcross / s.gsd));
  const Eigen::Vector3d target(m_options.centreX, m_options.centreY, m_options.terrain.baseHeight);
  const struct {
    const char* name;
    // The order is part of the interface: callers and the lists of written files expect forward,
    // nadir, backward.
    double pitch;
  } views[3] = {{"sat_fwd", s.pitch}, {"sat_nadir", 0.0}, {"sat_bwd", -s.pitch}};
  for (const auto& view : views) {
    m_satellites.push_back(
        {view.name,
         CPushbroomCamera(target, width, lines, s.gsd, s.altitude, s.heading, view.pitch, s.roll),
         {},
         {},
         {}});
  }
}

// The ground box that an image's corner rays reach at one height.
SyntheticBox CSyntheticScene::SatelliteFootprint(const CPushbroomCamera& camera, double height) const {
  SyntheticBox box{1e300, 1e300, -1e300, -1e300};
  for (const double column : {0.0, static_cast<double>(camera.Width())}) {
    for (const double row : {0.0, static_cast<double>(camera.Lines())}) {
      const SyntheticRay ray = camera.Ray(column, row);
      // The ray is stretched until its z equals the height, which needs a direction that is not
      // horizontal. From z = 500 down to 100 along (0.1, 0, -1) the factor is 400 and x shifts by
      // 40.
      const Eigen::Vector3d p = ray.origin + ((height - ray.origin.z()) / ray.direction.z()) * ray.direction;
      box = Union(box, SyntheticBox{p.x(), p.y(), p.x(), p.y()});
    }
  }
  return box;
}

bool CSyntheticScene::FitRpc(SyntheticSatelliteImage& image) const {
  // Without both transformations nothing can be fitted, and the image's fit result stays as it
  // was.
  if (!m_toGeographic || !m_fromGeographic) return false;
  // The fit covers a little more than the real relief, because rational polynomials can go astray
  // outside the range they were fitted to.
  const double hMin = m_terrain->MinHeight() - 5.0;
  const double hMax = m_terrain->MaxHeight() + 5.0;
  SyntheticBox ground = Union(SatelliteFootprint(image.camera, hMin), SatelliteFootprint(image.camera, hMax));
  ground = ground.Grown(0.05 * std::max(ground.Width(), ground.Height()));
  SyntheticBox lonLat;
  if (!GeographicBounds(ground, lonLat)) return false;
  const CPushbroomCamera& camera = image.camera;
  OGRCoordinateTransformation* fromGeographic = m_fromGeographic.get();
  // The fitter varies longitude, latitude and height, while the camera works in projected metres,
  // so each sample is brought into the scene's system before it is projected.
  const CRpcFitter::Camera project = [&camera, fromGeographic](double lon, double lat, double h) {
    double x = lon, y = lat;
    fromGeographic->Transform(1, &x, &y);
    return camera.Project(Eigen::Vector3d(x, y, h));
  };
  return CRpcFitter::Fit(project, lonLat.xmin, lonLat.xmax, lonLat.ymin, lonLat.ymax, hMin, hMax, image.fit);
}

// The edges of a box of the projected system bend in longitude and latitude: its bounds there come
// from a 5 x 5 grid of its points.
bool CSyntheticScene::GeographicBounds(const SyntheticBox& box, SyntheticBox& lonLat) const {
  lonLat = {1e300, 1e300, -1e300, -1e300};
  for (int i = 0; i <= 4; ++i) {
    for (int j = 0; j <= 4; ++j) {
      double x = box.xmin + 0.25 * i * box.Width();
      double y = box.ymin + 0.25 * j * box.Height();
      // Transform overwrites x and y in place, so after it they hold longitude and latitude. One
      // failing point makes the whole box unusable.
      if (!m_toGeographic->Transform(1, &x, &y)) return false;
      lonLat = Union(lonLat, SyntheticBox{x, y, x, y});
    }
  }
  return true;
}

cv::Mat CSyntheticScene::RenderSatelliteImage(int index, long* misses) const {
  // An index out of range throws here, before any rendering starts.
  const CPushbroomCamera& camera = m_satellites.at(index).camera;
  const CSceneRenderer renderer(*m_terrain, *m_shader, m_options.supersampling);
  return renderer.Render(
      camera.Width(), camera.Lines(),
      [&camera](double column, double row) { return camera.Ray(column, row); }, misses);
}

double CSyntheticScene::ReferenceHeight(double x, double y) const {
  // The 25 samples span the smoothing distance to each side: for 10 the offsets are -10, -5, 0, 5
  // and 10. A smoothing of 0 samples one point 25 times and returns the plain hill height.
  const double r = m_options.reference.smoothing;
  double sum = 0.0;
  for (int i = -2; i <= 2; ++i) {
    for (int j = -2; j <= 2; ++j) sum += m_terrain->HillHeight(x + 0.5 * i * r, y + 0.5 * j * r);
  }
  return sum / 25.0;
}

cv::Mat CSyntheticScene::ReferenceGrid(double geoTransform[6]) const {
  const SyntheticGrid grid = ReferenceLayout();
  grid.GeoTransform(geoTransform);
  return SampleHeights(grid, [this](double x, double y) { return ReferenceHeight(x, y); });
}

SyntheticGrid CSyntheticScene::ReferenceLayout() const {
  // The margin is added before the grid is laid out. WriteSrtmTile takes its bounds from the same
  // layout, so both reference surfaces cover the same ground.
  return SyntheticGrid::Covering(m_extent.Grown(m_options.reference.margin), m_options.reference.cellSize);
}

cv::Mat CSyntheticScene::SampleHeights(const SyntheticGrid& grid,
                                       const std::function<double(double, double)>& height) {
  cv::Mat heights(grid.rows, grid.columns, CV_32F);
#pragma omp parallel for schedule(static)
  // Each thread writes rows of its own, so no lock is needed, but the height function is called
  // concurrently and must allow that.
  for (int row = 0; row < grid.rows; ++row) {
    float* out = heights.ptr<float>(row);
    for (int column = 0; column < grid.columns; ++column) {
      out[column] = static_cast<float>(height(grid.X(column), grid.Y(row)));
    }
  }
  return heights;
}

cv::Mat CSyntheticScene::SampleTopColours(const SyntheticGrid& grid) const {
  const int n = std::max(1, m_options.supersampling);
  const double cell = grid.cell;
  cv::Mat colours(grid.rows, grid.columns, CV_32FC3);
#pragma omp parallel for schedule(static)
  for (int row = 0; row < grid.rows; ++row) {
    auto* out = colours.ptr<cv::Vec3f>(row);
    for (int column = 0; column < grid.columns; ++column) {
      std::array<double, 3> sum{0.0, 0.0, 0.0};
      for (int k = 0; k < n * n; ++k) {
        // The offsets are symmetric about the cell's centre, in fractions of a cell: n = 2 gives
        // -0.25 and 0.25, n = 1 gives the centre alone. The index k runs through the columns
        // first.
        const double dx = ((k % n) + 0.5) / n - 0.5, dy = ((k / n) + 0.5) / n - 0.5;
        const std::array<double, 3> c = TopColour(grid.X(column) + dx * cell, grid.Y(row) - dy * cell);
        for (int b = 0; b < 3; ++b) sum[b] += c[b];
      }
      out[column] = cv::Vec3f(float(sum[0] / (n * n)), float(sum[1] / (n * n)), float(sum[2] / (n * n)));
    }
  }
  return colours;
}

std::array<double, 3> CSyntheticScene::TopColour(double x, double y) const {
  SyntheticRay ray;
  // The start 10 m above the highest point keeps the origin outside the surface. Only the origin
  // is set, so the vertical view relies on the default direction of SyntheticRay.
  ray.origin = Eigen::Vector3d(x, y, m_terrain->MaxHeight() + 10.0);
  SyntheticHit hit;
  return m_terrain->Intersect(ray, hit) ? m_shader->Colour(hit) : std::array<double, 3>{0.0, 0.0, 0.0};
}

}  // namespace quivane::testing
