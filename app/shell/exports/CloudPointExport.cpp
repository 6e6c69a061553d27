#include "app/shell/exports/CloudPointExport.h"

#include <unistd.h>
#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>

#include <cstdio>
#include <string>

#include "app/project/FolderFiles.h"
#include "app/shell/exports/ExportProgress.h"
#include "engine/clouds/CCloud.h"
#include "platform/mfc/AtomicFile.h"
#include "platform/mfc/CLocaleScope.h"
#include "platform/mfc/FilePaths.h"

namespace fs = std::filesystem;

namespace {

// The colour array of a cloud: "RGB", else the first byte array of 3 components, else the first of
// one component (a grey cloud, written as R = G = B); null when none.
vtkDataArray* ColourArray(vtkPolyData* polyData) {
  vtkPointData* data = polyData->GetPointData();
  if (vtkDataArray* rgb = data->GetArray("RGB"); rgb && rgb->GetNumberOfComponents() >= 3) return rgb;
  for (int components : {3, 1}) {
    for (int i = 0; i < data->GetNumberOfArrays(); ++i) {
      vtkDataArray* array = data->GetArray(i);
      if (vtkUnsignedCharArray::SafeDownCast(array) && array->GetNumberOfComponents() == components)
        return array;
    }
  }
  return nullptr;
}

// Writes the points of one cloud file; the number written, -1 on a write error.
long long WriteCloudFile(std::FILE* out, const fs::path& file, PointListFormat format) {
  double bounds[6] = {0, 0, 0, 0, 0, 0};
  int count = 0;
  if (!CCloud::ReadCloudProp(file.c_str(), bounds, count)) return 0;
  vtkPolyData* polyData = CCloud::ReadPolyDataFromCloud(file.c_str(), 1, bounds);
  if (!polyData) return 0;
  vtkDataArray* colours = format == PointListFormat::XYZRGB ? ColourArray(polyData) : nullptr;
  const vtkIdType points = polyData->GetNumberOfPoints();
  long long written = 0;
  for (vtkIdType i = 0; i < points; ++i) {
    double p[3];
    polyData->GetPoint(i, p);
    const double x = p[0] + bounds[0], y = p[1] + bounds[2], z = p[2] + bounds[4];
    int result;
    if (format == PointListFormat::XYZ) {
      result = std::fprintf(out, "%lf %lf %lf\n", x, y, z);
    } else {
      int rgb[3] = {0, 0, 0};
      const int components = colours ? colours->GetNumberOfComponents() : 0;
      for (int c = 0; colours && c < 3; ++c)
        rgb[c] = static_cast<int>(colours->GetComponent(i, components == 1 ? 0 : c));
      result = std::fprintf(out, "%lf %lf %lf %d %d %d\n", x, y, z, rgb[0], rgb[1], rgb[2]);
    }
    if (result < 0) {
      written = -1;
      break;
    }
    ++written;
  }
  polyData->Delete();
  return written;
}

}  // namespace

std::vector<fs::path> CollectCloudFiles(const fs::path& gridFolder) {
  std::vector<fs::path> files = FindMatchingFiles(gridFolder, "*.cld");
  if (files.empty()) files = FindMatchingFiles(gridFolder, "*.cloud");
  return files;
}

long long ExportCloudPoints(const std::vector<fs::path>& files, const fs::path& path, PointListFormat format,
                            CProgressCtrl* progress) {
  // A list written there would replace a cloud file being read with text.
  for (const fs::path& file : files)
    if (SameFile(file, path)) return kPointListIsACloudFile;
  RemoveStaleTemporaries(path.string());
  // Written beside the target and renamed at the end: a failed export leaves no half list, and an
  // older list stays until the new one is complete.
  std::string partial;
  const int descriptor = CreateTemporaryBeside(path.string(), partial);
  if (descriptor < 0) return kPointListNotWritten;
  std::FILE* out = ::fdopen(descriptor, "w");
  if (!out) {
    ::close(descriptor);
    std::remove(partial.c_str());
    return kPointListNotWritten;
  }
  const CLocaleScope cLocale;  // '.' decimals whatever locale the program set
  StartProgress(progress, static_cast<int>(files.size()));
  long long total = 0;
  for (size_t i = 0; i < files.size() && total >= 0; ++i) {
    SetProgressStep(progress, static_cast<int>(i));
    const long long written = WriteCloudFile(out, files[i], format);
    total = written < 0 ? -1 : total + written;
  }
  const bool closed = std::fclose(out) == 0;
  EndProgress(progress);
  if (total < 0 || !closed || std::rename(partial.c_str(), path.c_str()) != 0) {
    std::remove(partial.c_str());
    return kPointListNotWritten;
  }
  return total;
}

const char* PointExportFailureText(long long result) {
  return result == kPointListIsACloudFile
             ? "The file chosen is one of the cloud files being exported: choose another file."
             : "Unable to write file!";
}
