// Questions about files and file names. Thread-safe.
#pragma once

#include "platform/mfc/MfcTypes.h"

// The size in bytes of the regular file at path, or -1 when there is none (missing, a folder,
// no access).
LONGLONG GRV_GetFileSize(const char* path);

// NON-ZERO WHEN THE NAME IS NOT ACCEPTABLE as a file or folder name, zero when it is. The rules
// are those of Windows, so that projects stay portable: not empty, at most 255 bytes, none of
// < > : " / \ | ? * or control characters, not "." or "..", no trailing blank or dot, and not a
// device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with or without an extension, in any case).
int GRV_IsValidFileName(const char* name);
