// What a local file names for GDAL to read along with it, checked before GDAL reads any of it.
//
// A raster file can send GDAL elsewhere at any level: a .vrt's sources (a .vrt in a .vrt, a
// warped or raw band's file), a description of a server's data (WMS, WCS), the files GDAL looks
// for beside it (overviews "<name>.ovr", masks "<name>.msk", metadata "<name>.aux.xml" that may
// name an overview file, "<name>.aux") and those files' own, and the files a raster's own metadata
// names (its overviews' file, its geolocation arrays). GDAL already reaches the network when
// it opens such a file (a .vrt source is looked at during the open), so the check reads the files
// itself, without GDAL's drivers: every source a .vrt names is followed, and a text file (a .vrt,
// any other XML, JSON) that holds a web address or a GDAL virtual file system path anywhere else
// (metadata, a coordinate system, a server description) is refused, since the check cannot tell
// which of its texts a driver reads as a name; only XML's namespace and schema declarations
// ("xmlns", "xsi:schemaLocation") are passed over. A .vrt source that is no regular file (a
// driver's prefix, a missing file) is refused as well. A source named relative to its .vrt is
// looked for beside the .vrt, beside the file a link at the .vrt's name points to and beside the
// .vrt's real file, as GDAL may take any of them; the files that metadata names (in a raster or in
// a description's own or sidecar metadata) are followed too. GDAL opens what a file names with
// every driver it has, so a file at any level that GDAL would read with a driver of another than
// the local file formats (IsLocalFileDriver: a format that fetches, caches or writes when it is
// read) is refused.
//
// The check sees the files as they are when it runs; a file replaced between the check and the
// open is not seen. Thread-safe: each check has its own state.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

struct CPLXMLNode;

class CReferenceCheck {
 public:
  // Why the local file `file`, which the caller knows as `shown`, cannot be opened for what it or
  // a file beside it names ("dem.vrt refers to /vsicurl/http://..., which is not a local file",
  // "wms.xml names WMS data on a server"); empty when everything named, at every level, is a local
  // file that names nothing else.
  static std::string RefusalOf(const std::string& shown, const std::filesystem::path& file);

  // Whether GDAL would read name other than as a file of the disk: one of its virtual file systems
  // ("/vsi..."), a web address (also inside a driver's connection string), inline XML.
  static bool NamesSomethingElse(const std::string& name);

  // Whether the GDAL driver of this short name is one of the local file formats that the opener
  // uses: those that read the file and what it names as they are, and never fetch, cache or write
  // anything when a raster is opened or read (GTiff, VRT, HFA, AAIGrid, EHdr, ENVI, JPEG, PNG, BMP,
  // PNM, GIF, JP2OpenJPEG, NITF, SRTMHGT, DTED, USGSDEM, ERS; ESRI Shapefile for areas).
  static bool IsLocalFileDriver(const char* name);

 private:
  explicit CReferenceCheck(const std::string& shown) : m_shown(shown) {}

  bool Check(const std::filesystem::path& file, int depth);
  bool CheckText(const std::filesystem::path& file, const std::string& text, int depth);
  bool CheckXmlNode(const std::filesystem::path& file, const CPLXMLNode* node, bool vrt, int depth);
  bool CheckSource(const std::filesystem::path& vrt, const CPLXMLNode* element, int depth);
  bool CheckSidecars(const std::filesystem::path& file, int depth);
  bool CheckMetadataNames(const std::filesystem::path& file, int depth);
  bool CheckNamedFile(const std::filesystem::path& file, const std::string& value, int depth);
  bool CheckDriver(const std::filesystem::path& file, int depth);
  const std::vector<std::string>& NamesIn(const std::filesystem::path& folder);
  bool Refuse(const std::filesystem::path& file, int depth, const std::string& what);
  bool RefuseName(const std::filesystem::path& file, int depth, const std::string& name);

  std::string m_shown;
  std::string m_refusal;
  std::set<std::string> m_checked;
  std::map<std::string, std::vector<std::string>> m_folders;
};
