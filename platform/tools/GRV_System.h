// Texts that describe the machine and the program: memory, operating system, version.
// Thread-safe.
#pragma once

#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

// The physical memory available to this process, in megabytes (whole number, as text). It is
// the memory the kernel can hand out without swapping (MemAvailable), limited by the process's
// control-group memory limit when one is set; "0" when it cannot be read.
CString GRV_GetFreeRam();

// One line describing the memory, such as "RAM 49% used - 8123 MB free of 15890 MB".
CString GRV_GetRAMInfo();

// The operating system, such as "Debian GNU/Linux 12 (bookworm) - Linux 6.1.0-18-amd64 x86_64".
CString GRV_GetOSInfo();

// The suite's version, "major.minor.patch", into version; the product name into other. Every
// program and library of the suite carries the same version, so module (a path or null) only
// names the caller. Returns TRUE.
BOOL GRV_GetVersionInfo(const char* module, CString& version, CString& other);
