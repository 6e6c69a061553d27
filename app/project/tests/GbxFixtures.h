// Gamrel project files (.gbx) written field by field for the import tests, with the tie-point
// files beside them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/maths/Point3.h"

class CCameraPassport;

namespace ladrimo::testing {

struct GbxImage {
  std::string path;
  int include = 1;
  double x = 0, y = 0, z = 0;
  double angles[3] = {0, 0, 0};
  std::string passport;  // written from version 207
};

// What a file holds; the fields absent from its version are not written.
struct GbxContent {
  int version = 208;
  std::string projection = "UTM";
  std::string datum = "World Geodetic System 1984";
  std::string zone = "32 N";
  std::string unit = "Meters";
  std::string userWkt;
  int userEpsg = 0;
  std::optional<int> passportCount;               // default: the number of passports (v207 and later)
  std::vector<const CCameraPassport*> passports;  // each entry: a dropped record, then the passport
  std::vector<GbxImage> images;
  std::optional<int> imageCount;  // default: the number of images
};

// The bytes of the file.
std::string GbxBytes(const GbxContent& content);

// <folder>/<name>.off with the text, and <folder>/Gamrel/<name>.ptocs with one line per point
// ("id x y z").
void WriteGamrelTiePoints(const std::filesystem::path& gbxPath, const std::string& offsetText,
                          const std::vector<Wml::Point3<double>>& points);

}  // namespace ladrimo::testing
