#include "app/project/creation/CProjectCreation.h"

#include <gdal_alg.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "app/common/SessionLog.h"
#include "app/project/CCellCornerSurfaceSampler.h"
#include "app/project/CLadrimoAppModel.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/CSampledSurface.h"
#include "app/project/CVorlImage.h"
#include "app/project/ProjectNames.h"
#include "app/project/ReferenceSurface.h"
#include "platform/drawing/Cad.h"
#include "platform/mfc-ui/core/AfxMessageBox.h"
#include "platform/mfc/FilePaths.h"
#include "platform/tools/GRV_PumpMessages.h"
#include "platform/tools/GRV_Timer.h"
#include "platform/tools/LocalPaths.h"

namespace fs = std::filesystem;
using quivane::CStatus;

namespace {

// The start height that makes a ray search begin at the surface under the pixel.
constexpr double kStartFromSurface = CCellCornerSurfaceSampler::kNoHeight;
constexpr const char* kCreationFailed = "Project creation failed";

void Log(const char* text) {
  GRV_PumpMessages();
  LogSessionMessage(text);
}

// A save of the project failed (the save itself said so to the user): the log says which file.
CString NotWrittenLine(const CString& projectPath) {
  CString line;
  line.Format("%s: the project file %s could not be written", kCreationFailed, projectPath.GetString());
  return line;
}

// Why no reference surface could be made from SRTM tiles, and what the user can do about it.
CString NoSrtmTileMessage() {
  CString text;
  text.Format(
      "Unable to get SRTM dataset!\nNo SRTM tile in %s covers the images.\nChoose the folder of the SRTM "
      "tiles with \"Set Reference Dataset Source\", or choose a reference surface file.",
      SrtmSupportFolders().front().string().c_str());
  return text;
}

bool LessNoCase(const CString& a, const CString& b) { return a.CompareNoCase(b) < 0; }

}  // namespace

// What step 10 measures of the kept images, for the reference grid.
struct CProjectCreation::Sampling {
  CSampledSurface tile;  // the SRTM tile and its sampler (no user DEM)
  CGroundBox box;
  double largestGsd = -DBL_MAX;
  int largestWidth = 0;
  int largestHeight = 0;
};

CProjectCreation::CProjectCreation(CLadrimoDoc& document, CProjectCreationUi& ui,
                                   TProgressTimeToComplete* progress)
    : m_Document(document), m_Ui(ui), m_pProgress(progress ? progress : &m_OwnProgress) {}

int CProjectCreation::UtmZoneCode(double longitude, double latitude) {
  const int zone = std::clamp(static_cast<int>(std::floor(longitude / 6.0)) + 31, 1, 60);
  CString name;
  name.Format(latitude >= 0.0 ? "%d N" : "%d S", zone);
  return CLadrimoAppModel::ZoneNameToCode(name);
}

void CProjectCreation::SetProgress(int upper, bool restartClock) {
  if (restartClock) m_pProgress->RestartClock();
  m_pProgress->SetRange32(0, upper);
  m_pProgress->SetPos(0);
}

CStatus CProjectCreation::Fail(const char* logLine, const char* message, UINT icon) {
  DiscardProjectFolder();
  if (logLine) Log(logLine);
  if (message) AfxMessageBox(message, MB_OK | icon);
  return CStatus::Failed(logLine ? logLine : "");
}

// The dialog made the project folder for this project alone (it refuses a folder that exists), so
// everything in it is this creation's: a failed creation leaves no stub that would block the name.
void CProjectCreation::DiscardProjectFolder() {
  if (m_CreatedFolder.IsEmpty()) return;
  std::error_code error;
  fs::remove_all(m_CreatedFolder.ToStdString(), error);
  m_CreatedFolder.Empty();
}

BOOL CProjectCreation::Run() {
  CLadrimoAppModel* app = m_Document.m_pApp;
  if (app && app->m_SkipCreationDialog) {
    app->m_SkipCreationDialog = FALSE;  // the Gamrel import fills the document itself
    return TRUE;
  }
  return Create() ? TRUE : FALSE;
}

