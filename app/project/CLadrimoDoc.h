// One project of Ladrimo, without its windows: the drawing in which it is shown, the oriented
// images with their camera passports, the reconstruction areas and holes, the imported tiles, the
// coordinate system with its two transformations to and from WGS84, the reference surface with its
// height range, the overview mosaic and the rasters placed on the drawing.
//
// The project file <location>/<name>/<name>.qzr is written and read by Serialize (format in
// CLadrimoDoc_Serialize.cpp's header comment, CLadrimoDoc::Serialize below); OnOpenDocument and
// OnSaveDocument are the framework's open and save. The document's windows (frame, panes) are the
// shell's: it checks for the frame before OnOpenDocument and hands the panes the document after.
// The model asks the user only through AfxMessageBox (answerable by tests).
//
// Drawing conventions shared with the view, the panes and the product builders:
//   layers "RawDEM" and "PatchMosaic" (colour 7, made by the constructor), "Holes" (colour 1),
//   "Template_%s" per template, "%s_N" and "%s_FootPrint" per image (colour 2), "Tiles"; every
//   layer is made with CadAddLayer(drawing, name, colour, 0xEE6BA7FD, -3) and locked.
//   Outline and footprint polylines carry a CProjectUserRecord: kind 10000 image footprint
//   (empty name), 10001 area outline (area name), 10002 hole outline.
//   Rasters of areas are placed with image codes 101 to 998, the overview mosaic with 1000.
//
// Ownership: the document owns its drawing, images, passports, areas, tiles, transformations and
// the overview-mosaic dataset. Thread safety: user-interface thread only; during a reconstruction
// run the library's threads read what the run hands them.
#pragma once

#include <gdal.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/project/CLadrimoDocContents.h"
#include "app/project/EPSGDatum.h"
#include "platform/maths/Point2.h"
#include "platform/mfc/CArray.h"
#include "platform/mfc/CMap.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/CStringArray.h"
#include "platform/photogrammetry/OpenCVForward.h"

class CArchive;
class CCameraPassport;
class CCellCornerSurfaceSampler;
class CImportSummary;
class CImportUi;
class CLadrimoAppModel;
class CProgressCtrl;
class CReconstructionArea;
class CReconstructionTemplate;
class CTile;
class CVorlImage;
class GDALDataset;
struct CSampledSurface;
class OGRCoordinateTransformation;
class OGRSpatialReference;

// The project's contents (CLadrimoDocContents) are members of the document by inheritance, under
// the names the application's classes use.
class CLadrimoDoc : public CLadrimoDocContents {
 public:
  static constexpr int32_t kCurrentVersion = 108;
  static constexpr int32_t kFirstReadVersion = 100;  // the oldest project file that can be read
  static constexpr int32_t kOverviewMosaicCode = 1000;

  // An empty project of app (null: the current application model): a new drawing with the layers
  // "RawDEM" and "PatchMosaic", no coordinate system, no images, areas or passports.
  explicit CLadrimoDoc(CLadrimoAppModel* app = nullptr);
  virtual ~CLadrimoDoc();
  CLadrimoDoc(const CLadrimoDoc&) = delete;
  CLadrimoDoc& operator=(const CLadrimoDoc&) = delete;

  // --- Framework operations ---
  // Opens the project file: restarts the session timer, reads the file (ReadProjectFile), removes
  // the temporaries that killed saves left beside it (RemoveStaleTemporaries of AtomicFile.h), draws
  // the areas with their DSM and DTM rasters on their template layers, asks once whether areas of
  // unknown templates are to be erased, places the overview mosaic, makes the "Holes" layer, and
  // regenerates the drawing. FALSE when the file cannot be read; the document is then unchanged.
  virtual BOOL OnOpenDocument(const char* path);
  // Writes the project file (Serialize) to path, replacing an existing file only when the new one
  // is complete, and takes path as the document's path (the recent files are the framework's save's
  // to change, as in MFC). FALSE when it cannot be written.
  virtual BOOL OnSaveDocument(const char* path);
  // Writes every template of the application to its file (the project itself is not saved).
  virtual void OnCloseDocument();
  // Reads the project file into this document: everything is read into a fresh document first and
  // taken over only when the whole file was read and every image registered. FALSE otherwise, with
  // this document unchanged but for OpenFailure (messages about missing image files may have been
  // shown). A file of a version this program does not know (newer than kCurrentVersion, older
  // than kFirstReadVersion) is refused before anything else of it is read.
  BOOL ReadProjectFile(const char* path);
  // Why the last ReadProjectFile failed, for the user: "Unable to open the project <path>:" and
  // the reason on a second line. Empty after a read that succeeded.
  const CString& OpenFailure() const { return m_OpenFailure; }

