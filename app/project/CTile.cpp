/*
 * Copies a tile's name, bounds and drawing handles, and reads or writes its versioned record, in
 * which the bounds are stored rather than worked out from the vertices.
 */
#include "app/project/CTile.h"

#include "platform/mfc/CArchive.h"

void CTile::Copy(const CTile& other) {
  m_Name = other.m_Name;
  m_MinX = other.m_MinX;
  m_MaxX = other.m_MaxX;
  m_MinY = other.m_MinY;
  m_MaxY = other.m_MaxY;
  m_hOutline = other.m_hOutline;
  m_hLabel = other.m_hLabel;
}

void CTile::Serialize(CArchive& archive, int version) {
  if (version < 107) return;
  if (archive.IsStoring()) {
    archive << m_Name << static_cast<int32_t>(m_Vertices.size());
    for (const auto& vertex : m_Vertices) archive << vertex.X() << vertex.Y();
    archive << m_MinX << m_MaxX << m_MinY << m_MaxY;
    return;
  }
  int32_t count = 0;
  archive >> m_Name >> count;
  // Checked before reserve, so a damaged count cannot ask for huge memory: 5 vertices need 80
  // bytes still in the archive.
  if (count < 0 || static_cast<ULONGLONG>(count) * 16 > archive.GetBytesLeft()) {
    archive.ReportBadData();
    return;
  }
  m_Vertices.clear();
  m_Vertices.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    double x = 0, y = 0;
    archive >> x >> y;
    m_Vertices.emplace_back(x, y);
  }
  archive >> m_MinX >> m_MaxX >> m_MinY >> m_MaxY;
}
