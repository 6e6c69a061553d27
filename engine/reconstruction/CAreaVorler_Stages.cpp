// The reconstructor's members over the point-cloud and image stages of the tile pipelines.
#include "engine/reconstruction/CAreaVorler.h"
#include "engine/reconstruction/stages/GreedyProjectionTriangulation.h"
#include "engine/reconstruction/stages/ImageOffsetMatching.h"
#include "engine/reconstruction/stages/OutlierRemoval.h"

// Passes each point-cloud and image stage on to the free function of the same name, arguments and
// result unchanged; no reconstructor state is read here, so cell sizes, thresholds and radii must
// come from the caller.
vtkPolyData* CAreaVorler::CleanOutliers(vtkPolyData* cloud, double cellSize,
                                        const Reconstruction_Parameters& params, int withVertices) {
  // The leading :: is needed: inside the class the plain name finds the member overloads first,
  // and the call would recurse without end.
  return ::CleanOutliers(cloud, cellSize, params, withVertices);
}

vtkPolyData* CAreaVorler::CleanOutliers(vtkPolyData* cloud, double cellSize, int cleanRadius,
                                        int minNeighbours, int withVertices) {
  return ::CleanOutliers(cloud, cellSize, cleanRadius, minNeighbours, withVertices);
}

vtkPolyData* CAreaVorler::StatisticalOutlierRemoval(vtkPolyData* cloud, double multiplier, int withVertices) {
  return ::StatisticalOutlierRemoval(cloud, multiplier, withVertices);
}

vtkPolyData* CAreaVorler::StatisticalOutlierRemoval_Perc(vtkPolyData* cloud, double cellSize,
                                                         double percentage, int withVertices) {
  return ::StatisticalOutlierRemoval_Perc(cloud, cellSize, percentage, withVertices);
}

// The bound in pair[2] is not enforced, as the parameter is really a pointer. low, high and median
// are passed on by reference, so whatever the stage assigns lands directly in the caller's
// variables.
int CAreaVorler::ComputeOffset_MultiMatching(IplImage* const pair[2], int& low, int& high, int& median,
                                             double threshold, CvSize window) {
  return ::ComputeOffset_MultiMatching(pair, low, high, median, threshold, window);
}

int CAreaVorler::ComputeOffset_SingleMatching(IplImage* const pair[2]) {
  return ::ComputeOffset_SingleMatching(pair);
}

vtkPolyData* CAreaVorler::GreedyProjectionTriangulation(vtkPolyData* cloud, double searchRadius,
                                                        int withVertices) {
  return ::GreedyProjectionTriangulation(cloud, searchRadius, withVertices);
}
