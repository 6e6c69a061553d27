// Set-up of an area: reference surface and its working copy, area geometry, the images that see
// the area, their average ground sample distance, and the locators of the tile pipelines.
#include <gdal_alg.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <vtkCellLocator.h>
#include <vtkDoubleArray.h>
#include <vtkNew.h>
#include <vtkPointLocator.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "engine/clouds/CDrawingAccess.h"
#include "engine/common/GeoTiffOptions.h"
#include "engine/common/NoDataHeight.h"
#include "engine/reconstruction/AreaLog.h"
#include "engine/reconstruction/AreaSetupChecks.h"
#include "engine/reconstruction/AreaSetupOptions.h"
#include "engine/reconstruction/CAreaVorler.h"
#include "engine/reconstruction/CAreaVorlerState.h"
#include "engine/reconstruction/CCallbackFeedback.h"
#include "engine/reconstruction/CCellCentreSurfaceSampler.h"
#include "engine/reconstruction/CriticalSections.h"
#include "engine/reconstruction/ReferenceMesh.h"
#include "platform/mfc/AtomicFile.h"
#include "platform/mfc/FilePaths.h"
#include "platform/photogrammetry/CCameraPassport.h"
#include "platform/photogrammetry/CPgon.h"
#include "platform/tools/GRVTools.h"
#include "platform/tools/LocalPaths.h"

namespace {

// The viewing direction of a frame image pixel is multiplied by this to make the finite segment
// that is cut with the reference mesh. A surface beyond the end of the segment counts as a miss.
constexpr double kRayLength = 1000000.0;
// Images are sampled every tenth of their width and height; smaller images cannot be sampled.
constexpr int kSamplingDivisions = 10;
// Bounds start inverted, each minimum at +1e11 and each maximum at -1e11, so that the first point
// replaces both. A minimum still above its maximum afterwards means that no point was added.
constexpr double kInitialBound = 1e11;

// The folder exists now (created one level deep when it did not).
bool EnsureFolder(const CString& folder) {
  // The overloads with an error code do not throw, and the codes themselves are not looked at: the
  // last test alone decides. A folder that something else created in the meantime therefore counts
  // as success, while a missing parent folder or a plain file of that name gives false.
  std::error_code error;
  const std::filesystem::path path(folder.GetString());
  if (!std::filesystem::is_directory(path, error)) std::filesystem::create_directory(path, error);
  return std::filesystem::is_directory(path, error);
}

// Copies the reference surface to path, tiled for the tile pipelines' small windows. GDAL writes
// by name, so it writes a new file of ours beside path, which replaces whatever stands at path (a
// link too, never what it points to) once every block reached it. The dataset GDAL made stays the
// copy (it follows its file through the rename): the tile pipelines read it as they always have.
// Null (path untouched, nothing left beside it) when the copy cannot be made.
GDALDatasetUniquePtr WriteWorkingCopy(GDALDataset& reference, const std::filesystem::path& path) {
  // The driver that opened the reference also writes the copy, so the format stays the same and
  // the caller can keep the reference's file extension.
  GDALDriver* driver = reference.GetDriver();
  if (!driver) return nullptr;
  const std::string temporary = ClaimTemporaryBeside(path.string());
  if (temporary.empty()) return nullptr;
  const CPLStringList options = quivane::TiledGeoTiffOptions(64);
  // The last error is kept per thread until it is reset. Without this, a failure left by an
  // earlier GDAL call would make a good copy look failed below.
  CPLErrorReset();
  GDALDatasetUniquePtr copy(
      driver->CreateCopy(temporary.c_str(), &reference, TRUE, options.List(), nullptr, nullptr));
  // Blocks may still sit in GDAL's cache after CreateCopy. Flushing here brings a write error,
  // such as a full disk, to light before the error state is read and the file is renamed.
  if (copy) copy->FlushCache();
  std::error_code error;
  const bool written = copy && CPLGetLastErrorType() != CE_Failure;
  if (written) std::filesystem::rename(temporary, path, error);
  if (!written || error) {
    // The dataset is closed before its files are removed: an open file cannot be deleted on
    // Windows, and closing can itself still write the side file.
    copy.reset();
    RemoveQuietly(temporary);
    RemoveQuietly(temporary + ".aux.xml");
    return nullptr;
  }
  // What the file format cannot hold GDAL keeps in a side file named after the file it wrote.
  const std::string side = temporary + ".aux.xml";
  // The side file follows its raster, because GDAL looks for it under the raster's name plus
  // .aux.xml. Most rasters need none, and a failed rename here does not undo the copy.
  if (std::filesystem::exists(side, error)) std::filesystem::rename(side, path.string() + ".aux.xml", error);
  return copy;
}

// Makes a polygon of one contour from the points, in their given order.
std::unique_ptr<CPgon> PolygonFromPoints(const CArray<Wml::Point2<double>>& points) {
  return std::make_unique<CPgon>(points.GetData(), static_cast<int>(points.GetSize()));
}

// The raster size of an image that can be sampled: RPC images carry it in their record, frame
// images in their orientation. False for a frame image without orientation, and for an image under
// 10 pixels wide or high, a tenth of which is no step at all.
bool SampleableRasterSize(const imageStruct& image, int& width, int& height) {
  if (image.hRpc) {
    width = image.width;
    height = image.height;
  } else {
    if (!image.pOrientation) return false;
    image.pOrientation->GetRasterSize(width, height);
  }
  return width >= kSamplingDivisions && height >= kSamplingDivisions;
}

// Ground distance per pixel of a frame image at a ground point: |P - C| x pixel size / focal length.
double FrameGsd(const fenx::COrientation& orientation, const Wml::Point3<double>& ground) {
  // The distance is the slant distance from the projection centre, not the flying height. Pixel
  // size and focal length must be in the same unit, which then cancels: 1000 m x 0.005 mm / 50 mm
  // gives 0.1 m per pixel.
  const Wml::Point3<double> centre = orientation.GetN();
  return (ground - centre).Length() * orientation.GetPixToFidMatrix()(0, 0) / orientation.GetFocalLength();
}

}  // namespace

