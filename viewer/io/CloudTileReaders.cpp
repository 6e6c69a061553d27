/*
 * Turns the leading records of a cloud file into VTK polydata or plain float and byte arrays. The
 * sampling readers start with OpenSample, which opens the file and settles the number of points,
 * and decode in a ForEachRecord callback that fills storage allocated beforehand. A new cloud is
 * dropped if its read fails. AppendCloudTile goes through ReadCloudTileSample, which sizes its
 * vectors with CloudTileSampleCapacity, fills them with ReadCloudTileSampleInto and trims them to
 * what arrived.
 */
#include "viewer/io/CloudTileReaders.h"

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkIdTypeArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>

#include "platform/cloudformat/CCloudByteReader.h"
#include "platform/cloudformat/CloudHeaderReader.h"
#include "viewer/io/CCloudTileFile.h"

using namespace quivane::cloudformat;

namespace {

constexpr int kColourOffset = kDoubleCoordinateBytes;  // the same offset in every layout
static_assert(kFloatColourOffset == kDoubleCoordinateBytes, "colour bytes follow the coordinates");

// The coordinates of a record as the new clouds store them: relative values for versions 100
// and 200, the stored float32 values for versions 300 and 301.
void StoredCoordinates(CloudLayout layout, const unsigned char* record, double xyz[3]) {
  // Both branches deliver doubles, and widening a float32 is exact, so callers can add a shift
  // before they narrow to float.
  if (HasRelativeCoordinates(layout)) {
    for (int axis = 0; axis < 3; ++axis) xyz[axis] = DoubleFromLE(record + 8 * axis);
  } else {
    for (int axis = 0; axis < 3; ++axis) xyz[axis] = FloatFromLE(record + 4 * axis);
  }
}

// `count` may be used only after a true result, which guarantees that it is at least 1. The step
// is tested before SampleCount sees it. By the sampling rule, a file of 1000 points gives 3 for
// step 300 and still 1 for step 5000.
bool OpenSample(const CString& path, int step, CCloudTileFile& file, std::int64_t& count) {
  if (step < 1 || path.IsEmpty() || !file.Open(std::filesystem::path(path.GetString()))) return false;
  count = file.SampleCount(step);
  return count > 0;
}

// The readers call this after a complete read, so a failed one leaves the caller's bounds and
// origin as they were. The lower bounds sit at the even indices 0, 2 and 4.
void CopyHeaderOut(const CCloudTileFile& file, double* bounds, double* origin) {
  const CloudFileHeader& header = file.Header();
  if (bounds != nullptr) std::copy(header.bounds, header.bounds + 6, bounds);
  if (origin != nullptr && HasRelativeCoordinates(header.Layout())) {
    origin[0] = header.bounds[0];
    origin[1] = header.bounds[2];
    origin[2] = header.bounds[4];
  }
}

// The reference that the smart pointer holds becomes the caller's: for the readers that hand out a
// new polydata.
vtkPolyData* HandOver(const vtkSmartPointer<vtkPolyData>& cloud) {
  // The smart pointer gives up its own reference when the calling reader returns; the one added
  // here keeps the cloud alive for the caller. A null cloud passes through as the failure result.
  if (cloud != nullptr) cloud->Register(nullptr);
  return cloud;
}

vtkSmartPointer<vtkUnsignedCharArray> NewColourArray(const char* name, int components, std::int64_t tuples) {
  auto colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
  colours->SetName(name);
  colours->SetNumberOfComponents(components);
  colours->SetNumberOfTuples(tuples);
  return colours;
}

// A cloud of `count` points with one vertex cell each, the points still to be filled.
// `coordinates` receives the cloud's point array.
vtkSmartPointer<vtkPolyData> NewVertexCloud(std::int64_t count, vtkFloatArray*& coordinates) {
  vtkNew<vtkFloatArray> xyz;
  xyz->SetNumberOfComponents(3);
  xyz->SetNumberOfTuples(count);
  // A borrowed pointer: the points object keeps the array alive, so it is valid for as long as the
  // cloud is.
  coordinates = xyz;
  vtkNew<vtkPoints> points;
  points->SetData(xyz);

  vtkNew<vtkIdTypeArray> offsets;
  vtkNew<vtkIdTypeArray> connectivity;
  // Cell i covers the connectivity entries from offset i up to offset i + 1, hence one offset more
  // than there are cells. Three points give offsets 0, 1, 2, 3 and connectivity 0, 1, 2.
  offsets->SetNumberOfValues(count + 1);
  connectivity->SetNumberOfValues(count);
  for (vtkIdType i = 0; i < count; ++i) {
    offsets->SetValue(i, i);
    connectivity->SetValue(i, i);
  }
  offsets->SetValue(count, count);
  vtkNew<vtkCellArray> vertices;
  vertices->SetData(offsets, connectivity);

  auto cloud = vtkSmartPointer<vtkPolyData>::New();
  cloud->SetPoints(points);
  cloud->SetVerts(vertices);
  return cloud;
}

// Reads `count` records into a new cloud whose colours come from the three byte offsets.
vtkSmartPointer<vtkPolyData> ReadColouredSample(CCloudTileFile& file, std::int64_t count,
                                                const std::int64_t colourOffsets[3]) {
  vtkFloatArray* coordinates = nullptr;
  vtkSmartPointer<vtkPolyData> cloud = NewVertexCloud(count, coordinates);
  vtkSmartPointer<vtkUnsignedCharArray> colours = NewColourArray("RGB", 3, count);
  // These pointers walk forward through arrays already sized for `count` points, so the callback
  // must not run more often than that.
  float* xyzOut = coordinates->GetPointer(0);
  unsigned char* rgbOut = colours->GetPointer(0);
  const CloudLayout layout = file.Layout();
  const bool complete = file.ForEachRecord(count, [&](const unsigned char* record) {
    double xyz[3];
    StoredCoordinates(layout, record, xyz);
    for (int axis = 0; axis < 3; ++axis) *xyzOut++ = static_cast<float>(xyz[axis]);
    // The colour offsets count from the record's first colour byte, not from the start of the
    // record.
    for (int c = 0; c < 3; ++c) *rgbOut++ = record[kColourOffset + colourOffsets[c]];
    return true;
  });
  cloud->GetPointData()->SetScalars(colours);
  // After an incomplete pass the tail of both arrays was never written, so the whole cloud is
  // discarded.
  if (!complete) return nullptr;
  return cloud;
}

// Makes room for `extra` more tuples, growing the capacity geometrically so that many appends
// cost a linear amount of copying; returns the first new tuple's index.
vtkIdType GrowTuples(vtkDataArray* array, vtkIdType extra) {
  const vtkIdType first = array->GetNumberOfTuples();
  const vtkIdType needed = first + extra;
  // GetSize counts single values, so it is divided by the components to give tuples.
  const vtkIdType capacity = array->GetSize() / std::max(1, array->GetNumberOfComponents());
  // With 90 tuples in room for 100, 20 more need 110 and the capacity becomes 200; 200 more need
  // 290 and get exactly that. Resize keeps the existing tuples, and the count set afterwards then
  // fits without a new allocation.
  if (needed > capacity) array->Resize(std::max(needed, 2 * capacity));
  array->SetNumberOfTuples(needed);
  return first;
}

}  // namespace

