// A tile imported from a drawing: a named outline with its label on the drawing's "Tiles" layer.
// Held by the project document; not stored in the project file.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/maths/Point2.h"
#include "platform/mfc/CString.h"

class CArchive;

class CTile {
 public:
  CTile() = default;
  virtual ~CTile() = default;

  // Copies the name, the bounding box, the outline and the label (not the vertices).
  virtual void Copy(const CTile& other);
  // Below version 107 nothing; from 107: name, int32 vertex count, the vertices (x, y doubles),
  // then minimum x, maximum x, minimum y, maximum y. Loading refuses (ReportBadData) a negative
  // count or one larger than the bytes left can hold.
  virtual void Serialize(CArchive& archive, int version);

  CString m_Name;
  std::vector<Wml::Point2<double>> m_Vertices;
  double m_MinX = 0.0, m_MaxX = 0.0, m_MinY = 0.0, m_MaxY = 0.0;
  uint64_t m_hOutline = 0;  // drawing polyline
  uint64_t m_hLabel = 0;    // drawing text
};
