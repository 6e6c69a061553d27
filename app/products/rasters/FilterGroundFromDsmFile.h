// "Convert to DTM Grid (ground filter)" of the project frame, without its file dialog: the
// processing library's ground filter (CGridder::GroundFilter, object size 60) on a DSM GeoTIFF,
// writing <name>_G beside it with the DSM's extension (the library writes no second grid <name>_OG).
// The session log names the grid written; a filter that fails is reported in the session log and
// with the message "Unable to filter this DEM. Please check the input data consistency"
// (information icon).
#pragma once

#include <string>

class CProgressCtrl;

struct GroundFilterOutputs {
  std::string filtered;  // <folder>/<name>_G.<extension>
  std::string second;    // <folder>/<name>_OG.<extension>
};

GroundFilterOutputs GroundFilterOutputPaths(const char* dsmPath);

// Returns the filter's result (1 when the DTM was written).
int FilterGroundFromDsmFile(const char* dsmPath, CProgressCtrl* progress);