// Does not compare the count with the records present, so a file cut short still reports its
// announced count. On a result of 0 neither output has been written.
int ReadCloudProp(CString path, double* bounds, int& count) {
  CCloudByteReader reader;
  if (path.IsEmpty() || !reader.Open(std::filesystem::path(path.GetString()))) return 0;
  CloudHeaderLimits limits;
  limits.readArrays = false;  // bounds and count are all this reader hands out
  limits.requireAllRecords = false;
  CloudFileHeader header;
  if (!ReadCloudFileHeader(reader, std::filesystem::path(path.GetString()), limits, header)) return 0;
  if (bounds != nullptr) std::copy(header.bounds, header.bounds + 6, bounds);
  count = static_cast<int>(header.count);
  return 1;
}

vtkPolyData* ReadCloudTile(CString path, int step, double* bounds, double* origin) {
  CCloudTileFile file;
  std::int64_t count = 0;
  if (!OpenSample(path, step, file, count)) return nullptr;
  if (file.Layout() != CloudLayout::kVersion200) {
    // The first three colour bytes in stored order, so red, green and blue come out as the file
    // has them.
    const std::int64_t stored[3] = {0, 1, 2};
    vtkSmartPointer<vtkPolyData> cloud = ReadColouredSample(file, count, stored);
    if (cloud != nullptr) CopyHeaderOut(file, bounds, origin);
    return HandOver(cloud);
  }

  // Version 200: every stored array under its own name, with its own component count.
  vtkFloatArray* coordinates = nullptr;
  vtkSmartPointer<vtkPolyData> cloud = NewVertexCloud(count, coordinates);
  std::vector<vtkSmartPointer<vtkUnsignedCharArray>> arrays;
  for (const CloudArrayInfo& info : file.Header().arrays) {
    arrays.push_back(NewColourArray(info.name.c_str(), info.components, count));
  }
  float* xyzOut = coordinates->GetPointer(0);
  vtkIdType index = 0;
  const bool complete = file.ForEachRecord(count, [&](const unsigned char* record) {
    double xyz[3];
    StoredCoordinates(CloudLayout::kVersion200, record, xyz);
    for (int axis = 0; axis < 3; ++axis) *xyzOut++ = static_cast<float>(xyz[axis]);
    // The arrays' bytes follow one another in header order, so the pointer moves on by each
    // array's component count. Arrays of 3 and 4 components take bytes 0 to 2 and 3 to 6.
    const unsigned char* bytes = record + kColourOffset;
    for (vtkUnsignedCharArray* array : arrays) {
      const int components = array->GetNumberOfComponents();
      // GetPointer takes a value index, not a tuple index: record 5 of a four-component array
      // starts at value 20.
      std::copy(bytes, bytes + components, array->GetPointer(index * components));
      bytes += components;
    }
    ++index;
    return true;
  });
  // AddArray does not make an array the active scalars, whereas ReadColouredSample sets its "RGB"
  // as such.
  for (vtkUnsignedCharArray* array : arrays) cloud->GetPointData()->AddArray(array);
  if (!complete) return nullptr;
  CopyHeaderOut(file, bounds, origin);
  return HandOver(cloud);
}

