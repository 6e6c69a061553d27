// What a project document holds of its project: the drawing, the images with their passports, the
// areas and tiles, the coordinate system, the reference surface, the overview mosaic and the
// rasters placed on the drawing. It is one struct so that a document can take over a project read
// into another document by swapping it whole (CLadrimoDoc::ReadProjectFile): a member added here
// moves with the rest. What belongs to the document's session rather than its project (the
// application, the progress bar, the cursor, the reasons of the last failed read) stays in
// CLadrimoDoc.
//
// Ownership: but for the user records and the overview mosaic's dataset, the struct only holds; the
// document that it is part of owns what the pointers, maps and handles name and releases them
// (CLadrimoDoc's destructor). A copy would share them, so there is none; moving hands them over.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/project/COverviewMosaicDataset.h"
#include "app/project/EPSGDatum.h"
#include "platform/mfc/CArray.h"
#include "platform/mfc/CMap.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/CStringArray.h"
#include "platform/photogrammetry/OpenCVForward.h"

class CCameraPassport;
class CReconstructionArea;
class CTile;
class CVorlImage;
class OGRCoordinateTransformation;

// One raster placed on the drawing.
struct draw_image_struct {
  int32_t imageCode = 0;                        // 101..998 area DSM and DTM, 1000 overview mosaic
  uint64_t hImage = 0;                          // the placed raster entity
  CString file;                                 // full path of the raster file
  CReconstructionArea* pArea = nullptr;         // null for the overview mosaic
  IplImage* pPicture = nullptr;                 // cached by the view, null when placed
  double geoTransform[6] = {0, 0, 0, 0, 0, 0};  // set by the view, zero when placed
};

// The record attached to outline and footprint polylines (CadEntityPutUserPtr); the drawing view's
// polygon-fill event paints by its kind.
struct CProjectUserRecord {
  static constexpr int32_t kFootprint = 10000;
  static constexpr int32_t kAreaOutline = 10001;
  static constexpr int32_t kHoleOutline = 10002;
  int32_t kind = 0;
  CString name;
};

class CLadrimoDocContents {
 public:
  using CImageMap = CMap<CString, LPCSTR, CVorlImage*, CVorlImage*>;
  using CPassportMap = CMap<CString, LPCSTR, CCameraPassport*, CCameraPassport*>;
  using CAreaMap = CMap<CString, LPCSTR, CReconstructionArea*, CReconstructionArea*>;
  using CTileMap = CMap<CString, LPCSTR, CTile*, CTile*>;

  // --- Public to the application's classes, as the Windows design has them ---
  uint64_t m_hDrawing = 0;
  int32_t m_LoadedVersion = 0;  // -1 when an image could not be registered while loading
  CImageMap m_Images{10};
  CStringArray m_ImageOrder;
  int32_t m_ProjectionCode = -1;
  EPSGDatum m_Datum;
  int32_t m_ZoneCode = 0;
  int32_t m_UnitCode = 0;
  CString m_UserWkt;
  int32_t m_UserEpsgCode = 0;
  OGRCoordinateTransformation* m_pWgs84ToProject = nullptr;
  OGRCoordinateTransformation* m_pProjectToWgs84 = nullptr;
  CString m_ReferenceSurfacePath;
  uint64_t m_hRawDEMImage = 0;
  uint64_t m_hRawDEMLayer = 0;
  double m_MinHeight = 0.0, m_MaxHeight = 4000.0;
  CString m_UserDEMPath;
  int32_t m_ReferenceSurfaceSource = 0;  // 0 <name>_Ref.gtif, 1 user DEM, 2 <name>_Gamrel.gtif
  COverviewMosaicDataset m_OverviewMosaic;
  uint64_t m_hOverviewMosaicImage = 0;
  uint64_t m_hOverviewMosaicLayer = 0;
  uint64_t m_hHolesLayer = 0;
  CPassportMap m_Passports{10};
  CAreaMap m_Areas{10};
  int32_t m_AllImagesLoaded = 1;
  CArray<draw_image_struct> m_Rasters;
  CString m_ProjectFolder;  // with a trailing separator
  CString m_ProjectName;
  double m_GSD = 0.0;
  CTileMap m_Tiles{10};
  int32_t m_HolesMode = 0;

 protected:
  // The document's own, changed through its methods only.
  CString m_PathName;
  // The records attached to drawing entities; they live as long as the drawing.
  std::vector<std::unique_ptr<CProjectUserRecord>> m_UserRecords;
};