// Set-up with the outline as a polygon. The values are only gathered into the options and SetUp
// does the work, returning 1 or 0. The parameters with commented-out names, the holes among them,
// have no effect, and a null origin leaves the options' default origin.
int CAreaVorler::Initialize(SmartRGBToGray_Channel channel, const double* origin, double avgGSD,
                            CString areaName, CString outputFolder, CArray<imageStruct*>* images,
                            CString refPath, CPgon* area, CArray<CArray<Wml::Point2<double>>*>* /*holes*/,
                            CArray<Wml::Point3<double>>* tiePoints, int* cancel, double /*unusedDouble*/,
                            CProgressCtrl* progress, uint64_t drawing, uint64_t tileLayer, LogFunc logFunc,
                            UpdateCloudFunc updateCloudFunc, UpdateCaptionFunc updateCaptionFunc,
                            DoubleArrayFunc /*pointsFunc*/, ProgressFunc progressFunc,
                            TileResultFunc tileResultFunc, DoubleArrayFunc /*pointsFunc2*/, int /*unusedInt*/,
                            OGRCoordinateTransformation* geoToProject,
                            OGRCoordinateTransformation* projectToGeo) {
  AreaSetupOptions setup;
  setup.channel = channel;
  if (origin) std::copy(origin, origin + 3, setup.origin.begin());
  setup.avgGSD = avgGSD;
  setup.areaName = areaName;
  setup.outputFolder = outputFolder;
  setup.images = images;
  setup.refPath = refPath;
  setup.area = area;
  setup.tiePoints = tiePoints;
  setup.cancel = cancel;
  setup.progress = progress;
  setup.drawing = drawing;
  setup.tileLayer = tileLayer;
  setup.logFunc = logFunc;
  setup.updateCloudFunc = updateCloudFunc;
  setup.updateCaptionFunc = updateCaptionFunc;
  setup.progressFunc = progressFunc;
  setup.tileResultFunc = tileResultFunc;
  setup.geoToProject = geoToProject;
  setup.projectToGeo = projectToGeo;
  return SetUp(setup);
}

