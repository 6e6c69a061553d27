// GDAL's network access turned off for the whole process: no path, connection string or local file
// that points to a server reaches it, through any file system or driver. Each case runs in a child
// process (the switch cannot be undone), once as GDAL is and once with the network turned off; the
// first run shows that the case does reach the loopback listener, the second that nothing does.
#include <cpl_conv.h>
#include <cpl_http.h>
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/tools/NetworkAccess.h"
#include "testing/CLoopbackListener.h"
#include "testing/NetworkPaths.h"
#include "testing/TemporaryFolder.h"

namespace fs = std::filesystem;
using quivane::testing::CLoopbackListener;
using quivane::testing::TemporaryFolder;
using quivane::testing::VrtWithSource;

namespace {

// Picks the GDAL call that Run makes. Raster and Vector open the path as a dataset with the
// matching flag, while SpatialReference and Fetch take calls of their own and open no dataset.
enum class Use { Raster, Vector, SpatialReference, Fetch };

// One way to a server: kind appears only in the failure messages, and path is whatever GDAL
// accepts as a name, be it a file, a connection string or inline XML.
struct Case {
  std::string kind;
  std::string path;
  // Raster is the default, so the lists below name a use only where a case needs another.
  Use use = Use::Raster;
};

// Where the cloud stores and web services would be, were their addresses not fixed.
void PointServicesAt(const CLoopbackListener& server) {
  const std::string url = server.Url(), host = server.HostAndPort();
  // AWS_S3_ENDPOINT takes host and port without a scheme, so AWS_HTTPS=NO is what makes the
  // request plain http. AWS_VIRTUAL_HOSTING=FALSE keeps the bucket in the path instead of putting
  // its name in front of the host.
  const std::pair<const char*, std::string> options[] = {
      {"GDAL_HTTP_TIMEOUT", "5"},
      {"AWS_S3_ENDPOINT", host},
      {"AWS_HTTPS", "NO"},
      {"AWS_VIRTUAL_HOSTING", "FALSE"},
      {"AWS_NO_SIGN_REQUEST", "YES"},
      {"CPL_GS_ENDPOINT", url + "/"},
      {"GS_NO_SIGN_REQUEST", "YES"},
      {"AZURE_STORAGE_CONNECTION_STRING",
       "DefaultEndpointsProtocol=http;AccountName=a;AccountKey=YQ==;BlobEndpoint=" + url + "/a"},
      {"SWIFT_STORAGE_URL", url + "/v1"},
      {"SWIFT_AUTH_TOKEN", "t"},
      {"CARTO_API_URL", url},
      {"EEDA_URL", url + "/"},
      {"EEDA_BEARER", "b"},
      {"PL_URL", url + "/"},
      {"PL_API_KEY", "k"},
  };
  // Config options hold for the whole process, which is why this runs in the forked child: the
  // parent's GDAL keeps its own settings.
  for (const auto& [name, value] : options) CPLSetConfigOption(name, value.c_str());
}

// Reports no result, since a case is judged by the listener's count alone. Whether the open, the
// read or the parse succeeds makes no difference.
void Run(const Case& c) {
  if (c.use == Use::SpatialReference) {
    OGRSpatialReference reference;
    reference.SetFromUserInput(c.path.c_str());
    return;
  }
  if (c.use == Use::Fetch) {
    // The result is freed unread, as the request itself is all the case needs.
    CPLHTTPDestroyResult(CPLHTTPFetch(c.path.c_str(), nullptr));
    return;
  }
  // The flag decides which drivers may try the path. The same PG: string therefore serves two
  // cases, one for PostGIS rasters and one for PostgreSQL tables.
  const unsigned int flags = (c.use == Use::Raster ? GDAL_OF_RASTER : GDAL_OF_VECTOR) | GDAL_OF_READONLY;
  GDALDatasetUniquePtr dataset(GDALDataset::Open(c.path.c_str(), flags));
  // A failed open is no error here: connections made while trying have reached the listener
  // already.
  if (!dataset) return;
  // A product reads what it opened: sources of a .vrt are fetched only then.
  if (dataset->GetRasterCount() > 0) {
    float value = 0.0f;
    // One pixel of the first band is enough to make a .vrt open its source.
    if (dataset->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, 1, 1, &value, 1, 1, GDT_Float32, 0, 0) != CE_None)
      return;
  }
  // Asking for a feature makes an OGR .vrt go to its source layer. The unique pointer is a
  // temporary, so the feature is freed while the dataset is still open.
  if (dataset->GetLayerCount() > 0) OGRFeatureUniquePtr(dataset->GetLayer(0)->GetNextFeature());
}

