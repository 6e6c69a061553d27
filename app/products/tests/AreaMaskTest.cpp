// The area mask against what it must keep: every DSM cell inside the area and inside the images'
// footprints, on an aerial block and on the synthetic kit's satellite scene, and the mask's world
// file as a GIS reads it.
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <opencv2/core/types_c.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <opencv2/imgcodecs.hpp>
#include <random>
#include <string>
#include <vector>

#include "app/products/grids/AreaMask.h"
#include "app/products/grids/PolygonCover.h"
#include "app/products/tests/ProductFixtures.h"
#include "app/project/CCellCornerSurfaceSampler.h"
#include "app/project/CReconstructionArea.h"
#include "app/project/CVorlImage.h"
#include "engine/clouds/CAreaMask.h"
#include "engine/clouds/GridTypes.h"
#include "platform/drawing/Cad.h"
#include "testing/synthetic/CSyntheticScene.h"

namespace fs = std::filesystem;
using products::testing::CSmallProject;

namespace {

using Polygon = std::vector<cv::Point2d>;

std::vector<Polygon> Footprints(const CLadrimoDoc& document) {
  std::vector<Polygon> footprints;
  for (INT_PTR i = 0; i < document.m_ImageOrder.GetSize(); ++i) {
    const CVorlImage* image = document.FindImage(document.m_ImageOrder[i]);
    if (!image || !image->m_hFootprint) continue;
    Polygon footprint;
    for (int v = 0; v < CadPlineGetNumVers(image->m_hFootprint); ++v) {
      double x = 0, y = 0, z = 0;
      if (CadPlineGetVer(image->m_hFootprint, v, &x, &y, &z)) footprint.emplace_back(x, y);
    }
    footprints.push_back(footprint);
  }
  return footprints;
}

Polygon Outline(const CReconstructionArea& area) {
  Polygon outline;
  for (INT_PTR i = 0; i < area.m_Polygon.GetSize(); ++i)
    outline.emplace_back(area.m_Polygon[i].X(), area.m_Polygon[i].Y());
  return outline;
}

bool Inside(const Polygon& polygon, const cv::Point2d& p) {
  bool inside = false;
  for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
    const cv::Point2d &a = polygon[i], &b = polygon[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y)) inside = !inside;
  }
  return inside;
}

double Distance(const Polygon& polygon, const cv::Point2d& p) {
  double nearest = INFINITY;
  for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
    const cv::Point2d d = polygon[i] - polygon[j];
    const double t = std::clamp((p - polygon[j]).dot(d) / d.dot(d), 0.0, 1.0);
    nearest = std::min(nearest, cv::norm(p - (polygon[j] + t * d)));
  }
  return nearest;
}

// Signed distance to the union of the footprints: negative inside one, positive outside all.
double FootprintDistance(const std::vector<Polygon>& footprints, const cv::Point2d& p) {
  double outside = INFINITY, inside = 0;
  for (const Polygon& footprint : footprints) {
    if (Inside(footprint, p))
      inside = std::max(inside, Distance(footprint, p));
    else
      outside = std::min(outside, Distance(footprint, p));
  }
  return inside > 0 ? -inside : outside;
}

// How the cells of a DSM over the area's box fare under the mask, each tested by the DSM builder's
// own rule at its point (the cell's centre, as the builder lays its cells).
struct CellCounts {
  int measured = 0;  // cells inside the area and inside a footprint
  int lost = 0;      // ... that the mask removes
  int far = 0;       // cells farther than a mask pixel's diagonal from every footprint
  int farKept = 0;   // ... that the mask keeps
};

CellCounts CountCells(const CLadrimoDoc& document, const CReconstructionArea& area, AreaMask& mask,
                      double cell) {
  const Polygon outline = Outline(area);
  const std::vector<Polygon> footprints = Footprints(document);
  double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
  for (const cv::Point2d& p : outline) {
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x), minY = std::min(minY, p.y),
    maxY = std::max(maxY, p.y);
  }
  quivane::clouds::TiledGridRasterLayout raster;
  raster.cellSize = cell;
  raster.width = static_cast<int>((maxX - minX) / cell);
  raster.height = static_cast<int>((maxY - minY) / cell);
  raster.xmin = minX + cell / 2;
  raster.yTop = maxY - cell / 2;
  quivane::clouds::TiledGridBlock block;
  block.width = raster.width;
  block.height = raster.height;
  cv::Mat cells(raster.height, raster.width, CV_32F, cv::Scalar(1.0f));
  IplImage cellImage = cvIplImage(cells);
  if (!mask.image.empty()) {
    IplImage maskImage = cvIplImage(mask.image);
    quivane::clouds::ApplyMaskRaster(block, raster, &maskImage, mask.layout.geoTransform, &cellImage);
  }
  CellCounts counts;
  const double diagonal = mask.layout.pixel * std::sqrt(2.0);
  for (int row = 0; row < raster.height; ++row) {
    for (int column = 0; column < raster.width; ++column) {
      const cv::Point2d p(raster.xmin + column * cell, raster.yTop - row * cell);
      const bool kept = cells.at<float>(row, column) != kNoDataHeight;
      const double distance = FootprintDistance(footprints, p);
      if (distance < 0 && Inside(outline, p)) {
        ++counts.measured;
        counts.lost += !kept;
      } else if (distance > diagonal) {
        ++counts.far;
        counts.farKept += kept;
      }
    }
  }
  return counts;
}