// Set-up with the outline and the holes as point lists, which must outlive the set-up because only
// their pointers are kept. No polygon is passed on; SetAreaPolygon takes the outline from the
// points.
int CAreaVorler::Initialize(SmartRGBToGray_Channel channel, const double* origin, double avgGSD,
                            CString areaName, CString outputFolder, CArray<imageStruct*>* images,
                            CString refPath, CArray<Wml::Point2<double>>* areaPoints,
                            CArray<CArray<Wml::Point2<double>>*>* holePoints,
                            CArray<Wml::Point3<double>>* tiePoints, int* cancel, CProgressCtrl* progress,
                            uint64_t drawing, uint64_t tileLayer, LogFunc logFunc,
                            UpdateCloudFunc updateCloudFunc, UpdateCaptionFunc updateCaptionFunc,
                            OGRCoordinateTransformation* geoToProject,
                            OGRCoordinateTransformation* projectToGeo) {
  AreaSetupOptions setup;
  setup.channel = channel;
  if (origin) std::copy(origin, origin + 3, setup.origin.begin());
  setup.avgGSD = avgGSD;
  setup.areaName = areaName;
  setup.outputFolder = outputFolder;
  setup.images = images;
  setup.refPath = refPath;
  setup.areaPoints = areaPoints;
  setup.holePoints = holePoints;
  setup.tiePoints = tiePoints;
  setup.cancel = cancel;
  setup.progress = progress;
  setup.drawing = drawing;
  setup.tileLayer = tileLayer;
  setup.logFunc = logFunc;
  setup.updateCloudFunc = updateCloudFunc;
  setup.updateCaptionFunc = updateCaptionFunc;
  // This overload takes no progress or tile-result callback: those set before stay.
  setup.progressFunc = m_State->progressFunc;
  // Handed through the options because KeepSetupOptions overwrites both callbacks in the state
  // with whatever the options hold.
  setup.tileResultFunc = m_State->tileResultFunc;
  setup.geoToProject = geoToProject;
  setup.projectToGeo = projectToGeo;
  return SetUp(setup);
}

// Runs the set-up in an order where each step needs the ones before: options, output folder, image
// check, reference surface, geometry, GSD checks, then the point locators. Returns 1 when all of
// it succeeded. A refusal is logged and returns 0 at once, leaving the state filled only as far as
// the set-up got, so no tile may be laid after it.
int CAreaVorler::SetUp(const AreaSetupOptions& setup) {
  State& s = *m_State;
  // This must come first: LogRefusal takes the area name and the report targets from the state,
  // and the folder check reads the output folder there.
  KeepSetupOptions(setup);
  if (!EnsureFolder(s.outputFolder)) {
    LogRefusal("the output folder %s cannot be created", s.outputFolder.GetString());
    return 0;
  }

  s.projectImages = setup.images;
  if (!CheckImages()) return 0;
  std::string refusal;
  s.refDataset.reset(OpenLocalRaster(setup.refPath.GetString(), &refusal));
  if (!s.refDataset) {
    // OpenLocalRaster gives a reason when it has one to tell; an empty text leaves only the
    // general message that the file did not open.
    if (refusal.empty()) {
      LogRefusal("the reference surface %s cannot be opened", setup.refPath.GetString());
    } else {
      LogRefusal("the reference surface %s", refusal.c_str());
    }
    return 0;
  }
  s.refPath = setup.refPath;
  // On failure GDAL may still fill in its default transform (0, 1, 0, 0, 0, 1), which would pass
  // for real georeferencing. Six zeros mark the case plainly.
  if (s.refDataset->GetGeoTransform(s.refGeoTransform) != CE_None)
    for (double& term : s.refGeoTransform) term = 0.0;
  // The result is ignored on purpose: without a working copy the set-up goes on, and the null
  // dataset in refCopies records that there is none.
  MakeReferenceWorkingCopy();
  KeepReportTargets(setup);

  // No hole polygon is passed, so holes can come only from the point lists in s.holePoints.
  if (!InitGeometry(setup.area, nullptr)) return 0;
  // The tile grid has one cell per GSD: without one no tile can be laid.
  if (!(s.avgGSD > 0.0)) {
    // The negated comparison also catches NaN. A given GSD of exactly 0 has been replaced by the
    // mean of the image samples by now, if there were any; a negative one arrives here unchanged.
    LogRefusal("no ground sample distance is known (given %g, and no image gave a sample)", setup.avgGSD);
    return 0;
  }
  const std::string gsdDefect = GsdSetupDefect(s.avgGSD, s.bounds);
  if (!gsdDefect.empty()) {
    LogRefusal("%s", gsdDefect.c_str());
    return 0;
  }

  s.results = Reconstruction_Results();
  // This is the area of the bounding rectangle, not of the outline, and holes are not taken off.
  // Bounds of 100 to 300 in x and 50 to 150 in y give 200 x 100 = 20000 for any shape inside them.
  s.results.area = (s.bounds[3] - s.bounds[2]) * (s.bounds[1] - s.bounds[0]);
  s.results.areaName = s.areaName;

  BuildTiePoints(setup.tiePoints);
  // Needs the image list, the seen points and the mesh locator that InitGeometry filled.
  BuildImageCentres();
  ClearObjectCaches();
  return 1;
}

