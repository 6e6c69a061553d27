// The tools library: message pump, clock, per-user settings, folders and files, string
// conversions, system texts and text reports (functions named GRV_*).
#pragma once

#include "platform/tools/GRV_PumpMessages.h"
#include "platform/tools/GRV_System.h"
