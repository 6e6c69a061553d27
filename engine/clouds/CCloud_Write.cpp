// CCloud: writing cloud files and XML polydata with its offset profile.
#include <vtkDataArray.h>
#include <vtkErrorCode.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>
#include <vtkXMLPolyDataWriter.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/clouds/CBinaryWriter.h"
#include "engine/clouds/CCloud.h"
#include "engine/clouds/CloudFileHeader.h"
#include "platform/mfc/AtomicFile.h"
#include "platform/mfc/PrivateProfile.h"
#include "platform/tools/GRVTools.h"

namespace fs = std::filesystem;
using quivane::clouds::AppendDoubleLE;
using quivane::clouds::AppendInt32LE;
using quivane::clouds::CBinaryWriter;

namespace {

constexpr vtkIdType kPumpInterval = 10000;
constexpr size_t kFlushBytes = 1 << 20;

// One generator per thread, seeded once from the system's entropy and the thread's identity, so
// that tile pipelines writing clouds on several threads never share generator state.
std::mt19937_64& ShuffleGenerator() {
  thread_local std::mt19937_64 generator = [] {
    std::random_device device;
    std::seed_seq seed{device(), device(),
                       static_cast<unsigned>(std::hash<std::thread::id>()(std::this_thread::get_id()))};
    return std::mt19937_64(seed);
  }();
  return generator;
}

// The low byte of a value truncated toward zero (255.9 -> 255, 256 -> 0, -1 -> 255).
unsigned char LowByteOf(double value) {
  if (!std::isfinite(value)) return 0;
  double wrapped = std::fmod(std::trunc(value), 256.0);
  if (wrapped < 0) wrapped += 256.0;
  return static_cast<unsigned char>(wrapped);
}

// Appends the bytes of one point's tuple of `array` to the record.
void AppendArrayBytes(vtkDataArray* array, vtkIdType pointId, std::vector<double>& tuple,
                      std::string& record) {
  const int components = array->GetNumberOfComponents();
  if (auto* bytes = vtkUnsignedCharArray::SafeDownCast(array)) {
    record.append(reinterpret_cast<const char*>(bytes->GetPointer(pointId * components)),
                  static_cast<size_t>(components));
    return;
  }
  array->GetTuple(pointId, tuple.data());
  for (int c = 0; c < components; ++c) record.push_back(static_cast<char>(LowByteOf(tuple[c])));
}

// The arrays whose bytes each record carries, or false when the format cannot hold them.
bool CollectArrays(vtkPolyData* polyData, bool version200, std::vector<vtkDataArray*>& arrays) {
  vtkPointData* pointData = polyData->GetPointData();
  if (!version200) {
    vtkDataArray* rgb = pointData->GetArray("RGB");
    if (rgb == nullptr || rgb->GetNumberOfComponents() < 3) return false;
    arrays.push_back(rgb);
    return true;
  }
  for (int i = 0; i < pointData->GetNumberOfArrays(); ++i) {
    vtkDataArray* array = pointData->GetArray(i);
    if (array == nullptr) return false;  // a non-numeric array has no bytes to store
    const char* name = array->GetName();
    if (name == nullptr || *name == '\0' || std::strlen(name) >= quivane::clouds::kCloudArrayNameBytes)
      return false;
    arrays.push_back(array);
  }
  return true;
}

void WriteHeader(CBinaryWriter& writer, bool version200, const double bounds[6], const double offset[3],
                 vtkIdType count, const std::vector<vtkDataArray*>& arrays) {
  if (version200) writer.WriteInt32(quivane::clouds::kCloudVersion200);
  for (int i = 0; i < 6; ++i) writer.WriteDouble(bounds[i] + offset[i / 2]);
  writer.WriteInt32(static_cast<std::int32_t>(count));
  if (!version200) return;
  writer.WriteInt32(static_cast<std::int32_t>(arrays.size()));
  for (vtkDataArray* array : arrays) {
    char name[quivane::clouds::kCloudArrayNameBytes] = {};
    std::strncpy(name, array->GetName(), sizeof name - 1);
    writer.WriteBytes(name, sizeof name);
    writer.WriteInt32(array->GetNumberOfComponents());
  }
}

}  // namespace

