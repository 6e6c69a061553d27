// The one opener of stored paths, without the network turned off (as the library opens the paths
// an outside caller gives it): every form that names data on a server is refused, naming the path,
// before anything is requested; local files open, also a .vrt of local files.
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/tools/LocalPaths.h"
#include "testing/CLoopbackListener.h"
#include "testing/FileContent.h"
#include "testing/NetworkPaths.h"
#include "testing/TemporaryFolder.h"

namespace fs = std::filesystem;
using quivane::testing::CLoopbackListener;
using quivane::testing::NetworkPath;
using quivane::testing::TemporaryFolder;
using quivane::testing::VrtWithSource;

namespace {

// What a product does with an open surface; a request would be made here.
void ReadOneCell(GDALDataset& dataset) {
  float value = 0.0f;
  if (dataset.GetRasterBand(1)->RasterIO(GF_Read, 0, 0, 1, 1, &value, 1, 1, GDT_Float32, 0, 0) != CE_None)
    return;
}

// What a caller may do with an open raster: its cells, its overviews and its mask.
void ReadEverything(GDALDataset& dataset) {
  ReadOneCell(dataset);
  GDALRasterBand* band = dataset.GetRasterBand(1);
  float value = 0.0f;
  int failures = 0;
  for (int i = 0; i < band->GetOverviewCount(); ++i)
    failures +=
        band->GetOverview(i)->RasterIO(GF_Read, 0, 0, 1, 1, &value, 1, 1, GDT_Float32, 0, 0) != CE_None;
  failures += band->GetMaskBand()->RasterIO(GF_Read, 0, 0, 1, 1, &value, 1, 1, GDT_Float32, 0, 0) != CE_None;
  static_cast<void>(failures);  // what counts is what was requested meanwhile
  char** files = dataset.GetFileList();
  CSLDestroy(files);
}

void WriteHeights(const fs::path& path, const std::string& overviewFile = std::string()) {
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
  GDALDatasetUniquePtr dataset(driver->Create(path.c_str(), 64, 64, 1, GDT_Float32, nullptr));
  ASSERT_NE(dataset, nullptr);
  dataset->GetRasterBand(1)->Fill(100.0);
  if (!overviewFile.empty()) dataset->SetMetadataItem("OVERVIEW_FILE", overviewFile.c_str(), "OVERVIEWS");
}

TEST(LocalPaths, EveryFormThatNamesAServerIsRefusedNamingItWithoutARequest) {
  GDALAllRegister();
  CLoopbackListener server;
  ASSERT_GT(server.Port(), 0);
  TemporaryFolder folder("local-paths");
  for (const NetworkPath& kind : NetworkPathKinds(server, folder.Path())) {
    std::string refusal;
    GDALDatasetUniquePtr dataset(OpenLocalRaster(kind.path.c_str(), &refusal));
    EXPECT_EQ(dataset, nullptr) << kind.kind;
    EXPECT_NE(refusal.find(kind.path), std::string::npos) << kind.kind << ": " << refusal;
    if (dataset) ReadOneCell(*dataset);
  }
  EXPECT_EQ(server.Connections(), 0);
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The .vrt with its source named relative to the .vrt's folder.
std::string RelativeToVrt(std::string vrt) {
  const std::string absolute = "relativeToVRT=\"0\"";
  vrt.replace(vrt.find(absolute), absolute.size(), "relativeToVRT=\"1\"");
  return vrt;
}

// A metadata sidecar that sends the raster's overviews to another file.
std::string AuxNamingOverviews(const std::string& overviews) {
  return "<PAMDataset><Metadata domain=\"OVERVIEWS\"><MDI key=\"OVERVIEW_FILE\">" + overviews +
         "</MDI></Metadata></PAMDataset>";
}

// What a local file can name at any level, sidecars included: each is refused, naming the path
// asked for, before GDAL reads it, so that nothing is requested also while the file is read as
// a caller would read it. The network is not turned off here, as for an outside caller.
TEST(LocalPaths, WhatAnyLevelOfAFileNamesIsCheckedBeforeGdalReadsIt) {
  GDALAllRegister();
  CLoopbackListener server;
  ASSERT_GT(server.Port(), 0);
  TemporaryFolder folder("local-levels");
  const std::string url = server.Url();
  // Cloud store requests go to the listener too (as they would to a server of the sender's).
  CPLSetConfigOption("AWS_S3_ENDPOINT", server.HostAndPort().c_str());
  CPLSetConfigOption("AWS_HTTPS", "NO");
  CPLSetConfigOption("AWS_VIRTUAL_HOSTING", "FALSE");
  CPLSetConfigOption("AWS_NO_SIGN_REQUEST", "YES");
  const fs::path f = folder.Path();
  static_cast<void>(quivane::testing::NetworkPathKinds(server, f));  // writes wms.xml, a GDAL_WMS description
  const struct {
    std::string kind;
    std::string name;                                        // the file opened, in the folder
    std::vector<std::pair<std::string, std::string>> files;  // written first: name, content
    std::string embeddedOverviews = {};  // the overview file a .tif names in its own metadata
  } cases[] = {
      {"a .vrt whose source is a local WMS description",
       "wmsmosaic.vrt",
       {{"wmsmosaic.vrt", VrtWithSource((f / "wms.xml").string())}}},
      {"a .vrt naming a .vrt naming /vsicurl/",
       "outer.vrt",
       {{"inner.vrt", VrtWithSource("/vsicurl/" + url + "/inner.tif")},
        {"outer.vrt", VrtWithSource((f / "inner.vrt").string())}}},
      {"a .vrt naming a .vrt by a relative name",
       "relative.vrt",
       {{"inner2.vrt", VrtWithSource(url + "/inner2.tif")},
        {"relative.vrt", RelativeToVrt(VrtWithSource("inner2.vrt"))}}},
      {"a .vrt naming /vsis3/", "s3.vrt", {{"s3.vrt", VrtWithSource("/vsis3/bucket/dem.tif")}}},
      {"a .vrt with a plain http:// source", "http.vrt", {{"http.vrt", VrtWithSource(url + "/dem.tif")}}},
      {"a .vrt after a byte-order mark",
       "bom.vrt",
       {{"bom.vrt", "\xEF\xBB\xBF" + VrtWithSource(url + "/bom.tif")}}},
      {"a GeoTIFF whose .ovr is a .vrt naming /vsicurl/",
       "ovr1.tif",
       {{"ovr1.tif.ovr", VrtWithSource("/vsicurl/" + url + "/ovr.tif")}}},
      {"a GeoTIFF whose .ovr is a .vrt naming http://",
       "ovr2.tif",
       {{"ovr2.tif.ovr", VrtWithSource(url + "/ovr.tif")}}},
      {"a GeoTIFF whose .OVR (upper case) is a .vrt naming http://",
       "ovr3.tif",
       {{"ovr3.tif.OVR", VrtWithSource(url + "/ovr.tif")}}},
      {"a GeoTIFF whose .aux.xml names overviews on a server",
       "aux.tif",
       {{"aux.tif.aux.xml", AuxNamingOverviews("/vsicurl/" + url + "/ovr.tif")}}},
      {"a GeoTIFF whose mask sidecar is a .vrt naming http://",
       "msk.tif",
       {{"msk.tif.msk", VrtWithSource(url + "/msk.tif")}}},
      {"a GeoTIFF whose own metadata names overviews on a server",
       "embedded.tif",
       {},
       "/vsicurl/" + url + "/ovr.tif"},
      {"a GeoTIFF whose .aux.xml names a local .vrt of a server's overviews",
       "auxlocal.tif",
       {{"auxovr.vrt", VrtWithSource(url + "/ovr.tif")},
        {"auxlocal.tif.aux.xml", AuxNamingOverviews((f / "auxovr.vrt").string())}}},
  };
  for (const auto& c : cases) {
    const fs::path path = f / c.name;
    if (path.extension() == ".tif") WriteHeights(path, c.embeddedOverviews);
    for (const auto& [name, content] : c.files) WriteText(f / name, content);
    std::string refusal;
    GDALDatasetUniquePtr dataset(OpenLocalRaster(path.c_str(), &refusal));
    EXPECT_EQ(dataset, nullptr) << c.kind;
    EXPECT_NE(refusal.find(path.string()), std::string::npos) << c.kind << ": " << refusal;
    if (dataset) ReadEverything(*dataset);
    EXPECT_EQ(server.Connections(), 0) << c.kind;
  }
  for (const char* key : {"AWS_S3_ENDPOINT", "AWS_HTTPS", "AWS_VIRTUAL_HOSTING", "AWS_NO_SIGN_REQUEST"})
    CPLSetConfigOption(key, nullptr);
}

// The .vrt with its source's relativeToVRT set to value ("2" and " 1" are read as true too).
std::string RelativeToVrtAs(std::string vrt, const std::string& value) {
  const std::string absolute = "relativeToVRT=\"0\"";
  vrt.replace(vrt.find(absolute), absolute.size(), "relativeToVRT=\"" + value + "\"");
  return vrt;
}

// A JSON text with every slash of the address written as JSON may escape it.
std::string EscapedSlashes(const std::string& text, const std::string& escape) {
  std::string escaped;
  for (const char c : text) escaped += c == '/' ? escape : std::string(1, c);
  return escaped;
}

// A catalogue of one item whose raster lies on a server, as a search of a STAC service returns it.
std::string StacItems(const std::string& href) {
  return "{\"type\":\"FeatureCollection\",\"stac_version\":\"1.0.0\",\"features\":[{\"type\":\"Feature\","
         "\"stac_version\":\"1.0.0\",\"id\":\"a\",\"collection\":\"c\",\"bbox\":[0,0,1,1],\"geometry\":"
         "{\"type\":\"Polygon\",\"coordinates\":[[[0,0],[1,0],[1,1],[0,1],[0,0]]]},\"properties\":{"
         "\"datetime\":"
         "\"2020-01-01T00:00:00Z\",\"proj:epsg\":4326,\"proj:shape\":[10,10],\"proj:transform\":"
         "[0.1,0,0,0,-0.1,1,0,0,1]},\"assets\":{\"dem\":{\"href\":\"" +
         href + "\",\"type\":\"image/tiff; application=geotiff\",\"roles\":[\"data\"]}}}]}";
}

// A raster of cached tiles whose cache is the given data file, filled from source on reading.
std::string CachedRaster(const fs::path& source, const fs::path& data) {
  return "<MRF_META><CachedSource><Source>" + source.string() +
         "</Source></CachedSource><Raster><Size x=\"64\" y=\"64\" c=\"1\"/><PageSize x=\"64\" y=\"64\" "
         "c=\"1\"/><DataType>Float32</DataType><Compression>NONE</Compression><DataFile>" +
         data.string() + "</DataFile><IndexFile>" + data.string() + ".idx</IndexFile></Raster></MRF_META>";
}

// What a local file names where GDAL reads it differently from a plain reading of the text (a
// link's target's folder, a number that is true, a prefix in any case, a description's own
// metadata, escaped slashes), and formats whose drivers fetch, cache or write when a raster is
// opened or read: each is refused before anything is requested and before any file is written.
TEST(LocalPaths, WhatGdalReadsOtherwiseOrFetchesOrWritesOnOpenIsRefused) {
  GDALAllRegister();
  CLoopbackListener server;
  ASSERT_GT(server.Port(), 0);
  TemporaryFolder folder("local-otherwise");
  const fs::path f = folder.Path();
  const std::string url = server.Url();
  const std::string remote = VrtWithSource(url + "/x.tif");
  fs::create_directories(f / "cwd");
  WriteHeights(f / "good.tif");
  const std::string local = VrtWithSource((f / "good.tif").string());
  const struct {
    std::string kind;
    std::string name;                                        // the file opened
    std::vector<std::pair<std::string, std::string>> files;  // written first: name, content
    std::string link = {};                                   // a link at name to this file
    std::string embeddedOverviews = {};
  } cases[] = {
      {"a link to a .vrt whose relative source lies beside the link's target",
       "A/dem.vrt",
       {{"A/src.vrt", local}, {"B/src.vrt", remote}, {"B/real.vrt", RelativeToVrt(VrtWithSource("src.vrt"))}},
       "B/real.vrt"},
      {"relativeToVRT=\"2\"",
       "C/r2.vrt",
       {{"C/r2.vrt", RelativeToVrtAs(VrtWithSource("rsrc.vrt"), "2")},
        {"C/rsrc.vrt", remote},
        {"cwd/rsrc.vrt", local}}},
      {"relativeToVRT=\" 1\"",
       "D/r3.vrt",
       {{"D/r3.vrt", RelativeToVrtAs(VrtWithSource("rsrc.vrt"), " 1")},
        {"D/rsrc.vrt", remote},
        {"cwd/rsrc.vrt", local}}},
      {"a GeoTIFF whose overviews are :::base:::ov.vrt",
       "E/lb.tif",
       {{"E/ov.vrt", remote}},
       "",
       ":::base:::ov.vrt"},
      {"a .vrt whose own metadata names a local .vrt of http as its overviews",
       "F/m.vrt",
       {{"F/ov.bin", remote},
        {"F/m.vrt",
         local.substr(0, local.find('>') + 1) +
             "<Metadata domain=\"OVERVIEWS\"><MDI key=\"OVERVIEW_FILE\">:::BASE:::ov.bin</MDI></Metadata>" +
             local.substr(local.find('>') + 1)}}},
      {"a .vrt whose .aux.xml names a local .vrt of http as its overviews",
       "G/n.vrt",
       {{"G/ov.bin", remote},
        {"G/n.vrt", local},
        {"G/n.vrt.aux.xml", AuxNamingOverviews(":::BASE:::ov.bin")}}},
      {"a STAC catalogue with escaped slashes",
       "J/items.json",
       {{"J/items.json", StacItems(EscapedSlashes(url, "\\/") + "\\/a.tif")}}},
      {"a STAC catalogue with \\u002f slashes",
       "K/items.json",
       {{"K/items.json", StacItems(EscapedSlashes(url, "\\u002f") + "/a.tif")}}},
      {"a cached raster whose source is a local .vrt of http",
       "N/c.mrf",
       {{"N/src.vrt", remote}, {"N/c.mrf", CachedRaster(f / "N/src.vrt", f / "O/cache.dat")}}},
      {"a cached raster whose cache is the user's file",
       "U/c.mrf",
       {{"O/victim.txt", "user data\n"}, {"U/c.mrf", CachedRaster(f / "good.tif", f / "O/victim.txt")}}},
      {"a .vrt whose source is a cached raster caching into the user's file",
       "V/v.vrt",
       {{"O/victim2.txt", "user data\n"},
        {"V/c.mrf", CachedRaster(f / "good.tif", f / "O/victim2.txt")},
        {"V/v.vrt", VrtWithSource((f / "V/c.mrf").string())}}},
  };
  const fs::path start = fs::current_path();
  for (const auto& c : cases) {
    const fs::path path = f / c.name;
    fs::create_directories(path.parent_path());
    if (path.extension() == ".tif") WriteHeights(path, c.embeddedOverviews);
    for (const auto& [name, content] : c.files) {
      fs::create_directories((f / name).parent_path());
      WriteText(f / name, content);
    }
    if (!c.link.empty()) fs::create_symlink(f / c.link, path);
    fs::current_path(f / "cwd");  // where GDAL looks for a source named relative to no .vrt
    std::string refusal;
    GDALDatasetUniquePtr dataset(OpenLocalRaster(path.c_str(), &refusal));
    fs::current_path(start);
    EXPECT_EQ(dataset, nullptr) << c.kind;
    EXPECT_NE(refusal.find(path.string()), std::string::npos) << c.kind << ": " << refusal;
    if (dataset) ReadEverything(*dataset);
    dataset.reset();
    EXPECT_EQ(server.Connections(), 0) << c.kind;
  }
  for (const char* victim : {"victim.txt", "victim2.txt"})
    EXPECT_EQ(quivane::testing::FileContent(f / "O" / victim), "user data\n") << victim;
  for (const char* made : {"victim.txt.idx", "victim2.txt.idx", "cache.dat", "cache.dat.idx"})
    EXPECT_FALSE(fs::exists(f / "O" / made)) << made;
}

// A file the program reopens as its own is read as the GeoTIFF it wrote, or not at all; what
// stands beside it is not looked at.
TEST(LocalPaths, AnOwnGeoTiffOpensOnlyAsARegularGeoTiffWithNothingBesideIt) {
  GDALAllRegister();
  CLoopbackListener server;
  ASSERT_GT(server.Port(), 0);
  TemporaryFolder folder("own-files");
  const fs::path f = folder.Path();
  WriteHeights(f / "tile.r5");
  WriteText(f / "tile.r5.ovr", VrtWithSource(server.Url() + "/ovr.tif"));
  WriteText(f / "tile.r5.msk", VrtWithSource(server.Url() + "/msk.tif"));
  WriteText(f / "tile.r5.aux.xml", AuxNamingOverviews("/vsicurl/" + server.Url() + "/aux.tif"));
  WriteHeights(f / "named.r5", "/vsicurl/" + server.Url() + "/named.tif");
  WriteHeights(f / "elsewhere.tif");
  fs::create_symlink(f / "elsewhere.tif", f / "link.r5");
  WriteText(f / "vrt.r5", VrtWithSource((f / "elsewhere.tif").string()));
  ASSERT_EQ(::mkfifo((f / "fifo.r5").c_str(), 0600), 0);
  const struct {
    const char* name;
    bool opens;
  } cases[] = {{"tile.r5", true}, {"named.r5", false}, {"link.r5", false},
               {"vrt.r5", false}, {"fifo.r5", false},  {"none.r5", false}};
  for (const auto& c : cases) {
    for (const unsigned int access : {GDAL_OF_READONLY, GDAL_OF_UPDATE}) {
      GDALDatasetUniquePtr dataset(OpenOwnGeoTiff((f / c.name).c_str(), access));
      EXPECT_EQ(dataset != nullptr, c.opens) << c.name << " " << access;
      if (!dataset) continue;
      EXPECT_STREQ(dataset->GetDriver()->GetDescription(), "GTiff");
      EXPECT_EQ(dataset->GetRasterBand(1)->GetOverviewCount(), 0) << c.name;
      ReadEverything(*dataset);
    }
  }
  // A hard link shares its file with a name elsewhere: read as the program's own, never written.
  WriteHeights(f / "backup.r5");
  fs::create_hard_link(f / "backup.r5", f / "hard.r5");
  EXPECT_NE(GDALDatasetUniquePtr(OpenOwnGeoTiff((f / "hard.r5").c_str(), GDAL_OF_READONLY)), nullptr);
  EXPECT_EQ(GDALDatasetUniquePtr(OpenOwnGeoTiff((f / "hard.r5").c_str(), GDAL_OF_UPDATE)), nullptr);
  EXPECT_EQ(server.Connections(), 0);
}

TEST(LocalPaths, LocalFilesOpenAndNamesOfNoFileAreLeftToTheCaller) {
  GDALAllRegister();
  TemporaryFolder folder("local-files");
  WriteHeights(folder / "dem.tif");
  std::ofstream(folder / "mosaic.vrt") << quivane::testing::VrtWithSource((folder / "dem.tif").string());
  std::ofstream(folder / "nested.vrt") << RelativeToVrt(VrtWithSource("mosaic.vrt"));
  WriteHeights(folder / "overviews.tif");
  {
    GDALDatasetUniquePtr reading(GDALDataset::Open((folder / "overviews.tif").c_str(), GDAL_OF_RASTER));
    int level = 2;
    ASSERT_EQ(reading->BuildOverviews("NEAREST", 1, &level, 0, nullptr, nullptr, nullptr), CE_None);
  }
  ASSERT_TRUE(fs::exists(folder / "overviews.tif.ovr"));
  WriteHeights(folder / "esri.tif");  // with the metadata another GIS leaves beside its rasters
  WriteText(folder / "esri.tif.aux.xml",
            "<PAMDataset><Metadata domain=\"xml:ESRI\" format=\"xml\"><GeodataXform "
            "xsi:type=\"typens:IdentityXform\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
            "xmlns:typens=\"http://www.esri.com/schemas/ArcGIS/10.8\"><SpatialReference/></GeodataXform>"
            "</Metadata></PAMDataset>");
  // A .vrt reached through a link whose relative source lies beside the link's target only.
  fs::create_directories(folder / "real");
  WriteHeights(folder / "real" / "beside.tif");
  std::ofstream(folder / "real" / "linked.vrt") << RelativeToVrt(VrtWithSource("beside.tif"));
  fs::create_symlink(folder / "real" / "linked.vrt", folder / "link.vrt");
  // Other local formats an operator brings: an Arc/Info ASCII grid and a PNG.
  {
    GDALDatasetUniquePtr source(GDALDataset::Open((folder / "dem.tif").c_str(), GDAL_OF_RASTER));
    GDALDatasetUniquePtr(GetGDALDriverManager()->GetDriverByName("AAIGrid")->CreateCopy(
        (folder / "dem.asc").c_str(), source.get(), FALSE, nullptr, nullptr, nullptr));
    GDALDatasetUniquePtr grey(
        GetGDALDriverManager()->GetDriverByName("MEM")->Create("", 8, 8, 1, GDT_Byte, nullptr));
    GDALDatasetUniquePtr(GetGDALDriverManager()->GetDriverByName("PNG")->CreateCopy(
        (folder / "image.png").c_str(), grey.get(), FALSE, nullptr, nullptr, nullptr));
  }
  fs::create_directories(folder / "a folder");
  const std::string current = fs::current_path().string();
  ASSERT_EQ(::chdir(folder.Path().c_str()), 0);
  const struct {
    std::string path;
    bool opens;
    std::string refusal;
  } cases[] = {
      {(folder / "dem.tif").string(), true, ""},
      {"dem.tif", true, ""},  // relative to the working folder
      {(folder / "mosaic.vrt").string(), true, ""},
      {(folder / "nested.vrt").string(), true, ""},     // a .vrt of a .vrt of local files
      {(folder / "overviews.tif").string(), true, ""},  // with its own overviews beside it
      {(folder / "esri.tif").string(), true, ""},       // namespaces are no sources
      {(folder / "link.vrt").string(), true, ""},
      {(folder / "dem.asc").string(), true, ""},
      {(folder / "image.png").string(), true, ""},
      {(folder / "missing.tif").string(), false, ""},
      {"PG:dbname=dem", false, ""},  // no such file
      {"", false, ""},
      {(folder / "a folder").string(), false, (folder / "a folder").string() + " is not a local file"},
  };
  for (const auto& c : cases) {
    std::string refusal = "stale";
    GDALDatasetUniquePtr dataset(OpenLocalRaster(c.path.c_str(), &refusal));
    EXPECT_EQ(dataset != nullptr, c.opens) << c.path;
    EXPECT_EQ(refusal, c.refusal) << c.path;
  }
  EXPECT_EQ(OpenLocalRaster(nullptr), nullptr);
  ASSERT_EQ(::chdir(current.c_str()), 0);
}

}  // namespace
