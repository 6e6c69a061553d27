// The ground centres of a project's images, searched by nearness: the set from which a point of a
// DSM takes the image that colours it.
//
// The centre of a frame image is its projection centre (an image whose centre is exactly (0, 0, 0)
// has none); that of a rational-polynomial image is the ground point of its centre pixel, found on
// the reference surface, else the pixel's position at height 0. Centres lie at height 0; the
// polydata holds the point arrays "ImageIndex" (position in the image order) and "ImageVoronoiPt"
// (x, y).
// User-interface thread only (one set per run).
#pragma once

#include <vtkSmartPointer.h>

#include <vector>

class CLadrimoDoc;
class CProgressCtrl;
class vtkIdList;
class vtkPointLocator;
class vtkPolyData;

class CImageCentreSet {
 public:
  struct Centre {
    int imageIndex = -1;  // position in the project's image order
    double x = 0.0, y = 0.0;
  };

  // progress (may be null) gets the range of the image order while the set is built, then 0. A
  // reference surface that is not a local file is left unused, as one that cannot be opened, and
  // the session log names it.
  CImageCentreSet(const CLadrimoDoc& document, CProgressCtrl* progress);
  ~CImageCentreSet();
  CImageCentreSet(const CImageCentreSet&) = delete;
  CImageCentreSet& operator=(const CImageCentreSet&) = delete;

  int Count() const;
  // The (at most) count centres nearest to (x, y), nearest first.
  void FindNearest(double x, double y, int count, std::vector<Centre>& nearest) const;
  // The first centre of the set; imageIndex -1 when the set is empty.
  Centre First() const;

  vtkPolyData* GetPolyData() const;

 private:
  void Add(int imageIndex, double x, double y);
  Centre At(long long id) const;

  vtkSmartPointer<vtkPolyData> m_pCentres;
  vtkSmartPointer<vtkPointLocator> m_pLocator;
  vtkSmartPointer<vtkIdList> m_pFound;
};
