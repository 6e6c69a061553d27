// The Gamrel import, step by step (see the header for what it makes and its failures).
#include "app/project/CGamrelImport.h"

#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <cfloat>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "app/project/CCellCornerSurfaceSampler.h"
#include "app/project/CGamrelProjectFile.h"
#include "app/project/CLadrimoAppModel.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/CSampledSurface.h"
#include "app/project/CVorlImage.h"
#include "app/project/ReferenceSurface.h"
#include "app/project/TiePointHeightGrid.h"
#include "platform/drawing/Cad.h"
#include "platform/mfc-ui/core/AfxMessageBox.h"
#include "platform/mfc/FilePaths.h"
#include "platform/mfc/TProgressTimeToComplete.h"
#include "platform/photogrammetry/CCameraPassport.h"
#include "platform/tools/GRV_PumpMessages.h"

namespace fs = std::filesystem;
using quivane::CStatus;

namespace {

// The start height that makes a ray search begin at the surface under the pixel.
constexpr double kStartFromSurface = CCellCornerSurfaceSampler::kNoHeight;
constexpr const char* kProcessAborted = "Process aborted";
constexpr const char* kAbortedByUser = "Process aborted by the user";

// The file name of a path written on either system ("C:\flight\IMG_1.tif" gives "IMG_1.tif").
std::string FileNameOf(const CString& path) {
  const std::string text = path.ToStdString();
  const size_t separator = text.find_last_of("\\/");
  return separator == std::string::npos ? text : text.substr(separator + 1);
}

// The file of an image record: its path when a file is there, else the first of the folders that
// holds a file of its name; empty when none does.
std::string LocateImageFile(const CString& recorded, const std::vector<CString>& folders) {
  if (FileExists(recorded)) return recorded.ToStdString();
  for (const CString& folder : folders) {
    const fs::path candidate = fs::path(folder.ToStdString()) / FileNameOf(recorded);
    if (FileExists(candidate)) return candidate.string();
  }
  return std::string();
}

// The reference grid <name>_Ref.gtif from the SRTM tile over the ground that the images' centre
// rays meet; its path, empty when it was not made.
CString BuildSrtmReference(CLadrimoDoc& document, const std::vector<std::unique_ptr<CVorlImage>>& images,
                           GDALDataset* tile, CCellCornerSurfaceSampler* sampler,
                           TProgressTimeToComplete* progress) {
  CGroundBox box;
  double largestGsd = -DBL_MAX;
  int largestSide = 0;
  for (const auto& image : images) {
    const CCameraPassport* passport = image->m_pPassport;
    largestSide = std::max({largestSide, passport->GetRasterWidth(), passport->GetRasterHeight()});
    Wml::Point3<double> ground;
    const Wml::Point2<double> centre(passport->GetRasterWidth() * 0.5, passport->GetRasterHeight() * 0.5);
    if (!sampler->IntersectImageRayWithDEM(image->m_Orientation, centre, ground, kStartFromSurface)) continue;
    box.Add(ground.X(), ground.Y());
    largestGsd = std::max(largestGsd, (image->m_Orientation.GetN().Z() - ground.Z()) /
                                          passport->GetFocalLength() * passport->GetPixelSize());
  }
  CString path;
  BuildReferenceGrid(document, path, tile, sampler, box, largestSide, largestGsd, progress);
  return path;
}

// Why the file was refused, naming it (and the image, when one was refused).
CString ReadFailureMessage(const CGamrelProjectFile& file, CGamrelProjectFile::ReadResult result,
                           const CString& gbxPath) {
  CString message = CGamrelProjectFile::ResultMessage(result);
  message.AppendFormat("\n%s", gbxPath.GetString());
  if (result == CGamrelProjectFile::kNotFinite)
    message.AppendFormat("\nImage: %s", file.m_NotFiniteImage.GetString());
  return message;
}

}  // namespace

