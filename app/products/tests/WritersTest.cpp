// Every writer of the tree that a project received from someone else can aim at, in one table:
// each is run once in a clean folder to learn every name it creates beside its file (temporaries,
// side files), then again in a folder where links stand under all those names and under the file's
// own, pointing outside the folder. Nothing outside may be written, and the files end as files of
// the folder, not links. The names are learned, not listed, so that a writer that takes a fixed
// name again fails here whatever the name.
//
// The writers of the tree and how each is held to this (nothing else creates or replaces a file;
// tests, benchmarks and the synthetic generators writing fixtures are not writers):
//  - platform/mfc AtomicFile: the helpers every writer goes through. "Whole text" below is
//    WriteFileAtomically, "copy" CopyFileAtomically; "descriptor" a new file of
//    CreateTemporaryBeside written through its descriptor; "claimed" a name of ClaimTemporaryBeside
//    that a library writing by name (GDAL, VTK) fills. Each is renamed over its target only when
//    complete (the rename replaces a link there, never what it points to).
//  - whole text: project (.qzr) and template (.qzrt) saves, MFC documents (CDocument), profiles and
//    tile-info files (CProfileFile, WritePrivateProfileStringA, CCloud's .dsmi/.vtw), camera
//    passports, reports (GRV_Report), world files (WorldFile, AreaMap.tfw, grid.tfw, the reference
//    grid's .tfw), drawings (.vec; .dxf, which OGR makes in memory), the area mask and the raw DEM
//    picture (encoded in memory), the map page, points saved from the import dialog, screenshots,
//    the tiles' skip markers, the resume log's start, the polydata offset files (.vtw).
//  - copy: passports into the store (CPassportStore).
//  - descriptor: cloud files (CBinaryWriter), LAS files (CLasWriter, the ground filter's classes
//    too), point exports (CloudPointExport), the viewer's tile export, the tiled grid writer (Build
//    DSM, area grids, tie-point grids, the sample job), the ground filter's DTM, the tiles' timing
//    logs (renamed into place as soon as made: a log grows while the run writes it).
//  - claimed: polydata (WriteVtpPolyData: the mosaic's RawGround.vtp; CCloud::WriteVtpPolyData;
//    CAreaVorler::WritePolyData; the tiled gridding's temporary cloud tiles), the reference
//    surface's working copy (<stem>_0<ext>), the reference grid (<project>_Ref.gtif), the DSM grid
//    from cloud files, the ground filter grids of CGridder, tile band files (WriteTileBands),
//    tie-point grids (WriteGrid).
//  - CProductFile (overview mosaic, true orthophoto): its own exclusive creation and rename.
//  - CStagedOutput (grid exports): a name beside the target that nothing holds, its side files with
//    it, renamed when complete.
//  - appended to in place: the resume log's block lines, opened only as a regular file, never
//    through a link (O_NOFOLLOW); the tie-point grid's projection, set on the file just renamed in.
//  - in a folder the run made itself (mkdtemp): the ground filter's work files (the DSM's copy or
//    resampling, its points as text and LAS).
//  - the crash report: created exclusively (O_EXCL) in the reports folder, in place, since a signal
//    handler cannot allocate.
//  - CFile has no production caller that writes.
// The rows below run every writer that a library fills by name but the tie-point grid (whose tests
// plant links beside it) and one of each other kind; the product runs (mosaic, orthophoto, ground
// filter, Build DSM, point export, the viewer's export) plant links under their names in their own
// tests too.
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <opencv2/core/core_c.h>
#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "app/products/grids/AreaMask.h"
#include "app/products/rasters/WorldFile.h"
#include "app/project/CCellCornerSurfaceSampler.h"
#include "app/project/CLadrimoAppModel.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/ReferenceSurface.h"
#include "app/project/tests/ProjectFixtures.h"
#include "app/project/tests/SurfaceFixtures.h"
#include "app/shell/exports/GridExport.h"
#include "engine/clouds/CCloud.h"
#include "engine/clouds/CGridProgress.h"
#include "engine/clouds/CGridder.h"
#include "engine/clouds/CResumeLog.h"
#include "engine/clouds/CloudTiling.h"
#include "engine/common/NoDataHeight.h"
#include "engine/reconstruction/CAreaVorler.h"
#include "engine/reconstruction/stages/WriteTileBands.h"
#include "engine/reconstruction/tests/CAreaVorlerTestAccess.h"
#include "platform/drawing/Cad.h"
#include "platform/las/CLasWriter.h"
#include "platform/mfc/CProfileFile.h"
#include "platform/photogrammetry/CCameraPassport.h"
#include "platform/photogrammetry/CPgon.h"
#include "platform/photogrammetry/WriteVtpPolyData.h"
#include "testing/CreatedNames.h"
#include "testing/PlantedLinks.h"
#include "testing/TemporaryFolder.h"