  // The project file (version 108 when storing; versions 100 to 108 when loading).
  virtual void Serialize(CArchive& archive);

  // --- Images (CVorlImage) ---
  // A new image of this document opened from path, not yet registered; null when it cannot be
  // opened as a project image.
  CVorlImage* AddProjectImage(const char* path);
  // Draws the image's marks and footprint (with sampler, or marks only without one) and registers
  // it in the images map and the image order: the document takes the image. FALSE when image is
  // null or its layers cannot be made (its name key is already registered, for instance): the
  // image is then released with the pointer.
  BOOL RegisterImage(std::unique_ptr<CVorlImage> image, CCellCornerSurfaceSampler* sampler);
  // RegisterImage for an image held by a plain pointer, which it takes over in any case: 1 when it
  // was registered, 0 when it was not (and has been deleted).
  int BuildImageFootprints(CVorlImage* image, CCellCornerSurfaceSampler* sampler);
  CVorlImage* FindImage(const char* nameKey) const;

  // --- Passports ---
  CCameraPassport* FindPassport(const char* name) const;
  // The first passport in the map's order, or null.
  CCameraPassport* FirstPassport() const;

  // --- Coordinate system ---
  // The WKT of the project's spatial reference; empty when there is none or it cannot be built.
  CString BuildCoordinateSystemWkt() const;
  // The same for any choice of projection code, datum, zone, user WKT (code 10) and user EPSG
  // code (code 11), as the coordinate-system dialog shows a choice before it is stored.
  static CString CoordinateSystemWkt(int projection, const EPSGDatum& datum, int zone, const CString& userWkt,
                                     int userEpsg);
  // The user WKT becomes text; a non-empty text makes the projection "User WKT String" (10), the
  // datum the not-defined record and the zone 0.
  void SetUserWkt(const char* text);
  // The projection becomes "User EPSG Code" (11), the datum the not-defined record and the zone 0.
  void SelectUserEpsg();
  void SetDatum(const EPSGDatum& datum) { m_Datum = datum; }
  EPSGDatum GetDatum() const { return m_Datum; }
  // Replaces both transformations by new ones between WGS84 and BuildCoordinateSystemWkt (both
  // null when it is empty or GDAL cannot build them). TRUE when both exist.
  BOOL RebuildTransformations();
  // Replaces both transformations by new ones between WGS84 and the system of the WKT (both null
  // when it is empty or GDAL cannot build them). TRUE when both exist.
  BOOL SetTransformationsTo(const char* wkt);
  // The project's system becomes the given one as the coordinate-system dialog offers it: UTM on
  // WGS84 as "UTM" with its datum and zone, else "User EPSG Code" when GDAL identifies its EPSG
  // code, else "User WKT String"; the unit is metres when the system's are. Transformations are
  // rebuilt; TRUE when both exist.
  BOOL TakeCoordinateSystem(const OGRSpatialReference& system);

  // --- Reference surface ---
  // The height range of band 1 of the dataset, read at most 4,194,304 cells. A band type other than
  // Int16, UInt16 and Float32, or a raster without a single height, gives the default range 0 to
  // 4000 (an empty range would leave the height colours nothing to scale by).
  void ComputeHeightRange(GDALDataset* dataset);
  // Writes the grey picture of the reference surface to <project folder>/<name>_RawDEM.jpg (a
  // failed write is ignored) and places that file hidden on the "RawDEM" layer over the surface
  // whose geotransform is g and whose raster has rows rows; the entity becomes m_hRawDEMImage.
  void PlaceRawDEMPicture(const IplImage* picture, const double g[6], int rows);

  // --- Drawing ---
  // The code for a new area raster: one above the highest code below 999 in use (101 at first).
  int32_t NextImageCode() const;
  // Erases a raster entity from the drawing and purges it.
  void EraseRasterImage(uint64_t image);
  // Attaches a user record (kind, name), owned by the document, to the entity; returns the entity
  // (0 when it is 0).
  uint64_t AddUserRecord(uint64_t entity, int32_t kind, const CString& name);
  // Makes the locked layer "Holes" when the drawing has none (m_hHolesLayer either way).
  void MakeHolesLayer();

  // --- Paths ---
  // Virtual so that the windows' document, which keeps the path for the framework too, sees every
  // change; addToMru is the framework's (the recent-file list) and unused here.
  virtual void SetPathName(const char* path, BOOL addToMru = TRUE) {
    (void)addToMru;
    m_PathName = path;
  }
  const CString& GetPathName() const { return m_PathName; }
  // Saves the project to its file. The windows' document asks for a name when the project has
  // none (the framework's plain save); here FALSE then.
  virtual BOOL DoFileSave() { return !m_PathName.IsEmpty() && OnSaveDocument(m_PathName); }
  // The folder of the project file; empty without a path.
  std::filesystem::path ProjectFileFolder() const;

