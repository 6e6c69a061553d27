// The sample project as the application would hold it.
#include "examples/SampleProject.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <fstream>
#include <sstream>

#include "platform/photogrammetry/CCameraPassport.h"
#include "platform/photogrammetry/CPgon.h"
#include "platform/tools/LocalPaths.h"
#include "testing/ApplicationRecords.h"

namespace fs = std::filesystem;

// Defined here rather than in the header, which only forward-declares CPgon: the unique_ptr to it
// needs the complete type to delete it. Members are destroyed in reverse order, so the image
// records go before the orientations and the passport they were given pointers to.
CSampleProject::CSampleProject() = default;
CSampleProject::~CSampleProject() = default;

// Meant for one call per object: images are appended to the lists, so a second call would add to
// those already held. After a failure the parts read so far remain.
bool CSampleProject::Load(const fs::path& folder, std::string& error) {
  const fs::path passport = folder / "frame" / "synthetic-camera.bcc";
  m_Passport.reset(CCameraPassport::New(CString(passport.string().c_str())));
  if (!m_Passport) {
    error = "cannot read the camera passport " + passport.string();
    return false;
  }
  // The passport must be loaded by now, because each orientation takes its interior part from it.
  if (!LoadOrientations(folder, error) || !LoadArea(folder / "area.shp", error)) return false;

  m_Reference = folder / "reference.tif";
  // Only the path is kept; the truth is not opened here, so Load succeeds even when that file is
  // missing.
  m_Truth = folder / "truth_dsm.tif";
  GDALDataset* reference = OpenLocalRaster(m_Reference.c_str());
  if (!reference) {
    error = "cannot open the reference surface " + m_Reference.string();
    return false;
  }
  if (const char* wkt = reference->GetProjectionRef()) m_Wkt = wkt;
  GDALClose(reference);
  return true;
}

// "<name> <X> <Y> <Z> <omega> <phi> <kappa>" per image, as the exterior-orientation import reads
// them; the interior orientation comes from the camera passport.
bool CSampleProject::LoadOrientations(const fs::path& folder, std::string& error) {
  const fs::path path = folder / "frame" / "orientations.txt";
  std::ifstream in(path);
  if (!in) {
    error = "cannot read the orientations " + path.string();
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name;
    double x = 0, y = 0, z = 0, omega = 0, phi = 0, kappa = 0;
    // A line with a missing or non-numeric field is passed over without a message: "img1 10 20 30
    // 0.1 0.2" lacks kappa and yields no image.
    if (!(fields >> name >> x >> y >> z >> omega >> phi >> kappa)) continue;
    const fs::path image = folder / "frame" / "images" / (name + ".tif");
    auto orientation = std::make_unique<fenx::COrientation>(1.0);
    orientation->SetN(Wml::Point3<double>(x, y, z));
    Wml::Matrix3<double> rotation;
    rotation.FromEulerAnglesXYZ(omega, phi, kappa);
    orientation->SetRotMat(rotation);
    orientation->BuildINT(m_Passport.get(), 0.0);

    // The last argument is the image's index, taken before the record is appended: 0 for the first
    // image, 1 for the second.
    auto record = quivane::testing::FrameImageRecord(name, image, m_Passport.get(), orientation.get(),
                                                     static_cast<int>(m_Records.size()));
    m_Images.Add(record.get());
    m_Orientations.push_back(std::move(orientation));
    m_Records.push_back(std::move(record));
  }
  if (m_Records.size() < 2) {
    error = "fewer than two oriented images in " + path.string();
    return false;
  }
  return true;
}

// The outer ring of the first polygon of the shapefile.
bool CSampleProject::LoadArea(const fs::path& path, std::string& error) {
  GDALDataset* shapes = OpenLocalDataset(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY);
  OGRLayer* layer = shapes && shapes->GetLayerCount() > 0 ? shapes->GetLayer(0) : nullptr;
  OGRFeature* feature = layer ? layer->GetNextFeature() : nullptr;
  const OGRGeometry* geometry = feature ? feature->GetGeometryRef() : nullptr;
  // Flattening the type also admits polygons with Z values; a multipolygon is refused.
  if (geometry && wkbFlatten(geometry->getGeometryType()) == wkbPolygon) {
    const OGRLinearRing* ring = geometry->toPolygon()->getExteriorRing();
    std::vector<Wml::Point2<double>> vertices;
    for (int i = 0; ring && i < ring->getNumPoints(); ++i)
      vertices.emplace_back(ring->getX(i), ring->getY(i));
    // A closed ring repeats its first vertex, so a triangle has 4 points, the fewest accepted.
    if (vertices.size() > 3)
      m_Area = std::make_unique<CPgon>(vertices.data(), static_cast<int>(vertices.size()));
  }
  // The ring belongs to the feature and the feature refers to its layer, hence this order: copy
  // the vertices, destroy the feature, close the dataset.
  OGRFeature::DestroyFeature(feature);
  if (shapes) GDALClose(shapes);
  if (!m_Area) error = "cannot read the area polygon " + path.string();
  return m_Area != nullptr;
}
