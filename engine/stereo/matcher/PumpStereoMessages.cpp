/*
 * Wraps GRV_PumpMessages, so callers need not include the platform tools header.
 */
#include "engine/stereo/matcher/PumpStereoMessages.h"

#include "platform/tools/GRVTools.h"

namespace stereo_matching {

void PumpStereoMessages() { GRV_PumpMessages(); }

}  // namespace stereo_matching
