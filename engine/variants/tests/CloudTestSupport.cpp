// What the tests of the cloud-writing variants share.
#include "engine/variants/tests/CloudTestSupport.h"

#include <gdal_priv.h>
#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>

#include "engine/clouds/CCloud.h"
#include "engine/reconstruction/stages/tests/AreaTestSupport.h"
#include "engine/reconstruction/tests/CAreaVorlerTestAccess.h"

namespace cloud_tests {

namespace fs = std::filesystem;
using variant_tests::FrameScene;

// Tops up the copies the area already holds: with 2 copies and 4 threads it adopts two more, then
// sets the count to 4. The area must be set up first, since the new copies are made from its
// reference surface.
void UseThreads(CAreaVorler& area, int threads) {
  const int copies = CAreaVorlerTestAccess::RefCopyCount(area);
  GDALDataset* reference = CAreaVorlerTestAccess::ReferenceSurface(area);
  // On this early return the configured count stays as it was too, so asking for fewer threads
  // than there are copies does not lower it.
  if (threads <= copies || copies < 1 || !reference) return;
  GDALDriver* memory = GetGDALDriverManager()->GetDriverByName("MEM");
  for (int i = copies; i < threads; ++i)
    CAreaVorlerTestAccess::AdoptRefCopy(area,
                                        memory->CreateCopy("", reference, FALSE, nullptr, nullptr, nullptr));
  CAreaVorlerTestAccess::SetConfiguredThreads(area, threads);
}

void SetUpCloudArea(CAreaVorler& area, const fs::path& output, int* cancel, LogFunc log,
                    const std::function<void(Reconstruction_Parameters&)>& adjust) {
  variant_tests::SetUpArea(area, output, cancel, adjust);
  // Set after the set-up, so `log` hears only what the area reports from here on.
  area.SetLogFunc(log);
}

std::vector<CloudCase> CloudPipelines() {
  const RectificationAlgo plain = RECTIFICATION_PLAIN;
  return {
      {"ProcessTile", true, true,
       [=](CAreaVorler& a, CvRect t, int* n, CString&) {
         return CAreaVorlerTestAccess::ProcessTile(a, t, n, plain);
       }},
      {"ProcessTile_Jurla", true, false,
       [=](CAreaVorler& a, CvRect t, int* n, CString&) {
         return CAreaVorlerTestAccess::ProcessTile_Jurla(a, t, n, plain);
       }},
      {"ProcessTile_Jurla_Parallel_1", false, false,
       [=](CAreaVorler& a, CvRect t, int* n, CString& p) {
         return CAreaVorlerTestAccess::ProcessTile_Jurla_Parallel_1(a, 0, t, n, plain, p);
       }},
      {"ProcessTile_Jurla_Parallel_2", false, false,
       [=](CAreaVorler& a, CvRect t, int* n, CString& p) {
         return CAreaVorlerTestAccess::ProcessTile_Jurla_Parallel_2(a, 0, t, n, plain, p);
       }},
  };
}

CloudPoints ReadCloud(const fs::path& path) {
  CloudPoints points;
  double bounds[6] = {};
  // The points come back relative to an origin in bounds[0], [2] and [4], which the loop adds
  // back: 1.5 with bounds[0] = 100 gives x = 101.5.
  vtkPolyData* cloud = CCloud::ReadPolyDataFromCloud(path.c_str(), 1, bounds);
  if (!cloud) return points;
  vtkDataArray* rgb = cloud->GetPointData()->GetArray("RGB");
  for (vtkIdType i = 0; i < cloud->GetNumberOfPoints(); ++i) {
    double p[3];
    cloud->GetPoint(i, p);
    points.x.push_back(p[0] + bounds[0]);
    points.y.push_back(p[1] + bounds[2]);
    points.z.push_back(p[2] + bounds[4]);
    // Without an RGB array rgb stays empty while x, y and z still fill.
    for (int c = 0; c < 3 && rgb; ++c)
      points.rgb.push_back(static_cast<unsigned char>(rgb->GetComponent(i, c)));
  }
  cloud->Delete();
  return points;
}

CloudAccuracy CompareWithTruth(const CloudPoints& points) {
  const quivane::testing::CSyntheticScene& scene = FrameScene().Scene();
  CloudAccuracy accuracy;
  double squares = 0.0;
  for (size_t i = 0; i < points.Size(); ++i) {
    if (!area_tests::IsOpenGround(scene, points.x[i], points.y[i])) continue;
    const double error = points.z[i] - scene.TruthHeight(points.x[i], points.y[i]);
    squares += error * error;
    ++accuracy.openPoints;
  }
  // With no point on open ground rmse stays 0, like a perfect fit, so openPoints needs checking as
  // well. Errors of 0.3 and -0.4 give sqrt(0.25 / 2), about 0.354.
  if (accuracy.openPoints > 0) accuracy.rmse = std::sqrt(squares / accuracy.openPoints);
  return accuracy;
}

// Records order by x, then y, z and colours, and equal points stay separate, so duplicates count
// in a comparison. Points without colours give records of three values.
std::vector<std::vector<double>> SortedRecords(const CloudPoints& points) {
  std::vector<std::vector<double>> records;
  for (size_t i = 0; i < points.Size(); ++i) {
    std::vector<double> record = {points.x[i], points.y[i], points.z[i]};
    for (size_t c = 0; c < 3 && 3 * i + c < points.rgb.size(); ++c) record.push_back(points.rgb[3 * i + c]);
    records.push_back(record);
  }
  std::sort(records.begin(), records.end());
  return records;
}

// One list for the whole process that nothing here empties, so lines of an earlier test remain
// until the caller clears them.
std::vector<std::string>& LoggedLines() {
  static std::vector<std::string> lines;
  return lines;
}

// Copies the text, so the caller may reuse its buffer afterwards.
void RecordLogLine(char* text) { LoggedLines().emplace_back(text); }

}  // namespace cloud_tests
