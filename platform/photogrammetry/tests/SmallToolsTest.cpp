// The frame, number and polydata helpers of the library.
#include <gtest/gtest.h>
#include <vtkCellArray.h>
#include <vtkDoubleArray.h>
#include <vtkFieldData.h>
#include <vtkIntArray.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkXMLPolyDataReader.h>

#include <cmath>
#include <filesystem>

#include "platform/photogrammetry/CPgon.h"
#include "platform/photogrammetry/CUCS.h"
#include "platform/photogrammetry/StringToDbl.h"
#include "platform/photogrammetry/WriteVtpPolyData.h"
#include "testing/TemporaryFolder.h"
#include "testing/WriteFailures.h"

TEST(CUCS, PlaneFrameGivesTheAreaOfAnInclinedPolygon) {
  // A 3 x 2 rectangle on a plane tilted 30 degrees about the x axis, far from the world origin.
  const double c = std::cos(0.5235987755982988), s = std::sin(0.5235987755982988);
  // Near 4000000 neighbouring doubles lie about 5e-10 apart, so the 1e-9 bounds below leave room
  // for only a couple of rounding steps.
  const Wml::Vector3<double> origin(500000.0, 4000000.0, 250.0);
  const Wml::Vector3<double> xAxis(1, 0, 0), yAxis(0, c, s), zAxis(0, -s, c);
  // The y axis is passed five times too long. If the frame kept that length, local y values would
  // be scaled and the area below would not be 6.
  const CUCS frame("", origin, xAxis, yAxis * 5.0, zAxis);  // axis lengths do not matter
  std::vector<Wml::Point2<double>> local;
  for (const auto& corner : {std::pair{0.0, 0.0}, {3.0, 0.0}, {3.0, 2.0}, {0.0, 2.0}}) {
    const Wml::Point3<double> world =
        Wml::Point3<double>(origin) + Wml::Point3<double>(xAxis * corner.first + yAxis * corner.second);
    const Wml::Point3<double> p = frame.WCSToUCS(world);
    // The corners are built from xAxis and yAxis alone, so they lie in the frame's plane and x and
    // y carry the whole shape.
    EXPECT_NEAR(p.Z(), 0.0, 1e-9);
    EXPECT_NEAR((frame.UCSToWCS(p) - world).Length(), 0.0, 1e-9);
    local.emplace_back(p.X(), p.Y());
  }
  EXPECT_NEAR(CPgon(local.data(), 4).GetArea(), 6.0, 1e-9);
  // Column 1 is the y axis, given with length 5 and expected back with length 1.
  EXPECT_NEAR(frame.GetUCSToWCSRotMat().GetColumn(1).Length(), 1.0, 1e-15);

  // A default frame is the world itself, so points pass through unchanged.
  const CUCS world;
  EXPECT_EQ(world.WCSToUCS({1, 2, 3}), Wml::Point3<double>(1, 2, 3));
  // With two equal axes there is no inverse; the conversion must then answer the zero point.
  CUCS flat("flat", origin, xAxis, xAxis, zAxis);  // axes that span no space
  EXPECT_EQ(flat.WCSToUCS({1, 2, 3}), Wml::Point3<double>(0, 0, 0));
}

TEST(StringToDbl, ParsesWholeNumbersOnly) {
  struct Case {
    const char* text;
    int ok;
    double value;
  };
  // Blanks around a number are accepted, but other text after it is not. "1e999" is well formed
  // yet beyond the range of a double, and is refused too.
  const Case cases[] = {
      {"12.5", 1, 12.5}, {"  -0.25\t", 1, -0.25}, {"+3e2", 1, 300.0}, {"1.5E-3", 1, 0.0015}, {"7", 1, 7.0},
      {"", 0, 0},        {"   ", 0, 0},           {"12,5", 0, 0},     {"1.2.3", 0, 0},       {"abc", 0, 0},
      {"+-1", 0, 0},     {"inf", 0, 0},           {"1e999", 0, 0},    {"12 m", 0, 0}};
  for (const Case& c : cases) {
    // A value that no case parses to, so the check below can tell that a refused text leaves the
    // output untouched.
    double value = -1234567890.0;
    EXPECT_EQ(StringToDbl(c.text, value), c.ok) << c.text;
    EXPECT_EQ(value, c.ok ? c.value : -1234567890.0) << c.text;
  }
}

