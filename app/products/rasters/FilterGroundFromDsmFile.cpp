// The library's ground filter on a DSM file.
#include "app/products/rasters/FilterGroundFromDsmFile.h"

#include <filesystem>

#include "app/common/SessionLog.h"
#include "engine/clouds/CGridder.h"
#include "platform/mfc-ui/core/AfxMessageBox.h"

namespace fs = std::filesystem;

// Derives the output names from the DSM's path, runs the library's filter with them and reports
// the outcome in the session log, adding a message box on failure.
GroundFilterOutputs GroundFilterOutputPaths(const char* dsmPath) {
  const fs::path input(dsmPath ? dsmPath : "");
  const fs::path folder = input.parent_path();
  const std::string stem = input.stem().string(), extension = input.extension().string();
  // Only the last extension is split off, so a.b.tif becomes a.b_G.tif; an input without a folder
  // gives names without one.
  return {(folder / (stem + "_G" + extension)).string(), (folder / (stem + "_OG" + extension)).string()};
}

int FilterGroundFromDsmFile(const char* dsmPath, CProgressCtrl* progress) {
  const GroundFilterOutputs outputs = GroundFilterOutputPaths(dsmPath);
  // A null path never reaches the filter: it counts as result 0 and takes the same failure report
  // as a filter that fails.
  const int result = dsmPath
                         ? CGridder::GroundFilter(dsmPath, outputs.filtered.c_str(), outputs.second.c_str(),
                                                  60.0f, progress, nullptr, nullptr, nullptr)
                         : 0;
  CString line;
  if (result) {
    line.Format("Ground filter of %s: DTM grid %s written", dsmPath, outputs.filtered.c_str());
    LogSessionMessage(line);
    return result;
  }
  line.Format("Ground filter failed: %s", dsmPath ? dsmPath : "");
  LogSessionMessage(line);
  AfxMessageBox("Unable to filter this DEM. Please check the input data consistency",
                MB_OK | MB_ICONINFORMATION);
  return result;
}
