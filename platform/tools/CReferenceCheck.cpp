// What a local file names for GDAL to read along with it, checked before GDAL reads any of it.
#include "platform/tools/CReferenceCheck.h"

#include <cpl_minixml.h>
#include <cpl_string.h>
#include <fcntl.h>
#include <gdal_priv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/mfc/SmallFile.h"
#include "platform/tools/CQuietGdalErrors.h"
#include "platform/tools/NetworkAccess.h"

namespace fs = std::filesystem;

namespace {

// Levels of files naming files, and files in all, beyond which nothing is opened: GDAL follows
// no more than a few levels itself, and a mosaic of this many tiles is not a stored path's.
constexpr int kMaxDepth = 16;
constexpr size_t kMaxFiles = 200000;
// A text description (a .vrt, a server description) larger than this is not checked, and refused.
constexpr std::uintmax_t kMaxTextBytes = 64u << 20;
constexpr size_t kHeadBytes = 1024;

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The first bytes of a regular file, without blocking on anything else at its name.
bool ReadHead(const fs::path& file, std::string& head) {
  head.clear();
  const int descriptor = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) return false;
  struct stat status {};
  bool read = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
  if (read) {
    head.resize(kHeadBytes);
    ssize_t got;
    do {
      got = ::read(descriptor, head.data(), head.size());
    } while (got < 0 && errno == EINTR);
    read = got >= 0;
    head.resize(read ? static_cast<size_t>(got) : 0);
  }
  ::close(descriptor);
  return read;
}

// XML or JSON: a description that may hold names, rather than the data themselves. GDAL's drivers
// look for their markup anywhere in the text before the first NUL byte of a file's first bytes
// (a byte-order mark or other bytes may come first), so the check looks there too.
bool LooksLikeText(const std::string& head) {
  const std::string text = head.substr(0, head.find('\0'));
  return text.find_first_of("<{[") != std::string::npos;
}

// The word of text around position `at` (between blanks, quotes and markup).
std::string WordAround(const std::string& text, size_t at) {
  const char* stops = " \t\r\n\"'<>,;()[]{}";
  const size_t before = text.find_last_of(stops, at);
  const size_t first = before == std::string::npos ? 0 : before + 1;
  const size_t last = text.find_first_of(stops, at);
  return text.substr(first, (last == std::string::npos ? text.size() : last) - first);
}

// The first web address or virtual file system path anywhere in the text; empty when none.
std::string NonLocalNameIn(const std::string& text) {
  size_t at = text.find("://");
  const size_t vsi = text.find("/vsi");
  if (vsi != std::string::npos && (at == std::string::npos || vsi < at)) at = vsi;
  return at == std::string::npos ? std::string() : WordAround(text, at);
}

// The server driver that would read the file (a WMS or WCS description); null for any other.
GDALDriver* ServerDriverOf(const fs::path& file) {
  CPLStringList servers;
  GDALDriverManager* manager = GetGDALDriverManager();
  for (int i = 0; i < manager->GetDriverCount(); ++i) {
    const char* name = manager->GetDriver(i)->GetDescription();
    if (IsServerDriver(name)) servers.AddString(name);
  }
  if (servers.Count() == 0) return nullptr;
  return GDALDriver::FromHandle(
      GDALIdentifyDriverEx(file.c_str(), GDAL_OF_RASTER | GDAL_OF_VECTOR, servers.List(), nullptr));
}

// The local file formats but the .vrt's: those that read a file's own tags and nothing else.
CPLStringList ProbeDrivers() {
  CPLStringList drivers;
  GDALDriverManager* manager = GetGDALDriverManager();
  for (int i = 0; i < manager->GetDriverCount(); ++i) {
    const char* name = manager->GetDriver(i)->GetDescription();
    if (CReferenceCheck::IsLocalFileDriver(name) && !EQUAL(name, "VRT")) drivers.AddString(name);
  }
  return drivers;
}

// Whether the driver tells for certain that it reads the file.
bool Identifies(GDALDriver& driver, GDALOpenInfo& info) {
  if (driver.pfnIdentifyEx) return driver.pfnIdentifyEx(&driver, &info) > 0;
  return driver.pfnIdentify && driver.pfnIdentify(&info) > 0;
}

