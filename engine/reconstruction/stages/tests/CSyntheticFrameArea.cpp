// A synthetic frame-camera project for the pipeline tests.
#include "engine/reconstruction/stages/tests/CSyntheticFrameArea.h"

#include <gdal_priv.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/reconstruction/stages/tests/AreaTestSupport.h"
#include "platform/photogrammetry/CCameraPassport.h"
#include "platform/photogrammetry/CPgon.h"
#include "testing/ApplicationRecords.h"

namespace stage_tests {

namespace fs = std::filesystem;
using quivane::testing::SyntheticSceneOptions;

namespace {

// Works on its own copy, so the caller's options stay unchanged. It runs in the constructor's
// initializer list because the scene takes its options when it is built.
quivane::testing::SyntheticSceneOptions FrameOnly(quivane::testing::SyntheticSceneOptions options) {
  options.satellite.enabled = false;
  options.frame.writeJpeg = false;
  return options;
}

}  // namespace

// Registers the GDAL drivers first, then writes the scene and builds the records. If writing
// fails, `m_Valid` stays false, the loop does not run and the image list remains empty.
CSyntheticFrameArea::CSyntheticFrameArea(const SyntheticSceneOptions& options, const fs::path& folder)
    : m_Scene(FrameOnly(options)) {
  GDALAllRegister();
  m_Valid = m_Scene.Write(folder, &m_Files);
  m_Passport.reset(m_Scene.Passport().Clone());
  const auto& frames = m_Scene.FrameImages();
  for (size_t i = 0; i < frames.size() && m_Valid; ++i) {
    // Each orientation is a separate heap object, so the pointer put in the record stays valid
    // while the vector grows.
    m_Orientations.push_back(std::make_unique<fenx::COrientation>(frames[i].orientation));
    auto record = quivane::testing::FrameImageRecord(frames[i].name, m_Files.frameImages[i], m_Passport.get(),
                                                     m_Orientations.back().get(), static_cast<int>(i));
    // `m_Images` holds bare pointers and `m_Records` owns the objects; moving the unique_ptr does
    // not move the record. The list is therefore good only as long as this object lives.
    m_Images.Add(record.get());
    m_Records.push_back(std::move(record));
  }
}

CPgon* CSyntheticFrameArea::NewAreaPolygon() const {
  std::vector<Wml::Point2<double>> ring;
  for (const Eigen::Vector2d& p : m_Scene.AreaPolygon()) ring.emplace_back(p.x(), p.y());
  return new CPgon(ring.data(), static_cast<int>(ring.size()));
}

int CSyntheticFrameArea::Initialize(CAreaVorler& area, const fs::path& output, int* cancel,
                                    ProgressFunc progress) {
  // The polygon is freed when this function returns, whereas the image list passed along is a
  // member and lives on.
  std::unique_ptr<CPgon> polygon(NewAreaPolygon());
  return area_tests::InitializeArea(area, output, m_Images, m_Files.reference, polygon.get(), cancel,
                                    progress);
}

Reconstruction_Parameters CSyntheticFrameArea::Parameters(int mode) const {
  // The application's default template (overlap half the tile), with tiles of 200 grid cells so that
  // the area holds several.
  Reconstruction_Parameters p = quivane::testing::ApplicationTemplate(mode);
  p.tileSize = 200;
  p.tileOverlap = 100;
  return p;
}

Reconstruction_Parameters CSyntheticFrameArea::VariantParameters(int mode) const {
  Reconstruction_Parameters p = Parameters(mode);
  p.multiView = 3;
  p.disparity = 0;
  p.fillHoles = true;
  p.minArea = 64;
  p.outlierMinPoints = -1;
  return p;
}

// Works in two passes: it first collects the heights from all tiles and bands per grid cell, then
// compares each cell's median with the truth at the cell's centre.
TileAccuracy CSyntheticFrameArea::CompareTiles(const fs::path& output, double cell,
                                               const char* extension) const {
  const quivane::testing::SyntheticBox box = m_Scene.AreaBounds();
  // Rounding up keeps the partial cells at the eastern and southern edges: a width of 100.2 with
  // cell 0.5 gives 201 columns.
  const int columns = static_cast<int>(std::ceil(box.Width() / cell));
  const int rows = static_cast<int>(std::ceil(box.Height() / cell));
  std::vector<std::vector<float>> heights(static_cast<size_t>(columns) * rows);

  area_tests::ForEachTileHeight(
      output,
      [&](double x, double y, float value) {
        // A plain cast would truncate -0.4 to 0 and put a point west of the area into column 0;
        // floor gives -1, which the range check rejects.
        const int i = static_cast<int>(std::floor((x - box.xmin) / cell));
        // Rows count down from the northern edge, matching the centre formula in the second pass.
        const int j = static_cast<int>(std::floor((box.ymax - y) / cell));
        if (i >= 0 && j >= 0 && i < columns && j < rows)
          heights[static_cast<size_t>(j) * columns + i].push_back(value);
      },
      extension);

  std::unique_ptr<CPgon> polygon(NewAreaPolygon());
  TileAccuracy accuracy;
  std::vector<double> errors;
  double squares = 0.0;
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < columns; ++i) {
      const double x = box.xmin + (i + 0.5) * cell, y = box.ymax - (j + 0.5) * cell;
      if (!polygon->PtInPolygon(x, y)) continue;
      ++accuracy.areaCells;
      std::vector<float>& values = heights[static_cast<size_t>(j) * columns + i];
      if (values.empty()) continue;
      ++accuracy.validCells;
      // The counters are nested: a cell near a building still counts as valid but adds nothing to
      // the errors.
      if (!area_tests::IsOpenGround(m_Scene, x, y)) continue;
      // With an even count this takes the upper of the two middle values: 10 and 12 give 12.
      // Reordering the list does no harm, as each cell is evaluated once.
      std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
      const double error = values[values.size() / 2] - m_Scene.TruthHeight(x, y);
      squares += error * error;
      errors.push_back(std::fabs(error));
      ++accuracy.smoothCells;
    }
  // Without open-ground cells both errors stay 0, which looks like a perfect match, so read them
  // together with `smoothCells`.
  if (!errors.empty()) {
    accuracy.smoothRmse = std::sqrt(squares / errors.size());
    // This is the median of absolute errors and hardly reacts to outliers: errors of 0.1, 0.1 and
    // 2 give 0.1, while their RMSE is about 1.16.
    std::nth_element(errors.begin(), errors.begin() + static_cast<long>(errors.size() / 2), errors.end());
    accuracy.smoothMedianError = errors[errors.size() / 2];
  }
  return accuracy;
}