// Moves the options into the state and drops what an earlier set-up made, so that the same object
// can be set up again. The pointers are borrowed, not copied in depth.
void CAreaVorler::KeepSetupOptions(const AreaSetupOptions& setup) {
  State& s = *m_State;
  s.progressFunc = setup.progressFunc;
  s.tileResultFunc = setup.tileResultFunc;
  s.areaPoints = setup.areaPoints;
  s.holePoints = setup.holePoints;
  // The release stands before the assignments below, so that it cannot touch the new values, such
  // as the GSD and the area name.
  ReleaseAreaState();
  s.grayChannel = setup.channel;
  std::copy(setup.origin.begin(), setup.origin.end(), s.origin);
  s.avgGSD = setup.avgGSD;
  s.areaName = setup.areaName;
  s.outputFolder = setup.outputFolder;
  s.cancel = setup.cancel;
  s.drawing = setup.drawing;
  s.tileLayer = setup.tileLayer;
  s.geoToProject = setup.geoToProject;
  s.projectToGeo = setup.projectToGeo;
  s.threads = 1;
  // The log callback and the feedback are needed for the refusals of the set-up, before the
  // other report targets are kept (KeepReportTargets).
  s.logFunc = setup.logFunc;
  s.feedback = setup.feedback;
}

// Called once the reference surface is open; a set-up refused before that point does not get here.
void CAreaVorler::KeepReportTargets(const AreaSetupOptions& setup) {
  State& s = *m_State;
  s.progress = setup.progress;
  s.updateCloudFunc = setup.updateCloudFunc;
  s.updateCaptionFunc = setup.updateCaptionFunc;
}

// Stops at the first image with a refused path or a defect and logs it, so one bad record refuses
// the whole set-up. Null entries are skipped. A null list passes here and is refused later by
// InitGeometry.
bool CAreaVorler::CheckImages() const {
  const State& s = *m_State;
  for (INT_PTR i = 0; s.projectImages && i < s.projectImages->GetSize(); ++i) {
    const imageStruct* image = (*s.projectImages)[i];
    if (!image) continue;
    const std::string refusal = LocalPathRefusal(image->path.GetString());
    if (!refusal.empty()) {
      LogRefusal("image %s: %s", image->name.GetString(), refusal.c_str());
      return false;
    }
    const std::string defect = ImageSetupDefect(*image);
    if (defect.empty()) continue;
    LogRefusal("image %s: %s", image->name.GetString(), defect.c_str());
    return false;
  }
  return true;
}

// Puts the copy under the reference's name with _0 added: dem.tif becomes dem_0.tif in the output
// folder. Returns 1 when the copy was made, 0 when not; in both cases refCopies then holds exactly
// one entry.
int CAreaVorler::MakeReferenceWorkingCopy() {
  State& s = *m_State;
  // The copy goes into the area's own folder, never beside the user's reference file.
  const std::filesystem::path reference(s.refPath.GetString());
  const std::filesystem::path path = std::filesystem::path(s.outputFolder.GetString()) /
                                     (reference.stem().string() + "_0" + reference.extension().string());
  State::ReferenceCopy copy;
  copy.dataset = WriteWorkingCopy(*s.refDataset, path);
  copy.path = path.string();
  // Set only when the copy was really written. After a failure the path may name a file that was
  // there before, and the release must not delete that one.
  copy.created = copy.dataset != nullptr;
  const int made = copy.created ? 1 : 0;
  s.refCopies.clear();
  s.refCopies.push_back(std::move(copy));
  return made;
}

