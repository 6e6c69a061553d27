// The project file <location>/<name>/<name>.qzr (CArchive encodings, little-endian), written at
// version 108 and read from version 100 on; each field is read only when the file's version meets
// its condition:
//   int32 version                                                   always
//   string projection name, datum name, zone name, unit name        >= 100
//   string user WKT, int32 user EPSG code                           >= 104
//   camera passports:
//     >= 108       int32 count; per passport: string name (its key), int32 kind, passport data
//     103 to 107   int32 kind (-1 none), then the data of a BCC (0), CVC (1) or RDR (3) passport
//     100 to 102   the data of one BCC passport, no kind
//   double legacy value (written 0.0, ignored)                      102 to 107
//   string user DEM path, int32 reference-surface source            >= 100
//   int32 image count, image records in the image order (CVorlImage) >= 100
//   int32 area count, area records in the areas map's order (CReconstructionArea) >= 100
//   double ground sample distance                                   >= 105
// Passport data is the passport's archive body (CCameraPassport::Serialize). The map orders are
// MFC's (CMap), so one document always writes the same bytes.
//
// A frame image whose projection centre or rotation is not finite refuses the file.
// Reading is strict where a reader must allocate or dispatch: a version outside 100 to 108, a count
// that is negative or larger than the bytes left can hold, or a passport kind that no passport
// class has (version 108), fails the archive (ReportBadData) before anything is made for it.
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <utility>

#include "app/project/CCellCornerSurfaceSampler.h"
#include "app/project/CLadrimoAppModel.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/CReconstructionArea.h"
#include "app/project/CSampledSurface.h"
#include "app/project/CVorlImage.h"
#include "platform/mfc-ui/core/AfxMessageBox.h"
#include "platform/mfc/CArchive.h"
#include "platform/photogrammetry/CCameraPassport.h"

namespace {

// The fewest bytes each record of a list can take: what a count is checked against.
constexpr ULONGLONG kMinPassportBytes = 1 + 4 + 4;  // empty name, kind, body version
constexpr ULONGLONG kMinImageBytes = 4 + 4 + 1;     // two values and an empty path
constexpr ULONGLONG kMinAreaBytes = 1 + 4 + 1 + 4 + 4;

// Reads a count and checks it against the bytes left; false (archive failed) when impossible.
bool ReadCount(CArchive& archive, int32_t& count, ULONGLONG minBytesPerItem) {
  archive >> count;
  if (!archive.IsOk()) return false;
  if (count < 0 || static_cast<ULONGLONG>(count) * minBytesPerItem > archive.GetBytesLeft()) {
    archive.ReportBadData();
    return false;
  }
  return true;
}

// No ray, footprint or tile can be made of an orientation that is not a number.
bool HasFiniteOrientation(const CVorlImage& image) {
  const Wml::Point3<double>& centre = image.m_Orientation.GetN();
  if (!std::isfinite(centre.X()) || !std::isfinite(centre.Y()) || !std::isfinite(centre.Z())) return false;
  const Wml::Matrix3<double>& rotation = image.m_Orientation.GetRotMat();
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      if (!std::isfinite(rotation(row, column))) return false;
    }
  }
  return true;
}

}  // namespace

void CLadrimoDoc::Serialize(CArchive& archive) {
  if (archive.IsStoring()) {
    StoreToArchive(archive);
  } else {
    LoadFromArchive(archive);
  }
}

