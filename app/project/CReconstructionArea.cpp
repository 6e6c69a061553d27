/*
 * Keeps an area's state in memory and moves it to and from the project file. Reset gives the
 * defaults that loading then overwrites, and Serialize takes the format version from the owning
 * document, so m_pDoc has to be set before it runs. The cloud tiles belong to the area that lists
 * them and stay outside both copying and the file record.
 */
#include "app/project/CReconstructionArea.h"

#include "app/project/CLadrimoDoc.h"
#include "app/project/ProjectNames.h"
#include "platform/mfc/CArchive.h"

CReconstructionArea::~CReconstructionArea() {
  for (cloud_tile* tile : m_CloudTiles) delete tile;
}

void CReconstructionArea::Reset() {
  m_pDoc = nullptr;
  m_Name.Empty();
  m_Type = Add;
  m_TemplateName.Empty();
  m_Polygon.RemoveAll();
  m_Color = 3;
  m_Enabled = 1;
  m_hOutline = 0;
  m_hDSMImage = 0;
  m_hDTMImage = 0;
  m_AreaVisible = 1;
  m_DSMVisible = 0;
  m_DTMVisible = 0;
  for (cloud_tile* tile : m_CloudTiles) delete tile;
  m_CloudTiles.RemoveAll();
}

// The cloud tiles are left out because both destructors would otherwise delete the same pointers.
void CReconstructionArea::CopyFrom(const CReconstructionArea& other) {
  m_pDoc = other.m_pDoc;
  m_Name = other.m_Name;
  m_Type = other.m_Type;
  m_TemplateName = other.m_TemplateName;
  m_Polygon.Copy(other.m_Polygon);
  m_Color = other.m_Color;
  m_Enabled = other.m_Enabled;
  m_hOutline = other.m_hOutline;
  m_hDSMImage = other.m_hDSMImage;
  m_hDTMImage = other.m_hDTMImage;
  m_AreaVisible = other.m_AreaVisible;
  m_DSMVisible = other.m_DSMVisible;
  m_DTMVisible = other.m_DTMVisible;
}

void CReconstructionArea::Serialize(CArchive& archive) {
  const int version = m_pDoc ? (archive.IsStoring() ? m_pDoc->m_CurrentVersion : m_pDoc->m_LoadedVersion)
                             : CLadrimoDoc::kCurrentVersion;
  if (version < 100) return;
  if (archive.IsStoring()) {
    archive << m_Name << m_Type << m_TemplateName << static_cast<int32_t>(m_Polygon.GetSize());
    for (const auto& vertex : m_Polygon) archive << vertex.X() << vertex.Y();
    archive << m_Color;
    if (version >= 101) archive << m_Enabled;
    return;
  }
  int32_t count = 0;
  archive >> m_Name >> m_Type >> m_TemplateName >> count;
  if (!archive.IsOk()) return;
  // A vertex takes two doubles, 16 bytes: with 160 bytes left, 10 vertices pass and 11 are
  // refused. Widening count before multiplying keeps the product from overflowing.
  if (!IsValidAreaName(m_Name) || count < 0 || static_cast<ULONGLONG>(count) * 16 > archive.GetBytesLeft()) {
    archive.ReportBadData();
    return;
  }
  m_Polygon.RemoveAll();
  m_Polygon.SetSize(count);
  for (auto& vertex : m_Polygon) archive >> vertex.X() >> vertex.Y();
  archive >> m_Color;
  // A version 100 record leaves the flag as it was, 1 after Reset.
  if (version >= 101) archive >> m_Enabled;
}

BOOL CReconstructionArea::IsHole() const { return m_TemplateName == "Holes" ? TRUE : FALSE; }
