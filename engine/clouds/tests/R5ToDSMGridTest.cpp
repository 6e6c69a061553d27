// R5ToDSMGrid_2, the DSM fusion of "Build DSM", on synthetic per-tile rasters.
#include <gdal.h>
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <opencv2/core/core_c.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "CGridLogLines.h"
#include "SyntheticClouds.h"
#include "SyntheticR5Tiles.h"
#include "engine/clouds/CDrawingAccess.h"
#include "engine/clouds/CResumeLog.h"
#include "engine/clouds/DSMCellFusion.h"
#include "engine/clouds/R5FusionRun.h"
#include "engine/clouds/R5ToDSMGrid.h"
#include "engine/clouds/TileInfoFile.h"
#include "engine/common/NoDataHeight.h"
#include "platform/drawing/Cad.h"
#include "platform/mfc/AtomicFile.h"
#include "platform/photogrammetry/CPgon.h"
#include "platform/photogrammetry/ImagePtr.h"
#include "testing/CRecordingDrawingAccess.h"
#include "testing/ChildProcess.h"
#include "testing/FileContent.h"
#include "testing/TemporaryFolder.h"

namespace {

namespace fs = std::filesystem;
using quivane::clouds::testing::GdalGrid;
using quivane::clouds::testing::PartialGrid;
using quivane::clouds::testing::R5TileSet;
using quivane::clouds::testing::ReadGdalGrid;
using quivane::clouds::testing::ToStringArray;
using quivane::clouds::testing::WriteR5Tiles;
using quivane::testing::TemporaryFolder;

constexpr double kX0 = 4000, kY0 = 9000;
const char* const kWkt =
    "PROJCS[\"WGS 84 / UTM zone 33N\",GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,"
    "298.257223563]],PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]],PROJECTION[\"Transverse_"
    "Mercator\"],PARAMETER[\"latitude_of_origin\",0],PARAMETER[\"central_meridian\",15],PARAMETER[\"scale_"
    "factor\",0.9996],PARAMETER[\"false_easting\",500000],PARAMETER[\"false_northing\",0],UNIT[\"metre\",1]]";

double Plane(double x, double y) { return 50 + 0.02 * (x - kX0) - 0.01 * (y - kY0); }

// A kit handle as the grid builders take it.
void* Pointer(uint64_t handle) { return reinterpret_cast<void*>(static_cast<uintptr_t>(handle)); }

// The arguments of R5ToDSMGrid_2 as "Build DSM" passes them, with the test's own choices.
struct Fusion {
  double cellSize = 0.5;
  double heightPrecision = 0.1;
  CPgon* area = nullptr;
  CPgon* holes = nullptr;
  int finishingPass = 1;
  int* cancel = nullptr;
  GridPreviewFunc preview = nullptr;
  ProgressFunc progress = nullptr;
  IplImage* mask = nullptr;
  double* maskTransform = nullptr;
  int smooth = 1;
  int closeGaps = 0;
  int fillFromHoleBorders = 0;
  int cleanUps = 1;
  std::string projection = kWkt;
  uint64_t drawing = 0;  // the kit's drawing and layer for the block rectangles
  uint64_t layer = 0;

  // No finishing pass, clean-up or smoothing: the cells as the fusion rule makes them.
  static Fusion RuleOnly() {
    Fusion fusion;
    fusion.finishingPass = 0;
    fusion.cleanUps = 0;
    fusion.smooth = 0;
    return fusion;
  }

  int Run(CStringArray& tiles, const fs::path& output) const {
    return R5ToDSMGrid_2(&tiles, output.c_str(), cellSize, heightPrecision, area, holes, finishingPass, 1.0,
                         nullptr, cancel, preview, nullptr, Pointer(drawing), Pointer(layer), progress, mask,
                         maskTransform, nullptr, nullptr, 0, 8.0, smooth, 7, 1.25, 2.5, closeGaps,
                         fillFromHoleBorders, 9, cleanUps, cleanUps, projection.c_str());
  }
};

GdalGrid Read(const fs::path& path) {
  GdalGrid grid;
  EXPECT_TRUE(ReadGdalGrid(path, grid)) << path;
  return grid;
}

// The ground point of a DSM cell: its centre, where GDAL's convention puts its value.
double CellX(const GdalGrid& g, int column) { return g.geoTransform[0] + (column + 0.5) * g.geoTransform[1]; }
double CellY(const GdalGrid& g, int row) { return g.geoTransform[3] + (row + 0.5) * g.geoTransform[5]; }

// The bands of a synthetic tile set kept in memory, and the robust fusion of a cell computed from
// them directly: whole bands, every tile and band visited for every cell.
class BandStore {
 public:
  explicit BandStore(const R5TileSet& set)
      : m_set(set),
        m_side(set.tileCells + 2 * set.marginCells + 1),
        m_values(static_cast<size_t>(set.tilesX * set.tilesY * set.bands * m_side * m_side)) {}

  float& At(int i, int j, int band, int column, int row) {
    return m_values[((static_cast<size_t>(j * m_set.tilesX + i) * m_set.bands + band) * m_side + row) *
                        m_side +
                    column];
  }

  // The candidates of every band whose own pixel under (x, y) holds a height, and their fusion.
  bool Fuse(double x, double y, double spreadLimit, double& height) {
    const double c = m_set.cellSize;
    std::vector<quivane::clouds::FusionCandidate> candidates;
    for (int j = 0; j < m_set.tilesY; ++j) {
      for (int i = 0; i < m_set.tilesX; ++i) {
        const double left = m_set.x0 + i * m_set.tileCells * c, bottom = m_set.y0 + j * m_set.tileCells * c;
        const double right = left + m_set.tileCells * c, top = bottom + m_set.tileCells * c;
        const double g0 = left - (m_set.marginCells + m_set.pixelShift) * c;
        const double g3 = top + (m_set.marginCells + m_set.pixelShift) * c;
        const double fx = (x - g0) / c, fy = (g3 - y) / c;
        if (!(fx > -1 && fx < m_side && fy > -1 && fy < m_side)) continue;
        const int px = static_cast<int>(fx), py = static_cast<int>(fy);
        const double radius = std::hypot(right - left, top - bottom) / 2;
        const double distance = std::hypot(x - (left + right) / 2, y - (bottom + top) / 2);
        const double weight =
            distance <= 0.3 * radius ? 1.0 : 1.0 - (distance - 0.3 * radius) * 0.5 / (0.7 * radius);
        for (int band = 0; band < m_set.bands; ++band) {
          if (At(i, j, band, px, py) == kNoDataHeight) continue;
          double sum = 0, weights = 0;
          for (int r = std::max(0, py - 2); r <= std::min(m_side - 1, py + 2); ++r) {
            for (int q = std::max(0, px - 2); q <= std::min(m_side - 1, px + 2); ++q) {
              if (At(i, j, band, q, r) == kNoDataHeight) continue;
              const double w = 1 - ((r - py) * (r - py) + (q - px) * (q - px)) / 25.0;
              sum += w * At(i, j, band, q, r);
              weights += w;
            }
          }
          candidates.push_back({sum / weights, weight});
        }
      }
    }
    return quivane::clouds::FuseRobust(candidates, spreadLimit, height);
  }