void CLadrimoDoc::StoreToArchive(CArchive& archive) {
  const int32_t version = m_CurrentVersion;
  archive << version;
  archive << CLadrimoAppModel::ProjectionCodeToName(m_ProjectionCode)
          << CLadrimoAppModel::DatumToName(m_Datum) << CLadrimoAppModel::ZoneCodeToName(m_ZoneCode)
          << CLadrimoAppModel::UnitCodeToName(m_UnitCode);
  archive << m_UserWkt << m_UserEpsgCode;
  archive << static_cast<int32_t>(m_Passports.GetCount());
  for (const auto* pair = m_Passports.PGetFirstAssoc(); pair; pair = m_Passports.PGetNextAssoc(pair)) {
    archive << pair->key << static_cast<int32_t>(pair->value->GetType());
    // A passport refuses to store values it could not read back; without its body the rest of the
    // file could not be read either, so the save fails and the file on disk stays as it was.
    if (!pair->value->Serialize(archive)) archive.ReportBadData();
  }
  archive << m_UserDEMPath << m_ReferenceSurfaceSource;

  // The images in the order they were registered.
  CArray<CVorlImage*> images;
  for (const CString& key : m_ImageOrder) {
    if (CVorlImage* image = FindImage(key)) images.Add(image);
  }
  archive << static_cast<int32_t>(images.GetSize());
  SetProgress(0, static_cast<int>(images.GetSize()), 0);
  for (INT_PTR i = 0; i < images.GetSize(); ++i) {
    SetProgress(0, static_cast<int>(images.GetSize()), static_cast<int>(i));
    images[i]->Serialize(archive);
  }
  SetProgress(0, static_cast<int>(images.GetSize()), 0);

  archive << static_cast<int32_t>(m_Areas.GetCount());
  SetProgress(0, static_cast<int>(m_Areas.GetCount()), 0);
  int done = 0;
  for (const auto* pair = m_Areas.PGetFirstAssoc(); pair; pair = m_Areas.PGetNextAssoc(pair)) {
    pair->value->Serialize(archive);
    SetProgress(0, static_cast<int>(m_Areas.GetCount()), ++done);
  }
  SetProgress(0, static_cast<int>(m_Areas.GetCount()), 0);
  archive << m_GSD;
  if (m_pApp) m_pApp->SaveTemplates();
}

void CLadrimoDoc::LoadFromArchive(CArchive& archive) {
  for (auto* pair = m_Passports.PGetFirstAssoc(); pair; pair = m_Passports.PGetNextAssoc(pair))
    delete pair->value;
  m_Passports.RemoveAll();

  m_ReadFailure.Empty();
  const int32_t version = ReadVersion(archive);
  if (!archive.IsOk()) return;
  ReadCoordinateSystem(archive, version);
  if (!archive.IsOk()) return;

  ReadPassports(archive, version);
  if (version >= 102 && version <= 107) {
    double legacy = 0.0;
    archive >> legacy;
  }
  archive >> m_UserDEMPath >> m_ReferenceSurfaceSource;
  if (!archive.IsOk()) return;

  const std::filesystem::path file(GetPathName().ToStdString());
  m_ProjectFolder = CString(file.parent_path().string());
  if (!m_ProjectFolder.IsEmpty()) m_ProjectFolder += "/";
  m_ProjectName = CString(file.stem().string());

  {
    CSampledSurface reference;
    ReadReferenceSurface(reference);
    ReadImages(archive, reference.sampler.get());
  }
  if (!archive.IsOk() || m_LoadedVersion < 0) return;

  ReadAreas(archive);
  m_GSD = 0.0;
  if (version >= 105) archive >> m_GSD;
}

int32_t CLadrimoDoc::ReadVersion(CArchive& archive) {
  int32_t version = 0;
  archive >> version;
  m_LoadedVersion = version;
  if (!archive.IsOk()) return version;
  // A newer program may have moved or added fields anywhere, an unknown version is no project of
  // ours: either would read as garbage.
  if (version < kFirstReadVersion || version > kCurrentVersion) {
    m_ReadFailure.Format(
        "its version %d is not one this program reads (%d to %d): the file is damaged, is not a "
        "project, or was written by a newer version of the program.",
        version, kFirstReadVersion, kCurrentVersion);
    archive.ReportBadData();
  }
  return version;
}

