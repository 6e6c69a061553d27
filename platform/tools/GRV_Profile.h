// Per-user settings of the program, kept across runs as profile strings (section, key, value).
//
// Each program has one INI file: <folder>/<program>.ini, where <folder> is $QUIVANE_CONFIG_DIR
// when set (tests use it), else $XDG_CONFIG_HOME/quivane, else ~/.config/quivane, and <program>
// is the running executable's file name (ladrimo, ismera, ...). The sections and keys are those
// the programs name ("Project"/"LastLocation", "3DModelWindow"/"PerspectiveView", ...).
// Thread-safe; a write replaces the file in one rename, so a crash never leaves half a file.
#pragma once

#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

// Copies the stored value (or defaultValue when the file or key is missing) into buffer, cut to
// size - 1 bytes without splitting a UTF-8 character, and terminates it. Returns the bytes copied.
int GRV_GetUserProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                             int size);

// Stores the value; TRUE when it was written. Values cannot contain line breaks.
BOOL GRV_WriteUserProfileString(const char* section, const char* key, const char* value);

// The INI file that the two functions above use now.
CString GRV_GetUserProfilePath();