CStatus CProjectCreation::Create() {
  CNewProjectChoice choice;
  if (!m_Ui.AskNewProject(choice)) return Fail("Project creation canceled by user", nullptr, 0);
  m_CreatedFolder = choice.projectFolder;
  GRV_StartTimer();
  m_Document.m_ProjectFolder = choice.projectFolder + "/";
  m_Document.m_ProjectName = choice.projectName;
  CStringArray paths;
  paths.Copy(choice.imagePaths);
  std::sort(paths.begin(), paths.end(), LessNoCase);

  if (CStatus settled = SettleCoordinateSystem(choice, paths); !settled) return settled;
  if (!SaveEmptyProject(choice)) return Fail(kCreationFailed, nullptr, 0);
  if (CStatus added = AddImages(choice, paths); !added) return added;
  return CompleteProject();
}

// Steps 4 to 6: the project's centre and its coordinate system, confirmed by the user.
CStatus CProjectCreation::SettleCoordinateSystem(const CNewProjectChoice& choice, const CStringArray& paths) {
  if (!FindCentre(choice, paths)) return Fail("No oriented images", "No oriented Images", MB_ICONEXCLAMATION);
  if (!choice.passport && !SetSatelliteSystem()) {
    return Fail(kCreationFailed, "Unable to set coordinate transformation!", MB_ICONERROR);
  }
  if (choice.passport) OfferSurfaceSystem(choice.referenceSurfaceFile);
  if (!m_Ui.ConfirmCoordinateSystem(m_Document, m_Centre))
    return Fail("Project creation aborted by user", nullptr, 0);
  return CStatus::Ok();
}

// Steps 8 to 12: the SRTM tile (without a user DEM), the images, the reference surface, and the
// images registered on it.
CStatus CProjectCreation::AddImages(const CNewProjectChoice& choice, const CStringArray& paths) {
  Sampling sampling;
  const bool userDem = m_Document.m_ReferenceSurfaceSource == 1;
  if (!userDem) {
    if (!m_Document.m_pWgs84ToProject || !m_Document.m_pProjectToWgs84) {
      return Fail(kCreationFailed, "Unable to set coordinate transformation!", MB_ICONERROR);
    }
    RemoveQuietly(fs::path(m_Document.m_ProjectFolder.ToStdString()) / "srtm.tif");
    if (!FindSrtmTiles(m_Document, sampling.tile, &m_GroundPoints)) {
      return Fail("Unable to get SRTM dataset!", NoSrtmTileMessage(), MB_ICONERROR);
    }
  }

  ImageList kept = OrientImages(choice, LoadImages(paths), sampling);
  if (kept.size() < 2) return Fail(kCreationFailed, "Insufficient number of images", MB_ICONEXCLAMATION);

  // The reference surface: the grid from the tile, or the user's DEM.
  CString surfacePath = m_Document.m_UserDEMPath;
  if (!userDem) {
    const int side = m_pPassport ? std::max(m_pPassport->GetRasterWidth(), m_pPassport->GetRasterHeight())
                                 : std::max(sampling.largestWidth, sampling.largestHeight);
    // Without a grid (no image ray met the tile) the images are registered without a surface.
    BuildReferenceGrid(m_Document, surfacePath, sampling.tile.dataset.get(), sampling.tile.sampler.get(),
                       sampling.box, side, sampling.largestGsd, m_pProgress);
  }
  sampling.tile.Release();
  CSampledSurface surface;
  OpenReferenceSurface(m_Document, surfacePath, surface);
  if (!RegisterImages(std::move(kept), surface.sampler.get())) {
    return Fail(kCreationFailed, "Some problem adding images", MB_ICONEXCLAMATION);
  }
  return CStatus::Ok();
}

// Steps 13 and 14: the complete project is saved, handed to its window, saved again with the
// window's layers and becomes the user's.
CStatus CProjectCreation::CompleteProject() {
  m_Document.MakeHolesLayer();
  CadRegen(m_Document.m_hDrawing);
  CadExecute(m_Document.m_hDrawing, CadGetWindow(m_Document.m_hDrawing), kCadCmdZoomExtents);
  const CString projectPath = m_Document.GetPathName();
  if (!m_Document.OnSaveDocument(projectPath)) return Fail(NotWrittenLine(projectPath), nullptr, 0);

  if (!m_Ui.AttachWindow(m_Document)) return Fail(nullptr, nullptr, 0);
  if (!m_Document.OnSaveDocument(projectPath)) return Fail(NotWrittenLine(projectPath), nullptr, 0);
  std::error_code error;
  fs::create_directories(fs::path(projectPath.ToStdString()).parent_path() / "ScreenShot", error);
  m_CreatedFolder.Empty();              // the project is complete: it is the user's from now on
  m_Document.SetPathName(projectPath);  // only a complete project goes into the recent files
  Log("Project created - Session started");
  return CStatus::Ok();
}