void CLadrimoDoc::ReadCoordinateSystem(CArchive& archive, int version) {
  CString projection, datum, zone, unit;
  archive >> projection >> datum >> zone >> unit;
  m_ProjectionCode = CLadrimoAppModel::ProjectionNameToCode(projection);
  m_Datum = m_pApp ? m_pApp->FindDatumByName(datum) : NotDefinedDatum();
  m_ZoneCode = CLadrimoAppModel::ZoneNameToCode(zone);
  m_UnitCode = unit == "Meters" ? 0 : -1;
  if (version >= 104) archive >> m_UserWkt >> m_UserEpsgCode;
  if (archive.IsOk()) RebuildTransformations();
}

void CLadrimoDoc::ReadPassports(CArchive& archive, int version) {
  if (version >= 108) {
    int32_t count = 0;
    if (!ReadCount(archive, count, kMinPassportBytes)) return;
    for (int32_t i = 0; i < count && archive.IsOk(); ++i) {
      CString name;
      int32_t kind = -1;
      archive >> name >> kind;
      std::unique_ptr<CCameraPassport> passport(archive.IsOk() ? CCameraPassport::New(kind) : nullptr);
      // A kind without a passport class leaves the data that follows unreadable.
      if (!passport || !passport->Serialize(archive)) {
        archive.ReportBadData();
        return;
      }
      CCameraPassport* earlier = nullptr;
      if (m_Passports.Lookup(name, earlier)) delete earlier;
      m_Passports.SetAt(name, passport.release());
    }
    return;
  }
  std::unique_ptr<CCameraPassport> passport;
  if (version >= 103) {
    int32_t kind = -1;
    archive >> kind;
    if (kind == CPT_BCC || kind == CPT_CVC || kind == CPT_RDR) passport.reset(CCameraPassport::New(kind));
  } else {
    passport.reset(CCameraPassport::New(CPT_BCC));
  }
  if (!passport || !archive.IsOk()) return;
  if (!passport->Serialize(archive)) {
    archive.ReportBadData();
    return;
  }
  const CString name = passport->GetName();
  CCameraPassport* earlier = nullptr;
  if (m_Passports.Lookup(name, earlier)) delete earlier;
  m_Passports.SetAt(name, passport.release());
}

void CLadrimoDoc::ReadImages(CArchive& archive, CCellCornerSurfaceSampler* sampler) {
  int32_t count = 0;
  if (!ReadCount(archive, count, kMinImageBytes)) return;
  SetProgress(0, count, 0);
  m_AllImagesLoaded = 1;
  for (int32_t i = 0; i < count; ++i) {
    SetProgress(0, count, i);
    auto image = std::make_unique<CVorlImage>(this);
    image->Serialize(archive);
    if (archive.IsOk() && !image->IsSatellite() && !HasFiniteOrientation(*image)) {
      m_ReadFailure.Format("the projection centre or rotation of the image %s is not a finite number.",
                           image->m_Path.GetString());
      archive.ReportBadData();
    }
    if (!archive.IsOk()) return;
    if (!image->Open(image->m_Path) && m_AllImagesLoaded == 1) {
      m_AllImagesLoaded = 0;
      AfxMessageBox("Unable to load one or more images.\nSome functionalities will be disabled.",
                    MB_OK | MB_ICONINFORMATION);
    }
    if (!RegisterImage(std::move(image), sampler)) {
      m_LoadedVersion = -1;
      return;
    }
  }
  SetProgress(0, count, 0);
}

void CLadrimoDoc::ReadAreas(CArchive& archive) {
  int32_t count = 0;
  if (!ReadCount(archive, count, kMinAreaBytes)) return;
  SetProgress(0, count, 0);
  for (int32_t i = 0; i < count; ++i) {
    auto area = std::make_unique<CReconstructionArea>(this);
    area->Serialize(archive);
    if (!archive.IsOk()) return;
    CReconstructionArea* earlier = nullptr;
    if (m_Areas.Lookup(area->m_Name, earlier)) delete earlier;
    const CString name = area->m_Name;
    m_Areas.SetAt(name, area.release());
    SetProgress(0, count, i + 1);
  }
  SetProgress(0, count, 0);
}
