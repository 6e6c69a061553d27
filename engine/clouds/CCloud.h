// Cloud files: the point-cloud tiles of an area, written from and read into vtkPolyData.
#pragma once

// The file layout is drawn in engine/clouds/CloudFileHeader.h. In short: ".cld" files (any letter
// case) begin with an int32 version (200 when written here); any other extension (".cloud") has no
// version field and is version 100. Then the absolute bounds, the point count, in version 200 the
// named per-point byte arrays, and the point records in a uniform random order, so that the first
// k records of a file are a uniform sample of its points. Coordinates are stored relative to
// (xmin, ymin, zmin) of the bounds, in the units of the project's coordinate system.
//
// Ownership: a vtkPolyData returned by a reader is new with one reference and belongs to the
// caller, who releases it with Delete(). The writer neither keeps nor releases the polydata it is
// given; the appenders add to the caller's polydata in place.
//
// Paths are opened exactly as given; only the extension is compared without regard to case.
// Thread safety: no state is kept; calls on different files may run on any threads at once. The
// writer pumps the calling thread's messages (GRV_PumpMessages) every 10000 records.

#include <vector>

#include "platform/mfc/CString.h"
#include "platform/photogrammetry/SensorType.h"

class vtkPolyData;

class CCloud {
 public:
  // Writes the polydata's points to `path`, version 200 for ".cld" (every point-data array, one
  // byte per component) and version 100 otherwise (the "RGB" array). `offset` (3 values, null
  // meaning 0) turns the polydata's coordinates into absolute ones; the file's bounds are the
  // polydata's bounds plus the offset. Array values are truncated toward zero and stored as their
  // low byte (255.9 -> 255, 256 -> 0). Returns 1 when the whole file was written. Returns 0 and
  // leaves no file under `path` when the polydata is null or empty, the path is empty, a version-200
  // array has no name or a name of 256 characters or more, a version-100 polydata has no "RGB"
  // array of at least 3 components, or any write fails; an older file at `path` is then untouched.
  static int WritePolyDataToCloud(vtkPolyData* polyData, CString path, double* offset);

  // Reads the absolute bounds (6 values: xmin, xmax, ymin, ymax, zmin, zmax) and the point count.
  // Returns 1 when read; 0 when the file cannot be opened, ends inside its header, or declares
  // more records than it holds (the outputs are then unspecified).
  static int ReadCloudProp(CString path, double* bounds, int& count);

  // Reads the first max(n / step, 1) records of a file of n points into a new polydata with one
  // vertex cell per point. Points keep their stored coordinates, relative to (xmin, ymin, zmin) of
  // `bounds` (out, 6 values). Version 100: an unsigned-char array "RGB" (3 components); version 200:
  // one unsigned-char array per stored array, under its stored name (none is the active scalars).
  // Returns null when step < 1, the file cannot be opened, holds no point, is of a version above 299,
  // or is truncated or corrupt.
  static vtkPolyData* ReadPolyDataFromCloud(CString path, int step, double* bounds);

  // As above, with the colour of each point taken from three stored bytes: entry 0 gives red, 1
  // green, 2 blue, each naming the array of its band kind and the byte (band) within it. The result
  // holds "RGB" as its active scalars. Also null when `bands` does not hold exactly three entries,
  // a version-200 file has no array of an entry's band kind, or a band number lies outside its array.
  // A version-100 file gives its stored RGB whatever the entries say.
  static vtkPolyData* ReadPolyDataFromCloud(CString path, int step, double* bounds,
                                            std::vector<SensorTypeBandIndex> bands);

  // Appends records s .. max(n / step, 1) - 1 of the file to `target`, s = n / previousStep (0 when
  // previousStep is 0), so that a call with a finer step after a coarser one adds exactly the
  // records that the first read skipped. Each point is stored as (stored coordinates + (xmin, ymin,
  // zmin) - origin), with a vertex cell and its colour appended to the target's "RGB" array. The
  // target needs a points object, a vertex cell array and an "RGB" point array of 3 components.
  // Returns the number of points added; 0, with the target unchanged, on any failure (as the
  // readers, plus a target that lacks one of its three parts). This form reads version-100 records
  // only: a ".cld" file of version 200 is refused rather than misread.
  static int AddPointsToPolyDataFromCloud(CString path, int step, vtkPolyData* target, double* origin,
                                          int previousStep);

  // As above, with the colours selected by three band entries as in the band-selecting reader.
  static int AddPointsToPolyDataFromCloud(CString path, int step, vtkPolyData* target, double* origin,
                                          std::vector<SensorTypeBandIndex> bands, int previousStep);

  // Writes the polydata as VTK XML polydata at `path` and the offset (3 values, null meaning 0) in
  // the profile "<path without extension>.vtw", section "PolyData Offset", keys "X", "Y", "Z",
  // values printed "%lf" in the C locale. Returns 1 when both files were written; 0 on a null
  // polydata, an empty path, or a failed write.
  static int WriteVtpPolyData(vtkPolyData* polyData, const char* path, double* offset);
};