TEST(WriteVtpPolyData, WritesPointsCellsAndOffset) {
  quivane::testing::TemporaryFolder folder("vtp");
  vtkNew<vtkPoints> points;
  points->InsertNextPoint(1, 2, 3);
  points->InsertNextPoint(4, 5, 6);
  points->InsertNextPoint(7, 8, 10);
  vtkNew<vtkCellArray> triangles;
  const vtkIdType ids[3] = {0, 1, 2};
  triangles->InsertNextCell(3, ids);
  vtkNew<vtkPolyData> mesh;
  mesh->SetPoints(points);
  mesh->SetPolys(triangles);

  const std::string path = (folder / "mesh.vtp").string();
  // The offset is only recorded in the file as field data: the point read back below reflects the
  // origin and the turn, but not these large numbers.
  const double offset[3] = {500000.0, 4000000.0, 0.0};
  const VTKReprType surface = VTK_REPR_SURFACE;
  Wml::Matrix3<double> turn;
  turn.FromEulerAnglesXYZ(0, 0, 1.5707963267948966);
  const Wml::Point3<double> origin(1, 2, 3);
  ASSERT_EQ(WriteVtpPolyData(mesh, path.c_str(), offset, &surface, &origin, &turn), 1);
  // The temporary name must be gone once the write has succeeded.
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

  vtkNew<vtkXMLPolyDataReader> reader;
  reader->SetFileName(path.c_str());
  reader->Update();
  vtkPolyData* read = reader->GetOutput();
  ASSERT_EQ(read->GetNumberOfPoints(), 3);
  EXPECT_EQ(read->GetNumberOfPolys(), 1);
  double p[3];
  read->GetPoint(1, p);  // (4, 5, 6) - (1, 2, 3) turned a quarter about z: (-3, 3, 3)
  EXPECT_NEAR(p[0], -3.0, 1e-12);
  EXPECT_NEAR(p[1], 3.0, 1e-12);
  EXPECT_NEAR(p[2], 3.0, 1e-12);
  auto* readOffset = vtkDoubleArray::SafeDownCast(read->GetFieldData()->GetArray("Offset"));
  // SafeDownCast gives null for a missing array as well as for one of another type, so this covers
  // both before the value is read.
  ASSERT_NE(readOffset, nullptr);
  EXPECT_EQ(readOffset->GetValue(1), 4000000.0);
  auto* readRepresentation = vtkIntArray::SafeDownCast(read->GetFieldData()->GetArray("Representation"));
  ASSERT_NE(readRepresentation, nullptr);
  EXPECT_EQ(readRepresentation->GetValue(0), VTK_REPR_SURFACE);
  EXPECT_EQ(mesh->GetFieldData()->GetArray("Offset"), nullptr);  // the caller's polydata is untouched

  // Three separate refusals: no mesh, an empty path, and a folder that does not exist.
  EXPECT_EQ(WriteVtpPolyData(nullptr, path.c_str(), nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(WriteVtpPolyData(mesh, "", nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(
      WriteVtpPolyData(mesh, (folder / "missing" / "m.vtp").c_str(), nullptr, nullptr, nullptr, nullptr), 0);
}

// A disk that fills while the mesh is written fails the write: no file, no temporary, result 0
// (the XML writer reports it only through its error code).
TEST(WriteVtpPolyData, AFullDiskIsAFailure) {
  quivane::testing::TemporaryFolder folder("vtp-full");
  vtkNew<vtkPoints> points;
  // vtkPoints holds floats by default, so these are 200000 * 3 * 4 = 2400000 bytes of coordinates
  // before encoding, against a limit of 65536 below.
  for (int i = 0; i < 200000; ++i) points->InsertNextPoint(i, 2.0 * i, 3.0 * i);
  vtkNew<vtkPolyData> cloud;
  cloud->SetPoints(points);
  const std::filesystem::path path = folder / "cloud.vtp";
  // Neither 0 nor 1, so the check at the end cannot pass unless the call has really answered.
  int result = -1;
  {
    // The inner block ends the limit's life before the results are checked.
    quivane::testing::CFileSizeLimit limit(64 * 1024);
    if (!limit.Active()) GTEST_SKIP() << "the file size limit cannot be set here";
    result = WriteVtpPolyData(cloud, path.c_str(), nullptr, nullptr, nullptr, nullptr);
  }
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));
}
