// Surface mesh of a point cloud by PCL's greedy projection triangulation, an alternative to the
// 2-D Delaunay triangulation of the tile pipelines for clouds that are not height fields.
#pragma once

class vtkPolyData;

// Triangulates `cloud` (optional "RGB" point colours): normals from the 64 nearest neighbours of
// each point, then greedy projection with the search radius `searchRadius` (ground units; 0 or
// less means 1.1 x the diagonal of the cloud's bounding box), mu 2.5, at most 100 neighbours,
// surface angle up to 45 degrees, triangle angles from 10 to 120 degrees, normal consistency off.
//
// Returns a new polydata (one reference, caller releases with Delete()) with every input point in
// input order (coordinates passed through 32-bit floats, stored as doubles), the input's colours
// as an unsigned-char "RGB" array (active scalars) when it has them, one vertex cell per point when
// `withVertices` is non-zero, and one triangle cell per triangle found. Null for a null or empty
// cloud, or when no triangle results.
//
// Thread safety: no shared state.
vtkPolyData* GreedyProjectionTriangulation(vtkPolyData* cloud, double searchRadius, int withVertices);
