// The area reconstructor: construction, destruction, its accessors and tile context, reference-mesh
// heights and polydata files.
#include "engine/reconstruction/CAreaVorler.h"

#include <vtkCellLocator.h>
#include <vtkErrorCode.h>
#include <vtkNew.h>
#include <vtkPointLocator.h>
#include <vtkPolyData.h>
#include <vtkXMLPolyDataWriter.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "engine/reconstruction/CAreaVorlerState.h"
#include "engine/reconstruction/ReferenceMesh.h"
#include "engine/reconstruction/TileContext.h"
#include "platform/mfc/AtomicFile.h"
#include "platform/mfc/FilePaths.h"

// Everything the object holds sits in one private state struct, and the code here manages that
// struct's lifetime, gives access to it, and adds two services: heights from the reference mesh
// and polydata files on disk. MakeTileContext turns the state into a bundle of copied settings and
// borrowed pointers for the tile pipelines. ReleaseAreaState frees what those pointers lead to, so
// a context must not be used after it has run.
CAreaVorler::CAreaVorler() : m_State(std::make_unique<State>()) {}

CAreaVorler::~CAreaVorler() { ReleaseAreaState(); }

// Can run repeatedly: pointers are nulled and the copy list emptied, so a second call finds
// nothing left to free. Settings, callbacks, the image list and the results are not touched.
// Locators are dropped ahead of the points and meshes they search.
void CAreaVorler::ReleaseAreaState() {
  State& s = *m_State;
  s.tieLocator = nullptr;
  s.tiePoints = nullptr;
  s.imageCentreLocator = nullptr;
  s.imageCentres = nullptr;
  s.refMeshLocator = nullptr;
  s.refMesh = nullptr;
  s.refMeshFlatLocator = nullptr;
  s.refMeshFlat = nullptr;

  // Working copies: closed, and their files deleted only where this object made them.
  for (State::ReferenceCopy& copy : s.refCopies) {
    // Fetched while the dataset is still open, because the deletion below comes after the close.
    // GDAL's driver manager owns the driver, so the pointer outlives the dataset.
    GDALDriver* driver = copy.dataset ? copy.dataset->GetDriver() : nullptr;
    // A copy made under a temporary name and renamed keeps that name in GDAL, which names any side
    // file it writes at the close after it.
    const std::string written = copy.dataset ? copy.dataset->GetDescription() : "";
    // Closing may still write to disk, so it has to come before any deletion. An entry not marked
    // as created ends here and its file, if it has one, stays.
    copy.dataset.reset();
    if (!copy.created) continue;
    // For example, a copy opened as a.tmp and renamed to a.tif can leave a.tmp.aux.xml, which a
    // deletion by the final path would not find.
    if (!written.empty() && written != copy.path.GetString()) RemoveQuietly(written + ".aux.xml");
    // The driver is asked first because it knows which files belong to its format. Plain removal
    // is the fallback, also when no dataset was open to name a driver; its error_code form does
    // not throw, which matters as the destructor comes through here.
    if (!driver || driver->Delete(copy.path.GetString()) != CE_None) {
      std::error_code error;
      std::filesystem::remove(copy.path.GetString(), error);
    }
  }
  s.refCopies.clear();

  // Needs every tile lease to have ended, since it destroys the inner cache that leases point to.
  ClearObjectCaches();
  s.refDataset.reset();
  s.areaPolygon.reset();
  s.holePolygon.reset();
}

// Only the contents go. The cache object stays, so a pointer from GetImageCache remains valid and
// the next lease builds a new inner cache.
void CAreaVorler::ClearObjectCaches() { m_State->imageCache->Clear(); }

// Takes ownership of the dataset. The new entry goes to the end, so its index is the count before
// the call, and its path is not set.
void CAreaVorler::AdoptRefCopy(GDALDataset* copy) {
  State::ReferenceCopy adopted;
  adopted.dataset.reset(copy);
  m_State->refCopies.push_back(std::move(adopted));
}

