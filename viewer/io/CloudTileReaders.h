// The viewer's readers of cloud tiles (versions 100, 200, 300 and 301).
#pragma once

// The viewer links nothing of the processing library: it reads cloud files itself, through the
// shared description of the format (platform/cloudformat). Because the writer stores the points
// in random order, the first m = max(1, n / step) records of a file of n points are a uniform
// sample of them; the readers never read further than that, and never past the end of the file
// (m is also capped by the records that the file really holds).
//
// Clouds made or extended here hold float points (VTK's default precision), one vertex cell per
// point and colours as an unsigned-char array "RGB" of three components; only ReadCloudTile gives
// a version-200 file's stored arrays instead. Coordinates: versions 100 and 200 store float64
// values relative to the lower bounds; the new clouds keep them relative and hand the lower bounds
// out as the origin, while AppendCloudTile stores lower bound + value - origin. Versions 300 and
// 301 store float32 coordinates that are used as they are (no origin is applied or returned).
//
// Headers are checked: a negative point count, an array count outside 0..64, a component count
// outside 1..255 and a selection entry whose band is not below its array's component count are
// refused. Paths are opened exactly as given; only the extension decides the layout, compared
// without regard to case. No state is kept: calls on different files may run on any threads,
// but two calls that append to one target must not run at the same time.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/mfc/CString.h"
#include "platform/photogrammetry/SensorType.h"

class vtkPolyData;

// Largest array count and component count that the viewer accepts in a version-200 header.
constexpr int kViewerMaxArrays = 64;
constexpr int kViewerMaxComponents = 255;

// Reads the six bounds (x min, x max, y min, y max, z min, z max) and the point count. Returns 1
// after a complete header; 0 when the file cannot be opened, ends inside the bounds or the count,
// or stores a negative count. A count of 0 is reported with the result 1.
int ReadCloudProp(CString path, double* bounds, int& count);

// The first m records with every stored array (version 200) or "RGB". `bounds` (6 values)
// receives the header bounds; `origin` (3 values, may be null) the lower bounds for versions 100
// and 200 and is left alone otherwise. Returns a new polydata with one reference (the caller
// releases it), or null when step < 1, the file cannot be opened, its header is refused, it holds
// no point, or no record can be read.
vtkPolyData* ReadCloudTile(CString path, int step, double* bounds, double* origin);

// As ReadCloudTile, with "RGB" (the active scalars) taken from the band selection: three entries,
// the sources of red, green and blue. The selection counts for version-200 files only; the others
// give their stored colours. Also null when the selection does not hold three entries or a
// version-200 file lacks a selected band kind or band.
vtkPolyData* ReadCloudTileBands(CString path, int step, double* bounds,
                                std::vector<SensorTypeBandIndex> selection, double* origin);

// Appends up to m points of the file to `target` (which needs points, vertex cells and a point
// array "RGB"), coloured as ReadCloudTileBands colours them. Versions 100 and 200: every record of
// the sample, shifted by `origin` (3 values; null means 0). Versions 300 and 301: records from the
// first on whose confidence byte is not below `confidenceThreshold`, until m points were appended
// or the file's records end. Returns the number of points appended; 0, with the target unchanged,
// on any failure (as the readers, plus a target without points, vertices or "RGB").
int AppendCloudTile(CString path, int step, int confidenceThreshold, vtkPolyData* target, double* origin,
                    std::vector<SensorTypeBandIndex> selection);

// The most points AppendCloudTile would append from the file with the step (m, capped by the
// records the file holds); 0 when it would append nothing.
std::int64_t CloudTileSampleCapacity(const std::string& path, int step);

// What AppendCloudTile appends, written to caller buffers of room for `capacity` points (three
// floats and three bytes each). Returns the number of points written; 0 on any failure.
std::int64_t ReadCloudTileSampleInto(const std::string& path, int step, int confidenceThreshold,
                                     const double* origin, const std::vector<SensorTypeBandIndex>& selection,
                                     float* xyz, unsigned char* rgb, std::int64_t capacity);

// What AppendCloudTile appends, as plain arrays: three floats (xyz) and three bytes (rgb) per
// point are added at the end of the vectors. Returns the number of points added; 0, with the
// vectors unchanged, on any failure. The fast path of the folder reads.
std::int64_t ReadCloudTileSample(const std::string& path, int step, int confidenceThreshold,
                                 const double* origin, const std::vector<SensorTypeBandIndex>& selection,
                                 std::vector<float>& xyz, std::vector<unsigned char>& rgb);