// The working data of one run.
struct CGamrelImport::Work {
  CGamrelProjectFile file;
  CString gbxPath;
  // Images made from the records, not yet registered (the import deletes them when it fails).
  std::vector<std::unique_ptr<CVorlImage>> created;
  CArray<Wml::Point3<double>> centres;
};

CGamrelImport::CGamrelImport(CLadrimoDoc& document, CGamrelImportUi& ui, TProgressTimeToComplete* progress)
    : m_Document(document), m_Ui(ui), m_pProgress(progress) {}

CStatus CGamrelImport::Fail(const char* message, UINT icon) {
  if (m_pProgress) {
    m_pProgress->SetText("");
    m_pProgress->SetPos(0);
  }
  GRV_PumpMessages();
  if (message) AfxMessageBox(message, MB_OK | icon);
  return CStatus::Failed(message ? message : "");
}

CStatus CGamrelImport::Abort(const char* logLine) {
  GRV_PumpMessages();
  m_Ui.Log(logLine);
  return CStatus::Failed(logLine);
}

BOOL CGamrelImport::Run(const CString& gbxPath) { return Import(gbxPath) ? TRUE : FALSE; }

CStatus CGamrelImport::Import(const CString& gbxPath) {
  Work work;
  work.gbxPath = gbxPath;
  CString userDem;
  m_Choice = kTiePointGrid;
  if (!m_Ui.AskReferenceSurface(m_Choice, userDem)) return Fail(kProcessAborted);
  if (CStatus read = ReadGbxFile(work); !read) return read;
  if (!ChooseProjectFile(gbxPath)) return Fail(kProcessAborted);
  m_Document.m_ReferenceSurfaceSource = m_Choice == kUserDem ? 1 : m_Choice == kTiePointGrid ? 2 : 0;
  if (m_Choice == kUserDem) m_Document.m_UserDEMPath = userDem;
  if (CStatus set = SetCoordinateSystem(work); !set) return set;
  AdoptPassports(work);
  if (CStatus found = FindImages(work); !found) return found;
  CString referencePath;
  if (CStatus made = MakeReferenceSurface(work, referencePath); !made) return made;
  if (CStatus registered = RegisterImages(work, referencePath); !registered) return registered;
  return SaveProject();
}

// The whole file first: nothing is written for a file that cannot be read.
CStatus CGamrelImport::ReadGbxFile(Work& work) {
  if (m_pProgress) {
    m_pProgress->RestartClock();
    m_pProgress->SetText("Importing images. Please wait..");
  }
  const CGamrelProjectFile::ReadResult read = work.file.Read(work.gbxPath, m_pProgress);
  if (read != CGamrelProjectFile::kRead) return Fail(ReadFailureMessage(work.file, read, work.gbxPath));
  if (m_pProgress) {
    m_pProgress->SetText("");
    m_pProgress->SetPos(0);
  }
  return CStatus::Ok();
}

// The reference surface of the choice: a grid from the SRTM tile under the images, the user's
// DEM or the tie-point grid; path receives its file (empty when none was made).
CStatus CGamrelImport::MakeReferenceSurface(Work& work, CString& path) {
  CSampledSurface srtm;
  if (m_Choice == kSrtmReference && !FindSrtmTiles(m_Document, srtm, &work.centres)) {
    m_Ui.Log("Unable to get SRTM dataset!");
    return Fail("Unable to get SRTM dataset!", MB_ICONSTOP);
  }
  if (work.created.size() < 2) return Fail("Insufficient number of images");
  if (m_Choice == kSrtmReference) {
    path = BuildSrtmReference(m_Document, work.created, srtm.dataset.get(), srtm.sampler.get(), m_pProgress);
  } else {
    path = BuildReference(work);
  }
  return CStatus::Ok();
}

// The images pass to the document with their footprints on the reference surface.
CStatus CGamrelImport::RegisterImages(Work& work, const CString& referencePath) {
  CSampledSurface reference;
  OpenReferenceSurface(m_Document, referencePath, reference);
  for (auto& image : work.created) {
    GRV_PumpMessages();
    if (!m_Document.RegisterImage(std::move(image), reference.sampler.get())) {
      return Fail("Some problem loading images");
    }
  }
  return CStatus::Ok();
}

