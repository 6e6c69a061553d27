// The drawing kit on a drawing of 100 000 closed polylines (five vertices each, on twenty layers):
// saving and loading it as .vec and as DXF, and repainting it whole in a 1600 x 1000 window,
// beside reading the same DXF with OGR alone (the peer of the kit's DXF reader, which adds the
// layer table and the drawing model). Polylines per second in each run; the ratio to the peer is
// printed at the end. The files go to a temporary folder (or --folder=...), removed at the end.
#include <benchmark/benchmark.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/support/BenchmarkArguments.h"
#include "bench/support/CRateReporter.h"
#include "platform/drawing/CCadRegistry.h"
#include "platform/drawing/Cad.h"
#include "platform/drawing/qt/CCadDisplayList.h"
#include "platform/drawing/qt/CCadPainter.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPolylines = 100000;
constexpr int kLayers = 20;

fs::path g_folder;

std::string PathOf(const char* name) { return (g_folder / name).string(); }

// Parcels of about 10 x 10 m on a 316 x 316 grid, each a pentagon, in project coordinates.
uint64_t MakeDrawing() {
  const uint64_t drawing = CadCreate();
  int layers[kLayers];
  for (int l = 0; l < kLayers; ++l) {
    const std::string name = "Parcels_" + std::to_string(l);
    layers[l] = CadLayerGetID(CadAddLayer(drawing, name.c_str(), 1 + l % 9, 0xEE6BA7FD, -3));
  }
  for (int i = 0; i < kPolylines; ++i) {
    const double x = 500000.0 + (i % 316) * 12.0, y = 4000000.0 + (i / 316) * 12.0;
    CadClearVertices();
    CadAddVertex(x, y, 0);
    CadAddVertex(x + 10, y + 0.5, 0);
    CadAddVertex(x + 10.5, y + 9, 0);
    CadAddVertex(x + 5, y + 11, 0);
    CadAddVertex(x - 0.5, y + 8, 0);
    const uint64_t polyline = CadAddPolyline(drawing, 0, 1);
    CadEntityPutLayerID(polyline, drawing, layers[i % kLayers]);
    if (i % 7 == 0) CadEntityPutFilled(polyline, 1);
  }
  return drawing;
}

void SetRate(benchmark::State& state) {
  state.counters["polylines/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kPolylines, benchmark::Counter::kIsRate);
}

void BM_VecSave(benchmark::State& state) {
  const uint64_t drawing = MakeDrawing();
  for (auto _ : state)
    if (!CadFileSaveAs(drawing, 0, PathOf("save.vec").c_str())) state.SkipWithError(CadGetLastError());
  CadDelete(drawing);
  SetRate(state);
}

void BM_VecLoad(benchmark::State& state) {
  const uint64_t drawing = CadCreate();
  for (auto _ : state)
    if (!CadFileOpen(drawing, 0, PathOf("fixture.vec").c_str())) state.SkipWithError(CadGetLastError());
  CadDelete(drawing);
  SetRate(state);
}

void BM_DxfSave(benchmark::State& state) {
  const uint64_t drawing = MakeDrawing();
  for (auto _ : state)
    if (!CadFileSaveAs(drawing, 0, PathOf("save.dxf").c_str())) state.SkipWithError(CadGetLastError());
  CadDelete(drawing);
  SetRate(state);
}

void BM_DxfLoad(benchmark::State& state) {
  const uint64_t drawing = CadCreate();
  for (auto _ : state)
    if (!CadFileOpen(drawing, 0, PathOf("fixture.dxf").c_str())) state.SkipWithError(CadGetLastError());
  CadDelete(drawing);
  SetRate(state);
}

// The peer: OGR's DXF driver alone, every feature and its geometry read once.
void BM_OgrDxfRead(benchmark::State& state) {
  for (auto _ : state) {
    GDALDatasetUniquePtr dataset(GDALDataset::Open(PathOf("fixture.dxf").c_str(), GDAL_OF_VECTOR));
    if (!dataset) {
      state.SkipWithError("OGR cannot open the DXF");
      break;
    }
    size_t points = 0;
    for (auto& feature : *dataset->GetLayerByName("entities")) {
      const OGRGeometry* geometry = feature->GetGeometryRef();
      if (geometry && wkbFlatten(geometry->getGeometryType()) == wkbLineString)
        points += static_cast<size_t>(geometry->toLineString()->getNumPoints());
    }
    benchmark::DoNotOptimize(points);
  }
  SetRate(state);
}

// A full repaint as a window does it: state.range(0) 1 builds the display list again first (a
// regeneration), 0 only paints (an update).
void BM_Repaint(benchmark::State& state) {
  const uint64_t drawing = MakeDrawing();
  const uint64_t window = CadWndCreate(drawing, 0, 0, 0, 0, 1600, 1000);
  CadExecute(drawing, window, kCadCmdZoomExtents);
  const CCadView& view = *CadRegistry().View(window);
  const CCadDrawing& model = *CadRegistry().Drawing(drawing);
  CCadDisplayList list;
  CCadPainter painter;
  QImage picture(1600, 1000, QImage::Format_ARGB32_Premultiplied);
  list.Build(model, view);
  for (auto _ : state) {
    if (state.range(0)) list.Build(model, view);
    picture.fill(Qt::white);
    QPainter qp(&picture);
    qp.setRenderHint(QPainter::Antialiasing, list.Items().size() <= 20000);
    painter.Paint(qp, model, list, picture.rect());
  }
  CadDelete(drawing);
  SetRate(state);
}

BENCHMARK(BM_VecSave)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_VecLoad)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DxfSave)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_DxfLoad)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_OgrDxfRead)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Repaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

void PrintUsage() {
  std::printf(
      "usage: drawing_benchmark [--folder=<folder>] [Google Benchmark flags]\n"
      "The .vec and DXF files go to <folder>, or to a temporary folder removed at the end.\n\n");
  benchmark::PrintDefaultHelp();
}

}  // namespace

int main(int argc, char** argv) {
  const char* folder = nullptr;
  std::vector<char*> arguments = ArgumentsWithout(argc, argv, "--folder=", folder);
  // Before anything is written: --help prints the usage and ends the program here.
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data(), PrintUsage);
  if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  GDALAllRegister();
  char pattern[] = "/tmp/quivane-drawing-bench-XXXXXX";
  const bool temporary = folder == nullptr;
  g_folder = temporary ? fs::path(mkdtemp(pattern)) : fs::path(folder);

  const uint64_t fixture = MakeDrawing();
  if (!CadFileSaveAs(fixture, 0, PathOf("fixture.vec").c_str()) ||
      !CadFileSaveAs(fixture, 0, PathOf("fixture.dxf").c_str())) {
    std::fprintf(stderr, "cannot write the fixtures: %s\n", CadGetLastError());
    return 1;
  }
  CadDelete(fixture);

  CRateReporter reporter("polylines/s");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double kit = reporter.Rate("BM_DxfLoad"), ogr = reporter.Rate("BM_OgrDxfRead");
  if (kit > 0 && ogr > 0)
    std::printf(
        "Kit DXF load: %.0f polylines/s, OGR alone: %.0f polylines/s (kit at %.0f %% of OGR's rate)\n", kit,
        ogr, 100.0 * kit / ogr);
  if (temporary) fs::remove_all(g_folder);
  return 0;
}