// Finds the outline, the bounds, the holes and the images that see the area, and derives the GSD
// when none was given. The polygon and the mesh locators must exist before the image loop, since
// both sampling methods read them. Returns 0 after logging when there is no image list, no outline
// or no image that sees the area.
int CAreaVorler::InitGeometry(CPgon* area, CPgon* holes) {
  State& s = *m_State;
  if (!s.projectImages) {
    LogRefusal("no image list was given");
    return 0;
  }
  s.areaPolygon.reset();
  s.holePolygon.reset();
  // A polygon without area is treated like none, so that the bounds come from the image footprints
  // instead.
  if (area && area->GetArea() == 0.0) area = nullptr;

  if (!SetAreaPolygon(area)) {
    LogRefusal("the area has no outline, and no image footprint on the drawing bounds it");
    return 0;
  }
  // The holes are merged into one polygon, so overlapping holes count once; the point lists win
  // over the polygon argument. They are not cut out of areaPolygon, so an image that sees only a
  // hole is still kept as seeing the area.
  if (s.holePoints) {
    for (INT_PTR i = 0; i < s.holePoints->GetSize(); ++i) {
      if (!(*s.holePoints)[i]) continue;
      std::unique_ptr<CPgon> hole = PolygonFromPoints(*(*s.holePoints)[i]);
      if (!s.holePolygon)
        s.holePolygon = std::move(hole);
      else
        s.holePolygon = std::make_unique<CPgon>(*s.holePolygon | *hole);
    }
  } else if (holes && holes->GetArea() != 0.0) {
    s.holePolygon = std::make_unique<CPgon>(*holes);
  }

  CCellCentreSurfaceSampler sampler(s.refDataset.get());
  BuildReferenceLocators();

  s.images.RemoveAll();
  s.seenPoints.RemoveAll();
  double gsdSum = 0.0;
  int gsdCount = 0;
  for (INT_PTR i = 0; i < s.projectImages->GetSize(); ++i) {
    GRV_PumpMessages();
    imageStruct* image = (*s.projectImages)[i];
    if (!image) continue;
    image->score = 0.0;
    Wml::Point3<double> seenAt;
    bool seen = SampleImage(*image, gsdSum, gsdCount, seenAt);
    // The pixel grid can step over a small area. In an image 10000 pixels wide the samples lie
    // 1000 pixels apart, so an area 300 pixels across may fall between them. The second attempt
    // goes the other way and projects the area's vertices into the image.
    if (!seen) seen = TryAreaVertices(*image, sampler, gsdSum, gsdCount, seenAt);
    if (seen) {
      // Both arrays grow together: entry i of seenPoints belongs to entry i of images, and
      // BuildImageCentres relies on it.
      s.images.Add(image);
      s.seenPoints.Add(seenAt);
    }
  }
  // A GSD given by the caller is kept. Otherwise this is the mean over samples, not over images: 8
  // samples of 0.10 from one image and 2 of 0.20 from another give 1.2 / 10 = 0.12, not 0.15.
  if (gsdCount > 0 && s.avgGSD == 0.0) s.avgGSD = gsdSum / gsdCount;
  if (s.images.GetSize() == 0) {
    LogRefusal("no image sees the area (%d images tried)%s", static_cast<int>(s.projectImages->GetSize()),
               WhyNoImageSeesTheArea().c_str());
    return 0;
  }
  return 1;
}

// Looks for a likely cause after every image has failed. The text starts with a colon because it
// is appended to the refusal; it is empty when no cause was found. It needs the mesh and the
// bounds that InitGeometry left in the state.
std::string CAreaVorler::WhyNoImageSeesTheArea() const {
  const State& s = *m_State;
  if (!s.refMesh || s.refMesh->GetNumberOfPoints() == 0) return ": the reference surface has no valid height";
  double mesh[6];
  s.refMesh->GetBounds(mesh);
  // Two boxes are apart when one ends before the other begins in x or in y. Boxes that overlap in
  // part, or only touch, pass this test.
  if (mesh[0] > s.bounds[1] || mesh[1] < s.bounds[0] || mesh[2] > s.bounds[3] || mesh[3] < s.bounds[2])
    return ": the reference surface does not cover the area";
  // Rational polynomial images are reached through the project-to-geographic transformation: test it
  // at the area's centre against the first such image's coefficients.
  for (INT_PTR i = 0; i < s.projectImages->GetSize(); ++i) {
    const imageStruct* image = (*s.projectImages)[i];
    if (!image || !image->hRpc || !s.projectToGeo) continue;
    double x = (s.bounds[0] + s.bounds[1]) / 2, y = (s.bounds[2] + s.bounds[3]) / 2;
    // The caller's transformation object is shared and not made for concurrent use, so this mutex
    // guards it here as it does in TryAreaVertices.
    std::lock_guard<std::mutex> lock(CriticalSections::RpcTransform);
    if (!s.projectToGeo->Transform(1, &x, &y)) return ": the project-to-geographic transformation fails";
    const GDALRPCInfo& rpc = image->rpcInfo;
    // The coefficients are valid within offset plus or minus scale. With offsets of longitude 10
    // and latitude 50 and scales of 0.1, a transformed centre of (50, 10) lies outside, but inside
    // once swapped, which shows that the axes are reversed.
    const auto inside = [&rpc](double longitude, double latitude) {
      return std::fabs(longitude - rpc.dfLONG_OFF) <= std::fabs(rpc.dfLONG_SCALE) &&
             std::fabs(latitude - rpc.dfLAT_OFF) <= std::fabs(rpc.dfLAT_SCALE);
    };
    if (!inside(x, y) && inside(y, x))
      return ": the coordinate transformation gives latitude before longitude (set the traditional GIS axis "
             "order)";
    return "";
  }
  return "";
}

