// Silences GDAL's error printing for a call whose failure is an expected answer.
#pragma once

#include <cpl_error.h>

// While it lives, GDAL's errors on this thread are not printed; they are still recorded, so
// CPLGetLastErrorMsg() still tells what went wrong.
class CQuietGdalErrors {
 public:
  CQuietGdalErrors() { CPLPushErrorHandler(CPLQuietErrorHandler); }
  ~CQuietGdalErrors() { CPLPopErrorHandler(); }
  CQuietGdalErrors(const CQuietGdalErrors&) = delete;
  CQuietGdalErrors& operator=(const CQuietGdalErrors&) = delete;
};