 private:
  R5TileSet m_set;
  int m_side;
  std::vector<float> m_values;
};

// Three bands with noise of 3 cm; band 0 with spikes of 15 m in one pixel of `spikeOdds`; in the
// middle tile band 2 is 5 m off (a pair that went wrong).
std::vector<fs::path> WriteNoisyTiles(const fs::path& folder, const R5TileSet& set, int spikeOdds,
                                      BandStore* store) {
  std::mt19937 random(7);
  std::normal_distribution<float> noise(0.0f, 0.03f);
  std::uniform_int_distribution<int> spike(0, spikeOdds - 1);
  return WriteR5Tiles(folder, set, Plane,
                      [&](int i, int j, int band, int column, int row, double, double, double h) {
                        float v = static_cast<float>(h) + noise(random);
                        if (band == 0 && spike(random) == 0) v += 15.0f;
                        if (i == 1 && j == 1 && band == 2) v += 5.0f;
                        if (store != nullptr) store->At(i, j, band, column, row) = v;
                        return v;
                      });
}

TEST(R5ToDSMGrid2, EveryCellTakesTheRobustFusionOfItsBandWindows) {
  // 3 x 3 tiles of 20 x 20 cells in one block, then 3 x 3 tiles of 100 cells in 2 x 2 blocks, whose
  // rows are read once per block row: without clean-ups, the cells as the rule makes them.
  for (int tileCells : {20, 100}) {
    TemporaryFolder folder("r5rule");
    R5TileSet set;
    set.tileCells = tileCells;
    BandStore store(set);
    CStringArray tiles = ToStringArray(WriteNoisyTiles(folder.Path(), set, 20, &store));
    const Fusion fusion = Fusion::RuleOnly();
    const fs::path output = folder / "dsm.gtif";
    ASSERT_EQ(fusion.Run(tiles, output), 1);
    const GdalGrid dsm = Read(output);
    ASSERT_EQ(dsm.width, 3 * tileCells + 1);
    int differing = 0, empty = 0;
    for (int row = 0; row < dsm.height; ++row) {
      for (int column = 0; column < dsm.width; ++column) {
        double expected = kNoDataHeight;
        if (!store.Fuse(CellX(dsm, column), CellY(dsm, row), 0.8, expected)) expected = kNoDataHeight;
        const float v = dsm.At(column, row);
        empty += v == kNoDataHeight;
        if (std::fabs(v - static_cast<float>(expected)) > 1e-4) ++differing;
      }
    }
    EXPECT_EQ(differing, 0) << tileCells;
    EXPECT_LT(empty, dsm.width * dsm.height / 20) << "cells whose candidates disagree: " << tileCells;
  }
}

TEST(R5ToDSMGrid2, FusesNoisyBandsWithOutliersToTheSurface) {
  // As "Build DSM" runs: clean-ups, smoothing, and the finishing pass closing the gaps.
  TemporaryFolder folder("r5");
  const auto paths = WriteNoisyTiles(folder.Path(), R5TileSet(), 400, nullptr);
  ASSERT_EQ(paths.size(), 9u);
  CStringArray tiles = ToStringArray(paths);
  const fs::path output = folder / "area_TempDSM.gtif";
  Fusion fusion;
  fusion.closeGaps = 1;
  ASSERT_EQ(fusion.Run(tiles, output), 1);
  EXPECT_EQ(tiles.GetSize(), 9);
  EXPECT_FALSE(fs::exists(folder / "DSM.log")) << "a completed run leaves no log";

  const GdalGrid dsm = Read(output);
  ASSERT_EQ(dsm.width, 61);
  ASSERT_EQ(dsm.height, 61);
  const double expected[6] = {kX0, 0.5, 0, kY0 + 30.5, 0, -0.5};
  for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(dsm.geoTransform[i], expected[i]) << i;
  EXPECT_TRUE(dsm.hasNoData && dsm.noData == kNoDataHeight);
  EXPECT_NE(dsm.projection.find("UTM zone 33N"), std::string::npos);

  int close = 0;
  double worst = 0;
  for (int row = 0; row < dsm.height; ++row) {
    for (int column = 0; column < dsm.width; ++column) {
      const float v = dsm.At(column, row);
      ASSERT_NE(v, kNoDataHeight) << column << "," << row;
      const double error = std::fabs(v - Plane(CellX(dsm, column), CellY(dsm, row)));
      worst = std::max(worst, error);
      close += error < 0.05;
    }
  }
  EXPECT_GT(close, 61 * 61 * 95 / 100);
  EXPECT_LT(worst, 0.5) << "neither the spikes nor the wrong band reach the DSM";
}

// Where the DSM shows a surface against where it lies, along one axis, in the median over its
// cells (read as GDAL reads a GeoTIFF: a value for its cell, centred): for planes the height error,
// for step edges the distance of the found edge from the true one.
double MedianOffset(const GdalGrid& dsm, const std::function<double(double, double)>& surface,
                    bool stepAlongX, bool stepAlongY, double stepX, double stepY) {
  const double c = dsm.geoTransform[1];
  std::vector<double> offsets;
  for (int row = 1; row + 1 < dsm.height; ++row) {
    for (int column = 1; column + 1 < dsm.width; ++column) {
      const float v = dsm.At(column, row);
      if (v == kNoDataHeight) continue;
      const double x = CellX(dsm, column), y = CellY(dsm, row);
      if (!stepAlongX && !stepAlongY) {
        offsets.push_back(v - surface(x, y));
        continue;
      }
      // The edge lies where the heights pass 55, between this cell and the next one across it.
      const float next = stepAlongX ? dsm.At(column + 1, row) : dsm.At(column, row + 1);
      if (next == kNoDataHeight || (v < 55) == (next < 55)) continue;
      const double share = (55 - v) / (next - v);
      offsets.push_back(stepAlongX ? x + share * c - stepX : y - share * c - stepY);
    }
  }
  if (offsets.size() < 50) return 1e9;
  std::sort(offsets.begin(), offsets.end());
  return offsets[offsets.size() / 2];
}

TEST(R5ToDSMGrid2, HeightsStandWhereTheGeoreferencingPutsThem) {
  // Tilted planes and step edges along x and along y, under tile rasters whose pixels line up with
  // the DSM's cells, and under rasters shifted 0.3 and 0.7 of a cell, whose nearest pixels lie 0.3
  // of a cell off either way: the DSM shows each surface where it lies, with no shift in x or y.
  const double c = 0.5, stepX = kX0 + 7.0, stepY = kY0 + 22.0;
  const struct {
    const char* name;
    std::function<double(double, double)> surface;
    bool stepAlongX, stepAlongY;
  } cases[] = {
      {"plane rising east", [](double x, double) { return 50 + 0.6 * (x - kX0); }, false, false},
      {"plane rising south", [](double, double y) { return 50 - 0.6 * (y - kY0); }, false, false},
      {"step east", [&](double x, double) { return x > stepX ? 60.0 : 50.0; }, true, false},
      {"step south", [&](double, double y) { return y < stepY ? 60.0 : 50.0; }, false, true},
  };
  for (const auto& k : cases) {
    double offsets[3];
    const double shifts[3] = {0.0, 0.3, 0.7};
    for (int s = 0; s < 3; ++s) {
      TemporaryFolder folder("r5shift");
      R5TileSet set;
      set.pixelShift = shifts[s];
      CStringArray tiles = ToStringArray(WriteR5Tiles(folder.Path(), set, k.surface));
      const fs::path output = folder / "dsm.gtif";
      ASSERT_EQ(Fusion::RuleOnly().Run(tiles, output), 1) << k.name;
      offsets[s] = MedianOffset(Read(output), k.surface, k.stepAlongX, k.stepAlongY, stepX, stepY);
    }
    EXPECT_NEAR(offsets[0], 0.0, 0.05 * c) << k.name << ", pixels lined up";
    EXPECT_NEAR((offsets[1] + offsets[2]) / 2, 0.0, 0.05 * c) << k.name << ", pixels shifted both ways";
  }
}

TEST(R5ToDSMGrid2, TheTopRowOfAnAreaIsFilledAsTheOthers) {
  // Every row of cells whose point lies inside the area has heights, the top one too.
  TemporaryFolder folder("r5top");
  CStringArray tiles = ToStringArray(WriteR5Tiles(folder.Path(), R5TileSet(), Plane));
  const double xmin = kX0 + 2.3, xmax = kX0 + 27.7, ymin = kY0 + 2.3, ymax = kY0 + 27.7;
  const Wml::Point2<double> corners[4] = {{xmin, ymin}, {xmax, ymin}, {xmax, ymax}, {xmin, ymax}};
  CPgon area(corners, 4);
  Fusion fusion = Fusion::RuleOnly();
  fusion.area = &area;
  const fs::path output = folder / "dsm.gtif";
  ASSERT_EQ(fusion.Run(tiles, output), 1);
  const GdalGrid dsm = Read(output);
  // The raster covers the area's box; the cells' centres, where their heights stand, lie inside.
  EXPECT_DOUBLE_EQ(dsm.geoTransform[0], xmin);
  EXPECT_NEAR(dsm.geoTransform[3] - dsm.height * 0.5, ymin, 1e-9);
  EXPECT_LE(CellY(dsm, 0), ymax);
  EXPECT_LE(CellX(dsm, dsm.width - 1), xmax);
  for (int row = 0; row < dsm.height; ++row) {
    int filled = 0;
    for (int column = 0; column < dsm.width; ++column) filled += dsm.At(column, row) != kNoDataHeight;
    EXPECT_EQ(filled, dsm.width) << "row " << row;
  }
}

TEST(R5ToDSMGrid2, ADsmFinerThanItsTilesIsInterpolatedWithoutTerraces) {
  // Tiles computed at a 0.65 m ground sample distance under a DSM of 0.5 m cells: between the
  // tiles' pixels the heights are interpolated, so a plane comes out a plane, not a staircase that
  // repeats a pixel's height in two cells.
  TemporaryFolder folder("r5fine");
  R5TileSet set;
  set.cellSize = 0.65;
  const auto surface = [](double x, double y) { return 50 + 0.6 * (x - kX0) - 0.3 * (y - kY0); };
  CStringArray tiles = ToStringArray(WriteR5Tiles(folder.Path(), set, surface));
  Fusion fusion = Fusion::RuleOnly();
  fusion.cellSize = 0.5;
  const fs::path output = folder / "dsm.gtif";
  ASSERT_EQ(fusion.Run(tiles, output), 1);
  const GdalGrid dsm = Read(output);
  std::vector<double> errors;
  int pairs = 0, repeated = 0;
  for (int row = 2; row + 2 < dsm.height; ++row) {
    for (int column = 2; column + 3 < dsm.width; ++column) {
      const float v = dsm.At(column, row), next = dsm.At(column + 1, row);
      if (v == kNoDataHeight) continue;
      errors.push_back(std::fabs(v - surface(CellX(dsm, column), CellY(dsm, row))));
      if (next == kNoDataHeight) continue;
      ++pairs;
      repeated += v == next;
    }
  }
  ASSERT_GT(pairs, 1000);
  EXPECT_EQ(repeated, 0) << "of " << pairs << " neighbouring cells";
  std::sort(errors.begin(), errors.end());
  // (Along the tiles' seams the windows cut at the rasters' edges leave their own error, as they do
  // at equal cell sizes.)
  EXPECT_LT(errors[errors.size() / 2], 0.01) << "median error";
}

TEST(R5ToDSMGrid2, BlockRectanglesAreDrawnOnTheLayerThenErased) {
  // 2 x 2 blocks, then the finishing pass in one block.
  TemporaryFolder folder("r5draw");
  R5TileSet set;
  set.tileCells = 100;
  CStringArray tiles = ToStringArray(WriteNoisyTiles(folder.Path(), set, 20, nullptr));
  Fusion fusion;
  fusion.drawing = CadCreate();
  fusion.layer = CadAddLayer(fusion.drawing, "Template_Default", 3, 0xEE6BA7FD, -3);
  // At each regeneration: the rectangles on the layer in colour 6 (in work) and 3 (done).
  std::vector<std::pair<int, int>> colours;
  CRecordingDrawingAccess kit;
  kit.m_beforeCall = [&](const std::string& call, uint64_t) {
    if (call != "regen") return;
    int inWork = 0, done = 0;
    for (uint64_t e = CadLayerGetFirstEntity(fusion.drawing, fusion.layer); e;
         e = CadLayerGetNextEntity(fusion.drawing, fusion.layer, e)) {
      inWork += CadEntityGetColor(e) == 6 && CadEntityGetFilled(e);
      done += CadEntityGetColor(e) == 3 && CadEntityGetFilled(e);
    }
    colours.emplace_back(inWork, done);
  };
  SetDrawingAccess(&kit);
  ASSERT_EQ(fusion.Run(tiles, folder / "dsm.gtif"), 1);
  SetDrawingAccess(nullptr);

  const std::string first = "addrect layer colour filled regen", next = "colour " + first;
  // The block loop's rectangles go before the finishing pass draws its own; the purges come at the
  // end of each.
  EXPECT_EQ(kit.Sequence(), first + " " + next + " " + next + " " + next + " colour erase*4 " + first +
                                " colour erase purge*2");
  EXPECT_EQ(colours, (std::vector<std::pair<int, int>>{{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 0}}));
  EXPECT_EQ(CadGetEntityCount(fusion.drawing), 0);
  for (uint64_t rectangle : kit.Rectangles()) EXPECT_EQ(CadEntityGetType(rectangle), 0);
  CadDelete(fusion.drawing);
}

struct EdgeCase {
  int spanCells;  // the tiles' extent; the raster is one cell more
};

void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.spanCells << " cells"; }

