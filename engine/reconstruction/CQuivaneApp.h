// The processing library's application object: its start-up registers the GDAL raster and OGR
// vector drivers once per process, before any operation of the library opens a file.
//
// One global instance exists in the library; its InitInstance runs when the library is loaded
// (before main of a program that links it). Calling InitInstance again is harmless: GDAL ignores
// drivers that are already registered. Thread safety: runs during loading, on one thread.
#pragma once

#include "platform/mfc/MfcTypes.h"

class CQuivaneApp {
 public:
  CQuivaneApp() = default;
  virtual ~CQuivaneApp() = default;

  // Registers every GDAL and OGR driver; always TRUE.
  virtual BOOL InitInstance();
};

// The library's application object.
CQuivaneApp& QuivaneApp();