namespace {

namespace fs = std::filesystem;
using quivane::testing::CCreatedNames;
using quivane::testing::CPlantedLinks;
using quivane::testing::TemporaryFolder;

// What a writer's run keeps alive until its files are checked (the reference surface's working
// copy lives as long as its reconstructor); null when the writer failed.
using Held = std::shared_ptr<void>;
Held Done(bool written) { return written ? std::make_shared<int>(0) : nullptr; }
template <typename T>
Held Keep(std::unique_ptr<T> kept) {
  return Held(std::move(kept));
}

// Twelve points over 3 x 2 units, heights 10 to 13.
vtkSmartPointer<vtkPolyData> Points() {
  vtkNew<vtkPoints> points;
  points->SetDataTypeToDouble();
  vtkNew<vtkCellArray> vertices;
  for (vtkIdType i = 0; i < 12; ++i) {
    points->InsertNextPoint(1000.0 + i % 4, 2000.0 + (i / 4) % 3, 10.0 + i % 4);
    vertices->InsertNextCell(1, &i);
  }
  auto cloud = vtkSmartPointer<vtkPolyData>::New();
  cloud->SetPoints(points);
  cloud->SetVerts(vertices);
  return cloud;
}

// A single-band Float32 GeoTIFF of size x size cells of `cell` metres whose upper-left corner is
// (x0, y0), every cell at `height`.
void WriteFlatGrid(const fs::path& path, int size, double cell, double x0, double y0, float height) {
  GDALAllRegister();
  GDALDatasetUniquePtr grid(GetGDALDriverManager()->GetDriverByName("GTiff")->Create(
      path.c_str(), size, size, 1, GDT_Float32, nullptr));
  ASSERT_NE(grid, nullptr);
  double g[6] = {x0, cell, 0, y0, 0, -cell};
  grid->SetGeoTransform(g);
  grid->GetRasterBand(1)->SetNoDataValue(kNoDataHeight);
  ASSERT_EQ(grid->GetRasterBand(1)->Fill(height), CE_None);
}

// A nadir frame camera at (x, y, 1100) over ground at 100 m: 1000 x 800 pixels of 0.01 mm behind a
// 50 mm lens.
struct FrameImage {
  FrameImage(const char* name, double x, double y) {
    orientation.SetInterior(1000, 800, 50.0, 0.01, 499.5, 399.5);
    orientation.SetN(Wml::Point3<double>(x, y, 1100.0));
    record.name = name;
    record.path = name;
    record.pOrientation = &orientation;
    record.orientation = orientation;
    record.width = 1000;
    record.height = 800;
  }
  fenx::COrientation orientation;
  imageStruct record;
};

// An area set up over a flat reference surface (its working copy is the file written), kept with
// all it borrows.
struct SetUpArea {
  FrameImage image{"centre", 1000.0, 1000.0};
  CArray<imageStruct*> images;
  std::unique_ptr<CPgon> outline;
  int cancel = 0;
  CAreaVorler area;
};

std::unique_ptr<SetUpArea> SetUpAreaOver(const fs::path& folder) {
  auto setUp = std::make_unique<SetUpArea>();
  setUp->images.Add(&setUp->image.record);
  const Wml::Point2<double> corners[4] = {{800, 800}, {1200, 800}, {1200, 1200}, {800, 1200}};
  const Wml::Point2<double>* contours[1] = {corners};
  const int counts[1] = {4};
  setUp->outline = std::make_unique<CPgon>(contours, 1, counts);
  const double origin[3] = {0, 0, 0};
  const int done = setUp->area.Initialize(
      SmartRGBToGray_Channel{}, origin, 0.0, "North", (folder / "North").string(), &setUp->images,
      (folder / "dem.tif").string(), setUp->outline.get(), nullptr, nullptr, &setUp->cancel, 50.0, nullptr, 0,
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr);
  return done == 1 && setUp->area.GetRefCopy(0) != nullptr ? std::move(setUp) : nullptr;
}

// A project document in UTM 19 N with a reference grid sampled from a WGS84 tile around 44.5 N,
// 71.5 W, kept with its application model.
struct ReferenceProject {
  CLadrimoAppModel app;
  std::unique_ptr<CLadrimoDoc> document = std::make_unique<CLadrimoDoc>(&app);
};

Held BuildReferenceGridIn(const fs::path& folder) {
  auto project = std::make_unique<ReferenceProject>();
  CLadrimoDoc& document = *project->document;
  ladrimo::testing::SetUtm(document, project->app, 19);
  document.SetPathName((folder / "Ref.qzr").c_str());
  double x = -71.5, y = 44.5;
  document.m_pWgs84ToProject->Transform(1, &x, &y);
  CArray<Wml::Point3<double>> ground;
  ground.Add(Wml::Point3<double>(x, y, 0.0));
  GDALDataset* tile = nullptr;
  CCellCornerSurfaceSampler* sampler = nullptr;
  if (FindSrtmTilesIn({folder / "inputs"}, document, tile, sampler, &ground) != 1) return nullptr;
  CGroundBox box;
  box.Add(x - 500.0, y - 400.0);
  box.Add(x + 500.0, y + 400.0);
  CString path;
  const int built = BuildReferenceGrid(document, path, tile, sampler, box, 1000, 0.5, nullptr);
  delete sampler;
  GDALClose(tile);
  return built == 1 ? Keep(std::move(project)) : nullptr;
}

// A drawing of one layer and one closed polyline, saved under path (its extension picks the format).
bool SaveDrawing(const fs::path& path) {
  const uint64_t drawing = CadCreate();
  const uint64_t layer = CadAddLayer(drawing, "Area_1", 3, 0xEE6BA7FD, -3);
  CadClearVertices();
  for (const auto& [x, y] : {std::make_pair(0.0, 0.0), {15.0, 0.0}, {15.0, 12.0}}) CadAddVertex(x, y, 0);
  CadEntityPutLayerID(CadAddPolyline(drawing, 0, 1), drawing, CadLayerGetID(layer));
  const bool saved = CadFileSaveAs(drawing, 0, path.c_str()) == 1;
  CadDelete(drawing);
  return saved;
}

struct Writer {
  const char* name;
  const char* target;  // the file written, relative to the test's folder
  // Lays out what the writer reads (in the folder "inputs" when beside the target) and gives the
  // run of the writer itself.
  std::function<std::function<Held()>(const fs::path& folder)> prepare;
};

const Writer kWriters[] = {
    {"polydata file (the overview mosaic's ground mesh)", "RawGround.vtp",
     [](const fs::path& folder) {
       return [folder] {
         const double offset[3] = {1000, 2000, 0};
         return Done(WriteVtpPolyData(Points(), (folder / "RawGround.vtp").c_str(), offset, nullptr, nullptr,
                                      nullptr) == 1);
       };
     }},
    {"reference surface's working copy", "North/dem_0.tif",
     [](const fs::path& folder) {
       WriteFlatGrid(folder / "dem.tif", 200, 10.0, 0.0, 2000.0, 100.0f);
       fs::create_directory(folder / "North");
       return [folder]() -> Held {
         std::unique_ptr<SetUpArea> setUp = SetUpAreaOver(folder);
         return setUp ? Keep(std::move(setUp)) : nullptr;
       };
     }},
    {"reconstructor's polydata and offset file", "cloud.vtp",
     [](const fs::path& folder) {
       return [folder] {
         CAreaVorler area;
         double offset[3] = {1000, 2000, 0};
         return Done(CAreaVorlerTestAccess::WritePolyData(area, Points(), (folder / "cloud.vtp").c_str(),
                                                          offset) == 1);
       };
     }},
    {"library's polydata file", "0_0.vtp",
     [](const fs::path& folder) {
       return [folder] {
         double offset[3] = {1000, 2000, 0};
         return Done(CCloud::WriteVtpPolyData(Points(), (folder / "0_0.vtp").c_str(), offset) == 1);
       };
     }},
    {"library's ground filter grid", "dsm_G.gtif",
     [](const fs::path& folder) {
       fs::create_directory(folder / "inputs");
       WriteFlatGrid(folder / "inputs" / "dsm.gtif", 64, 1.0, 300000.0, 5000000.0, 12.0f);
       return [folder] {
         return Done(CGridder::GroundFilter((folder / "inputs" / "dsm.gtif").c_str(),
                                            (folder / "dsm_G.gtif").c_str(), "", 60.0f, nullptr, nullptr,
                                            nullptr, nullptr) == 1);
       };
     }},
    {"tile band file", "0_0.r5",
     [](const fs::path& folder) {
       return [folder] {
         cv::Mat heights(16, 16, CV_32FC1, cv::Scalar(100.0f));
         IplImage band = cvIplImage(heights);
         const double g[6] = {500000, 0.5, 0, 5000000, 0, -0.5};
         return Done(static_cast<bool>(WriteTileBands({&band}, g, (folder / "0_0.r5").c_str())));
       };
     }},
    {"cloud file", "0_0.cld",
     [](const fs::path& folder) {
       return [folder] {
         double origin[3] = {0, 0, 0};
         return Done(CCloud::WritePolyDataToCloud(Points(), (folder / "0_0.cld").c_str(), origin) == 1);
       };
     }},
    {"DSM grid from cloud files and its world file", "dsm.gtif",
     [](const fs::path& folder) {
       const fs::path clouds = folder / "inputs";
       fs::create_directory(clouds);
       double origin[3] = {0, 0, 0};
       EXPECT_EQ(CCloud::WritePolyDataToCloud(Points(), (clouds / "a.cld").c_str(), origin), 1);
       return [folder, clouds] {
         CStringArray files;
         files.Add((clouds / "a.cld").c_str());
         return Done(CGridder::DSMGridFromCloudFiles(&files, (folder / "dsm.gtif").c_str(), 0.5, nullptr,
                                                     nullptr, 1, nullptr, nullptr, nullptr, nullptr,
                                                     nullptr) == 1);
       };
     }},
    {"temporary cloud tiles of the tiled gridding", "DTM_0-0.vtp",
     [](const fs::path& folder) {
       return [folder] {
         quivane::clouds::CGridProgress progress(nullptr, nullptr);
         std::vector<quivane::clouds::CloudTile> tiles;
         const bool written =
             quivane::clouds::WriteCloudTiles(Points(), 1.0, folder, progress, tiles) && tiles.size() == 1;
         return Done(written);
       };
     }},
    {"resume log", "grid.log",
     [](const fs::path& folder) {
       return [folder] {
         quivane::clouds::CResumeLog log(folder / "grid.log");
         bool written = log.Start({"input 1 2 /nowhere"}, "grid.gtif.partial");
         log.BeginBlock(0);
         log.EndBlock(" - done");
         written = log.RecordDone(quivane::clouds::CResumeLog::kFinishing) && written;
         return Done(written);
       };
     }},
    {"area mask and its world file", "AreaMap.tif",
     [](const fs::path& folder) {
       return [folder] {
         AreaMask mask;
         mask.layout.pixel = 1.0;
         mask.layout.width = mask.layout.height = 8;
         const double g[6] = {0.5, 1, 0, 8.5, 0, -1};
         std::copy(g, g + 6, mask.layout.geoTransform);
         mask.image = cv::Mat(8, 8, CV_8UC1, cv::Scalar(255));
         return Done(WriteAreaMask(mask, folder));
       };
     }},
    {"reference grid and its world file", "Ref_Ref.gtif",
     [](const fs::path& folder) {
       ladrimo::testing::WriteGeographicTile(folder / "inputs" / "N44W072.tif", -72.0, 45.0, 200, 0.005,
                                             GDT_Int16);
       return [folder] { return BuildReferenceGridIn(folder); };
     }},
    {"raw DEM picture", "P_RawDEM.jpg",
     [](const fs::path& folder) {
       return [folder]() -> Held {
         auto project = std::make_unique<ReferenceProject>();
         project->document->m_ProjectFolder = (folder.string() + "/").c_str();
         project->document->m_ProjectName = "P";
         const cv::Mat picture(16, 16, CV_8UC1, cv::Scalar(90));
         const IplImage view = cvIplImage(picture);
         const double g[6] = {0, 1, 0, 16, 0, -1};
         project->document->PlaceRawDEMPicture(&view, g, 16);
         return Keep(std::move(project));
       };
     }},
    {"project file", "P.qzr",
     [](const fs::path& folder) {
       return [folder] {
         CLadrimoAppModel app;
         CLadrimoDoc document(&app);
         return Done(document.OnSaveDocument((folder / "P.qzr").c_str()) == TRUE);
       };
     }},
    {"grid export", "export.gtif",
     [](const fs::path& folder) {
       fs::create_directory(folder / "inputs");
       const fs::path source = folder / "inputs" / "dsm.gtif";
       WriteFlatGrid(source, 32, 1.0, 500000.0, 5000000.0, 12.0f);
       return [folder, source] {
         return Done(ExportGridToGTiff(source, folder / "export.gtif", 2.0, "", nullptr) ==
                     GridExportResult::Done);
       };
     }},
    {"LAS file", "points.las",
     [](const fs::path& folder) {
       return [folder] {
         CLasWriter writer;
         LasHeader header;
         LasPoint point;
         point.x = 1.0, point.y = 2.0, point.z = 3.0;
         const bool written = writer.Open(folder / "points.las", header) && writer.WritePoint(point);
         return Done(writer.Close() && written);
       };
     }},
    {"world file", "mosaic.tfw",
     [](const fs::path& folder) {
       return [folder] {
         const double lines[6] = {0.1, 0, 0, -0.1, 500000.05, 5000000.05};
         return Done(WriteWorldFile(folder / "mosaic.tfw", lines, 6));
       };
     }},
    {"drawing in the kit's format", "drawing.vec",
     [](const fs::path& folder) { return [folder] { return Done(SaveDrawing(folder / "drawing.vec")); }; }},
    {"drawing as DXF", "drawing.dxf",
     [](const fs::path& folder) { return [folder] { return Done(SaveDrawing(folder / "drawing.dxf")); }; }},
    {"profile", "Info.ini",
     [](const fs::path& folder) {
       return [folder] {
         CProfileFile profile;
         return Done(profile.SetString("Cloud", "Points", "12") &&
                     profile.Save((folder / "Info.ini").c_str()));
       };
     }},
    {"camera passport", "camera.BCC",
     [](const fs::path& folder) {
       return [folder] {
         std::unique_ptr<CCameraPassport> passport(CCameraPassport::New(CPT_BCC));
         passport->SetName("camera");
         passport->SetRasterSize(400, 300);
         passport->SetPixelSize(0.01);
         passport->SetFocalLength(50.0);
         return Done(passport->Save((folder / "camera.BCC").c_str()) == 1);
       };
     }},
};

// The names that a run of the writer in a clean folder creates in its target's folder, the
// target's own first; `kept` gets those that are still files afterwards (its side files).
std::vector<std::string> LearnNames(const Writer& writer, std::vector<std::string>& kept) {
  TemporaryFolder folder("writer");
  const auto write = writer.prepare(folder.Path());
  const fs::path target = folder / writer.target;
  CCreatedNames created(target.parent_path());
  EXPECT_TRUE(created.Watching());
  const Held held = write();
  EXPECT_NE(held, nullptr) << "the writer fails in a clean folder";
  std::vector<std::string> names{target.filename().string()};
  for (const std::string& name : created.Names()) {
    if (name == names.front()) continue;
    names.push_back(name);
    if (fs::is_regular_file(fs::symlink_status(target.parent_path() / name))) kept.push_back(name);
  }
  return names;
}

TEST(Writers, LinksPlantedUnderEveryNameAWriterUsesTakeNoWriteOutsideItsFolder) {
  for (const Writer& writer : kWriters) {
    SCOPED_TRACE(writer.name);
    std::vector<std::string> kept;
    const std::vector<std::string> names = LearnNames(writer, kept);
    for (const bool toFiles : {true, false}) {
      SCOPED_TRACE(toFiles ? "links to files outside" : "links to names outside where nothing is");
      TemporaryFolder folder("writer");
      const auto write = writer.prepare(folder.Path());
      const fs::path target = folder / writer.target;
      CPlantedLinks links;
      for (const std::string& name : names)
        toFiles ? links.ToFile(target.parent_path() / name) : links.ToNothing(target.parent_path() / name);

      const Held held = write();
      EXPECT_NE(held, nullptr) << "the writer fails where links stand";
      EXPECT_EQ(links.WrittenOutside(), "") << "names planted: " << ::testing::PrintToString(names);
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target))) << "the link at the file's name stays";
      for (const std::string& name : kept)
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target.parent_path() / name)))
            << name << ": a link stays";
    }
  }
}

}  // namespace
