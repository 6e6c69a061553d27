// GDAL's progress callback for the application's windows: GDAL writes (grid exports, warping, the
// overview mosaic) move a progress bar, show "%d %%" and GDAL's message, and stop when the
// listener's cancel flag is set.
//
//   CGDALListener listener;
//   listener.m_pProgress = bar;  listener.m_pPercentage = label;
//   GDALTranslateOptionsSetProgress(options, GDALProgressToWindows, &listener);
//
// Windows that are null or gone are skipped. The windows are updated on the user-interface thread
// (a call from another thread waits for it) and messages are pumped at each new percentage.
#pragma once

#include <QPointer>

class QWidget;

struct CGDALListener {
  virtual ~CGDALListener() = default;

  QPointer<QWidget> m_pProgress;    // a QProgressBar or a progress control window (0..100)
  QPointer<QWidget> m_pMessage;     // a label for GDAL's message
  QPointer<QWidget> m_pPercentage;  // a label for "%d %%"
  int m_Cancel = 0;                 // not 0: GDAL is asked to stop
  int m_LastPercentage = 0;
  char m_LastMessage[4096] = {};
};

// GDAL's GDALProgressFunc: 1 to continue, 0 to stop (the listener's cancel flag). Without a
// listener GDAL continues.
int GDALProgressToWindows(double fraction, const char* message, void* listener);
