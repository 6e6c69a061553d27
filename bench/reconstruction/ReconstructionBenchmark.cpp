// Every tile samples the reference surface at about 23 x 23 points plus its corners, under the
// reference-lookup and GDAL-read sections that all tile threads share, so the cost of one lookup
// bounds how much those sections serialise. The sampler (a 5 x 5 window read and validated, then
// interpolated) is shown beside the plainest peer, GDAL's bilinear read of a one-cell window at
// the same fractional position; mesh heights (the fallback, and every ray of the set-up's image
// selection) beside VTK's static cell locator.
#include <benchmark/benchmark.h>
#include <gdal_priv.h>
#include <vtkCellLocator.h>
#include <vtkPolyData.h>
#include <vtkStaticCellLocator.h>

#include <memory>
#include <random>
#include <vector>

#include "engine/reconstruction/CCellCentreSurfaceSampler.h"
#include "engine/reconstruction/ReferenceMesh.h"

namespace {

constexpr int kSize = 2000;     // cells of the synthetic surface per side
constexpr double kCell = 10.0;  // metres
constexpr int kQueries = 4096;

// A smooth synthetic surface in memory, north-up, origin (0, kSize x kCell).
GDALDatasetUniquePtr MakeSurface() {
  GDALAllRegister();
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("MEM");
  GDALDatasetUniquePtr dataset(driver->Create("", kSize, kSize, 1, GDT_Float32, nullptr));
  double geoTransform[6] = {0.0, kCell, 0.0, kSize * kCell, 0.0, -kCell};
  dataset->SetGeoTransform(geoTransform);
  std::vector<float> cells(static_cast<size_t>(kSize) * kSize);
  for (int r = 0; r < kSize; ++r)
    for (int c = 0; c < kSize; ++c)
      cells[static_cast<size_t>(r) * kSize + c] = 100.0f + 0.01f * c + 0.02f * r;
  if (dataset->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, kSize, kSize, cells.data(), kSize, kSize,
                                          GDT_Float32, 0, 0) != CE_None)
    return nullptr;
  return dataset;
}

std::vector<Wml::Point2<double>> Positions() {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> along(10 * kCell, (kSize - 10) * kCell);
  std::vector<Wml::Point2<double>> positions;
  for (int i = 0; i < kQueries; ++i) positions.emplace_back(along(random), along(random));
  return positions;
}

void BM_DemUtilsHeight(benchmark::State& state) {
  auto surface = MakeSurface();
  const std::vector<Wml::Point2<double>> positions = Positions();
  CCellCentreSurfaceSampler sampler(surface.get());
  for (auto _ : state)
    for (const Wml::Point2<double>& p : positions) benchmark::DoNotOptimize(sampler.GetDemHeight(p));
  state.SetItemsProcessed(state.iterations() * kQueries);
}

// The peer: GDAL resamples a one-cell window at the fractional position bilinearly.
void BM_PeerGdalBilinear(benchmark::State& state) {
  auto surface = MakeSurface();
  const std::vector<Wml::Point2<double>> positions = Positions();
  GDALRasterBand* band = surface->GetRasterBand(1);
  for (auto _ : state) {
    for (const Wml::Point2<double>& p : positions) {
      GDALRasterIOExtraArg extra;
      INIT_RASTERIO_EXTRA_ARG(extra);
      extra.eResampleAlg = GRIORA_Bilinear;
      extra.bFloatingPointWindowValidity = TRUE;
      extra.dfXOff = p.X() / kCell - 0.5;
      extra.dfYOff = kSize - p.Y() / kCell - 0.5;
      extra.dfXSize = 1.0;
      extra.dfYSize = 1.0;
      float value = 0.0f;
      const CPLErr error =
          band->RasterIO(GF_Read, static_cast<int>(extra.dfXOff), static_cast<int>(extra.dfYOff), 1, 1,
                         &value, 1, 1, GDT_Float32, 0, 0, &extra);
      benchmark::DoNotOptimize(error);
      benchmark::DoNotOptimize(value);
    }
  }
  state.SetItemsProcessed(state.iterations() * kQueries);
}

// Heights from the triangulated surface (about 250,000 points after resampling), as
// CAreaVorler::GetValueAtPosition finds them: a vertical segment through the cell locator.
void BM_ReferenceMeshHeight(benchmark::State& state) {
  auto surface = MakeSurface();
  vtkPolyData* mesh = BuildReferenceMesh(surface.get());
  vtkCellLocator* locator = NewReferenceMeshLocator(mesh);
  const std::vector<Wml::Point2<double>> positions = Positions();
  for (auto _ : state) {
    for (const Wml::Point2<double>& p : positions) {
      const double from[3] = {p.X(), p.Y(), -10000.0};
      const double to[3] = {p.X(), p.Y(), 10000.0};
      double hit[3];
      benchmark::DoNotOptimize(IntersectSegmentWithSurface(locator, from, to, hit));
    }
  }
  state.SetItemsProcessed(state.iterations() * kQueries);
  locator->Delete();
  mesh->Delete();
}

// The peer: VTK's static cell locator with its defaults.
void BM_PeerStaticLocatorHeight(benchmark::State& state) {
  auto surface = MakeSurface();
  vtkPolyData* mesh = BuildReferenceMesh(surface.get());
  vtkStaticCellLocator* locator = vtkStaticCellLocator::New();
  locator->SetDataSet(mesh);
  locator->BuildLocator();
  const std::vector<Wml::Point2<double>> positions = Positions();
  for (auto _ : state) {
    for (const Wml::Point2<double>& p : positions) {
      double from[3] = {p.X(), p.Y(), -10000.0};
      double to[3] = {p.X(), p.Y(), 10000.0};
      double hit[3], t, pc[3];
      int subId;
      benchmark::DoNotOptimize(locator->IntersectWithLine(from, to, 1e-5, t, hit, pc, subId));
    }
  }
  state.SetItemsProcessed(state.iterations() * kQueries);
  locator->Delete();
  mesh->Delete();
}

}  // namespace

BENCHMARK(BM_DemUtilsHeight);
BENCHMARK(BM_PeerGdalBilinear);
BENCHMARK(BM_ReferenceMeshHeight);
BENCHMARK(BM_PeerStaticLocatorHeight);

BENCHMARK_MAIN();
