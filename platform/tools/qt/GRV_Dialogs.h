// The tools library's small windows: the splash screen and the folder picker.
// User-interface thread only; they need the program's QApplication.
#pragma once

#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

class QWidget;

// Shows the picture of the resource id (the Qt resource ":/splash/<id>.svg" or ".png", drawn at
// its own size) centred on the screen for the given time, without blocking: the start-up goes on
// under it. FALSE when the program has no such picture.
BOOL GRV_ShowSplashScreen(UINT resourceId, UINT milliseconds);

// Asks for a folder (title, starting in initialFolder, over owner); the chosen folder, or empty
// when the user cancelled.
CString GRV_PickFolderPath(const char* title, const char* initialFolder, QWidget* owner);