// The driver GDAL would read the file with when another file names it (every driver, in GDAL's
// order: the first that knows it), and whether one of the local file formats knows it at all.
GDALDriver* DriverOf(const fs::path& file, bool& localKnows) {
  localKnows = false;
  GDALDriver* first = nullptr;
  const CQuietGdalErrors quiet;
  GDALOpenInfo info(file.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY);
  GDALDriverManager* manager = GetGDALDriverManager();
  for (int i = 0; i < manager->GetDriverCount() && !localKnows; ++i) {
    GDALDriver* driver = manager->GetDriver(i);
    if (!Identifies(*driver, info)) continue;
    if (!first) first = driver;
    localKnows = CReferenceCheck::IsLocalFileDriver(driver->GetDescription());
  }
  return first;
}

// The value of the element's attribute, or of its child element, whatever its case
// ("relativeToVRT", "relativetoVRT"): GDAL takes either.
std::string AttributeOf(const CPLXMLNode* element, const char* name) {
  for (const CPLXMLNode* child = element->psChild; child; child = child->psNext) {
    if ((child->eType == CXT_Attribute || child->eType == CXT_Element) && EQUAL(child->pszValue, name) &&
        child->psChild)
      return child->psChild->pszValue ? child->psChild->pszValue : "";
  }
  return std::string();
}

// Whether a .vrt's source is named relative to the .vrt: GDAL reads the flag as a C number, so
// "2" and " 1" mean yes as "1" does.
bool RelativeToVrt(const CPLXMLNode* source) {
  return std::atoi(AttributeOf(source, "relativeToVRT").c_str()) != 0;
}

// The folders GDAL may take a .vrt's relative sources from: the .vrt's own, that of the file a link
// at its name points to, and that of its real file.
std::vector<fs::path> VrtFolders(const fs::path& vrt) {
  std::vector<fs::path> folders{vrt.parent_path()};
  std::error_code error;
  const fs::path target = fs::read_symlink(vrt, error);
  if (!error) folders.push_back((target.is_absolute() ? target : vrt.parent_path() / target).parent_path());
  const fs::path real = fs::weakly_canonical(vrt, error);
  if (!error) folders.push_back(real.parent_path());
  return folders;
}

// The text with JSON's escaped slashes ("\/", "\u002f") written out, as a JSON reader sees them.
std::string UnescapedSlashes(std::string text) {
  for (const char* escape : {"\\/", "\\u002f", "\\u002F"}) {
    const size_t length = std::strlen(escape);
    for (size_t at = text.find(escape); at != std::string::npos; at = text.find(escape, at + 1))
      text.replace(at, length, "/");
  }
  return text;
}

// Whether the MDI element names a file that GDAL opens (overviews, geolocation arrays).
bool NamesAFile(const CPLXMLNode* element) {
  if (element->eType != CXT_Element || !EQUAL(element->pszValue, "MDI")) return false;
  const std::string key = AttributeOf(element, "key");
  return EQUAL(key.c_str(), "OVERVIEW_FILE") || EQUAL(key.c_str(), "X_DATASET") ||
         EQUAL(key.c_str(), "Y_DATASET");
}

// The element's own text.
std::string TextOf(const CPLXMLNode* element) {
  std::string text;
  for (const CPLXMLNode* child = element->psChild; child; child = child->psNext) {
    if (child->eType == CXT_Text && child->pszValue) text += child->pszValue;
  }
  return text;
}

const CPLXMLNode* VrtRoot(const CPLXMLNode* node) {
  return node->eType == CXT_Element && EQUAL(node->pszValue, "VRTDataset") ? node : nullptr;
}

// "xmlns", "xmlns:gml", "xsi:schemaLocation", "xsi:type": what a writer of XML declares.
bool IsSchemaAttribute(const char* name) {
  const std::string lower = Lower(name ? name : "");
  const size_t colon = lower.find(':');
  const std::string local = colon == std::string::npos ? lower : lower.substr(colon + 1);
  return lower == "xmlns" || lower.rfind("xmlns:", 0) == 0 || local == "schemalocation" ||
         local == "nonamespaceschemalocation" || local == "type";
}

}  // namespace

bool CReferenceCheck::NamesSomethingElse(const std::string& name) {
  if (name.rfind("/vsi", 0) == 0 || name.find("://") != std::string::npos) return true;
  const size_t first = name.find_first_not_of(" \t\r\n");
  return first != std::string::npos && name[first] == '<';
}

bool CReferenceCheck::IsLocalFileDriver(const char* name) {
  static const char* const kLocal[] = {"GTiff", "VRT",     "HFA",  "AAIGrid", "EHdr", "ENVI",
                                       "JPEG",  "PNG",     "BMP",  "PNM",     "GIF",  "JP2OpenJPEG",
                                       "NITF",  "SRTMHGT", "DTED", "USGSDEM", "ERS",  "ESRI Shapefile"};
  if (!name) return false;
  for (const char* local : kLocal)
    if (EQUAL(local, name)) return true;
  return false;
}

