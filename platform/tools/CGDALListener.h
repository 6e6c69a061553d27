// GDAL's progress callback for the programs' GDAL writes (the raster products' resampling and
// overviews, the grid exports' copies): they move a progress control, show "%d %%" and GDAL's message,
// and stop when the listener's cancel flag is set.
//
//   CGDALListener listener;
//   listener.m_pProgress = bar;
//   dataset->BuildOverviews("NEAREST", n, factors, 0, nullptr, GDALProgressToWindows, &listener);
//
// The progress control gets the range 0 to 100 at the first call; messages are pumped
// (GRV_PumpMessages) at each new percentage. A listener lives for one GDAL operation and is used
// by one thread at a time; its controls must outlive it (a control that may be driven from a worker
// thread forwards to the user-interface thread itself, as CGuiThreadProgress does).
#pragma once

#include <functional>

class CProgressCtrl;

struct CGDALListener {
  virtual ~CGDALListener() = default;

  CProgressCtrl* m_pProgress = nullptr;               // moved to the percentage, or null
  std::function<void(const char*)> m_ShowMessage;     // shows GDAL's message, or empty
  std::function<void(const char*)> m_ShowPercentage;  // shows "%d %%", or empty
  int m_Cancel = 0;                                   // not 0: GDAL is asked to stop
  int m_LastPercentage = 0;
  char m_LastMessage[4096] = {};
};

// GDAL's GDALProgressFunc: 1 to continue, 0 to stop (the listener's cancel flag). Without a
// listener GDAL continues.
int GDALProgressToWindows(double fraction, const char* message, void* listener);
