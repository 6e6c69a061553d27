/*
 * Collects one ground position per usable image and answers which of them lie nearest to a point.
 * The constructor does the building: it prepares the polydata and its arrays, adds a centre for
 * each image that has one, then builds the locator over the finished set. Point ids, array rows
 * and centres run in step, and the stored image index leads back to the project's image order.
 * After construction the set does not grow, which the locator's single build depends on.
 */
#include "app/products/pointcloud/CImageCentreSet.h"

#include <gdal_alg.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <vtkCellArray.h>
#include <vtkDoubleArray.h>
#include <vtkIdList.h>
#include <vtkIntArray.h>
#include <vtkPointData.h>
#include <vtkPointLocator.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <memory>

#include "app/common/SessionLog.h"
#include "app/project/CCellCornerSurfaceSampler.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/CVorlImage.h"
#include "platform/mfc/TProgressTimeToComplete.h"
#include "platform/tools/LocalPaths.h"

namespace {

constexpr double kRpcStartHeight = -10000.0;

// The ground point of a rational-polynomial image's centre pixel.
bool RpcImageCentre(const CVorlImage& image, const CLadrimoDoc& document, CCellCornerSurfaceSampler* sampler,
                    double& x, double& y) {
  // Half the size in pixels: an image of 4000 x 3000 gives (2000, 1500).
  const Wml::Point2<double> centre(image.m_Width * 0.5, image.m_Height * 0.5);
  Wml::Point3<double> ground;
  // The ray is tried first because it accounts for the terrain's height. Without a sampler, or
  // when the ray finds no surface, the position at height 0 below serves instead.
  if (sampler && sampler->IntersectRpcImageRayWithDEM(image.m_hRpcTransformer, document.m_pWgs84ToProject,
                                                      centre, ground, kRpcStartHeight)) {
    x = ground.X();
    y = ground.Y();
    return true;
  }
  // These go in as column, row and height and come back as ground coordinates in the same
  // variables.
  double px = centre.X(), py = centre.Y(), pz = 0.0;
  int ok = 0;
  // The call as a whole and the single point each have their own success flag, and both must hold.
  // x and y are written only on success.
  if (!GDALRPCTransform(image.m_hRpcTransformer, FALSE, 1, &px, &py, &pz, &ok) || !ok) return false;
  // A null transformation leaves the coordinates as the rational polynomials give them.
  if (document.m_pWgs84ToProject && !document.m_pWgs84ToProject->Transform(1, &px, &py, &pz)) return false;
  x = px;
  y = py;
  return true;
}

}  // namespace

// The arrays must be attached before the first Add, which looks them up by name.
CImageCentreSet::CImageCentreSet(const CLadrimoDoc& document, CProgressCtrl* progress) {
  m_pCentres = vtkSmartPointer<vtkPolyData>::New();
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->SetDataTypeToDouble();
  m_pCentres->SetPoints(points);
  auto indexes = vtkSmartPointer<vtkIntArray>::New();
  indexes->SetName("ImageIndex");
  indexes->SetNumberOfComponents(1);
  m_pCentres->GetPointData()->AddArray(indexes);
  auto positions = vtkSmartPointer<vtkDoubleArray>::New();
  positions->SetName("ImageVoronoiPt");
  positions->SetNumberOfComponents(2);
  m_pCentres->GetPointData()->AddArray(positions);

  if (progress) {
    progress->SetRange32(0, static_cast<int>(document.m_ImageOrder.GetSize()));
    if (auto* timed = dynamic_cast<TProgressTimeToComplete*>(progress)) timed->RestartClock();
  }
  // The sampler is built on this dataset, so the dataset must outlive it.
  GDALDatasetUniquePtr reference;
  std::string refusal;
  if (!document.m_ReferenceSurfacePath.IsEmpty())
    reference.reset(OpenLocalRaster(document.m_ReferenceSurfacePath, &refusal));
  if (!refusal.empty())
    LogSessionMessage(("Point cloud: the reference surface is not used: " + refusal).c_str());
  std::unique_ptr<CCellCornerSurfaceSampler> sampler;
  if (reference) sampler = std::make_unique<CCellCornerSurfaceSampler>(reference.get());

  for (INT_PTR i = 0; i < document.m_ImageOrder.GetSize(); ++i) {
    const CVorlImage* image = document.FindImage(document.m_ImageOrder[i]);
    if (!image) continue;
    if (!image->IsSatellite()) {
      const Wml::Point3<double>& centre = image->m_Orientation.GetN();
      if (centre.X() == 0.0 && centre.Y() == 0.0 && centre.Z() == 0.0) continue;
      // The position in the image order is stored because skipped images make it differ from the
      // point id: if image 1 of 0, 1 and 2 has no centre, point 1 carries index 2.
      Add(static_cast<int>(i), centre.X(), centre.Y());
    } else if (reference) {
      double x = 0.0, y = 0.0;
      if (RpcImageCentre(*image, document, sampler.get(), x, y)) Add(static_cast<int>(i), x, y);
    }
  }
  // Released in this order because the sampler works on the dataset.
  sampler.reset();
  reference.reset();
  if (progress) progress->SetPos(0);

  m_pLocator = vtkSmartPointer<vtkPointLocator>::New();
  m_pFound = vtkSmartPointer<vtkIdList>::New();
  // An empty set leaves the locator without data, so FindNearest must not query it then.
  if (Count() > 0) {
    m_pLocator->SetDataSet(m_pCentres);
    m_pLocator->BuildLocator();
  }
}

// Here, where the VTK types are complete.
CImageCentreSet::~CImageCentreSet() = default;

vtkPolyData* CImageCentreSet::GetPolyData() const { return m_pCentres; }

// Appends one entry to the points and to both arrays, which keeps a point's id valid as its row in
// each.
void CImageCentreSet::Add(int imageIndex, double x, double y) {
  m_pCentres->GetPoints()->InsertNextPoint(x, y, 0.0);
  vtkPointData* data = m_pCentres->GetPointData();
  vtkIntArray::SafeDownCast(data->GetArray("ImageIndex"))->InsertNextValue(imageIndex);
  const double position[2] = {x, y};
  vtkDoubleArray::SafeDownCast(data->GetArray("ImageVoronoiPt"))->InsertNextTuple(position);
}

int CImageCentreSet::Count() const { return static_cast<int>(m_pCentres->GetNumberOfPoints()); }

// The id must lie between 0 and Count() - 1; it is not checked here.
CImageCentreSet::Centre CImageCentreSet::At(long long id) const {
  Centre centre;
  const vtkIdType pointId = static_cast<vtkIdType>(id);
  centre.imageIndex =
      vtkIntArray::SafeDownCast(m_pCentres->GetPointData()->GetArray("ImageIndex"))->GetValue(pointId);
  double point[3];
  m_pCentres->GetPoint(pointId, point);
  centre.x = point[0];
  centre.y = point[1];
  return centre;
}

// Gives fewer than count centres when the set is smaller, and none when it is empty or count is
// below 1. The id list is a member overwritten by each search, so searches must not overlap
// although the method is const.
void CImageCentreSet::FindNearest(double x, double y, int count, std::vector<Centre>& nearest) const {
  nearest.clear();
  if (Count() == 0 || count < 1) return;
  const double query[3] = {x, y, 0.0};
  m_pLocator->FindClosestNPoints(count, query, m_pFound);
  for (vtkIdType k = 0; k < m_pFound->GetNumberOfIds(); ++k) nearest.push_back(At(m_pFound->GetId(k)));
}

CImageCentreSet::Centre CImageCentreSet::First() const { return Count() > 0 ? At(0) : Centre{}; }
