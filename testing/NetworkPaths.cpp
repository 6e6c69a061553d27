/*
 * Builds a list of labelled paths around the address of one listener, so that a request made
 * through any of them would arrive there and be counted. Two of the forms need a file on disk,
 * which is written into the given folder before the list is returned. The listener and the folder
 * must outlast the use of the paths.
 */
#include "testing/NetworkPaths.h"

#include <fstream>

namespace quivane::testing {

namespace {

void WriteText(const std::filesystem::path& path, const std::string& text) {
  // The temporary stream closes at the end of the statement, so the file is complete when the
  // function returns.
  std::ofstream(path, std::ios::binary) << text;
}

std::string WmsDescription(const std::string& url) {
  return "<GDAL_WMS><Service name=\"WMS\"><ServerUrl>" + url +
         "/wms?</ServerUrl><Layers>dem</Layers></Service><DataWindow><UpperLeftX>-180</UpperLeftX>"
         "<UpperLeftY>90</UpperLeftY><LowerRightX>180</LowerRightX><LowerRightY>-90</LowerRightY>"
         "<SizeX>1024</SizeX><SizeY>512</SizeY></DataWindow><BandsCount>1</BandsCount></GDAL_WMS>";
}

}  // namespace

std::string VrtWithSource(const std::string& source) {
  // The source goes into the XML as it stands, so it must not contain characters such as & or <.
  // The origin and cells of 1 unit make the raster span x 600000 to 600064 and y 4000100 down to
  // 4000036.
  return "<VRTDataset rasterXSize=\"64\" rasterYSize=\"64\">"
         "<GeoTransform>600000, 1, 0, 4000100, 0, -1</GeoTransform>"
         "<VRTRasterBand dataType=\"Float32\" band=\"1\"><SimpleSource>"
         "<SourceFilename relativeToVRT=\"0\">" +
         source +
         "</SourceFilename><SourceBand>1</SourceBand>"
         "<SourceProperties RasterXSize=\"64\" RasterYSize=\"64\" DataType=\"Float32\" BlockXSize=\"64\" "
         "BlockYSize=\"64\"/></SimpleSource></VRTRasterBand></VRTDataset>";
}

std::vector<NetworkPath> NetworkPathKinds(const CLoopbackListener& server,
                                          const std::filesystem::path& folder) {
  const std::string url = server.Url();
  WriteText(folder / "remote.vrt", VrtWithSource("/vsicurl/" + url + "/source.tif"));
  WriteText(folder / "wms.xml", WmsDescription(url));
  return {
      {"a /vsicurl/ URL", "/vsicurl/" + url + "/dem.tif"},
      {"a /vsicurl?url= URL", "/vsicurl?url=" + url + "/dem.tif"},
      {"an http:// URL", url + "/dem.tif"},
      {"a /vsizip/ path in a /vsicurl/ URL", "/vsizip//vsicurl/" + url + "/dem.zip/dem.tif"},
      {"a WMS connection string", "WMS:" + url + "/wms?"},
      {"inline XML", VrtWithSource("/vsicurl/" + url + "/inline.tif")},
      {"a local .vrt whose source is a /vsicurl/ URL", (folder / "remote.vrt").string()},
      {"a local GDAL_WMS description", (folder / "wms.xml").string()},
  };
}

}  // namespace quivane::testing