// The complete project is saved, handed to its window and saved again with the window's layers.
CStatus CGamrelImport::SaveProject() {
  m_Document.MakeHolesLayer();
  CadRegen(m_Document.m_hDrawing);
  CadExecute(m_Document.m_hDrawing, CadGetWindow(m_Document.m_hDrawing), kCadCmdZoomExtents);
  const CString projectPath = m_Document.GetPathName();
  if (!m_Document.OnSaveDocument(projectPath)) return Fail("Unable to write the project file");
  // The frame has no window for the project: it closes the document without a word.
  if (!m_Ui.AttachWindow(m_Document)) return CStatus::Failed("the project has no window");
  // With the template layers the window made.
  if (!m_Document.OnSaveDocument(projectPath)) return Fail("Unable to write the project file");
  std::error_code error;
  fs::create_directories(fs::path(projectPath.ToStdString()).parent_path() / "ScreenShot", error);
  m_Document.SetPathName(projectPath);  // only a complete project goes into the recent files
  GRV_PumpMessages();
  m_Ui.Log("Project created - Session started");
  return CStatus::Ok();
}

// The project folder and name; an existing project there is replaced only when the user agrees.
BOOL CGamrelImport::ChooseProjectFile(const CString& gbxPath) {
  const fs::path gbx = gbxPath.ToStdString();
  CString folder;
  if (!m_Ui.AskProjectFolder(CString(gbx.parent_path().string()), folder) || folder.IsEmpty()) return FALSE;
  const CString name(gbx.stem().string());
  const fs::path project = fs::path(folder.ToStdString()) / (name.ToStdString() + ".qzr");
  if (FileExists(project)) {
    CString question;
    question.Format("The project %s already exists.\nDo you want to replace it?", project.string().c_str());
    if (AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION) != IDYES) return FALSE;
  }
  m_Document.m_ProjectFolder = folder + "/";
  m_Document.m_ProjectName = name;
  m_Document.SetPathName(project.string().c_str(), FALSE);
  return TRUE;
}

// The file's passports replace the project's.
void CGamrelImport::AdoptPassports(Work& work) {
  for (auto* pair = m_Document.m_Passports.PGetFirstAssoc(); pair;
       pair = m_Document.m_Passports.PGetNextAssoc(pair)) {
    delete pair->value;
  }
  m_Document.m_Passports.RemoveAll();
  for (auto& passport : work.file.TakePassports()) {
    const CString name = passport->GetName();
    CCameraPassport* previous = nullptr;
    if (m_Document.m_Passports.Lookup(name, previous)) delete previous;
    m_Document.m_Passports.SetAt(name, passport.release());
  }
}

CStatus CGamrelImport::SetCoordinateSystem(Work& work) {
  const CGamrelProjectFile& file = work.file;
  m_Document.m_ProjectionCode = CLadrimoAppModel::ProjectionNameToCode(file.m_ProjectionName);
  if (m_Document.m_pApp) m_Document.SetDatum(m_Document.m_pApp->FindDatumByName(file.m_DatumName));
  m_Document.m_ZoneCode = CLadrimoAppModel::ZoneNameToCode(file.m_ZoneName);
  m_Document.m_UnitCode = file.m_UnitName == "Meters" ? 0 : -1;
  if (file.m_HasUserSystem) {
    m_Document.m_UserWkt = file.m_UserWkt;
    m_Document.m_UserEpsgCode = file.m_UserEpsgCode;
  }
  const CString wkt = m_Document.BuildCoordinateSystemWkt();
  OGRSpatialReference system;
  if (wkt.IsEmpty() || system.importFromWkt(wkt.GetString()) != OGRERR_NONE) {
    m_Document.SetTransformationsTo(nullptr);
    return Fail("Unable to set coordinate system");
  }
  if (!m_Document.SetTransformationsTo(wkt)) return Fail("Unable to set coordinate transformation");
  return CStatus::Ok();
}