// Step 4: the centre of the projection centres of frame images, or of the image corners of
// satellite images projected to the ground at height 0 (longitude, latitude); every such point
// is also a ground point for the tile search. FALSE when no image is oriented.
BOOL CProjectCreation::FindCentre(const CNewProjectChoice& choice, const CStringArray& paths) {
  SetProgress(static_cast<int>(paths.GetSize()), false);
  Wml::Point3<double> sum(0.0, 0.0, 0.0);
  int counted = 0;
  for (INT_PTR i = 0; i < paths.GetSize(); ++i) {
    m_pProgress->SetPos(static_cast<int>(i));
    GRV_PumpMessages();
    const CString key = ImageNameKey(paths[i]);
    CImageSize size;
    choice.imageSizes.Lookup(key, size);
    if (const auto* orientation = choice.orientations.PLookup(key)) {
      const Wml::Point3<double>& centre = orientation->value.GetN();
      sum = Wml::Point3<double>(sum.X() + centre.X(), sum.Y() + centre.Y(), sum.Z() + centre.Z());
      m_GroundPoints.Add(centre);
      ++counted;
    } else if (const auto* rpc = choice.rpcInfos.PLookup(key)) {
      Wml::Point3<double> centre;
      if (!AddRpcCorners(rpc->value, size, centre)) continue;
      sum = Wml::Point3<double>(sum.X() + centre.X(), sum.Y() + centre.Y(), sum.Z() + centre.Z());
      ++counted;
    }
  }
  m_pProgress->SetPos(0);
  if (counted == 0) return FALSE;
  m_Centre = Wml::Point3<double>(sum.X() / counted, sum.Y() / counted, sum.Z() / counted);
  return TRUE;
}

// The corners of a satellite image of size pixels projected to the ground at height 0 (longitude,
// latitude) become ground points, and centre their mean; corners that do not project are left out.
// FALSE when none projects.
BOOL CProjectCreation::AddRpcCorners(const GDALRPCInfo& rpc, const CImageSize& size,
                                     Wml::Point3<double>& centre) {
  GDALRPCInfo info = rpc;
  void* transformer = GDALCreateRPCTransformer(&info, FALSE, 0.0, nullptr);
  if (!transformer) return FALSE;
  double x[4] = {0.0, static_cast<double>(size.cx), static_cast<double>(size.cx), 0.0};
  double y[4] = {0.0, 0.0, static_cast<double>(size.cy), static_cast<double>(size.cy)};
  double z[4] = {0.0, 0.0, 0.0, 0.0};
  int success[4] = {0, 0, 0, 0};
  GDALRPCTransform(transformer, FALSE, 4, x, y, z, success);
  GDALDestroyRPCTransformer(transformer);
  Wml::Point3<double> corners(0.0, 0.0, 0.0);
  int projected = 0;
  for (int corner = 0; corner < 4; ++corner) {
    if (!success[corner] || !std::isfinite(x[corner]) || !std::isfinite(y[corner])) continue;
    m_GroundPoints.Add(Wml::Point3<double>(x[corner], y[corner], z[corner]));
    corners = Wml::Point3<double>(corners.X() + x[corner], corners.Y() + y[corner], corners.Z() + z[corner]);
    ++projected;
  }
  if (projected == 0) return FALSE;
  centre = Wml::Point3<double>(corners.X() / projected, corners.Y() / projected, corners.Z() / projected);
  return TRUE;
}