int CAreaVorler::GetRefCopyCount() const { return static_cast<int>(m_State->refCopies.size()); }

// The dataset is borrowed and lasts until ReleaseAreaState. With two copies, indices 0 and 1 reach
// an entry, while -1 and 2 give null.
GDALDataset* CAreaVorler::GetRefCopy(int index) const {
  return index >= 0 && index < GetRefCopyCount()
             ? m_State->refCopies[static_cast<size_t>(index)].dataset.get()
             : nullptr;
}

CString CAreaVorler::GetRefCopyPath(int index) const {
  return index >= 0 && index < GetRefCopyCount() ? m_State->refCopies[static_cast<size_t>(index)].path
                                                 : CString();
}

// Later calls to the setters do not reach a context already made, because parameters and callbacks
// are copied. The image list is passed by address, so changes to it do show through.
TileContext CAreaVorler::MakeTileContext() const {
  const State& s = *m_State;
  TileContext context;
  context.params = s.params;
  context.areaName = s.areaName;
  context.outputFolder = s.outputFolder;
  context.cancel = s.cancel;
  context.images = &s.images;
  std::copy(s.gridGeoTransform, s.gridGeoTransform + 6, context.gridGeoTransform);
  context.gridCols = s.gridCols;
  context.gridRows = s.gridRows;
  context.cellSize = s.cellSize;
  context.pointStep = s.pointStep;
  context.avgGSD = s.avgGSD;
  std::copy(s.origin, s.origin + 3, context.origin);
  context.grayChannel = s.grayChannel;
  context.geoToProject = s.geoToProject;
  context.projectToGeo = s.projectToGeo;
  context.reference = s.refDataset.get();
  // Order is kept and null datasets are not skipped, so a position here equals the index
  // GetRefCopy takes.
  for (const State::ReferenceCopy& copy : s.refCopies) context.referenceCopies.push_back(copy.dataset.get());
  context.mesh = {s.refMesh, s.refMeshLocator, s.refMeshFlatLocator};
  context.imageCentreLocator = s.imageCentreLocator;
  context.tiePoints = s.tiePoints;
  context.tieLocator = s.tieLocator;
  context.areaPolygon = s.areaPolygon.get();
  context.holePolygon = s.holePolygon.get();
  context.imageCache = s.imageCache.get();
  context.log = s.logFunc;
  context.updateCloud = s.updateCloudFunc;
  context.progress = s.progress;
  context.drawing = s.drawing;
  context.tileLayer = s.tileLayer;
  // The serial cloud pipelines append their rectangles to the object's list.
  context.tileEntities = &m_State->tileEntities;
  return context;
}

// Uses the same mesh and locators that MakeTileContext hands out, so heights asked of the object
// agree with those the tiles see.
int CAreaVorler::GetValueAtPosition(Wml::Point3<double>& point) {
  const State& s = *m_State;
  return MeshHeightAt({s.refMesh, s.refMeshLocator, s.refMeshFlatLocator}, point);
}

int CAreaVorler::WritePolyData(vtkPolyData* polyData, CString path, double* offset) {
  if (!polyData || path.IsEmpty()) return 0;
  // VTK writes by name: into a new file of ours, renamed over the target once complete, so that
  // a link under the target's name is replaced rather than written through.
  const std::filesystem::path target(path.GetString());
  // A temporary in the target's own folder is on the same file system, which lets the rename
  // replace the target in one step.
  const std::string temporary = ClaimTemporaryBeside(target.string());
  if (temporary.empty()) return 0;
  vtkNew<vtkXMLPolyDataWriter> writer;
  writer->SetFileName(temporary.c_str());
  writer->SetInputData(polyData);
  // A file that cannot be written, wholly or in part, is no success (and gets no offset file).
  const bool written = writer->Write() == 1 && writer->GetErrorCode() == vtkErrorCode::NoError;
  std::error_code error;
  if (written) std::filesystem::rename(temporary, target, error);
  // Covers both a failed write and a failed rename; either way an earlier target file is left as
  // it was.
  if (!written || error) {
    RemoveQuietly(temporary);
    return 0;
  }

  // The offset beside it, as a profile file: <name>.vtw, section "PolyData Offset".
  std::filesystem::path profile(target);
  // For example, tile.vtp gets tile.vtw beside it.
  profile.replace_extension("vtw");
  const double zero[3] = {0.0, 0.0, 0.0};
  // Without an offset the points are absolute, so zeros are written and a reader still finds the
  // profile.
  const double* values = offset ? offset : zero;
  CString text;  // C-locale numbers, whatever the program's locale
  // Six decimals are written: an x offset of 1234.5 becomes X=1234.500000.
  text.Format("[PolyData Offset]\nX=%lf\nY=%lf\nZ=%lf\n", values[0], values[1], values[2]);
  WriteFileAtomically(profile.string(), text.GetString());
  return 1;
}