// Makes the project's images from the records, looking for the files in the folders the user
// names; the images whose passport is unknown or whose file does not open are listed as not valid.
CStatus CGamrelImport::FindImages(Work& work) {
  std::vector<CGamrelImageRecord> records = work.file.m_Images;
  std::vector<CString> folders, invalid;
  for (;;) {
    std::vector<CString> missing;
    std::vector<CGamrelImageRecord> remaining;
    // From the last record to the first, as the records of the file are registered.
    for (auto record = records.rbegin(); record != records.rend(); ++record) {
      GRV_PumpMessages();
      const std::string path = LocateImageFile(record->path, folders);
      if (path.empty()) {
        missing.push_back(record->path);
        remaining.insert(remaining.begin(), *record);
        continue;
      }
      std::unique_ptr<CVorlImage> image = MakeImage(*record, path);
      if (!image) {
        invalid.emplace_back(path);
        continue;
      }
      work.centres.Add(record->centre);
      work.created.push_back(std::move(image));
    }
    records.swap(remaining);
    if (missing.empty()) break;
    const int answer = m_Ui.AskAboutImages(
        "Unable to find following images.\nWould you like to select additional images folder?", missing,
        TRUE);
    if (answer == IDCANCEL) return Abort(kAbortedByUser);
    if (answer != IDYES) break;
    CString folder;
    if (!m_Ui.AskImagesFolder(folder)) return Fail(kProcessAborted);
    if (!folder.IsEmpty()) folders.push_back(folder);
  }
  if (!invalid.empty() &&
      m_Ui.AskAboutImages("Following images are not valid.\nContinue anyway?", invalid, FALSE) != IDYES) {
    return Abort(kAbortedByUser);
  }
  return CStatus::Ok();
}

// The image of the record from its file at path, with its passport and orientation; null when its
// passport is not the project's or the file does not open as a project image.
std::unique_ptr<CVorlImage> CGamrelImport::MakeImage(const CGamrelImageRecord& record,
                                                     const std::string& path) {
  CCameraPassport* passport = m_Document.FindPassport(record.passportName);
  std::unique_ptr<CVorlImage> image(passport ? m_Document.AddProjectImage(path.c_str()) : nullptr);
  if (!image) return nullptr;
  image->m_PassportName = record.passportName;
  image->m_pPassport = passport;
  image->m_Orientation = fenx::COrientation(1.0);
  image->m_Orientation.BuildINTWithoutDistortion(passport, 0.0);
  image->m_Orientation.SetN(record.centre);
  Wml::Matrix3<double> rotation;
  rotation.FromEulerAnglesXYZ(record.angles[0], record.angles[1], record.angles[2]);
  image->m_Orientation.SetRotMat(rotation);
  return image;
}

// The user's DEM (choice 1) or the tie-point grid (choice 2): the reference surface's path, empty
// when there is none.
CString CGamrelImport::BuildReference(Work& work) {
  if (m_Choice == kUserDem) return m_Document.m_UserDEMPath;
  if (m_Choice != kTiePointGrid) return CString();
  std::vector<CTiePointGridImage> images;
  for (const auto& image : work.created) {
    CTiePointGridImage grid;
    grid.centre = image->m_Orientation.GetN();
    if (const CCameraPassport* passport = image->m_pPassport) {
      grid.focalLength = passport->GetFocalLength();
      grid.pixelSize = passport->GetPixelSize();
      grid.width = passport->GetRasterWidth();
      grid.height = passport->GetRasterHeight();
    }
    images.push_back(grid);
  }
  const fs::path output = fs::path(m_Document.m_ProjectFolder.ToStdString()) /
                          (m_Document.m_ProjectName.ToStdString() + "_Gamrel.gtif");
  return BuildTiePointHeightGrid(work.gbxPath.ToStdString(), images, CString(output.string()),
                                 m_Document.BuildCoordinateSystemWkt());
}
