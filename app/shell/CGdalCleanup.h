// Releases GDAL's CSV tables and the data of its file finder when the process ends (the one
// object lives in the application's source). GDAL's driver manager is left to GDAL.
#pragma once

class CGdalCleanup {
 public:
  CGdalCleanup() = default;
  ~CGdalCleanup();
  CGdalCleanup(const CGdalCleanup&) = delete;
  CGdalCleanup& operator=(const CGdalCleanup&) = delete;
};
