// What the tests of the tile pipelines share about an area: its set-up as the application makes
// it, the heights of the tile rasters a run wrote, and open ground of a synthetic scene.
#pragma once

#include <filesystem>
#include <functional>

#include "engine/reconstruction/CAreaVorler.h"
#include "testing/synthetic/CSyntheticScene.h"

class CPgon;
class OGRCoordinateTransformation;

namespace area_tests {

// Sets up `area` as the application does for an area named "Area" with the output folder
// `output`: the images, the reference surface, the area polygon (no holes), the abort flag and,
// when given, a progress callback, the local origin (three values) and the transformations
// between geographic and project coordinates. Returns what CAreaVorler::Initialize returns.
int InitializeArea(CAreaVorler& area, const std::filesystem::path& output, CArray<imageStruct*>& images,
                   const std::filesystem::path& reference, CPgon* polygon, int* cancel,
                   ProgressFunc progress = nullptr, const double* origin = nullptr,
                   OGRCoordinateTransformation* geoToProject = nullptr,
                   OGRCoordinateTransformation* projectToGeo = nullptr);

// Calls `visit` with the centre (x, y, ground units) and the height of every cell that holds a
// height (not -9999) in every band of every .r5 tile raster of `folder`, file by file in the
// folder's order, band by band, row by row. Bands that cannot be read are passed over.
void ForEachTileHeight(const std::filesystem::path& folder,
                       const std::function<void(double x, double y, float height)>& visit,
                       const char* extension = ".r5");

// True when the scene has no building within 3 m of (x, y): its truth is the ground there and at
// the eight points 3 m away along the axes and diagonals.
bool IsOpenGround(const quivane::testing::CSyntheticScene& scene, double x, double y);

}  // namespace area_tests