// Takes a printf-style format, so a CString must be passed through GetString. It reads the area
// name and the report targets from the state and works only after KeepSetupOptions.
void CAreaVorler::LogRefusal(const char* format, ...) const {
  va_list args;
  va_start(args, format);
  // The message is formatted here and then passed on as a plain %s argument, so a percent sign in
  // a path or an image name is not read as a format a second time.
  const std::string text = FormatLogText(format, args);
  va_end(args);
  CCallbackFeedback callbacks(Callbacks());
  WriteAreaLog(FeedbackFor(nullptr, callbacks),
               AreaLogLine(m_State->areaName, "set-up refused: %s", text.c_str()));
}

// Takes the outline from the first source there is: the point list, the polygon, or the box round
// the image footprints. False means that no source gave a point; s.bounds is written only on
// success.
bool CAreaVorler::SetAreaPolygon(CPgon* area) {
  State& s = *m_State;
  double bounds[4] = {kInitialBound, -kInitialBound, kInitialBound, -kInitialBound};
  auto extend = [&bounds](double x, double y) {
    bounds[0] = std::min(bounds[0], x);
    bounds[1] = std::max(bounds[1], x);
    bounds[2] = std::min(bounds[2], y);
    bounds[3] = std::max(bounds[3], y);
  };
  // A point list that is given but empty does not fall through to the other sources: the bounds
  // stay inverted and the test at the end returns false.
  if (s.areaPoints) {
    for (INT_PTR i = 0; i < s.areaPoints->GetSize(); ++i)
      extend((*s.areaPoints)[i].X(), (*s.areaPoints)[i].Y());
    s.areaPolygon = PolygonFromPoints(*s.areaPoints);
  } else if (area) {
    s.areaPolygon = std::make_unique<CPgon>(*area);
    // Every contour that can be read widens the bounds, so an area of several separate parts gets
    // one box round all of them.
    for (int c = 0; c < area->GetContourCount(); ++c) {
      const Wml::Point2<double>* vertices = nullptr;
      int count = 0;
      if (!area->GetContour(c, vertices, count)) continue;
      for (int v = 0; v < count; ++v) extend(vertices[v].X(), vertices[v].Y());
    }
  } else {
    // No area: the images' footprints on the drawing bound it.
    CDrawingAccess* kit = GetDrawingAccess();
    // Without drawing access the loop does not run, the bounds stay inverted and the function
    // returns false. Images that are null or have no readable footprint add nothing.
    for (INT_PTR i = 0; kit && i < s.projectImages->GetSize(); ++i) {
      std::vector<Wml::Point2<double>> vertices;
      if ((*s.projectImages)[i] &&
          kit->PlineGetVertices(s.drawing, (*s.projectImages)[i]->hFootprint, vertices))
        for (const Wml::Point2<double>& vertex : vertices) extend(vertex.X(), vertex.Y());
    }
    if (bounds[0] > bounds[1] || bounds[2] > bounds[3]) return false;
    // The area becomes the full rectangle round all footprints, which also takes in ground between
    // them that no footprint covers.
    const Wml::Point2<double> corners[4] = {
        {bounds[0], bounds[2]}, {bounds[1], bounds[2]}, {bounds[1], bounds[3]}, {bounds[0], bounds[3]}};
    s.areaPolygon = std::make_unique<CPgon>(corners, 4);
  }
  if (bounds[0] > bounds[1] || bounds[2] > bounds[3]) return false;
  s.bounds[0] = bounds[0];
  s.bounds[1] = bounds[1];
  s.bounds[2] = bounds[2];
  s.bounds[3] = bounds[3];
  return true;
}

// Builds the reference mesh with its cell locator for ray cuts, then a flattened copy with a point
// locator for searches in plan. Without a mesh, or with one that has no points, the flat locator
// is not made, so its users must expect null.
void CAreaVorler::BuildReferenceLocators() {
  State& s = *m_State;
  // The builder returns an object that already carries one reference. TakeReference adopts it; a
  // plain assignment would add a second one and the mesh would never be freed.
  s.refMesh.TakeReference(BuildReferenceMesh(s.refDataset.get()));
  if (!s.refMesh) return;
  s.refMeshLocator.TakeReference(NewReferenceMeshLocator(s.refMesh));

  s.refMeshFlat = vtkSmartPointer<vtkPolyData>::New();
  // The copy must be deep: a shallow one shares its points with refMesh, and setting the heights
  // to 0 below would flatten the real surface too.
  s.refMeshFlat->DeepCopy(s.refMesh);
  vtkPoints* points = s.refMeshFlat->GetPoints();
  for (vtkIdType id = 0; points && id < points->GetNumberOfPoints(); ++id) {
    double p[3];
    points->GetPoint(id, p);
    points->SetPoint(id, p[0], p[1], 0.0);
  }
  if (!points || points->GetNumberOfPoints() == 0) return;
  s.refMeshFlatLocator = vtkSmartPointer<vtkPointLocator>::New();
  s.refMeshFlatLocator->SetDataSet(s.refMeshFlat);
  // Built here, on one thread, so that later nearest-point queries may run concurrently.
  s.refMeshFlatLocator->BuildLocator();
}