// Step 5: satellite images get UTM on WGS84 in the zone of their centre; the centre and the
// ground points move into it. FALSE when GDAL cannot transform into the system.
BOOL CProjectCreation::SetSatelliteSystem() {
  CLadrimoAppModel* app = m_Document.m_pApp;
  m_Document.m_ZoneCode = UtmZoneCode(m_Centre.X(), m_Centre.Y());
  m_Document.SetDatum(app ? app->FindDatumByName("World Geodetic System 1984") : EPSGDatum());
  m_Document.m_ProjectionCode = 1;
  m_Document.m_UnitCode = 0;
  if (!m_Document.RebuildTransformations()) return FALSE;
  OGRCoordinateTransformation* toProject = m_Document.m_pWgs84ToProject;
  double x = m_Centre.X(), y = m_Centre.Y();
  if (!toProject->Transform(1, &x, &y)) return FALSE;
  m_Centre = Wml::Point3<double>(x, y, m_Centre.Z());
  // Points that do not transform cannot place a tile: they are dropped.
  CArray<Wml::Point3<double>> moved;
  for (const Wml::Point3<double>& point : m_GroundPoints) {
    double px = point.X(), py = point.Y();
    if (toProject->Transform(1, &px, &py) && std::isfinite(px) && std::isfinite(py)) {
      moved.Add(Wml::Point3<double>(px, py, point.Z()));
    }
  }
  m_GroundPoints.Copy(moved);
  return TRUE;
}

// A frame project has no coordinate system yet: the user's reference surface, which must lie in
// the project's system, offers its own (when it has a projected one) for the user to confirm.
void CProjectCreation::OfferSurfaceSystem(const CString& surfacePath) {
  if (surfacePath.IsEmpty() || m_Document.m_ProjectionCode >= 0) return;
  const GDALDatasetUniquePtr surface(OpenLocalRaster(surfacePath));
  if (!surface) return;
  const OGRSpatialReference* system = surface->GetSpatialRef();
  if (system && system->IsProjected()) m_Document.TakeCoordinateSystem(*system);
}

// Step 7: the passport and the reference-surface choice go into the document, which is saved as
// <folder>/<name>.qzr.
BOOL CProjectCreation::SaveEmptyProject(CNewProjectChoice& choice) {
  CString name;
  CCameraPassport* passport = nullptr;
  for (POSITION position = m_Document.m_Passports.GetStartPosition(); position;) {
    m_Document.m_Passports.GetNextAssoc(position, name, passport);
    delete passport;
  }
  m_Document.m_Passports.RemoveAll();
  if (choice.passport) {
    m_pPassport = choice.passport.release();
    m_Document.m_Passports.SetAt(m_pPassport->GetName(), m_pPassport);
  }
  if (choice.referenceSurfaceFile.IsEmpty()) {
    m_Document.m_ReferenceSurfaceSource = 0;
  } else {
    m_Document.m_ReferenceSurfaceSource = 1;
    m_Document.m_UserDEMPath = choice.referenceSurfaceFile;
  }
  const CString projectPath = CString(
      (fs::path(choice.projectFolder.ToStdString()) / (choice.projectName.ToStdString() + ".qzr")).string());
  m_Document.SetPathName(projectPath, FALSE);
  if (!m_Document.OnSaveDocument(projectPath)) return FALSE;
  // Images of a distorted camera are corrected through maps prepared once, for sensors of
  // fewer than 50 x 2^20 pixels (larger ones are corrected without them).
  if (m_pPassport && m_pPassport->NeedsImageCorrection()) {
    const long long megapixels =
        static_cast<long long>(m_pPassport->GetRasterWidth()) * m_pPassport->GetRasterHeight() / 1024 / 1024;
    if (megapixels < 50) m_pPassport->PrepareImageCorrection();
  }
  return TRUE;
}

// Step 9: every image that opens, with the passport when there is one.
CProjectCreation::ImageList CProjectCreation::LoadImages(const CStringArray& paths) {
  SetProgress(static_cast<int>(paths.GetSize()), true);
  m_pProgress->SetCurrentOperation("Importing images. Please wait..");
  ImageList loaded;
  for (INT_PTR i = 0; i < paths.GetSize(); ++i) {
    m_pProgress->SetPos(static_cast<int>(i));
    GRV_PumpMessages();
    std::unique_ptr<CVorlImage> image(m_Document.AddProjectImage(paths[i]));
    if (!image) continue;
    if (m_pPassport) {
      image->m_PassportName = m_pPassport->GetName();
      image->m_pPassport = m_pPassport;
    }
    loaded.push_back(std::move(image));
  }
  m_pProgress->SetCurrentOperation("");
  m_pProgress->SetPos(0);
  return loaded;
}