vtkPolyData* ReadCloudTileBands(CString path, int step, double* bounds,
                                std::vector<SensorTypeBandIndex> selection, double* origin) {
  if (selection.size() != 3) return nullptr;
  CCloudTileFile file;
  std::int64_t count = 0;
  std::int64_t colourOffsets[3];
  // The offsets are uninitialised until ResolveColours succeeds, so nothing may read them before
  // this test has passed.
  if (!OpenSample(path, step, file, count) || !file.ResolveColours(selection, colourOffsets)) return nullptr;
  vtkSmartPointer<vtkPolyData> cloud = ReadColouredSample(file, count, colourOffsets);
  if (cloud != nullptr) CopyHeaderOut(file, bounds, origin);
  return HandOver(cloud);
}

// Looks at no confidence byte, so for versions 300 and 301 this is an upper bound that the
// threshold may reduce, even to 0.
std::int64_t CloudTileSampleCapacity(const std::string& path, int step) {
  CCloudTileFile file;
  std::int64_t count = 0;
  return OpenSample(path.c_str(), step, file, count) ? count : 0;
}

std::int64_t ReadCloudTileSampleInto(const std::string& path, int step, int confidenceThreshold,
                                     const double* origin, const std::vector<SensorTypeBandIndex>& selection,
                                     float* xyz, unsigned char* rgb, std::int64_t capacity) {
  if (selection.size() != 3 || path.empty()) return 0;
  CCloudTileFile file;
  std::int64_t count = 0;
  std::int64_t colourOffsets[3];
  if (!OpenSample(path.c_str(), step, file, count) || !file.ResolveColours(selection, colourOffsets))
    return 0;
  // A capacity of 0 or less makes the count non-positive, and the test before ForEachRecord then
  // skips the read.
  count = std::min(count, capacity);

  const CloudLayout layout = file.Layout();
  const bool relative = HasRelativeCoordinates(layout);
  double shift[3] = {0.0, 0.0, 0.0};
  if (relative) {
    const double* bounds = file.Header().bounds;
    for (int axis = 0; axis < 3; ++axis)
      shift[axis] = bounds[2 * axis] - (origin != nullptr ? origin[axis] : 0.0);
  }
  // Versions 300 and 301 filter by confidence: read on through the file until the sample is full.
  const std::int64_t toRead = relative ? count : file.RecordsAvailable();
  std::int64_t appended = 0;
  const bool complete = count > 0 && file.ForEachRecord(toRead, [&](const unsigned char* record) {
    // A threshold of 128 skips 127 and keeps 128. One of 0 or less keeps every record, one above
    // 255 none. Returning true moves on without using up room in the sample.
    if (!relative && static_cast<int>(record[kConfidenceOffset]) < confidenceThreshold) return true;
    double stored[3];
    StoredCoordinates(layout, record, stored);
    for (int axis = 0; axis < 3; ++axis) *xyz++ = static_cast<float>(stored[axis] + shift[axis]);
    for (int c = 0; c < 3; ++c) *rgb++ = record[kColourOffset + colourOffsets[c]];
    // Stops once the sample is full, tested after the point is written so that the buffers never
    // take more than `count` points. The result below relies on ForEachRecord reporting such a
    // stop as success.
    return ++appended < count;
  });
  // After a failed read the buffers may already hold some points; the 0 tells the caller to
  // disregard them.
  return complete ? appended : 0;
}

