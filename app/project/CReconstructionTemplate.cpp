/*
 * Converts a set of reconstruction parameters between memory, its template file and the record
 * handed to the reconstruction library. ReadTemplateFile and WriteTemplateFile both go through a
 * memory file and call Serialize on it, so neither the target template nor the file on disk is
 * touched until the whole record has been handled. Reset supplies the values that an older file
 * lacks. A new stored parameter needs a place in Reset, operator=, both halves of Serialize and,
 * if the library uses it, CopyTo.
 */
#include "app/project/CReconstructionTemplate.h"

#include "engine/reconstruction/CAreaVorler.h"
#include "platform/mfc/AtomicFile.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CFile.h"
#include "platform/mfc/CMemFile.h"
#include "platform/mfc/SmallFile.h"

// The copy constructor comes through here without calling Reset, so a copy starts with the
// in-class values of the members not listed: an algorithm number of 0, for example, not the 8 of
// Reset.
CReconstructionTemplate& CReconstructionTemplate::operator=(const CReconstructionTemplate& other) {
  if (this == &other) return *this;
  m_Name = other.m_Name;
  m_Color = other.m_Color;
  m_Step = other.m_Step;
  m_TileSize = other.m_TileSize;
  m_TileOverlap = other.m_TileOverlap;
  m_BaselineFactor = other.m_BaselineFactor;
  m_UseFiducialPenalty = other.m_UseFiducialPenalty;
  m_AngularPenalty = other.m_AngularPenalty;
  m_StereoMultiView = other.m_StereoMultiView;
  m_MatchingWindowSize = other.m_MatchingWindowSize;
  m_Disparity = other.m_Disparity;
  m_CleanOutliersSampleRadius = other.m_CleanOutliersSampleRadius;
  m_CleanOutliersMinPoints = other.m_CleanOutliersMinPoints;
  m_CleanOutliersMinArea = other.m_CleanOutliersMinArea;
  m_RasterLevel = other.m_RasterLevel;
  m_FillHoles = other.m_FillHoles;
  return *this;
}

void CReconstructionTemplate::Reset() {
  m_Name.Empty();
  m_Color = 0x00FF00;
  m_Step = 1.0;
  m_TileSize = 800;
  // Half of the tile size 800, the largest overlap a template takes.
  m_TileOverlap = 400;
  m_BaselineFactor = 0.15;
  m_UseFiducialPenalty = true;
  m_AngularPenalty = 2.0;
  m_StereoMultiView = 4;
  m_MatchingWindowSize = 5;
  m_Disparity = -1;
  m_CleanOutliersSampleRadius = 5;
  m_CleanOutliersMinPoints = -2;
  m_CleanOutliersMinArea = 0;
  m_RasterLevel = 0;
  m_FillHoles = false;
  m_FurtherFlag = false;
  m_AlgorithmNumber = 8;
}

void CReconstructionTemplate::Serialize(CArchive& archive) {
  if (archive.IsStoring()) {
    archive << kFileVersion << m_Name << int32_t{0} << m_Color;
    archive << m_TileSize << m_TileOverlap << m_BaselineFactor << m_UseFiducialPenalty << m_AngularPenalty
            << m_StereoMultiView << m_MatchingWindowSize << m_Disparity << m_CleanOutliersSampleRadius
            << m_CleanOutliersMinPoints;
    // These follow in the order in which the versions added them, not in member order; moving one
    // would break the reading of existing files.
    archive << m_Step << m_RasterLevel << m_FillHoles << m_CleanOutliersMinArea;
    return;
  }
  int32_t version = 0;
  archive >> version;
  // The tests add up: a version 103 file is read as far as the raster level and keeps fill holes
  // false and minimum area 0. Below 100 nothing more is read.
  if (version >= 100) {
    int32_t reserved = 0;
    archive >> m_Name >> reserved >> m_Color;
  }
  if (version >= 101) {
    archive >> m_TileSize >> m_TileOverlap >> m_BaselineFactor >> m_UseFiducialPenalty >> m_AngularPenalty >>
        m_StereoMultiView >> m_MatchingWindowSize >> m_Disparity >> m_CleanOutliersSampleRadius >>
        m_CleanOutliersMinPoints;
  }
  if (version >= 102) archive >> m_Step;
  if (version >= 103) archive >> m_RasterLevel;
  if (version >= 104) archive >> m_FillHoles;
  if (version >= 105) archive >> m_CleanOutliersMinArea;
}

void CReconstructionTemplate::CopyTo(Reconstruction_Parameters& parameters) const {
  parameters.step = m_Step;
  parameters.tileSize = m_TileSize;
  parameters.tileOverlap = m_TileOverlap;
  parameters.baselineFactor = m_BaselineFactor;
  parameters.fiducialPenalty = m_UseFiducialPenalty;
  parameters.angularPenalty = m_AngularPenalty;
  parameters.multiView = m_StereoMultiView;
  parameters.windowSize = m_MatchingWindowSize;
  parameters.disparity = m_Disparity;
  parameters.outlierRadius = m_CleanOutliersSampleRadius;
  parameters.outlierMinPoints = m_CleanOutliersMinPoints;
  parameters.minArea = m_CleanOutliersMinArea;
  parameters.rasterLevel = m_RasterLevel;
  parameters.fillHoles = m_FillHoles;
  parameters.extraFlag = m_FurtherFlag;
  parameters.mode = m_AlgorithmNumber;
}

BOOL ReadTemplateFile(const char* path, CReconstructionTemplate& target) {
  // A template holds a few dozen values; what is not a regular file of a template's size (a FIFO,
  // a link to a device) is none, and is not read.
  constexpr std::uintmax_t kMaxTemplateBytes = 1u << 20;
  std::string bytes;
  if (!path || !ReadSmallFile(path, kMaxTemplateBytes, bytes)) return FALSE;
  CMemFile file(std::vector<BYTE>(bytes.begin(), bytes.end()));
  // Starting from the defaults, not from target, keeps target's former values from filling the
  // gaps of an older file.
  CReconstructionTemplate read;
  read.m_CommandID = target.m_CommandID;
  read.m_FurtherFlag = target.m_FurtherFlag;
  read.m_AlgorithmNumber = target.m_AlgorithmNumber;
  CArchive archive(&file, CArchive::load, 4096);
  read.Serialize(archive);
  if (!archive.IsOk()) return FALSE;
  target = read;
  return TRUE;
}

BOOL WriteTemplateFile(const char* path, const CReconstructionTemplate& source) {
  if (!path) return FALSE;
  CMemFile memory;
  {
    CArchive archive(&memory, CArchive::store, 4096);
    // Serialize is not const because it also loads; its storing branch only reads the members, so
    // source stays unchanged.
    const_cast<CReconstructionTemplate&>(source).Serialize(archive);
    // Closing flushes the archive's buffer into memory, so it must come before Bytes is read. A
    // failure here returns before the disk is touched.
    if (!archive.Close()) return FALSE;
  }
  const std::vector<BYTE>& bytes = memory.Bytes();
  return WriteFileAtomically(path, std::string(bytes.begin(), bytes.end())) ? TRUE : FALSE;
}