// Shoots rays through a grid of pixels and keeps those that meet the mesh inside the area. Each
// row gives one GSD sample at most, and seenAt is the first hit, left untouched when there is
// none. False also covers images that cannot be sampled. The sums are the caller's running totals
// over all images.
bool CAreaVorler::SampleImage(imageStruct& image, double& gsdSum, int& gsdCount,
                              Wml::Point3<double>& seenAt) {
  const State& s = *m_State;
  const bool rpc = image.hRpc != nullptr;
  int width = 0, height = 0;
  if (!SampleableRasterSize(image, width, height)) return false;
  // 64-bit steps: a step added to a position near INT_MAX must not wrap round.
  const int64_t columnStep = width / kSamplingDivisions, rowStep = height / kSamplingDivisions;

  bool seen = false;
  bool estimated = false;
  double rpcGsd = kGsdNotMeasured;
  // The steps are whole pixels: a height of 4000 gives rows 0, 400 and so on to 3600, while 4005
  // has the same step and adds row 4000. The size check ensures that a step is at least 1; with 0
  // the loop would not end.
  for (int64_t row = 0; row < height; row += rowStep) {
    GRV_PumpMessages();
    for (int64_t column = 0; column < width; column += columnStep) {
      const Wml::Point2<double> pixel(static_cast<double>(column), static_cast<double>(row));
      Wml::Point3<double> hit;
      if (rpc) {
        if (!IntersectImageRayWithSurface(&image, s.refMeshLocator, s.geoToProject, pixel, hit)) continue;
      } else {
        const Wml::Point3<double> centre = image.pOrientation->GetN();
        const Wml::Vector3<double> ray = image.pOrientation->PixToVec3d(pixel) * kRayLength;
        const double from[3] = {centre.X(), centre.Y(), centre.Z()};
        const double to[3] = {centre.X() + ray.X(), centre.Y() + ray.Y(), centre.Z() + ray.Z()};
        double point[3];
        if (!IntersectSegmentWithSurface(s.refMeshLocator, from, to, point)) continue;
        hit = Wml::Point3<double>(point[0], point[1], point[2]);
      }
      // A hit outside the outline does not end the row, as a later column may still reach the
      // area.
      if (!s.areaPolygon->PtInPolygon(hit.X(), hit.Y())) continue;
      if (!seen) seenAt = hit;
      seen = true;
      if (rpc) {
        // The estimate belongs to the image, not to the row: measured once.
        if (!estimated) rpcGsd = EstimateRpcImageGsd(&image, s.geoToProject, s.refMeshLocator);
        estimated = true;
        // The one estimate is added again for each row that hits, so an RPC image weighs in the
        // mean by its rows, as a frame image does. An image whose GSD could not be measured still
        // counts as seen but adds no sample.
        if (rpcGsd != kGsdNotMeasured) {
          gsdSum += rpcGsd;
          ++gsdCount;
        }
      } else {
        gsdSum += FrameGsd(*image.pOrientation, hit);
        ++gsdCount;
      }
      // One hit settles the row, which saves the remaining rays and keeps the row to one sample.
      break;
    }
  }
  return seen;
}