double CSyntheticFrameArea::CoveredShareOfStereoCover(const fs::path& output, double cell) const {
  const quivane::testing::SyntheticBox box = m_Scene.AreaBounds();
  const int columns = static_cast<int>(std::ceil(box.Width() / cell));
  const int rows = static_cast<int>(std::ceil(box.Height() / cell));
  std::vector<char> covered(static_cast<size_t>(columns) * rows, 0);
  area_tests::ForEachTileHeight(output, [&](double x, double y, float) {
    const int i = static_cast<int>(std::floor((x - box.xmin) / cell));
    const int j = static_cast<int>(std::floor((box.ymax - y) / cell));
    // A flag, not a count, so a cell filled by several bands or tiles enters the share once.
    if (i >= 0 && j >= 0 && i < columns && j < rows) covered[static_cast<size_t>(j) * columns + i] = 1;
  });
  std::unique_ptr<CPgon> polygon(NewAreaPolygon());
  int stereo = 0, reconstructed = 0;
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < columns; ++i) {
      const double x = box.xmin + (i + 0.5) * cell, y = box.ymax - (j + 0.5) * cell;
      if (!polygon->PtInPolygon(x, y)) continue;
      // The truth height puts the point on the roof where there is a building, so it projects to
      // where an image shows that roof.
      const Wml::Point3<double> ground(x, y, m_Scene.TruthHeight(x, y));
      int seeing = 0;
      for (INT_PTR k = 0; k < m_Images.GetSize(); ++k) {
        const fenx::COrientation& orientation = *m_Images[k]->pOrientation;
        const Wml::Point2<double> pixel = orientation.Pt3dToPix(ground);
        // Each comparison chain adds 0 or 1. Only the raster bounds are tested, so a point hidden
        // behind a building still counts as seen.
        seeing += pixel.X() >= 0 && pixel.Y() >= 0 && pixel.X() <= orientation.GetRasterWidth() - 1 &&
                  pixel.Y() <= orientation.GetRasterHeight() - 1;
      }
      if (seeing < 2) continue;
      ++stereo;
      // Added only after the stereo test, so heights outside the stereo cover cannot push the
      // share above 1.
      reconstructed += covered[static_cast<size_t>(j) * columns + i];
    }
  // The cast avoids integer division, which would turn every share below 1 into 0; an area without
  // stereo cover gives 0.
  return stereo ? static_cast<double>(reconstructed) / stereo : 0.0;
}

}  // namespace stage_tests
