// A reconstruction area: a polygon of the project reconstructed with one template's parameters.
// An area whose template is "Holes" is a hole, cut out of the other areas. Each area owns the
// folder <project folder>/<area name> with its per-tile results, grids and reports, and the
// sub-folder Grid with the tiles of its point cloud.
//
// Area record of the project file (CArchive encodings), by the owning document's version:
//   string area name, int32 type (0 Add, 1 Subtract, 2 FixedZ), string template name,
//   int32 vertex count n, n x (double x, double y), int32 colour      version >= 100
//   int32 enabled                                                      version >= 101
// Loading refuses (ReportBadData) a name that IsValidAreaName rejects and a vertex count that is
// negative or larger than the bytes left can hold.
//
// The folder operations never reach outside the project folder: they act only when the area
// folder, with links resolved, is a proper sub-folder of the folder of the project file.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <filesystem>

#include "app/project/cloud_tile.h"
#include "platform/maths/Point2.h"
#include "platform/mfc/CArray.h"
#include "platform/mfc/CObject.h"
#include "platform/mfc/CString.h"

class CLadrimoDoc;

class CReconstructionArea : public CObject {
 public:
  enum AreaType : int32_t { Add = 0, Subtract = 1, FixedZ = 2 };

  CReconstructionArea() { Reset(); }
  explicit CReconstructionArea(CLadrimoDoc* document) {
    Reset();
    m_pDoc = document;
  }
  CReconstructionArea(const CReconstructionArea& other) { CopyFrom(other); }
  CReconstructionArea& operator=(const CReconstructionArea&) = delete;
  // Frees the polygon and the cloud-tile list; the drawing entities are not erased.
  ~CReconstructionArea() override;

  void Serialize(CArchive& archive) override;
  // Every member to its default, the document pointer to null.
  virtual void Reset();
  // Copies the document, name, type, template name, vertices, colour, enabled flag, the three
  // drawing entities and the three visibility flags (not the cloud tiles).
  virtual void CopyFrom(const CReconstructionArea& other);

  // --- Results in the area folder (answered from the folder each time; need the document) ---
  BOOL HasReconstruction() const;  // *.r5 or *.skip in the area folder
  BOOL HasCloud() const;           // *.cld, *.cloud or *.skip in the Grid folder
  BOOL HasReport() const;          // report.* in the area folder

  // --- Deletions (nothing without a document; files that cannot be deleted stay) ---
  void DeleteTileResults();  // *.r5, *.skip, *.dsmi of the area folder
  void DeleteCloudFiles();   // *.cloud, *.skip of the area folder
  void DeleteGridFolder();   // *.cld, *.cloud, *.skip, *report*.txt of the Grid folder, then the folder
  void DeleteDSM();          // <area name>_DSM.gtif, and the DSM raster from the drawing
  void DeleteDTM();          // *DTM*.* of the area folder, and the DTM raster from the drawing
  void DeleteReports();      // *report*.* of the area folder
  // All of the above, then the area folder with everything left in it.
  void DeleteAllData();

  // <project folder>/<area name> and its Grid folder; empty without a document or project path.
  std::filesystem::path AreaFolder() const;
  std::filesystem::path GridFolder() const;
  // TRUE when the area is a hole (its template is "Holes").
  BOOL IsHole() const;

  CLadrimoDoc* m_pDoc = nullptr;
  CString m_Name;
  int32_t m_Type = Add;
  CString m_TemplateName;
  CArray<Wml::Point2<double>> m_Polygon;
  int32_t m_Color = 3;
  int32_t m_Enabled = 1;
  uint64_t m_hOutline = 0;
  uint64_t m_hDSMImage = 0, m_hDTMImage = 0;
  int32_t m_AreaVisible = 1, m_DSMVisible = 0, m_DTMVisible = 0;
  CArray<cloud_tile*> m_CloudTiles;

 private:
  // The project folder, when the area folder lies inside it; empty otherwise.
  std::filesystem::path GuardedProjectFolder() const;
  void EraseRaster(uint64_t& image);
};