class R5ToDSMGrid2Edges : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(R5ToDSMGrid2Edges, WritesEveryCellWhateverTheSizeModuloTheStride) {
  // One tile whose raster covers the whole grid: every cell has candidates, so any cell left at
  // -9999 was never written.
  TemporaryFolder folder("r5edge");
  R5TileSet set;
  set.tilesX = set.tilesY = 1;
  set.bands = 1;
  set.tileCells = GetParam().spanCells;
  CStringArray tiles = ToStringArray(WriteR5Tiles(folder.Path(), set, Plane));
  const Fusion fusion = Fusion::RuleOnly();
  const fs::path output = folder / "dsm.gtif";
  ASSERT_EQ(fusion.Run(tiles, output), 1);
  const GdalGrid dsm = Read(output);
  ASSERT_EQ(dsm.width, GetParam().spanCells + 1);
  int empty = 0;
  for (float v : dsm.cells) empty += v == kNoDataHeight;
  EXPECT_EQ(empty, 0);
  EXPECT_NEAR(dsm.At(dsm.width - 1, dsm.height - 1),
              Plane(CellX(dsm, dsm.width - 1), CellY(dsm, dsm.height - 1)), 0.05);

  // The mosaic lays its blocks by the frame's rule at the same stride, and writes them the same way.
  const fs::path mosaic = folder / "mosaic.gtif";
  ASSERT_EQ(R5ToDSMGrid(&tiles, mosaic.c_str(), 0.5, 0.1, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            1);
  const GdalGrid mosaicGrid = Read(mosaic);
  int mosaicEmpty = 0;
  for (float v : mosaicGrid.cells) mosaicEmpty += v == kNoDataHeight;
  EXPECT_EQ(mosaicEmpty, 0);
}

// Widths of 245 (a last block of 5 cells), 480 (a last block row that would start on the edge)
// and 481 (a last block of 1 cell), with blocks of 256 at a stride of 240.
INSTANTIATE_TEST_SUITE_P(Sizes, R5ToDSMGrid2Edges,
                         ::testing::Values(EdgeCase{244}, EdgeCase{479}, EdgeCase{480}));

// Cancels the run through the preview (block loop) or the progress callback (finishing pass).
struct Interruption {
  static inline int cancel = 0;
  static inline int cancelAtBlock = -1;
  static inline int previews = 0;
  static void Preview(IplImage*, int* flag, int index, int) {
    ++previews;
    if (index == cancelAtBlock) *flag = 1;
  }
  static void CancelFinishing(int done, int total) {
    if (total == 1 && done == 0) cancel = 1;  // the finishing pass of a grid of 481 cells has one block
  }
};

class R5ToDSMGrid2Resume : public ::testing::Test {
 protected:
  void SetUp() override {
    R5TileSet set;
    set.tileCells = 160;  // 481 x 481 cells: 3 x 3 blocks
    set.bands = 2;
    m_paths = WriteR5Tiles(m_folder.Path(), set, Plane,
                           [](int, int, int band, int column, int row, double, double, double height) {
                             const bool hole = std::hypot(column - 80.0, row - 80.0) < 12;  // in every tile
                             return hole ? kNoDataHeight : static_cast<float>(height + 0.01 * band);
                           });
    m_fusion.closeGaps = 1;
    CStringArray tiles = ToStringArray(m_paths);
    ASSERT_EQ(m_fusion.Run(tiles, m_folder / "whole.gtif"), 1);
    m_whole = Read(m_folder / "whole.gtif");
    Interruption::cancel = 0;
    Interruption::cancelAtBlock = -1;
  }

