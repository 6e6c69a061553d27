// 2-D Delaunay triangulation on CGAL.
#include "platform/delaunay/DLVDelaunay2D.h"

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>
#include <vtkCellArray.h>
#include <vtkIdTypeArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <cmath>
#include <exception>
#include <utility>
#include <vector>

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using VertexBase = CGAL::Triangulation_vertex_base_with_info_2<vtkIdType, Kernel>;
using DataStructure = CGAL::Triangulation_data_structure_2<VertexBase>;
using Delaunay = CGAL::Delaunay_triangulation_2<Kernel, DataStructure>;
using IndexedPoint = std::pair<Kernel::Point_2, vtkIdType>;

// Keeps each point's position in the input as its id, so ids stay valid for the input's points
// even when some are skipped: with point 1 non-finite, points 0 and 2 still carry ids 0 and 2.
// Null points give an empty list.
std::vector<IndexedPoint> CollectFinitePoints(vtkPoints* points) {
  const vtkIdType count = points != nullptr ? points->GetNumberOfPoints() : 0;
  std::vector<IndexedPoint> result;
  result.reserve(static_cast<size_t>(count));
  double p[3];
  for (vtkIdType id = 0; id < count; ++id) {
    points->GetPoint(id, p);
    if (std::isfinite(p[0]) && std::isfinite(p[1])) result.emplace_back(Kernel::Point_2(p[0], p[1]), id);
  }
  return result;
}

// Compares squared lengths, which saves a square root per edge. An edge exactly at the limit
// passes: from (0, 0) to (3, 4) with limit 5, 25 is not above 25.
bool EdgesWithinLimit(const Delaunay::Face_handle& face, double maxSquaredLength) {
  for (int i = 0; i < 3; ++i) {
    const Kernel::Point_2& a = face->vertex(i)->point();
    const Kernel::Point_2& b = face->vertex((i + 1) % 3)->point();
    if (CGAL::squared_distance(a, b) > maxSquaredLength) return false;
  }
  return true;
}

vtkSmartPointer<vtkCellArray> BuildTriangles(const Delaunay& triangulation, double maxEdgeLength) {
  // Must be decided from the unsquared limit, because squaring would turn a negative "no limit"
  // value into a positive one.
  const bool limited = maxEdgeLength > 0.0;
  const double maxSquaredLength = maxEdgeLength * maxEdgeLength;
  auto offsets = vtkSmartPointer<vtkIdTypeArray>::New();
  auto connectivity = vtkSmartPointer<vtkIdTypeArray>::New();
  const vtkIdType faceCount = static_cast<vtkIdType>(triangulation.number_of_faces());
  // An upper bound, since triangles over the limit are skipped. There is one more offset than
  // there are triangles.
  offsets->Allocate(faceCount + 1);
  connectivity->Allocate(3 * faceCount);
  offsets->InsertNextValue(0);
  // The finite faces leave out those joined to CGAL's infinite vertex; with fewer than three
  // points, or all on one line, there are none.
  for (auto face = triangulation.finite_faces_begin(); face != triangulation.finite_faces_end(); ++face) {
    if (limited && !EdgesWithinLimit(face, maxSquaredLength)) continue;
    for (int i = 0; i < 3; ++i) connectivity->InsertNextValue(face->vertex(i)->info());
    // Each offset is the end of one triangle and the start of the next: two kept triangles give 0,
    // 3, 6 over six ids. It must follow the three inserts.
    offsets->InsertNextValue(connectivity->GetNumberOfTuples());
  }
  auto cells = vtkSmartPointer<vtkCellArray>::New();
  cells->SetData(offsets, connectivity);
  return cells;
}

}  // namespace

vtkPolyData* DLV_Delaunay2D(vtkPolyData* points, double maxEdgeLength, int /*flags*/) {
  if (points == nullptr) return nullptr;
  try {
    std::vector<IndexedPoint> input = CollectFinitePoints(points->GetPoints());
    // Inserting the whole range lets CGAL sort it spatially first, which keeps the point location
    // walks short; duplicates keep the id of the first point inserted at that place.
    Delaunay triangulation;
    triangulation.insert(input.begin(), input.end());
    // The triangulation has its own copy of the points, so the list's memory is given back before
    // the cell arrays are built; clear alone would keep the capacity.
    input.clear();
    input.shrink_to_fit();

    vtkSmartPointer<vtkCellArray> triangles = BuildTriangles(triangulation, maxEdgeLength);
    vtkPolyData* result = vtkPolyData::New();
    // Skipped and duplicate points stay in the result too, which is why the original ids and the
    // point data still match.
    result->SetPoints(points->GetPoints());
    result->GetPointData()->PassData(points->GetPointData());
    result->SetPolys(triangles);
    return result;
  } catch (const std::exception&) {  // out of memory, or a CGAL precondition on corrupt input
    return nullptr;
  }
}
