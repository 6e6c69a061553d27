// The area reconstructor: construction, destruction, reference-mesh heights and polydata files.
#include "engine/reconstruction/CAreaVorler.h"

#include <gdal_priv.h>
#include <opencv2/core/core_c.h>
#include <vtkCellLocator.h>
#include <vtkErrorCode.h>
#include <vtkPointLocator.h>
#include <vtkPolyData.h>
#include <vtkXMLPolyDataWriter.h>

#include <cstdio>
#include <filesystem>

#include "engine/reconstruction/CAreaImageCache.h"
#include "engine/reconstruction/ReferenceMesh.h"
#include "platform/photogrammetry/CPgon.h"

namespace {

constexpr double kNoData = -9999.0;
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
  for (int i = 0; i < m_nRefCopies; ++i) {
    GDALDataset* copy = m_pRefCopies[i];
    GDALDriver* driver = copy ? copy->GetDriver() : nullptr;
    if (copy) GDALClose(copy);
    if (i < static_cast<int>(m_RefCopyCreated.size()) && m_RefCopyCreated[static_cast<size_t>(i)]) {
      const char* path = m_RefCopyPaths[static_cast<size_t>(i)].GetString();
      if (!driver || driver->Delete(path) != CE_None) {
        std::error_code error;
        std::filesystem::remove(path, error);
      }
    }
  }
  delete[] m_pRefCopies;
  m_pRefCopies = nullptr;
  m_nRefCopies = 0;
  m_RefCopyPaths.clear();
  m_RefCopyCreated.clear();

  ClearObjectCaches();
  if (m_pRefDataset) GDALClose(m_pRefDataset);
  m_pRefDataset = nullptr;
  delete m_pAreaPolygon;
  delete m_pHolePolygon;
  m_pAreaPolygon = nullptr;
  m_pHolePolygon = nullptr;
}

void CAreaVorler::ClearObjectCaches() { m_pImageCache->Clear(); }

GDALDataset* CAreaVorler::GetRefCopy(int index) const {
  return index >= 0 && index < m_nRefCopies ? m_pRefCopies[index] : nullptr;
}

CString CAreaVorler::GetRefCopyPath(int index) const {
  return index >= 0 && index < static_cast<int>(m_RefCopyPaths.size())
             ? m_RefCopyPaths[static_cast<size_t>(index)]
             : CString();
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
  if (nearest[2] == kNoData) return 0;
  point.Z() = nearest[2];
  return 1;
}

int CAreaVorler::WritePolyData(vtkPolyData* polyData, CString path, double* offset) {
  if (!polyData || path.IsEmpty()) return 0;
  vtkXMLPolyDataWriter* writer = vtkXMLPolyDataWriter::New();
  writer->SetFileName(path.GetString());
  writer->SetInputData(polyData);
  // A file that cannot be written, wholly or in part, is no success (and gets no offset file).
  const bool written = writer->Write() == 1 && writer->GetErrorCode() == vtkErrorCode::NoError;
  writer->Delete();
  if (!written) return 0;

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
