// Writes a synthetic scene into a folder: the sample project's data, or a test or benchmark scene.
//
//   generate_sample_project <folder> [--preset sample|small|benchmark|aerial] [--seed <n>]
//                           [--no-satellite] [--no-jpeg]
//
// The folder receives the files listed in CSyntheticScene.h and scene.txt, a summary of what was
// made. Exit status 0 on success, 1 on bad arguments or a failed write.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "testing/synthetic/CSyntheticScene.h"

namespace {

using quivane::testing::CSyntheticScene;
using quivane::testing::SyntheticSceneFiles;
using quivane::testing::SyntheticSceneOptions;

// Gives back the exit status as well as printing, so main can end a rejected command line with one
// return. Each such return comes before the scene is built, so bad arguments leave the folder
// untouched.
int Usage() {
  std::fprintf(
      stderr,
      "usage: generate_sample_project <folder> [--preset sample|small|benchmark|aerial] [--seed <n>] "
      "[--no-satellite] [--no-jpeg]\n");
  return 1;
}

// Takes its numbers from the finished scene and its file names from the record that
// CSyntheticScene::Write filled, so it can only run after that call has succeeded.
bool WriteSummary(const std::filesystem::path& path, const std::string& preset, const CSyntheticScene& scene,
                  const SyntheticSceneFiles& files) {
  // Binary mode keeps line ends as plain newlines on every platform, so the summary does not
  // differ between systems.
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  const SyntheticSceneOptions& o = scene.Options();
  // The cast matches %llu, since std::uint64_t may be unsigned long on some platforms.
  std::fprintf(out, "Synthetic scene, preset %s, seed %llu\n", preset.c_str(),
               static_cast<unsigned long long>(o.seed));
  std::fprintf(out, "Coordinate system: EPSG:%d (heights in metres)\n", o.epsg);
  std::fprintf(out,
               "Frame images: %zu of %d x %d pixels, ground sample distance %.3f m, camera passport %s\n",
               scene.FrameImages().size(), o.frame.width, o.frame.height, o.frame.gsd,
               files.passport.filename().c_str());
  std::fprintf(out, "Exterior orientations: %s (ID X Y Z omega phi kappa, radians)\n",
               files.orientations.filename().c_str());
  // A scene without satellite images simply adds no lines here.
  for (const auto& image : scene.SatelliteImages()) {
    std::fprintf(out, "Satellite image %s: %d x %d pixels, RPC fit residual %.2e px\n", image.name.c_str(),
                 image.camera.Width(), image.camera.Lines(), image.fit.maxResidualCheck);
  }
  // The joined path is a temporary that lives until fprintf returns, which is what keeps its
  // c_str() valid. Splitting this into a separate pointer variable would leave that pointer
  // dangling.
  std::fprintf(
      out, "Reference surface: %s; SRTM-like tile: %s\n", files.reference.filename().c_str(),
      files.srtmTile.empty() ? "" : (files.srtmFolder.filename() / files.srtmTile.filename()).c_str());
  std::fprintf(out, "Area polygon (%s):\n", files.area.filename().c_str());
  for (const Eigen::Vector2d& p : scene.AreaPolygon()) std::fprintf(out, "  %.3f %.3f\n", p.x(), p.y());
  std::fprintf(out, "Tie points: %zu; truth DSM: %s, DTM: %s, colours from above: %s\n",
               scene.TiePoints().size(), files.truthDsm.filename().c_str(), files.truthDtm.filename().c_str(),
               files.truthOrtho.filename().c_str());
  // Closing flushes what is still buffered, so a full disk may show up only here; the result
  // therefore counts as part of the write.
  return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The folder has to come first: an option in its place is rejected instead of becoming a folder
  // name.
  if (argc < 2 || argv[1][0] == '-') return Usage();
  const std::filesystem::path folder = argv[1];
  std::string preset = "sample";
  // Kept apart from the value so that --seed 0 is a real request and differs from no --seed, which
  // leaves the preset's own seed.
  bool hasSeed = false;
  unsigned long long seed = 0;
  bool satellite = true;
  bool jpeg = true;
  for (int i = 2; i < argc; ++i) {
    // An option that lacks its value as the last argument fails this test, matches none of the
    // later ones and ends in Usage().
    if (!std::strcmp(argv[i], "--preset") && i + 1 < argc) {
      preset = argv[++i];
    } else if (!std::strcmp(argv[i], "--seed") && i + 1 < argc) {
      char* end = nullptr;
      seed = std::strtoull(argv[++i], &end, 10);
      // Parsing must reach the end of the argument: "12x" stops at the x and is rejected.
      if (!end || *end) return Usage();
      hasSeed = true;
    } else if (!std::strcmp(argv[i], "--no-satellite")) {
      satellite = false;
    } else if (!std::strcmp(argv[i], "--no-jpeg")) {
      jpeg = false;
    } else {
      return Usage();
    }
  }
  SyntheticSceneOptions options;
  if (preset == "sample") {
    options = SyntheticSceneOptions::Sample();
  } else if (preset == "small") {
    options = SyntheticSceneOptions::Small();
  } else if (preset == "benchmark") {
    options = SyntheticSceneOptions::Benchmark();
  } else if (preset == "aerial") {
    options = SyntheticSceneOptions::TwoStripAerialBlock();
  } else {
    return Usage();
  }
  // Overrides come after the preset is chosen, because each preset replaces the whole options
  // object.
  if (hasSeed) options.seed = seed;
  // The flag can only switch satellite images off; a preset without them, such as aerial, stays
  // without them.
  options.satellite.enabled = options.satellite.enabled && satellite;
  options.frame.writeJpeg = jpeg;

  CSyntheticScene scene(options);
  SyntheticSceneFiles files;
  // The short circuit matters: the summary is written only once the scene is complete and files is
  // filled.
  if (!scene.Write(folder, &files) || !WriteSummary(folder / "scene.txt", preset, scene, files)) {
    std::fprintf(stderr, "generate_sample_project: cannot write the scene into %s\n", folder.c_str());
    return 1;
  }
  std::printf("Wrote the %s scene (seed %llu) into %s\n", preset.c_str(),
              static_cast<unsigned long long>(options.seed), folder.c_str());
  return 0;
}
