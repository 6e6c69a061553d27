// Small projects for the project-model tests: image files, reference surfaces, passports and a
// document with frame and satellite images, passports and areas.
#pragma once

#include <gdal_alg.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/mfc/CString.h"

class CCameraPassport;
class CLadrimoAppModel;
class CLadrimoDoc;
class CVorlImage;

namespace ladrimo::testing {

// Registers GDAL's drivers once.
void RegisterGdal();

// A small file at path, its folders made.
void Touch(const std::filesystem::path& path);

// An 8-bit image file (GTiff, or JPEG for .jpg) of width x height pixels and bands bands.
void WriteImageFile(const std::filesystem::path& path, int width = 8, int height = 6, int bands = 3);
// A Float32 GeoTIFF reference surface of size x size cells of cellSize, its upper-left corner at
// (left, top), all at height (no-data -9999).
void WriteSurface(const std::filesystem::path& path, double left, double top, double cellSize, int size,
                  float height);

// A passport of the kind, with the name and a raster of width x height pixels (30 mm lens,
// 6 micrometre pixels, principal point in the middle).
std::unique_ptr<CCameraPassport> MakePassport(int kind, const char* name, int width, int height);

// Coefficients of a vertical satellite view over longitude 10..11 and latitude 45..46
// (1000 x 1000 pixels).
GDALRPCInfo VerticalRpc();

// A frame image of the document from the file, with the passport and a nadir orientation at the
// centre (x, y, z); registered (BuildImageFootprints) without a sampler. Null when it fails.
CVorlImage* AddFrameImage(CLadrimoDoc& document, const std::filesystem::path& file, CCameraPassport* passport,
                          double x, double y, double z, double kappa = 0.0);

// Adds an area (or a hole, template "Holes") with a square outline to the document.
void AddArea(CLadrimoDoc& document, const char* name, const char* templateName, double left, double bottom,
             double side);

// The project of the round-trip tests in folder: 2 passports, 3 frame images, 1 satellite image,
// 3 areas of which 1 hole, UTM 32 N on WGS84, the user DEM reference.tif beside it; the document's
// path is <folder>/Round/Round.qzr (not yet written).
void BuildRoundTripProject(CLadrimoDoc& document, const std::filesystem::path& folder);

// The templates "Default", "Holes" and "Dense" in the application model.
void AddTemplates(CLadrimoAppModel& app);

}  // namespace ladrimo::testing
