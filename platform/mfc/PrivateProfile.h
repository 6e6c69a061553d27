// The Win32 profile-file functions on INI files (see CProfileFile for the format and rules).
// The path is used as given. Thread-safe within the process: calls are serialised, and a write
// replaces the file in one rename.
#pragma once

#include "platform/mfc/MfcTypes.h"

// Copies the value of key in section (or defaultValue when the file, section or key is missing)
// into buffer, cut to size - 1 bytes without splitting a UTF-8 character, and terminates it.
// Returns the number of bytes copied. A null section or key gives the default (listing sections
// or keys is not supported).
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                               LPCSTR fileName);

// Stores value under key in section, creating the file, section and key as needed. A null value
// removes the key, a null key the whole section. TRUE when the file was written.
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);

// Copies text into a buffer of size bytes (terminated, cut without splitting a UTF-8 character);
// returns the bytes copied. Shared by the functions that fill caller buffers.
DWORD CopyToProfileBuffer(const char* text, LPSTR buffer, DWORD size);