std::string CReferenceCheck::RefusalOf(const std::string& shown, const fs::path& file) {
  CReferenceCheck check(shown);
  check.Check(file, 0);
  return check.m_refusal;
}

bool CReferenceCheck::Refuse(const fs::path& file, int depth, const std::string& what) {
  if (m_refusal.empty())
    m_refusal =
        depth == 0 ? m_shown + " " + what : m_shown + " refers to " + file.string() + ", which " + what;
  return false;
}

bool CReferenceCheck::Check(const fs::path& file, int depth) {
  if (depth > kMaxDepth) return Refuse(file, 0, "names files nested more than 16 levels deep");
  std::error_code error;
  const fs::path canonical = fs::weakly_canonical(file, error);
  if (!m_checked.insert(error ? file.string() : canonical.string()).second) return true;  // seen
  if (m_checked.size() > kMaxFiles) return Refuse(file, 0, "names too many files to be checked");
  std::string head;
  if (!ReadHead(file, head)) return Refuse(file, depth, "is not a local file");
  if (const GDALDriver* server = ServerDriverOf(file))
    return Refuse(file, depth, std::string("names ") + server->GetDescription() + " data on a server");
  if (!CheckDriver(file, depth)) return false;
  if (LooksLikeText(head)) {
    std::string text;
    if (!ReadSmallFile(file, kMaxTextBytes, text)) return Refuse(file, depth, "is too large to be checked");
    return CheckText(file, text, depth) && CheckSidecars(file, depth);
  }
  // The sidecars first: reading the file's metadata below reads its metadata sidecar too.
  return CheckSidecars(file, depth) && CheckMetadataNames(file, depth);
}

bool CReferenceCheck::CheckDriver(const fs::path& file, int depth) {
  // The file asked for is opened by the local file formats alone, so one of them must know it;
  // what it names is opened by every driver, so the first that knows it must be a local one.
  bool localKnows = false;
  const GDALDriver* driver = DriverOf(file, localKnows);
  if (!driver || IsLocalFileDriver(driver->GetDescription()) || (depth == 0 && localKnows)) return true;
  return Refuse(file, depth,
                std::string("is in GDAL's ") + driver->GetDescription() +
                    " format, not one of the local raster formats");
}

bool CReferenceCheck::CheckNamedFile(const fs::path& file, const std::string& value, int depth) {
  const std::string name = Trimmed(value);
  if (name.empty()) return true;
  if (NamesSomethingElse(name)) return RefuseName(file, depth, name);
  // GDAL's mark of a name relative to the raster, which it knows in any case.
  constexpr const char* kBase = ":::BASE:::";
  const size_t length = std::strlen(kBase);
  const fs::path named =
      EQUALN(name.c_str(), kBase, length) ? file.parent_path() / name.substr(length) : fs::path(name);
  std::error_code error;
  return !fs::exists(named, error) || Check(fs::absolute(named, error), depth + 1);
}

bool CReferenceCheck::CheckMetadataNames(const fs::path& file, int depth) {
  // A raster's own metadata (a GeoTIFF's embedded GDAL metadata, or its .aux.xml) can name the
  // file of its overviews or of its geolocation arrays, which GDAL opens when they are asked for.
  // Opening the raster reads its tags and nothing else; descriptions are not opened here.
  const CPLStringList drivers = ProbeDrivers();
  if (drivers.Count() == 0) return true;
  GDALDatasetUniquePtr dataset;
  {
    const CQuietGdalErrors quiet;
    dataset.reset(GDALDataset::Open(file.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, drivers.List()));
  }
  if (!dataset) return true;  // nothing GDAL would open as a raster, so nothing it would follow
  const std::pair<const char*, const char*> items[] = {
      {"OVERVIEW_FILE", "OVERVIEWS"}, {"X_DATASET", "GEOLOCATION"}, {"Y_DATASET", "GEOLOCATION"}};
  for (const auto& [key, domain] : items) {
    const char* value = dataset->GetMetadataItem(key, domain);
    if (value != nullptr && !CheckNamedFile(file, value, depth)) return false;
  }
  return true;
}

