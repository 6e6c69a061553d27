// Paths of every form that names data on a server, as a project, an import or a user could give
// them, all pointing at a loopback listener: for tests that such a path is refused, with a message
// that names it, and makes no request.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "testing/CLoopbackListener.h"

namespace quivane::testing {

struct NetworkPath {
  std::string kind;  // what the path is, for failure messages
  std::string path;
};

// A /vsicurl/ URL (also in its "/vsicurl?url=" form), a plain http:// URL, a /vsizip/ path inside a
// /vsicurl/ URL, a WMS connection string, an inline VRT whose source is a /vsicurl/ URL, and two
// local files written into folder: a .vrt whose source is a /vsicurl/ URL and a GDAL_WMS
// description. The rasters they name would be 64 x 64 Float32 heights.
std::vector<NetworkPath> NetworkPathKinds(const CLoopbackListener& server,
                                          const std::filesystem::path& folder);

// A VRT of 64 x 64 Float32 cells whose one source is the given path.
std::string VrtWithSource(const std::string& source);

}  // namespace quivane::testing