int CCloud::WritePolyDataToCloud(vtkPolyData* polyData, CString path, double* offset) {
  if (polyData == nullptr || path.IsEmpty() || polyData->GetPoints() == nullptr) return 0;
  const vtkIdType count = polyData->GetNumberOfPoints();
  if (count <= 0 || count > std::numeric_limits<std::int32_t>::max()) return 0;

  const fs::path filePath(path.GetString());
  const bool version200 = quivane::clouds::HasCldExtension(filePath);
  std::vector<vtkDataArray*> arrays;
  if (!CollectArrays(polyData, version200, arrays)) return 0;

  double bounds[6];
  polyData->GetBounds(bounds);
  const double zeroOffset[3] = {0, 0, 0};
  const double* shift = offset != nullptr ? offset : zeroOffset;

  CBinaryWriter writer;
  if (!writer.Open(filePath)) return 0;
  WriteHeader(writer, version200, bounds, shift, count, arrays);

  std::vector<vtkIdType> order(static_cast<size_t>(count));
  std::iota(order.begin(), order.end(), vtkIdType(0));
  std::shuffle(order.begin(), order.end(), ShuffleGenerator());

  vtkDataArray* coordinates = polyData->GetPoints()->GetData();
  std::vector<double> tuple(16);
  for (vtkDataArray* array : arrays)
    tuple.resize(std::max<size_t>(tuple.size(), array->GetNumberOfComponents()));
  std::string records;
  records.reserve(kFlushBytes + 4096);
  for (vtkIdType k = 0; k < count; ++k) {
    if (k % kPumpInterval == 0) GRV_PumpMessages();
    const vtkIdType i = order[static_cast<size_t>(k)];
    double xyz[3];
    coordinates->GetTuple(i, xyz);
    for (int axis = 0; axis < 3; ++axis) AppendDoubleLE(records, xyz[axis] - bounds[2 * axis]);
    if (version200) {
      for (vtkDataArray* array : arrays) AppendArrayBytes(array, i, tuple, records);
    } else {
      arrays[0]->GetTuple(i, tuple.data());
      for (int c = 0; c < 3; ++c) records.push_back(static_cast<char>(LowByteOf(tuple[c])));
    }
    if (records.size() >= kFlushBytes) {
      writer.WriteBytes(records.data(), records.size());
      records.clear();
    }
  }
  writer.WriteBytes(records.data(), records.size());
  return writer.Commit() ? 1 : 0;
}

int CCloud::WriteVtpPolyData(vtkPolyData* polyData, const char* path, double* offset) {
  if (polyData == nullptr || path == nullptr || *path == '\0') return 0;
  // Written under a temporary beside the path and renamed when complete, as the cloud files are: a
  // failed write (a full disk) leaves an older file under the path as it was. VTK opens its file by
  // name, so it gets one that was just created exclusively, never a link planted beforehand.
  const fs::path target(path);
  RemoveStaleTemporaries(target.string());
  const fs::path partial = ClaimTemporaryBeside(target.string());
  if (partial.empty()) return 0;
  vtkNew<vtkXMLPolyDataWriter> writer;
  writer->SetFileName(partial.c_str());
  writer->SetInputData(polyData);
  std::error_code ec;
  if (writer->Write() != 1 || writer->GetErrorCode() != vtkErrorCode::NoError) {
    fs::remove(partial, ec);
    return 0;
  }
  fs::rename(partial, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(partial, ignored);
    return 0;
  }

  const double zero[3] = {0, 0, 0};
  const double* shift = offset != nullptr ? offset : zero;
  fs::path profile(path);
  profile.replace_extension("vtw");
  const char* keys[3] = {"X", "Y", "Z"};
  for (int axis = 0; axis < 3; ++axis) {
    CString value;
    value.Format("%lf", shift[axis]);  // C locale whatever the program's locale
    if (!WritePrivateProfileStringA("PolyData Offset", keys[axis], value, profile.c_str())) return 0;
  }
  return 1;
}