// Step 10: each loaded image takes its orientation or RPC record (the others are destroyed), and
// where its rays meet the reference tile it widens the ground box and gives its ground sample
// distance.
CProjectCreation::ImageList CProjectCreation::OrientImages(const CNewProjectChoice& choice, ImageList loaded,
                                                           Sampling& sampling) {
  SetProgress(static_cast<int>(loaded.size()), true);
  CCellCornerSurfaceSampler* sampler = sampling.tile.sampler.get();
  ImageList kept;
  for (size_t i = 0; i < loaded.size(); ++i) {
    m_pProgress->SetPos(static_cast<int>(i));
    GRV_PumpMessages();
    std::unique_ptr<CVorlImage> image = std::move(loaded[i]);
    const CString key = image->m_Name;
    CImageSize size;
    choice.imageSizes.Lookup(key, size);
    sampling.largestWidth = std::max(sampling.largestWidth, static_cast<int>(size.cx));
    sampling.largestHeight = std::max(sampling.largestHeight, static_cast<int>(size.cy));
    const auto* orientation = choice.orientations.PLookup(key);
    const auto* rpc = orientation ? nullptr : choice.rpcInfos.PLookup(key);
    if (orientation) {
      image->m_Orientation = orientation->value;
      if (sampler && m_pPassport) SampleFrameImage(*image, *sampler, sampling);
      kept.push_back(std::move(image));
    } else if (rpc && image->SetRpcInfo(rpc->value)) {
      if (sampler) SampleRpcImage(*image, size, *sampler, sampling);
      kept.push_back(std::move(image));
    }
    // Any other image is never registered in the document: it is destroyed here.
  }
  m_pProgress->SetPos(0);
  return kept;
}

// Where the centre ray of a frame image meets the tile, and its ground sample distance there.
void CProjectCreation::SampleFrameImage(const CVorlImage& image, CCellCornerSurfaceSampler& sampler,
                                        Sampling& sampling) const {
  Wml::Point3<double> ground;
  const Wml::Point2<double> centre(m_pPassport->GetRasterWidth() * 0.5, m_pPassport->GetRasterHeight() * 0.5);
  if (!sampler.IntersectImageRayWithDEM(image.m_Orientation, centre, ground, kStartFromSurface)) return;
  sampling.box.Add(ground.X(), ground.Y());
  const double gsd = (image.m_Orientation.GetN().Z() - ground.Z()) / m_pPassport->GetFocalLength() *
                     m_pPassport->GetPixelSize();
  sampling.largestGsd = std::max(sampling.largestGsd, gsd);
}

// Where the rays of the left and right ends of a satellite image's middle row meet the tile, and
// its ground sample distance along that row.
void CProjectCreation::SampleRpcImage(const CVorlImage& image, const CImageSize& size,
                                      CCellCornerSurfaceSampler& sampler, Sampling& sampling) const {
  Wml::Point3<double> left, right;
  const double middle = size.cy / 2.0;
  if (!sampler.IntersectRpcImageRayWithDEM(image.m_hRpcTransformer, m_Document.m_pWgs84ToProject,
                                           Wml::Point2<double>(0.0, middle), left, kStartFromSurface) ||
      !sampler.IntersectRpcImageRayWithDEM(image.m_hRpcTransformer, m_Document.m_pWgs84ToProject,
                                           Wml::Point2<double>(size.cx, middle), right, kStartFromSurface)) {
    return;
  }
  sampling.box.Add(left.X(), left.Y());
  sampling.box.Add(right.X(), right.Y());
  const double gsd = std::hypot(right.X() - left.X(), right.Y() - left.Y()) / size.cx;
  sampling.largestGsd = std::max(sampling.largestGsd, gsd);
}

// Step 12: each kept image is registered with its footprint. FALSE when one fails; the images
// not yet registered are then destroyed (those registered belong to the document).
BOOL CProjectCreation::RegisterImages(ImageList kept, CCellCornerSurfaceSampler* sampler) {
  SetProgress(static_cast<int>(kept.size()), false);
  for (size_t i = 0; i < kept.size(); ++i) {
    m_pProgress->SetPos(static_cast<int>(i));
    GRV_PumpMessages();
    if (!m_Document.RegisterImage(std::move(kept[i]), sampler)) {
      m_pProgress->SetPos(0);
      return FALSE;
    }
  }
  m_pProgress->SetPos(0);
  return TRUE;
}