// The connections that the case makes in a child process, with the network turned off first or not.
int ConnectionsOf(const Case& c, bool turnedOff, CLoopbackListener& server) {
  // The listener's count keeps growing from case to case, so the result is a difference: 7 before
  // and 9 after gives 2.
  const int before = server.Connections();
  const pid_t child = ::fork();
  // The child has to end inside this branch. Were it to return, a second process would go on with
  // the remaining cases and remove the temporary folder that the parent still uses.
  if (child == 0) {
    // The child's own messages (netCDF's library prints its failures) are of no interest.
    if (!std::freopen("/dev/null", "w", stderr)) ::_exit(2);
    CPLSetErrorHandler(CPLQuietErrorHandler);
    GDALAllRegister();
    PointServicesAt(server);
    // Comes after the drivers are registered and the services are set, so the switch has to work
    // on a GDAL that is ready to connect. The second test covers the reverse order.
    if (turnedOff) TurnOffNetworkAccess();
    Run(c);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child killed by a signal, such as a crash in a driver, fails here instead of passing for a
  // case that made no connection.
  EXPECT_TRUE(WIFEXITED(status)) << c.kind;
  return server.Connections() - before;
}

// The stream is a temporary that closes at the end of the statement, so the text is on disk before
// a child opens the file.
void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Local files that point to the listener: each is a file on disk that a project may name.
std::vector<Case> LocalFilesPointingAt(const CLoopbackListener& server, const fs::path& folder) {
  const std::string url = server.Url();
  // connect_timeout is in seconds and bounds the wait for a PostgreSQL handshake.
  const std::string postgres =
      "PG:host=127.0.0.1 port=" + std::to_string(server.Port()) + " dbname=d connect_timeout=5";
  WriteText(folder / "curl.vrt", VrtWithSource("/vsicurl/" + url + "/a.tif"));
  WriteText(folder / "http.vrt", VrtWithSource(url + "/b.tif"));
  // The quotes keep the colons of the URL apart from the colon that separates file and variable,
  // here z.
  WriteText(folder / "netcdf.vrt", VrtWithSource("NETCDF:\"" + url + "/c.nc\":z"));
  WriteText(folder / "postgis.vrt", VrtWithSource(postgres + " table=t"));
  // The double slash is needed: what follows /vsizip/ is itself a path that begins with a slash,
  // /vsicurl/. The archive is d.zip, and d.tif is the member inside it.
  WriteText(folder / "zip.vrt", VrtWithSource("/vsizip//vsicurl/" + url + "/d.zip/d.tif"));
  // The window covers the globe with square pixels: 360 / 1024 and 180 / 512 both give about 0.35
  // degrees.
  WriteText(folder / "wms.xml",
            "<GDAL_WMS><Service name=\"WMS\"><ServerUrl>" + url +
                "/wms?</ServerUrl><Layers>x</Layers></Service><DataWindow><UpperLeftX>-180"
                "</UpperLeftX><UpperLeftY>90</UpperLeftY><LowerRightX>180</LowerRightX>"
                "<LowerRightY>-90</LowerRightY><SizeX>1024</SizeX><SizeY>512</SizeY>"
                "</DataWindow><BandsCount>1</BandsCount></GDAL_WMS>");
  // Two steps away from the server: the .vrt names a local file, and only that file holds the URL.
  WriteText(folder / "wms.vrt", VrtWithSource((folder / "wms.xml").string()));
  WriteText(folder / "wcs.xml", "<WCS_GDAL><ServiceURL>" + url +
                                    "/wcs?</ServiceURL><CoverageName>c</CoverageName>"
                                    "</WCS_GDAL>");
  WriteText(folder / "wmts.xml",
            "<GDAL_WMTS><GetCapabilitiesUrl>" + url + "/wmts?</GetCapabilitiesUrl></GDAL_WMTS>");
  WriteText(folder / "wfs.vrt", "<OGRVRTDataSource><OGRVRTLayer name=\"l\"><SrcDataSource>WFS:" + url +
                                    "/wfs</SrcDataSource></OGRVRTLayer></OGRVRTDataSource>");
  // The paths handed out hold no server address, so looking at the path alone cannot tell that
  // these cases lead to a server. The folder has to outlive the cases.
  return {
      {"a .vrt whose source is a /vsicurl/ URL", (folder / "curl.vrt").string()},
      {"a .vrt whose source is an http:// URL", (folder / "http.vrt").string()},
      {"a .vrt whose source is netCDF at an http:// URL", (folder / "netcdf.vrt").string()},
      {"a .vrt whose source is a PostGIS table", (folder / "postgis.vrt").string()},
      {"a .vrt whose source is a /vsizip/ path in a /vsicurl/ URL", (folder / "zip.vrt").string()},
      {"a GDAL_WMS description", (folder / "wms.xml").string()},
      {"a .vrt whose source is a GDAL_WMS description", (folder / "wms.vrt").string()},
      {"a WCS description", (folder / "wcs.xml").string()},
      {"a WMTS description", (folder / "wmts.xml").string()},
      {"an OGR .vrt whose layer is a WFS", (folder / "wfs.vrt").string(), Use::Vector},
  };
}

// Names that lead to the listener by themselves. Some carry its address; others, such as
// /vsis3/bucket/a.tif or PLMosaic:, hold none and get there through the options of
// PointServicesAt.
std::vector<Case> AddressesOf(const CLoopbackListener& server) {
  const std::string url = server.Url(), port = std::to_string(server.Port());
  const std::string postgres = "PG:host=127.0.0.1 port=" + port + " dbname=d connect_timeout=5";
  return {
      {"a /vsicurl/ URL", "/vsicurl/" + url + "/a.tif"},
      {"a /vsicurl?url= URL", "/vsicurl?url=" + url + "/a.tif"},
      {"a /vsicurl_streaming/ URL", "/vsicurl_streaming/" + url + "/a.tif"},
      {"an http:// URL", url + "/a.tif"},
      {"a /vsizip/ path in a /vsicurl/ URL", "/vsizip//vsicurl/" + url + "/a.zip/a.tif"},
      {"a /vsis3/ object", "/vsis3/bucket/a.tif"},
      {"a /vsis3_streaming/ object", "/vsis3_streaming/bucket/a.tif"},
      {"a /vsigs/ object", "/vsigs/bucket/a.tif"},
      {"a /vsiaz/ blob", "/vsiaz/container/a.tif"},
      {"a /vsiadls/ file", "/vsiadls/container/a.tif"},
      {"a /vsiswift/ object", "/vsiswift/container/a.tif"},
      {"a /vsiwebhdfs/ file", "/vsiwebhdfs/" + url + "/webhdfs/v1/a.tif"},
      {"inline XML whose source is a /vsicurl/ URL", VrtWithSource("/vsicurl/" + url + "/b.tif")},
      {"netCDF at an http:// URL", "NETCDF:\"" + url + "/c.nc\":z"},
      {"a WMS connection string", "WMS:" + url + "/wms?"},
      {"a WMTS connection string", "WMTS:" + url + "/wmts"},
      {"a WCS connection string", "WCS:" + url + "/wcs"},
      {"an OGC API connection string", "OGCAPI:" + url + "/"},
      {"a NextGIS Web connection string", "NGW:" + url + "/resource/1"},
      {"an Earth Engine image", "EEDAI:a/b"},
      {"a DAAS connection string", "DAAS:" + url + "/x"},
      {"a Planet mosaic", "PLMosaic:"},
      {"a PostGIS raster", postgres},
      {"a PostgreSQL database", postgres, Use::Vector},
      {"a MySQL database", "MYSQL:d,host=127.0.0.1,port=" + port + ",user=u", Use::Vector},
      {"a WFS connection string", "WFS:" + url + "/wfs", Use::Vector},
      {"an OGC API Features connection string", "OAPIF:" + url + "/f", Use::Vector},
      {"an Elasticsearch connection string", "ES:" + url, Use::Vector},
      {"a CSW connection string", "CSW:" + url + "/csw", Use::Vector},
      {"a Carto connection string", "CARTO:d", Use::Vector},
      {"an Earth Engine table", "EEDA:a", Use::Vector},
      {"Planet scenes", "PLScenes:", Use::Vector},
      {"a GeoJSON URL", url + "/a.geojson", Use::Vector},
      {"a spatial reference at a URL", url + "/a.wkt", Use::SpatialReference},
      {"an HTTP fetch", url + "/a.txt", Use::Fetch},
  };
}

TEST(NetworkAccess, TurnedOffNoPathDriverOrLocalFileReachesAServer) {
  CLoopbackListener server;
  // Without a port to connect to, the counts would mean nothing, so the test stops here.
  ASSERT_GT(server.Port(), 0);
  TemporaryFolder folder("network-off");
  std::vector<Case> cases = AddressesOf(server);
  // The returned vector lives until the loop ends, so its cases can be moved out.
  for (Case& c : LocalFilesPointingAt(server, folder.Path())) cases.push_back(std::move(c));
  for (const Case& c : cases) {
    // This run guards the next one: a GDAL built without the driver fails here, so a missing
    // driver cannot pass for a blocked one.
    EXPECT_GT(ConnectionsOf(c, false, server), 0) << c.kind << " reaches the listener with the network on";
    EXPECT_EQ(ConnectionsOf(c, true, server), 0) << c.kind;
  }
}

TEST(NetworkAccess, TurnedOffLocalFilesStillOpenAndALaterRegistrationKeepsTheServersOut) {
  TemporaryFolder folder("network-off-local");
  const pid_t child = ::fork();
  if (child == 0) {
    // Called before any driver is registered, the opposite order to ConnectionsOf: the
    // registration that follows must not bring the removed drivers back.
    TurnOffNetworkAccess();
    TurnOffNetworkAccess();  // a second call changes nothing
    GDALAllRegister();       // as the library's start-up does
    GDALDriver* gtiff = GetGDALDriverManager()->GetDriverByName("GTiff");
    const std::string tif = (folder / "dem.tif").string();
    bool written = false;
    // The block closes the dataset, which writes the file out, before the .vrt opens it as its
    // source.
    if (gtiff) {
      GDALDatasetUniquePtr dataset(gtiff->Create(tif.c_str(), 8, 8, 1, GDT_Float32, nullptr));
      // 100 is exact in Float32, so the value read back can be compared with ==.
      written = dataset && dataset->GetRasterBand(1)->Fill(100.0) == CE_None;
    }
    std::ofstream(folder / "local.vrt") << VrtWithSource(tif);
    GDALDatasetUniquePtr vrt(GDALDataset::Open((folder / "local.vrt").c_str(), GDAL_OF_RASTER));
    float value = 0.0f;
    const bool read = vrt && vrt->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, 1, 1, &value, 1, 1, GDT_Float32,
                                                             0, 0) == CE_None;
    // Drivers that exist to talk to servers must be gone, while netCDF and ESRI Shapefile must
    // remain because they also read local files.
    const bool serversOut = !GDALGetDriverByName("WMS") && !GDALGetDriverByName("PostgreSQL") &&
                            !GDALGetDriverByName("HTTP") && GDALGetDriverByName("netCDF") &&
                            GDALGetDriverByName("ESRI Shapefile");
    // A failed expectation in the child would not reach the parent's test result, so the outcome
    // travels as the exit code and the details go to stderr.
    std::fprintf(stderr, "written %d, read %d (%g), servers out %d\n", written, read, value, serversOut);
    ::_exit(written && read && value == 100.0f && serversOut ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // The exit code has a meaning only after a normal exit, hence ASSERT before it is read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