// The three satellite views of the synthetic kit's scene (their coefficients, over images of their
// size), with footprints on the scene's reference surface, and its area.
CReconstructionArea* AddSatelliteScene(CSmallProject& project) {
  quivane::testing::SyntheticSceneOptions options = quivane::testing::SyntheticSceneOptions::Small();
  options.satellite.gsd = 0.55;
  const quivane::testing::CSyntheticScene scene(options);
  CLadrimoDoc& document = project.Document();
  EXPECT_TRUE(document.SetTransformationsTo(scene.Wkt().c_str()));
  double geoTransform[6];
  cv::Mat heights = scene.ReferenceGrid(geoTransform);
  GDALDataset* surface = GetGDALDriverManager()->GetDriverByName("MEM")->Create(
      "", heights.cols, heights.rows, 1, GDT_Float32, nullptr);
  surface->SetGeoTransform(geoTransform);
  surface->GetRasterBand(1)->SetNoDataValue(-9999.0);
  EXPECT_EQ(
      surface->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, heights.cols, heights.rows, heights.ptr<float>(),
                                          heights.cols, heights.rows, GDT_Float32, 0, 0),
      CE_None);
  CCellCornerSurfaceSampler sampler(surface);
  for (const quivane::testing::SyntheticSatelliteImage& satellite : scene.SatelliteImages()) {
    const fs::path file = project.Folder() / "images" / (satellite.name + ".tif");
    fs::create_directories(file.parent_path());
    const char* sparse[] = {"SPARSE_OK=TRUE", nullptr};
    GDALClose(GetGDALDriverManager()->GetDriverByName("GTiff")->Create(
        file.c_str(), satellite.camera.Width(), satellite.camera.Lines(), 1, GDT_UInt16,
        const_cast<char**>(sparse)));
    CVorlImage* image = document.AddProjectImage(file.c_str());
    EXPECT_NE(image, nullptr) << satellite.name;
    if (!image) continue;
    EXPECT_TRUE(image->SetRpcInfo(satellite.fit.rpc));
    EXPECT_EQ(document.BuildImageFootprints(image, &sampler), 1) << satellite.name;
  }
  GDALClose(surface);
  document.m_GSD = options.satellite.gsd;

  auto* area = new CReconstructionArea(&document);
  area->m_Name = "a";
  area->m_TemplateName = "Default";
  for (const Eigen::Vector2d& vertex : scene.AreaPolygon())
    area->m_Polygon.Add(Wml::Point2<double>(vertex.x(), vertex.y()));
  document.m_Areas.SetAt(area->m_Name, area);
  return area;
}

// One frame image over a 10 m area at 0.1 m ground sample distance, turned by 30 degrees: its
// 6.4 x 4.8 m footprint lies inside the area, corners and all.
CReconstructionArea* AddFootprintInsideASmallArea(CSmallProject& project) {
  project.AddImageOverGround("small", project.AddPassport(), 5000.0, 7000.0, 600.0, 30.0 * M_PI / 180.0,
                             100.0);
  project.Document().m_GSD = 0.1;
  return project.AddArea("a", "Default", 4995.0, 6995.0, 10.0);
}

struct CoverageCase {
  const char* name;
  std::function<CReconstructionArea*(CSmallProject&)> build;
  double cell;  // of the DSM, as the template's step gives it
};

const CoverageCase kCoverageCases[] = {
    {"two-strip aerial block, 850 m area at 6.5 m", products::testing::AddTwoStripBlock, 6.5},
    {"satellite triplet at 0.55 m", AddSatelliteScene, 0.55},
    {"a footprint inside a 10 m area at 0.1 m", AddFootprintInsideASmallArea, 0.1},
};

}  // namespace

TEST(AreaMask, KeepsEveryCellInsideTheAreaAndTheFootprintsAndRemovesCellsFarOutside) {
  for (const CoverageCase& c : kCoverageCases) {
    CSmallProject project;
    CReconstructionArea* area = c.build(project);
    ASSERT_NE(area, nullptr) << c.name;
    AreaMask mask = BuildAreaMask(project.Document(), *area);
    ASSERT_FALSE(mask.image.empty()) << c.name;
    const CellCounts counts = CountCells(project.Document(), *area, mask, c.cell);
    EXPECT_GT(counts.measured, 1000) << c.name;
    EXPECT_EQ(counts.lost, 0) << c.name << ": " << counts.lost << " of " << counts.measured << " cells lost";
    EXPECT_EQ(counts.farKept, 0) << c.name << ": " << counts.farKept << " of " << counts.far
                                 << " cells that no image sees kept";
  }
}