// Projects the area's vertices, at their reference height, into the image and stops at the first
// that falls on the raster. It thus adds one GSD sample at most. An area whose vertices all lie
// outside the image, or have no height, gives false even if its inside is visible.
bool CAreaVorler::TryAreaVertices(imageStruct& image, CCellCentreSurfaceSampler& sampler, double& gsdSum,
                                  int& gsdCount, Wml::Point3<double>& seenAt) {
  const State& s = *m_State;
  const bool rpc = image.hRpc != nullptr;
  int width = 0, height = 0;
  if (!SampleableRasterSize(image, width, height)) return false;

  for (int c = 0; c < s.areaPolygon->GetContourCount(); ++c) {
    const Wml::Point2<double>* vertices = nullptr;
    int count = 0;
    if (!s.areaPolygon->GetContour(c, vertices, count)) continue;
    for (int v = 0; v < count; ++v) {
      const Wml::Point2<double>& vertex = vertices[v];
      const double height0 = sampler.GetDemHeight(vertex);
      // Without a reference height the vertex has no ground point to project, so the next one is
      // tried.
      if (height0 == kNoDataHeight) continue;
      const Wml::Point3<double> ground(vertex.X(), vertex.Y(), height0);
      double x = 0.0, y = 0.0;
      if (rpc) {
        double z = height0;
        x = vertex.X();
        y = vertex.Y();
        int success = 0;
        // The lock covers the coordinate transformation and the RPC call and ends with this block,
        // before the GSD estimate further down.
        std::lock_guard<std::mutex> lock(CriticalSections::RpcTransform);
        if (s.projectToGeo && !s.projectToGeo->Transform(1, &x, &y)) continue;
        // TRUE selects the direction from ground to image: x, y and z go in as longitude, latitude
        // and height, and x and y come back as pixel and line. The height is the reference height
        // as it stands, since the transformation above was given only x and y.
        GDALRPCTransform(image.hRpc, TRUE, 1, &x, &y, &z, &success);
        if (!success) continue;
      } else {
        Wml::Point2<double> pixel = image.pOrientation->Pt3dToPix(ground);
        // An orientation without distortion projects into the ideal image; the raster is the raw one.
        if (image.pPassport && !image.pOrientation->HasDistortion())
          pixel = image.pPassport->IdealToRawPixel(pixel);
        x = pixel.X();
        y = pixel.Y();
      }
      // The vertex must fall on the image, for RPC images as for frame images.
      if (!(x >= 0.0 && x < width && y >= 0.0 && y < height)) continue;
      // A projection that came out as NaN does not get here, because the range test above is
      // written as a negated condition.
      seenAt = ground;
      const double gsd = rpc ? EstimateRpcImageGsd(&image, s.geoToProject, s.refMeshLocator)
                             : FrameGsd(*image.pOrientation, ground);
      // The image sees the area even when its GSD could not be measured; only the sample is left
      // out.
      if (gsd != kGsdNotMeasured) {
        gsdSum += gsd;
        ++gsdCount;
      }
      return true;
    }
  }
  return false;
}

// Makes the tie-point set and its locator. Without tie points both are left alone, so a reader of
// tieLocator must check it for null.
void CAreaVorler::BuildTiePoints(CArray<Wml::Point3<double>>* tiePoints) {
  State& s = *m_State;
  if (!tiePoints || tiePoints->GetSize() == 0) return;
  vtkNew<vtkPoints> points;
  // VTK points are single precision by default. At a northing of 5,000,000 that resolves only 0.5,
  // too coarse for project coordinates.
  points->SetDataTypeToDouble();
  for (INT_PTR i = 0; i < tiePoints->GetSize(); ++i)
    points->InsertNextPoint((*tiePoints)[i].X(), (*tiePoints)[i].Y(), (*tiePoints)[i].Z());
  s.tiePoints = vtkSmartPointer<vtkPolyData>::New();
  s.tiePoints->SetPoints(points);
  s.tieLocator = vtkSmartPointer<vtkPointLocator>::New();
  s.tieLocator->SetDataSet(s.tiePoints);
  s.tieLocator->BuildLocator();
}

// Gives each image of s.images one plan position: the projection centre of a frame image, or the
// ground point of an RPC image's centre pixel. One point is added per pass, so the id a
// nearest-point query returns can be used directly as an index into s.images.
void CAreaVorler::BuildImageCentres() {
  State& s = *m_State;
  vtkNew<vtkPoints> points;
  points->SetDataTypeToDouble();
  for (INT_PTR i = 0; i < s.images.GetSize(); ++i) {
    const imageStruct* image = s.images[i];
    Wml::Point3<double> position = s.seenPoints[i];
    if (image->hRpc) {
      const Wml::Point2<double> centre(image->width / 2, image->height / 2);
      Wml::Point3<double> ground;
      // A centre ray that misses keeps the point where the image was seen, so that every image
      // has its point and point ids stay positions in s.images.
      if (IntersectImageRayWithSurface(image, s.refMeshLocator, s.geoToProject, centre, ground))
        position = ground;
    } else {
      // The orientation cannot be null here: SampleableRasterSize refuses a frame image without
      // one, so such an image never entered s.images.
      position = image->pOrientation->GetN();
    }
    // The height is set to 0 so that distances are measured in plan; queries must use z = 0 as
    // well, or their height would add to every distance.
    points->InsertNextPoint(position.X(), position.Y(), 0.0);
  }
  s.imageCentres = vtkSmartPointer<vtkPolyData>::New();
  s.imageCentres->SetPoints(points);
  s.imageCentreLocator = vtkSmartPointer<vtkPointLocator>::New();
  s.imageCentreLocator->SetDataSet(s.imageCentres);
  s.imageCentreLocator->BuildLocator();
}