  // --- Imports of areas and tiles (CLadrimoDoc_Import*.cpp; questions through ui) ---
  // An empty path asks for the file. Each returns 1 when the import ran to its summary message,
  // else 0. Areas come from the closed polylines of a DWG or DXF drawing (one per layer, named
  // after it) or the polygons of an ESRI shapefile (named by an attribute); tiles from a DWG or
  // DXF drawing. Names that cannot name an area folder are not imported (shapefiles fall back to
  // "tile_%03d").
  int ImportAreas(CString path, CImportUi& ui);
  int ImportAreasFromDrawing(CString path, CImportUi& ui);
  int ImportAreasFromShapefile(CString path, CImportUi& ui);
  int ImportTiles(CString path, CImportUi& ui);
  int ImportTilesFromDrawing(CString path, CImportUi& ui);

  // --- Viewer ---
  // Starts the point-cloud viewer (the program "ismera" beside the running program) on the
  // area's cloud: the first *.cld file of its Grid folder, else the first *.cloud file. Shows
  // "No point cloud found" or "Unable to find '%s'\nPlease contact Tavrel Software" when either
  // is missing, "Unable to start '%s'\nPlease contact Tavrel Software" when the viewer cannot be
  // run. Does not wait for the viewer.
  void LaunchViewerForArea(CReconstructionArea* area);
  // The same with the viewer program given; 1 when it was started.
  int LaunchViewerForArea(CReconstructionArea* area, const char* viewerPath);

  // --- Members of the session (the project's own are those of CLadrimoDocContents) ---
  CLadrimoAppModel* m_pApp = nullptr;
  int32_t m_CurrentVersion = kCurrentVersion;
  // The cursor's last model position in the drawing view, and the view's window pixels per model
  // unit then (the drawing view sets them as the mouse moves).
  double m_CursorX = 0.0, m_CursorY = 0.0;
  double m_PixelsPerUnit = 0.0;
  // The progress bar that reading and writing drive (the main frame's); may be null.
  CProgressCtrl* m_pProgress = nullptr;

 private:
  void DeleteContents();
  // Exchanges the project's contents with other's (the session's members stay).
  void SwapContents(CLadrimoDoc& other);
  void AdoptItems();
  void LoadFromArchive(CArchive& archive);
  void StoreToArchive(CArchive& archive);
  // The steps of LoadFromArchive. ReadVersion fails the archive (saying why in m_ReadFailure) for a
  // version this program does not read; the transformations are rebuilt once the system is read.
  int32_t ReadVersion(CArchive& archive);
  void ReadCoordinateSystem(CArchive& archive, int version);
  void ReadPassports(CArchive& archive, int version);
  void ReadReferenceSurface(CSampledSurface& surface);
  void ReadImages(CArchive& archive, CCellCornerSurfaceSampler* sampler);
  void ReadAreas(CArchive& archive);
  void SetProgress(int lower, int upper, int position);
  void DrawAreas(CStringArray& withoutTemplate);
  void DrawArea(CReconstructionArea* area);
  uint64_t PlaceRaster(const CString& file, int32_t code, uint64_t layer, BOOL visible,
                       CReconstructionArea* area);
  void PlaceOverviewMosaic();
  uint64_t AddLockedLayer(const char* name, int colour);
  // The drawing converted and opened (0 when not, after saying why); leftOut receives what the
  // conversion left out.
  uint64_t ConvertDrawingForImport(const CString& path, CImportUi& ui, CStringArray& leftOut);
  const CReconstructionTemplate* SelectImportTemplate(CImportUi& ui, uint64_t& layer, bool& cancelled);
  BOOL HasAreaNamed(const CString& name) const;
  CReconstructionArea* EnterImportedArea(const CString& name, const CReconstructionTemplate& item,
                                         uint64_t layer, const std::vector<Wml::Point2<double>>& outline);
  // The areas of one shapefile feature: one per exterior ring, the parts after the first named
  // "<name>_2", "<name>_3", ...; each added, already defined or invalid name goes to summary.
  void EnterShapefileParts(const CString& name, const std::vector<std::vector<Wml::Point2<double>>>& rings,
                           const CReconstructionTemplate& item, uint64_t layer, CImportSummary& summary);

  CString m_OpenFailure;  // see OpenFailure
  CString m_ReadFailure;  // while loading: what the archive's reader refused, empty if nothing
};