  void ExpectSameAsWhole(const fs::path& output) {
    const GdalGrid grid = Read(output);
    ASSERT_EQ(grid.cells.size(), m_whole.cells.size());
    int differing = 0;
    for (size_t i = 0; i < grid.cells.size(); ++i) differing += grid.cells[i] != m_whole.cells[i];
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(grid.projection, m_whole.projection);
    EXPECT_EQ(grid.overviewWidths, m_whole.overviewWidths);
  }

  TemporaryFolder m_folder{"r5resume"};
  std::vector<fs::path> m_paths;
  Fusion m_fusion;
  GdalGrid m_whole;
};

TEST_F(R5ToDSMGrid2Resume, ResumeAfterACancelInTheBlockLoopEqualsAnUninterruptedRun) {
  const fs::path output = m_folder / "resumed.gtif";
  Fusion fusion = m_fusion;
  fusion.cancel = &Interruption::cancel;
  fusion.preview = Interruption::Preview;
  Interruption::cancelAtBlock = 4;
  CStringArray tiles = ToStringArray(m_paths);
  EXPECT_EQ(fusion.Run(tiles, output), 0);
  EXPECT_TRUE(fs::exists(m_folder / "DSM.log"));
  // The output's name holds no grid until the grid is complete; the partial one waits beside it.
  EXPECT_FALSE(fs::exists(output));
  EXPECT_FALSE(PartialGrid(output).empty());

  Interruption::cancel = 0;
  Interruption::cancelAtBlock = -1;
  Interruption::previews = 0;
  EXPECT_EQ(fusion.Run(tiles, output), 1);
  EXPECT_EQ(Interruption::previews, 4 + 1) << "blocks 5 to 8, then the finishing pass";
  EXPECT_FALSE(fs::exists(m_folder / "DSM.log"));
  ExpectSameAsWhole(output);
}

TEST_F(R5ToDSMGrid2Resume, ACancelledFinishingPassIsRunAgainAlone) {
  const fs::path output = m_folder / "finished.gtif";
  Fusion fusion = m_fusion;
  fusion.cancel = &Interruption::cancel;
  fusion.progress = Interruption::CancelFinishing;
  CStringArray tiles = ToStringArray(m_paths);
  EXPECT_EQ(fusion.Run(tiles, output), 0);

  Interruption::cancel = 0;
  Interruption::previews = 0;
  fusion.progress = nullptr;
  fusion.preview = Interruption::Preview;
  EXPECT_EQ(fusion.Run(tiles, output), 1);
  EXPECT_EQ(Interruption::previews, 1) << "the block loop was complete";
  ExpectSameAsWhole(output);
}

// The first overview level of a grid, cell by cell; empty when it has none.
std::vector<float> FirstOverview(const fs::path& path) {
  std::vector<float> cells;
  GDALDatasetH dataset = GDALOpen(path.c_str(), GA_ReadOnly);
  if (dataset == nullptr) return cells;
  const GDALDatasetUniquePtr closer(GDALDataset::FromHandle(dataset));
  GDALRasterBandH band = GDALGetRasterBand(dataset, 1);
  if (GDALGetOverviewCount(band) > 0) {
    GDALRasterBandH overview = GDALGetOverview(band, 0);
    const int width = GDALGetRasterBandXSize(overview), height = GDALGetRasterBandYSize(overview);
    cells.resize(static_cast<size_t>(width) * height);
    if (GDALRasterIO(overview, GF_Read, 0, 0, width, height, cells.data(), width, height, GDT_Float32, 0,
                     0) != CE_None)
      cells.clear();
  }
  return cells;
}

// The line of the resume log after which the process stops (the child of a death test), and the
// folder that the test and its child share.
constexpr const char* kStopLineVariable = "QUIVANE_TEST_STOP_AFTER";
constexpr const char* kStopFolderVariable = "QUIVANE_TEST_STOP_FOLDER";

void StopAfterTheLine(const std::string& line) {
  const char* wanted = std::getenv(kStopLineVariable);
  if (wanted != nullptr && line == wanted) _exit(0);  // as a kill: nothing closed, nothing flushed
}

class R5ToDSMGrid2Stopped : public ::testing::TestWithParam<const char*> {};

TEST_P(R5ToDSMGrid2Stopped, WhatTheLogCallsDoneIsInTheFileSoTheResumeEqualsAnUninterruptedRun) {
  // A grid of 1051 x 351 cells (two blocks of the finishing pass, one overview level). The death
  // test's child is this program run again: it finds the folder and the tiles of the parent.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::unique_ptr<TemporaryFolder> owned;
  fs::path folder;
  if (const char* shared = std::getenv(kStopFolderVariable)) {
    folder = shared;
  } else {
    owned = std::make_unique<TemporaryFolder>("r5stop");
    folder = owned->Path();
    R5TileSet set;
    set.tilesY = 1;
    set.tileCells = 350;
    set.bands = 2;
    WriteR5Tiles(folder, set, Plane);
    setenv(kStopFolderVariable, folder.c_str(), 1);
  }
  std::vector<fs::path> paths;
  for (int i = 0; i < 3; ++i) paths.push_back(folder / (std::to_string(i) + "_0.r5"));
  Fusion fusion;
  fusion.closeGaps = 1;

  setenv(kStopLineVariable, GetParam(), 1);
  EXPECT_EXIT(
      {
        quivane::clouds::CResumeLog::SetRecordedHook(StopAfterTheLine);
        CStringArray tiles = ToStringArray(paths);
        fusion.Run(tiles, folder / "stopped.gtif");
      },
      ::testing::ExitedWithCode(0), "");
  unsetenv(kStopLineVariable);
  unsetenv(kStopFolderVariable);
  ASSERT_TRUE(fs::exists(folder / "DSM.log"));
  // A killed run leaves nothing under the output's name that could be opened as a grid.
  EXPECT_FALSE(fs::exists(folder / "stopped.gtif"));

  CStringArray tiles = ToStringArray(paths);
  ASSERT_EQ(fusion.Run(tiles, folder / "stopped.gtif"), 1);
  ASSERT_EQ(fusion.Run(tiles, folder / "whole.gtif"), 1);
  const GdalGrid resumed = Read(folder / "stopped.gtif"), whole = Read(folder / "whole.gtif");
  ASSERT_EQ(resumed.cells.size(), whole.cells.size());
  int differing = 0;
  for (size_t i = 0; i < whole.cells.size(); ++i) differing += resumed.cells[i] != whole.cells[i];
  EXPECT_EQ(differing, 0) << "level-0 cells of " << whole.cells.size();
  ASSERT_EQ(whole.overviewWidths.size(), 1u);
  EXPECT_EQ(resumed.overviewWidths, whole.overviewWidths);
  EXPECT_TRUE(FirstOverview(folder / "stopped.gtif") == FirstOverview(folder / "whole.gtif"));
}

INSTANTIATE_TEST_SUITE_P(LogLines, R5ToDSMGrid2Stopped,
                         ::testing::Values("2 - done", "finishing - done", "overviews - done"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           const std::string line = info.param;
                           return line[0] == '2' ? std::string("block") : line.substr(0, line.find(' '));
                         });

TEST_F(R5ToDSMGrid2Resume, AnInterruptedGridOfAnotherCoordinateSystemIsNotResumedInto) {
  const fs::path output = m_folder / "other.gtif";
  Fusion other = m_fusion;
  other.projection = "LOCAL_CS[\"site grid\",UNIT[\"metre\",1]]";
  other.cancel = &Interruption::cancel;
  other.preview = Interruption::Preview;
  Interruption::cancelAtBlock = 4;
  CStringArray tiles = ToStringArray(m_paths);
  EXPECT_EQ(other.Run(tiles, output), 0);
  // Heights of another coordinate system must not mix in: spoil what the first run wrote.
  {
    GdalGrid partial = Read(PartialGrid(output));
    ASSERT_FALSE(partial.projection.empty());
  }
  Interruption::cancel = 0;
  Interruption::cancelAtBlock = -1;
  Interruption::previews = 0;
  Fusion fusion = m_fusion;
  fusion.preview = Interruption::Preview;
  EXPECT_EQ(fusion.Run(tiles, output), 1);
  EXPECT_EQ(Interruption::previews, 9 + 1) << "every block computed again";
  ExpectSameAsWhole(output);
}

// A grid that a cancelled run left, its log naming it, under the name its writer's process gives:
// this process's or a gone one's is resumed into; another running program's is that program's grid
// in progress, so the run starts afresh and leaves it alone.
TEST_F(R5ToDSMGrid2Resume, OnlyAGridThatNoOtherRunningProgramWritesIsResumedInto) {
  const long self = ::getpid(), gone = quivane::testing::GoneProcessId(), other = 1;  // init runs, not ours
  const struct {
    const char* whose;
    long process;
    bool resumed;
  } cases[] = {{"this process's", self, true},
               {"a gone process's", gone, true},
               {"a running program's", other, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.whose);
    const fs::path output = m_folder / "area.gtif";
    Fusion fusion = m_fusion;
    fusion.cancel = &Interruption::cancel;
    fusion.preview = Interruption::Preview;
    Interruption::cancel = 0;
    Interruption::cancelAtBlock = 4;
    CStringArray tiles = ToStringArray(m_paths);
    ASSERT_EQ(fusion.Run(tiles, output), 0);
    const fs::path left = PartialGrid(output);
    ASSERT_FALSE(left.empty());
    const fs::path partial = TemporaryPathFor(output.string(), c.process, 42);
    fs::rename(left, partial);
    std::string log = quivane::testing::FileContent(m_folder / "DSM.log");
    const size_t at = log.find(left.filename().string());
    ASSERT_NE(at, std::string::npos);
    log.replace(at, left.filename().string().size(), partial.filename().string());
    std::ofstream(m_folder / "DSM.log", std::ios::trunc) << log;
    const std::string before = quivane::testing::FileContent(partial);

    Interruption::cancel = 0;
    Interruption::cancelAtBlock = -1;
    Interruption::previews = 0;
    quivane::clouds::testing::CGridLogLines lines;
    EXPECT_EQ(fusion.Run(tiles, output), 1);
    EXPECT_EQ(Interruption::previews, c.resumed ? 4 + 1 : 9 + 1);
    ExpectSameAsWhole(output);
    if (c.resumed) {
      EXPECT_FALSE(fs::exists(partial));
    } else {
      EXPECT_TRUE(quivane::testing::FileContent(partial) == before) << "another program's grid was touched";
      EXPECT_EQ(1,
                lines.Count(partial.filename().string(), "not resumed (another running program builds it)"))
          << ::testing::PrintToString(lines.lines);
      fs::remove(partial);
    }
    fs::remove(output);
  }
}

// Two programs build the same DSM at once: neither sweeps nor resumes into the other's grid, both
// complete it, and the output is the whole grid. Files a user named like temporaries stay; the
// temporary of a run that was killed goes.
TEST_F(R5ToDSMGrid2Resume, TwoRunsAtOnceBothCompleteTheGridAndKeepTheUsersFiles) {
  const fs::path output = m_folder / "Area_DSM.gtif";
  const std::vector<fs::path> users = {m_folder / "Area_DSM.gtif.tmp7", m_folder / "Area_DSM.gtif.part"};
  for (const fs::path& file : users) std::ofstream(file) << "a user's";
  const fs::path stale = TemporaryPathFor(output.string(), quivane::testing::GoneProcessId(), 7);
  std::ofstream(stale) << "left by a killed run";
  for (int round = 0; round < 3; ++round) {
    const auto ends = quivane::testing::RunInChildrenAtOnce(
        [&](int) {
          CStringArray tiles = ToStringArray(m_paths);
          return m_fusion.Run(tiles, output) == 1 ? 0 : 1;
        },
        2, std::chrono::minutes(5));
    for (const auto& end : ends) EXPECT_EQ(0, end.result) << end.Describe();
  }
  ExpectSameAsWhole(output);
  for (const fs::path& file : users) EXPECT_EQ("a user's", quivane::testing::FileContent(file)) << file;
  EXPECT_FALSE(fs::exists(stale));
  for (const auto& entry : fs::directory_iterator(m_folder.Path()))
    EXPECT_FALSE(IsMarkedTemporaryName(entry.path().filename().string())) << entry.path();
}

// A .vrt of the partial grid's size and georeferencing whose one band is a raw file elsewhere.
std::string RawVrtLike(const GdalGrid& grid, const fs::path& raw) {
  char transform[256];
  std::snprintf(transform, sizeof transform, "%.17g, %.17g, %.17g, %.17g, %.17g, %.17g", grid.geoTransform[0],
                grid.geoTransform[1], grid.geoTransform[2], grid.geoTransform[3], grid.geoTransform[4],
                grid.geoTransform[5]);
  return "<VRTDataset rasterXSize=\"" + std::to_string(grid.width) + "\" rasterYSize=\"" +
         std::to_string(grid.height) + "\"><SRS>" + grid.projection + "</SRS><GeoTransform>" + transform +
         "</GeoTransform><VRTRasterBand dataType=\"Float32\" band=\"1\" subClass=\"VRTRawRasterBand\">"
         "<NoDataValue>-9999</NoDataValue><SourceFilename relativeToVRT=\"0\">" +
         raw.string() +
         "</SourceFilename><ImageOffset>0</ImageOffset><PixelOffset>4</PixelOffset><LineOffset>" +
         std::to_string(4 * grid.width) +
         "</LineOffset><ByteOrder>LSB</ByteOrder></VRTRasterBand></VRTDataset>";
}

TEST_F(R5ToDSMGrid2Resume, AForeignFileAtThePartialGridsNameIsNotResumedInto) {
  const fs::path output = m_folder / "planted.gtif";
  Fusion fusion = m_fusion;
  fusion.cancel = &Interruption::cancel;
  fusion.preview = Interruption::Preview;
  Interruption::cancelAtBlock = 4;
  CStringArray tiles = ToStringArray(m_paths);
  ASSERT_EQ(fusion.Run(tiles, output), 0);
  const fs::path partial = PartialGrid(output);
  ASSERT_FALSE(partial.empty());
  const GdalGrid stopped = Read(partial);

  // The log still names the partial grid, but a .vrt that sends its band's cells outside the
  // folder stands there now, matching the grid in every way the log and the geometry can tell.
  TemporaryFolder outside("r5outside");
  const fs::path raw = outside / "victim.bin";
  const std::string zeros(static_cast<size_t>(stopped.width) * stopped.height * 4, '\0');
  std::ofstream(raw, std::ios::binary) << zeros;
  std::ofstream(partial, std::ios::binary | std::ios::trunc) << RawVrtLike(stopped, raw);

  Interruption::cancel = 0;
  Interruption::cancelAtBlock = -1;
  Interruption::previews = 0;
  quivane::clouds::testing::CGridLogLines log;
  EXPECT_EQ(fusion.Run(tiles, output), 1);
  EXPECT_EQ(Interruption::previews, 9 + 1) << "every block computed again";
  EXPECT_TRUE(quivane::testing::FileContent(raw) == zeros) << "the file outside was written";
  ExpectSameAsWhole(output);
  const GDALDatasetUniquePtr written(GDALDataset::Open(output.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  ASSERT_NE(written, nullptr);
  EXPECT_STREQ(written->GetDriver()->GetDescription(), "GTiff");
  EXPECT_EQ(quivane::clouds::testing::CGridLogLines::Count(partial.filename().string(), "not resumed"), 1)
      << ::testing::PrintToString(quivane::clouds::testing::CGridLogLines::lines);
}

// A hard link at the partial grid's name shares its file with a name elsewhere (as a backup made
// with hard links leaves it): resuming into it would rewrite that other file too.
TEST_F(R5ToDSMGrid2Resume, AHardLinkAtThePartialGridsNameIsNotResumedInto) {
  const fs::path output = m_folder / "hard.gtif";
  Fusion fusion = m_fusion;
  fusion.cancel = &Interruption::cancel;
  fusion.preview = Interruption::Preview;
  Interruption::cancelAtBlock = 4;
  CStringArray tiles = ToStringArray(m_paths);
  ASSERT_EQ(fusion.Run(tiles, output), 0);
  const fs::path partial = PartialGrid(output);
  ASSERT_FALSE(partial.empty());
  TemporaryFolder outside("r5hardoutside");
  const fs::path backup = outside / "backup_partial.gtif";
  fs::copy_file(partial, backup);
  fs::remove(partial);
  fs::create_hard_link(backup, partial);
  const std::string before = quivane::testing::FileContent(backup);

  Interruption::cancel = 0;
  Interruption::cancelAtBlock = -1;
  Interruption::previews = 0;
  quivane::clouds::testing::CGridLogLines log;
  EXPECT_EQ(fusion.Run(tiles, output), 1);
  EXPECT_EQ(Interruption::previews, 9 + 1) << "every block computed again";
  EXPECT_TRUE(quivane::testing::FileContent(backup) == before) << "the file elsewhere was written";
  EXPECT_FALSE(fs::equivalent(backup, output));
  ExpectSameAsWhole(output);
  EXPECT_EQ(quivane::clouds::testing::CGridLogLines::Count(partial.filename().string(), "other names"), 1)
      << ::testing::PrintToString(quivane::clouds::testing::CGridLogLines::lines);
}

TEST_F(R5ToDSMGrid2Resume, GapsAreFilledByTheMembraneToTheSurface) {
  // The holes of radius 12 cells in every tile lie at the tiles' centres, where no neighbour covers.
  int filled = 0;
  for (int row = 0; row < m_whole.height; ++row) {
    for (int column = 0; column < m_whole.width; ++column) {
      const float v = m_whole.At(column, row);
      ASSERT_NE(v, kNoDataHeight) << column << "," << row;
      // Pixel (80, 80) of a raster lies 2 cells inside its tile's rectangle from the tile's centre.
      const double centreDistance = std::hypot(std::fmod(column, 160.0) - 78, std::fmod(row, 160.0) - 78);
      if (centreDistance < 10) {
        ++filled;
        EXPECT_NEAR(v, Plane(CellX(m_whole, column), CellY(m_whole, row)), 0.1) << column << "," << row;
      }
    }
  }
  EXPECT_GT(filled, 9 * 250);
}

enum class GapFiller { kNone, kMembrane, kHoleBorders };

void PrintTo(GapFiller f, std::ostream* os) {
  *os << (f == GapFiller::kNone ? "no fill" : f == GapFiller::kMembrane ? "membrane" : "hole borders");
}

class R5ToDSMGrid2Masks : public ::testing::TestWithParam<GapFiller> {};

TEST_P(R5ToDSMGrid2Masks, FillGapsOnlyInsideTheAreaAndTheMask) {
  // 3 x 3 tiles of 40 cells with a hole of radius 6 cells in the middle tile; a hole polygon takes
  // out the left quarter and the mask raster the bottom 10 rows (off the cells' corners, so that no
  // corner lies on an edge).
  TemporaryFolder folder("r5mask");
  R5TileSet set;
  set.tileCells = 40;
  CStringArray tiles = ToStringArray(WriteR5Tiles(
      folder.Path(), set, Plane, [](int i, int j, int, int column, int row, double, double, double h) {
        const bool hole = i == 1 && j == 1 && std::hypot(column - 22.0, row - 22.0) < 6;
        return hole ? kNoDataHeight : static_cast<float>(h);
      }));
  const double c = set.cellSize, side = 120 * c, cut = kX0 + side / 4 + c / 2;
  const Wml::Point2<double> corners[4] = {
      {kX0 - 1, kY0 - 1}, {cut, kY0 - 1}, {cut, kY0 + side + 1}, {kX0 - 1, kY0 + side + 1}};
  CPgon holes(corners, 4);
  const ImagePtr mask(cvCreateImage(cvSize(121, 121), IPL_DEPTH_8U, 1));  // one byte per DSM cell
  cvSet(mask.get(), cvScalar(255));
  cvSetImageROI(mask.get(), cvRect(0, 111, 121, 10));
  cvSet(mask.get(), cvScalar(0));
  cvResetImageROI(mask.get());
  double maskTransform[6] = {kX0, c, 0, kY0 + side + c, 0, -c};

  Fusion fusion;
  fusion.holes = &holes;
  fusion.mask = mask.get();
  fusion.maskTransform = maskTransform;
  fusion.closeGaps = GetParam() == GapFiller::kMembrane;
  fusion.fillFromHoleBorders = GetParam() == GapFiller::kHoleBorders;
  const fs::path output = folder / "dsm.gtif";
  ASSERT_EQ(fusion.Run(tiles, output), 1);

  const GdalGrid dsm = Read(output);
  ASSERT_EQ(dsm.width, 121);
  int holeCells = 0;
  for (int row = 0; row < dsm.height; ++row) {
    for (int column = 0; column < dsm.width; ++column) {
      const float v = dsm.At(column, row);
      const double x = CellX(dsm, column), y = CellY(dsm, row);
      if (x < cut || row >= 111) {
        EXPECT_EQ(v, kNoDataHeight) << column << "," << row;
        continue;
      }
      if (std::hypot(x - (kX0 + 60 * c), y - (kY0 + 60 * c)) >= 2.5) continue;
      ++holeCells;
      if (GetParam() == GapFiller::kNone)
        EXPECT_EQ(v, kNoDataHeight) << column << "," << row;
      else
        EXPECT_NEAR(v, Plane(x, y), 0.15) << column << "," << row;
    }
  }
  EXPECT_GT(holeCells, 60);
}

INSTANTIATE_TEST_SUITE_P(Fillers, R5ToDSMGrid2Masks,
                         ::testing::Values(GapFiller::kNone, GapFiller::kMembrane, GapFiller::kHoleBorders));

// The application runs "Build DSM" through BuildDsmRun; outside callers pass the same values to
// R5ToDSMGrid_2. Both must write the same file, over inputs that every setting acts on: noise and
// spikes (rule, clean-ups, smoothing), a gap in a tile (the fill), a hole polygon and a mask raster.
TEST(R5ToDSMGrid2, TheBuildDsmRunWritesWhatTheExportedFusionWrites) {
  TemporaryFolder folder("r5named");
  R5TileSet set;
  set.tileCells = 40;
  std::mt19937 random(11);
  std::normal_distribution<float> noise(0.0f, 0.03f);
  std::uniform_int_distribution<int> spike(0, 49);
  CStringArray tiles = ToStringArray(WriteR5Tiles(
      folder.Path(), set, Plane, [&](int i, int j, int band, int column, int row, double, double, double h) {
        if (i == 1 && j == 1 && std::hypot(column - 22.0, row - 22.0) < 6) return kNoDataHeight;
        const float v = static_cast<float>(h) + noise(random);
        return band == 0 && spike(random) == 0 ? v + 15.0f : v;
      }));
  const double c = set.cellSize, side = 120 * c, cut = kX0 + side / 4 + c / 2;
  const Wml::Point2<double> corners[4] = {
      {kX0 - 1, kY0 - 1}, {cut, kY0 - 1}, {cut, kY0 + side + 1}, {kX0 - 1, kY0 + side + 1}};
  CPgon holes(corners, 4);
  const ImagePtr mask(cvCreateImage(cvSize(121, 121), IPL_DEPTH_8U, 1));
  cvSet(mask.get(), cvScalar(255));
  cvSetImageROI(mask.get(), cvRect(0, 111, 121, 10));
  cvSet(mask.get(), cvScalar(0));
  cvResetImageROI(mask.get());
  double maskTransform[6] = {kX0, c, 0, kY0 + side + c, 0, -c};

  for (const bool closeGaps : {false, true}) {
    SCOPED_TRACE(closeGaps ? "gaps closed" : "gaps left");
    Fusion exported;
    exported.holes = &holes;
    exported.mask = mask.get();
    exported.maskTransform = maskTransform;
    exported.closeGaps = closeGaps;
    const fs::path reference = folder / (closeGaps ? "exported-closed.gtif" : "exported.gtif");
    ASSERT_EQ(exported.Run(tiles, reference), 1);

    quivane::clouds::TiledGridRequest request;
    request.inputs = &tiles;
    const fs::path named = folder / (closeGaps ? "named-closed.gtif" : "named.gtif");
    request.outputPath = named.c_str();
    request.cellSize = exported.cellSize;
    request.holes = &holes;
    request.mask = mask.get();
    request.maskGeoTransform = maskTransform;
    const quivane::clouds::R5FusionRun run =
        quivane::clouds::BuildDsmRun(request, exported.heightPrecision, closeGaps, kWkt);
    ASSERT_EQ(quivane::clouds::RunR5Fusion(run), 1);
    const std::string bytes = quivane::testing::FileContent(named);
    ASSERT_FALSE(bytes.empty());
    EXPECT_TRUE(bytes == quivane::testing::FileContent(reference)) << "the files differ";
  }
}

TEST(R5ToDSMGrid2, TilesWithoutAUsableTileInfoAreRemoved) {
  TemporaryFolder folder("r5info");
  R5TileSet set;
  set.tilesX = 4;
  set.tilesY = 1;
  const auto paths = WriteR5Tiles(folder.Path(), set, Plane);
  const double noArea[6] = {kX0, kX0, kY0, kY0 + 10, 0, 0};
  ASSERT_EQ(WriteDSMI(fs::path(paths[1]).replace_extension("dsmi").c_str(), 0.5, noArea), 1);
  {
    std::ofstream noBlock(fs::path(paths[2]).replace_extension("dsmi"), std::ios::binary | std::ios::trunc);
    const char zeros[60] = {};
    noBlock.write(zeros, sizeof zeros);  // count 0
  }
  fs::remove(fs::path(paths[3]).replace_extension("dsmi"));

  CStringArray tiles = ToStringArray(paths);
  ASSERT_EQ(Fusion().Run(tiles, folder / "dsm.gtif"), 1);
  ASSERT_EQ(tiles.GetSize(), 1);
  EXPECT_EQ(fs::path(tiles[0].GetString()), paths[0]);
  EXPECT_EQ(Read(folder / "dsm.gtif").width, 21) << "the grid covers the usable tile only";

  CStringArray unusable = ToStringArray({paths[1], paths[2], paths[3]});
  EXPECT_EQ(Fusion().Run(unusable, folder / "none.gtif"), 0);
  EXPECT_EQ(unusable.GetSize(), 0);
  EXPECT_FALSE(fs::exists(folder / "none.gtif"));
}

}  // namespace
