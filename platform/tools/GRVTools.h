// The tools library: message pump, clock, per-user settings, folders and files, string
// conversions, system texts, starting programs and text reports (functions named GRV_*).
#pragma once

#include "platform/tools/GRV_Files.h"
#include "platform/tools/GRV_Folders.h"
#include "platform/tools/GRV_Profile.h"
#include "platform/tools/GRV_PumpMessages.h"
#include "platform/tools/GRV_Report.h"
#include "platform/tools/GRV_Shell.h"
#include "platform/tools/GRV_Strings.h"
#include "platform/tools/GRV_System.h"
#include "platform/tools/GRV_Timer.h"
