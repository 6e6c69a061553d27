// Folders: the shell's special folders, path normalisation, fresh file names and deletion of a
// folder tree. Thread-safe.
#pragma once

#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

// The special folders the suite asks for, by their Windows numbers.
enum : int {
  CSIDL_COMMON_APPDATA = 35,  // shared program data: templates, camera passports, work folders
  CSIDL_PROGRAM_FILES = 38,   // installed programs' data (the EPSG tables folder is looked for here)
};

// Writes the folder's path (no trailing separator) into buffer, of size bytes. The folders are
// per-user XDG folders:
//   35: $QUIVANE_COMMON_APPDATA_DIR, else $XDG_DATA_HOME/quivane (~/.local/share/quivane)
//   38: $QUIVANE_PROGRAM_FILES_DIR, else $XDG_DATA_HOME/quivane/programs
// A non-zero create creates the folder (with its parents) when missing; the last argument is
// accepted for Windows callers and ignored. FALSE, with an empty buffer, for any other number,
// when the path does not fit the buffer, or when the folder cannot be created.
BOOL GRV_GetSpecialFolder(char* buffer, int size, int csidl, int create, int flags);

// The path in one form: '\' becomes '/', "." and ".." parts and doubled separators are resolved
// without touching the disk, and there is no trailing separator, or exactly one when
// trailingSeparator is non-zero (so that a file name can be appended directly). Empty for an
// empty path.
CString GRV_OptimizePath(const char* path, int trailingSeparator);

// <folder>/<12 random hexadecimal digits>.<extension> naming no existing file (the extension may
// be given with or without its dot, or empty). The file is not created. Empty when the folder is
// null or empty.
CString GRV_GetRandomFilePath(const char* folder, const char* extension);

// Deletes the folder with everything in it (symbolic links inside are removed, not followed).
// FALSE when the path is not a folder, is a file-system root, or something could not be removed.
BOOL GRV_DeleteDirectory(const char* path);
