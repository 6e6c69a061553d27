// The inputs of project creation for the tests: a small synthetic frame scene (images, passport,
// orientation list, SRTM-like tile), written once per test program, and the choices the
// new-project dialog would make from it.
#pragma once

#include <filesystem>
#include <vector>

#include "app/project/creation/CNewProjectChoice.h"
#include "testing/synthetic/CSyntheticScene.h"

namespace ladrimo::testing {

struct CreationScene {
  quivane::testing::SyntheticSceneOptions options;
  quivane::testing::SyntheticSceneFiles files;
  std::vector<std::filesystem::path> images;  // frame images, in the scene's order
  std::vector<std::string> names;             // their orientation identifiers
};

// The scene (2 strips of 4 frame images of 200 x 150 pixels in UTM 32 N), written on first use
// into a folder that lives as long as the program.
const CreationScene& FrameScene();

// The choice of a frame project of the scene's images (or those given) in <location>/<name>, the
// project folder made as the dialog makes it; the orientations of the orientation list carry the
// passport's interior orientation.
void FrameChoice(CNewProjectChoice& choice, const std::filesystem::path& location, const char* name,
                 const std::vector<std::filesystem::path>& images = {});

// An SRTM-like tile (Int16, WGS84, 1 arc second) over the real satellite pair's ground on Reunion,
// around 2300 m high, as folder/S22E055.tif.
std::filesystem::path WriteReunionTile(const std::filesystem::path& folder);

}  // namespace ladrimo::testing