bool CReferenceCheck::CheckText(const fs::path& file, const std::string& text, int depth) {
  // XML is read element by element, a .vrt's sources followed; any other text (JSON, XML that
  // does not parse) is refused when it names anything that is not a local file anywhere.
  const std::unique_ptr<CPLXMLNode, void (*)(CPLXMLNode*)> tree(CPLParseXMLString(text.c_str()),
                                                                CPLDestroyXMLNode);
  if (tree) {
    for (const CPLXMLNode* node = tree.get(); node; node = node->psNext) {
      if (node->eType == CXT_Element && !CheckXmlNode(file, node, VrtRoot(node) == node, depth)) return false;
    }
    return true;
  }
  const std::string elsewhere = NonLocalNameIn(UnescapedSlashes(text));
  return elsewhere.empty() || RefuseName(file, depth, elsewhere);
}

bool CReferenceCheck::CheckXmlNode(const fs::path& file, const CPLXMLNode* node, bool vrt, int depth) {
  for (const CPLXMLNode* child = node->psChild; child; child = child->psNext) {
    if (child->eType == CXT_Attribute) {
      // Namespace and schema declarations name documents no reader fetches.
      if (IsSchemaAttribute(child->pszValue)) continue;
      const std::string value = child->psChild && child->psChild->pszValue ? child->psChild->pszValue : "";
      const std::string elsewhere = NonLocalNameIn(value);
      if (!elsewhere.empty()) return RefuseName(file, depth, elsewhere);
    } else if (child->eType == CXT_Text) {
      const std::string elsewhere = NonLocalNameIn(child->pszValue ? child->pszValue : "");
      if (!elsewhere.empty()) return RefuseName(file, depth, elsewhere);
    } else if (child->eType == CXT_Element) {
      // Metadata, the description's own or a sidecar's, that names its overviews' or geolocation
      // arrays' file: a sidecar's names are the raster's, whose folder is the sidecar's too.
      if (NamesAFile(child) && !CheckNamedFile(file, TextOf(child), depth)) return false;
      const bool source =
          vrt && (EQUAL(child->pszValue, "SourceFilename") || EQUAL(child->pszValue, "SourceDataset"));
      if (!(source ? CheckSource(file, child, depth) : CheckXmlNode(file, child, vrt, depth))) return false;
    }
  }
  return true;
}

bool CReferenceCheck::RefuseName(const fs::path& file, int depth, const std::string& name) {
  if (depth == 0) return Refuse(file, 0, "refers to " + name + ", which is not a local file");
  return Refuse(file, depth, "refers to " + name);
}

bool CReferenceCheck::CheckSource(const fs::path& vrt, const CPLXMLNode* element, int depth) {
  const std::string name = Trimmed(TextOf(element));
  if (name.empty() || NamesSomethingElse(name))
    return Refuse(vrt, 0, "refers to " + name + ", which is not a local file");
  const fs::path source(name);
  std::vector<fs::path> candidates{source};
  if (source.is_relative() && RelativeToVrt(element)) {
    candidates.clear();
    for (const fs::path& folder : VrtFolders(vrt)) candidates.push_back(folder / source);
  }
  // Each place GDAL may take the source from is checked; one of them must hold it.
  bool found = false;
  for (const fs::path& candidate : candidates) {
    std::error_code error;
    // A name of no regular file may still be something to GDAL (a driver's prefix): never opened.
    const fs::file_type type = fs::status(candidate, error).type();
    if (type == fs::file_type::not_found) continue;
    if (type != fs::file_type::regular)
      return Refuse(vrt, 0, "refers to " + name + ", which is not a local file");
    found = true;
    if (!Check(fs::absolute(candidate, error), depth + 1)) return false;
  }
  return found || Refuse(vrt, 0, "refers to " + name + ", which is not a local file");
}

bool CReferenceCheck::CheckSidecars(const fs::path& file, int depth) {
  // The names GDAL looks for beside a raster, in any case.
  const std::string name = Lower(file.filename().string());
  const std::string stem = Lower(file.stem().string());
  const std::string sidecars[] = {name + ".ovr", name + ".aux.xml", name + ".aux", name + ".msk",
                                  stem + ".aux"};
  for (const std::string& entry : NamesIn(file.parent_path())) {
    const std::string lower = Lower(entry);
    if (std::find(std::begin(sidecars), std::end(sidecars), lower) == std::end(sidecars)) continue;
    if (!Check(file.parent_path() / entry, depth + 1)) return false;
  }
  return true;
}

const std::vector<std::string>& CReferenceCheck::NamesIn(const fs::path& folder) {
  const auto known = m_folders.find(folder.string());
  if (known != m_folders.end()) return known->second;
  std::vector<std::string>& names = m_folders[folder.string()];
  std::error_code error;
  for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, error), end; !error && it != end;
       it.increment(error))
    names.push_back(it->path().filename().string());
  return names;
}