std::int64_t ReadCloudTileSample(const std::string& path, int step, int confidenceThreshold,
                                 const double* origin, const std::vector<SensorTypeBandIndex>& selection,
                                 std::vector<float>& xyz, std::vector<unsigned char>& rgb) {
  const std::int64_t capacity = CloudTileSampleCapacity(path, step);
  if (capacity == 0) return 0;
  const size_t firstXyz = xyz.size(), firstRgb = rgb.size();
  // Both vectors grow before their data pointers are taken, since a resize can move the storage.
  xyz.resize(firstXyz + static_cast<size_t>(3 * capacity));
  rgb.resize(firstRgb + static_cast<size_t>(3 * capacity));
  const std::int64_t appended =
      ReadCloudTileSampleInto(path, step, confidenceThreshold, origin, selection, xyz.data() + firstXyz,
                              rgb.data() + firstRgb, capacity);
  // Cuts off the unused room: of 1000 points reserved, 640 that pass the threshold leave 1920 new
  // floats. After a failure this restores the original sizes.
  xyz.resize(firstXyz + static_cast<size_t>(3 * appended));
  rgb.resize(firstRgb + static_cast<size_t>(3 * appended));
  return appended;
}

int AppendCloudTile(CString path, int step, int confidenceThreshold, vtkPolyData* target, double* origin,
                    std::vector<SensorTypeBandIndex> selection) {
  // The target is checked before the file is touched, so an unsuitable one costs no read.
  if (target == nullptr) return 0;
  vtkPoints* points = target->GetPoints();
  vtkCellArray* vertices = target->GetVerts();
  vtkDataArray* colours = target->GetPointData()->GetArray("RGB");
  if (points == nullptr || vertices == nullptr || colours == nullptr ||
      colours->GetNumberOfComponents() != 3) {
    return 0;
  }
  std::vector<float> xyzIn;
  std::vector<unsigned char> rgbIn;
  const std::int64_t appended =
      ReadCloudTileSample(path.GetString(), step, confidenceThreshold, origin, selection, xyzIn, rgbIn);
  if (appended == 0) return 0;

  // Only now the target grows, so a failed read leaves it unchanged.
  const vtkIdType firstPoint = GrowTuples(points->GetData(), appended);
  // The coordinates are written straight into the data array, so the points object must be marked
  // as changed by hand.
  points->Modified();
  if (vtkFloatArray* floats = vtkFloatArray::SafeDownCast(points->GetData())) {
    std::copy(xyzIn.begin(), xyzIn.end(), floats->GetPointer(3 * firstPoint));
  } else {
    // Point arrays of another type, such as double, go through the converting setter, one point at
    // a time.
    for (vtkIdType i = 0; i < appended; ++i)
      points->SetPoint(firstPoint + i, xyzIn[3 * i], xyzIn[3 * i + 1], xyzIn[3 * i + 2]);
  }
  const vtkIdType firstColour = GrowTuples(colours, appended);
  if (vtkUnsignedCharArray* bytes = vtkUnsignedCharArray::SafeDownCast(colours)) {
    std::copy(rgbIn.begin(), rgbIn.end(), bytes->GetPointer(3 * firstColour));
  } else {
    for (vtkIdType i = 0; i < appended; ++i) {
      for (int c = 0; c < 3; ++c) colours->SetComponent(firstColour + i, c, rgbIn[3 * i + c]);
    }
  }
  for (vtkIdType i = 0; i < appended; ++i) {
    // Cell ids continue after the points already there: a target of 500 points gets its first new
    // vertex on id 500.
    const vtkIdType id = firstPoint + i;
    vertices->InsertNextCell(1, &id);
  }
  target->Modified();
  return static_cast<int>(appended);
}
