// The sample project of the library's sample job (a folder as testing/synthetic writes it) as a
// project file of Ladrimo: the same oriented images with their camera passport, the reference
// surface and the area "area" of the given template, in UTM zone 32 N on WGS 84.
#pragma once

#include <filesystem>

class CLadrimoAppModel;

// Writes <projectFolder>/<name>.qzr; false when the scene folder cannot be read or the file cannot
// be written.
bool WriteSampleProjectFile(CLadrimoAppModel& app, const std::filesystem::path& sceneFolder,
                            const std::filesystem::path& projectFile, const char* templateName = "Default");