TEST(AreaMask, AGisPlacesTheWrittenMaskOnTheFootprints) {
  // Read as a GIS reads AreaMap.tif with its world file: lines 5 and 6 are the centre of the
  // upper-left pixel. Every pixel wholly inside a footprint is 255, every one wholly outside all 0.
  CSmallProject project;
  CReconstructionArea* area = products::testing::AddTwoStripBlock(project);
  const AreaMask mask = BuildAreaMask(project.Document(), *area);
  ASSERT_TRUE(WriteAreaMask(mask, project.Folder()));
  const cv::Mat image = cv::imread((project.Folder() / "AreaMap.tif").string(), cv::IMREAD_UNCHANGED);
  ASSERT_EQ(image.type(), CV_8UC1);
  std::ifstream world(project.Folder() / "AreaMap.tfw");
  double w[6];
  for (double& value : w) world >> value;
  ASSERT_TRUE(world);
  const std::vector<Polygon> footprints = Footprints(project.Document());
  const double halfDiagonal = w[0] * std::sqrt(0.5);
  int inside = 0, outside = 0, wrong = 0;
  for (int row = 1; row + 1 < image.rows; ++row) {
    for (int column = 1; column + 1 < image.cols; ++column) {
      const double distance =
          FootprintDistance(footprints, cv::Point2d(w[4] + column * w[0], w[5] + row * w[3]));
      const unsigned char value = image.at<unsigned char>(row, column);
      if (distance < -halfDiagonal) {
        ++inside;
        wrong += value != 255;
      } else if (distance > halfDiagonal) {
        ++outside;
        wrong += value != 0;
      }
    }
  }
  EXPECT_GT(inside, 100);
  EXPECT_GT(outside, 100);
  EXPECT_EQ(wrong, 0);
}

TEST(PolygonCover, SetsEveryPixelThePolygonTouchesAndNoOtherFarther) {
  // In pixel units on a 40 x 30 image: points inside each polygon and on its edges must fall on set
  // pixels; a set pixel's centre lies inside the polygon or within half a pixel's diagonal of it.
  const struct {
    const char* name;
    Polygon polygon;
  } cases[] = {
      {"a sliver thinner than a pixel", {{1.2, 3.3}, {38.7, 25.1}, {38.75, 25.3}, {1.25, 3.5}}},
      {"an acute corner", {{5.5, 5.5}, {35.3, 9.1}, {35.1, 10.4}}},
      {"inside one pixel", {{10.2, 10.2}, {10.8, 10.3}, {10.5, 10.9}}},
      {"concave, reaching outside", {{-5, -5}, {50, 2}, {20, 15}, {45, 40}, {-3, 28}}},
      {"vertices on pixel corners", {{2, 2}, {12, 2}, {12, 8}, {2, 8}}},
      {"far larger than the image", {{-1e7, -1e7}, {1e7, -1e7}, {1e7, 1e7}, {-1e7, 1e7}}},
  };
  std::mt19937 random(11);
  for (const auto& c : cases) {
    cv::Mat image(30, 40, CV_8UC1, cv::Scalar(0));
    CoverPolygon(image, c.polygon, 255);
    const auto set = [&image](const cv::Point2d& p) {
      const double column = std::floor(p.x), row = std::floor(p.y);
      if (column < 0 || row < 0 || column >= image.cols || row >= image.rows) return true;
      return image.at<unsigned char>(static_cast<int>(row), static_cast<int>(column)) == 255;
    };
    int missed = 0;
    std::uniform_real_distribution<double> x(-1.0, 41.0), y(-1.0, 31.0), t(0.0, 1.0);
    for (int i = 0; i < 200000; ++i) {
      const cv::Point2d p(x(random), y(random));
      if (Inside(c.polygon, p) && !set(p)) ++missed;
    }
    for (size_t i = 0, j = c.polygon.size() - 1; i < c.polygon.size(); j = i++) {
      for (int k = 0; k < 2000; ++k) {
        const cv::Point2d p = c.polygon[j] + t(random) * (c.polygon[i] - c.polygon[j]);
        if (!set(p)) ++missed;
      }
    }
    EXPECT_EQ(missed, 0) << c.name;
    int far = 0;
    for (int row = 0; row < image.rows; ++row) {
      for (int column = 0; column < image.cols; ++column) {
        const cv::Point2d centre(column + 0.5, row + 0.5);
        if (image.at<unsigned char>(row, column) == 255 && !Inside(c.polygon, centre) &&
            Distance(c.polygon, centre) > std::sqrt(0.5) + 1e-9)
          ++far;
      }
    }
    EXPECT_EQ(far, 0) << c.name;
  }
  cv::Mat image(4, 4, CV_8UC1, cv::Scalar(0));
  CoverPolygon(image, {{0, 0}, {3, NAN}, {0, 3}}, 255);
  EXPECT_EQ(cv::countNonZero(image), 0) << "a vertex that is not finite";
}
