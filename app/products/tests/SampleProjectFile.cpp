/*
 * Builds a sample project from a scene folder in a temporary document and saves it as a project
 * file.
 */
#include "app/products/tests/SampleProjectFile.h"

#include <string>

#include "app/project/CLadrimoAppModel.h"
#include "app/project/CLadrimoDoc.h"
#include "examples/SampleDocument.h"

namespace fs = std::filesystem;

bool WriteSampleProjectFile(CLadrimoAppModel& app, const fs::path& sceneFolder, const fs::path& projectFile,
                            const char* templateName) {
  fs::create_directories(projectFile.parent_path());
  CLadrimoDoc document(&app);
  document.SetPathName(projectFile.c_str());
  std::string error;
  // Saving is reached only when the build succeeded, so a failed build writes no project file.
  return BuildSampleDocument(sceneFolder, document, "area", templateName, error) &&
         document.OnSaveDocument(projectFile.c_str()) != FALSE;
}
