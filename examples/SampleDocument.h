// The sample project as Ladrimo holds it: a project document in memory with the sample's oriented
// images, their camera passport and their footprints on the reference surface, the reference
// surface as the user's DEM, the system of the sample (UTM zone 32 N on WGS 84) and one area with
// the sample's polygon. Both the main job's products and the application's tests build on it.
#pragma once

#include <filesystem>
#include <string>

class CLadrimoDoc;

// Fills the document (new, its path already set with SetPathName) from the sample project folder
// (SampleProject.h); false with a message in `error` when a part cannot be read.
bool BuildSampleDocument(const std::filesystem::path& sceneFolder, CLadrimoDoc& document,
                         const char* areaName, const char* templateName, std::string& error);
