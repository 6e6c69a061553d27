// The area reconstructor: construction, destruction, reference-mesh heights and polydata files.
#include "engine/reconstruction/CAreaVorler.h"

#include <gdal_priv.h>
#include <opencv2/core/core_c.h>
#include <vtkCellLocator.h>
#include <vtkErrorCode.h>
#include <vtkNew.h>
#include <vtkPointLocator.h>
#include <vtkPolyData.h>
#include <vtkXMLPolyDataWriter.h>

#include <cstdio>
#include <filesystem>
#include <utility>

#include "engine/common/NoDataHeight.h"
#include "engine/reconstruction/CAreaImageCache.h"
#include "engine/reconstruction/ReferenceMesh.h"
#include "platform/photogrammetry/CPgon.h"

namespace {

// The vertical segment of a mesh-height query spans these heights.
constexpr double kLowestHeight = -10000.0;
constexpr double kHighestHeight = 10000.0;

template <class T>
void DeleteVtk(T*& object) {
  if (object) object->Delete();
  object = nullptr;
}

}  // namespace

CAreaVorler::CAreaVorler() : m_pImageCache(std::make_unique<CAreaImageCache>(m_Images)) {}

CAreaVorler::~CAreaVorler() { ReleaseAreaState(); }

void CAreaVorler::ReleaseAreaState() {
  DeleteVtk(m_pTieLocator);
  DeleteVtk(m_pTiePoints);
  DeleteVtk(m_pImageCentreLocator);
  DeleteVtk(m_pImageCentres);
  DeleteVtk(m_pRefMeshLocator);
  DeleteVtk(m_pRefMesh);
  DeleteVtk(m_pRefMeshFlatLocator);
  DeleteVtk(m_pRefMeshFlat);

  // Working copies: closed, and their files deleted only where this object made them.
  for (ReferenceCopy& copy : m_RefCopies) {
    GDALDriver* driver = copy.dataset ? copy.dataset->GetDriver() : nullptr;
    copy.dataset.reset();
    if (!copy.created) continue;
    if (!driver || driver->Delete(copy.path.GetString()) != CE_None) {
      std::error_code error;
      std::filesystem::remove(copy.path.GetString(), error);
    }
  }
  m_RefCopies.clear();

  ClearObjectCaches();
  if (m_pRefDataset) GDALClose(m_pRefDataset);
  m_pRefDataset = nullptr;
  delete m_pAreaPolygon;
  delete m_pHolePolygon;
  m_pAreaPolygon = nullptr;
  m_pHolePolygon = nullptr;
}

void CAreaVorler::ClearObjectCaches() { m_pImageCache->Clear(); }

void CAreaVorler::DatasetCloser::operator()(GDALDataset* dataset) const {
  if (dataset) GDALClose(dataset);
}

void CAreaVorler::AdoptRefCopy(GDALDataset* copy) {
  ReferenceCopy adopted;
  adopted.dataset.reset(copy);
  m_RefCopies.push_back(std::move(adopted));
}

GDALDataset* CAreaVorler::GetRefCopy(int index) const {
  return index >= 0 && index < GetRefCopyCount() ? m_RefCopies[static_cast<size_t>(index)].dataset.get()
                                                 : nullptr;
}

CString CAreaVorler::GetRefCopyPath(int index) const {
  return index >= 0 && index < GetRefCopyCount() ? m_RefCopies[static_cast<size_t>(index)].path : CString();
}

int CAreaVorler::GetValueAtPosition(Wml::Point3<double>& point) {
  if (m_pRefMeshLocator) {
    const double from[3] = {point.X(), point.Y(), kLowestHeight};
    const double to[3] = {point.X(), point.Y(), kHighestHeight};
    double hit[3];
    if (IntersectSegmentWithSurface(m_pRefMeshLocator, from, to, hit)) {
      point.Z() = hit[2];
      return 1;
    }
  }
  if (!m_pRefMeshFlatLocator || !m_pRefMesh) return 0;
  // Point locators answer concurrent queries once built (the set-up builds them).
  const double plan[3] = {point.X(), point.Y(), 0.0};
  const vtkIdType id = m_pRefMeshFlatLocator->FindClosestPoint(plan);
  if (id < 0 || id >= m_pRefMesh->GetNumberOfPoints()) return 0;
  double nearest[3];
  m_pRefMesh->GetPoint(id, nearest);
  if (nearest[2] == kNoDataHeight) return 0;
  point.Z() = nearest[2];
  return 1;
}

int CAreaVorler::WritePolyData(vtkPolyData* polyData, CString path, double* offset) {
  if (!polyData || path.IsEmpty()) return 0;
  vtkNew<vtkXMLPolyDataWriter> writer;
  writer->SetFileName(path.GetString());
  writer->SetInputData(polyData);
  // A file that cannot be written, wholly or in part, is no success (and gets no offset file).
  if (writer->Write() != 1 || writer->GetErrorCode() != vtkErrorCode::NoError) return 0;

  // The offset beside it, as a profile file: <name>.vtw, section "PolyData Offset".
  std::filesystem::path profile(path.GetString());
  profile.replace_extension("vtw");
  if (FILE* file = std::fopen(profile.c_str(), "w")) {
    const double zero[3] = {0.0, 0.0, 0.0};
    const double* values = offset ? offset : zero;
    CString text;  // C-locale numbers, whatever the program's locale
    text.Format("[PolyData Offset]\nX=%lf\nY=%lf\nZ=%lf\n", values[0], values[1], values[2]);
    std::fputs(text.GetString(), file);
    std::fclose(file);
  }
  return 1;
}
