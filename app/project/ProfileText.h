// Profile strings of any length (GRV_GetUserProfileString fills a buffer of a given size).
#pragma once

#include "platform/mfc/CString.h"

// The stored value of section/key, or defaultValue when there is none.
CString GetProfileText(const char* section, const char* key, const char* defaultValue);