// --- Accessors ---

void CAreaVorler::SetTilePipeline(TilePipeline pipeline) { m_State->tilePipeline = pipeline; }
// Points into the state itself, so writing through it changes the object's bounds.
double* CAreaVorler::GetBounds() { return m_State->bounds; }
// Returned by value: a snapshot that a later run does not alter.
Reconstruction_Results CAreaVorler::GetResults() const { return m_State->results; }
void CAreaVorler::SetLogFunc(LogFunc func) { m_State->logFunc = func; }
void CAreaVorler::SetUpdateCloudFunc(UpdateCloudFunc func) { m_State->updateCloudFunc = func; }
void CAreaVorler::SetUpdateCaptionFunc(UpdateCaptionFunc func) { m_State->updateCaptionFunc = func; }
void CAreaVorler::SetScreenShotFunc(ScreenShotFunc func) { m_State->screenShotFunc = func; }
void CAreaVorler::SetReconstructionParameters(const Reconstruction_Parameters& params) {
  m_State->params = params;
}
double CAreaVorler::GetAvgGSD() const { return m_State->avgGSD; }
const Reconstruction_Parameters& CAreaVorler::GetParams() const { return m_State->params; }
// Worked out from the mode at each call, so it follows SetReconstructionParameters at once.
TileAlgorithm CAreaVorler::GetAlgorithm() const { return TileAlgorithmOf(m_State->params.mode); }
const CString& CAreaVorler::GetOutputFolder() const { return m_State->outputFolder; }
const CString& CAreaVorler::GetAreaName() const { return m_State->areaName; }
int* CAreaVorler::GetCancelFlag() const { return m_State->cancel; }
uint64_t CAreaVorler::GetDrawing() const { return m_State->drawing; }
const CArray<imageStruct*>& CAreaVorler::GetImages() const { return m_State->images; }
const double* CAreaVorler::GetGridGeoTransform() const { return m_State->gridGeoTransform; }
int CAreaVorler::GetGridCols() const { return m_State->gridCols; }
int CAreaVorler::GetGridRows() const { return m_State->gridRows; }
double CAreaVorler::GetCellSize() const { return m_State->cellSize; }
double CAreaVorler::GetPointStep() const { return m_State->pointStep; }
int CAreaVorler::GetConfiguredThreadCount() const { return m_State->threads; }
vtkPointLocator* CAreaVorler::GetImageCentreLocator() const { return m_State->imageCentreLocator; }
vtkCellLocator* CAreaVorler::GetRefMeshLocator() const { return m_State->refMeshLocator; }
const double* CAreaVorler::GetOrigin() const { return m_State->origin; }
SmartRGBToGray_Channel CAreaVorler::GetGrayChannel() const { return m_State->grayChannel; }
OGRCoordinateTransformation* CAreaVorler::GetGeoToProject() const { return m_State->geoToProject; }
OGRCoordinateTransformation* CAreaVorler::GetProjectToGeo() const { return m_State->projectToGeo; }
CAreaImageCache* CAreaVorler::GetImageCache() const { return m_State->imageCache.get(); }
