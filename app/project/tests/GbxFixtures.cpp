/*
 * Builds the bytes of a versioned project file in memory and writes the two tie-point text files
 * that go with it. GbxBytes appends each field in turn to one archive, so the order of its
 * statements is the file layout, and the version alone decides which optional fields appear.
 * WriteGamrelTiePoints takes both file names from the project's path and does not need the project
 * file to exist.
 */
#include "app/project/tests/GbxFixtures.h"

#include <fstream>
#include <iomanip>
#include <memory>

#include "app/project/tests/ArchiveBytes.h"
#include "platform/mfc/CArchive.h"
#include "platform/photogrammetry/CCameraPassport.h"

namespace ladrimo::testing {

std::string GbxBytes(const GbxContent& c) {
  ArchiveBytes bytes;
  const int v = c.version;
  bytes << int32_t{v};
  bytes.Str(c.projection.c_str()).Str(c.datum.c_str()).Str(c.zone.c_str()).Str(c.unit.c_str());
  if (v >= 205) bytes.Str(c.userWkt.c_str()) << int32_t{c.userEpsg};
  // A count set by the caller is written as it stands, so it can differ from the records that
  // follow.
  if (v >= 207) bytes << int32_t{c.passportCount.value_or(static_cast<int>(c.passports.size()))};
  for (const CCameraPassport* passport : c.passports) {
    // The first record of an entry is read and dropped: a passport of another camera.
    std::unique_ptr<CCameraPassport> dropped(CCameraPassport::New(passport->GetType()));
    dropped->SetName("dropped");
    bytes << int32_t{dropped->GetType()};
    dropped->Serialize(bytes.Archive());
    bytes << int32_t{passport->GetType()};
    const_cast<CCameraPassport*>(passport)->Serialize(bytes.Archive());
  }
  // Version 203 gets the number alone, 205 the number and the string, 207 neither.
  if (v <= 206) bytes << int32_t{7};
  if (v >= 204 && v <= 206) bytes.Str("skipped");
  bytes << int32_t{c.imageCount.value_or(static_cast<int>(c.images.size()))};
  for (const GbxImage& image : c.images) {
    bytes.Str(image.path.c_str());
    for (int i = 0; i < 10; ++i) bytes << 0.25 * i;
    bytes << int32_t{3} << int32_t{image.include};
    bytes << image.x << image.y << image.z << image.angles[0] << image.angles[1] << image.angles[2];
    if (v >= 207) bytes.Str(image.passport.c_str());
  }
  if (v >= 206) bytes << int32_t{5} << CString("skipped too");
  if (v >= 208) {
    for (int i = 0; i < 16; ++i) bytes << 1.5 * i;
  }
  return bytes.Bytes();
}

void WriteGamrelTiePoints(const std::filesystem::path& gbxPath, const std::string& offsetText,
                          const std::vector<Wml::Point3<double>>& points) {
  std::filesystem::path offset = gbxPath;
  std::ofstream(offset.replace_extension(".off")) << offsetText;
  const std::filesystem::path folder = gbxPath.parent_path() / "Gamrel";
  std::filesystem::create_directories(folder);
  std::ofstream out(folder / gbxPath.stem().concat(".ptocs"));
  // Seventeen significant digits bring a double back unchanged when the text is read.
  out << "# id x y z\n" << std::setprecision(17);
  int id = 1;
  for (const auto& p : points) out << id++ << ' ' << p.X() << ' ' << p.Y() << ' ' << p.Z() << '\n';
}

}  // namespace ladrimo::testing
