// The message pump of the stereo code.
#pragma once

namespace stereo_matching {

// Dispatches the pending messages of the calling thread when it is the program's user-interface
// thread (through GRV_PumpMessages), so that a long match keeps the window alive and an abort
// button can set its flag; on any other thread it does nothing. Any queued event may run before
// it returns.
void PumpStereoMessages();

}  // namespace stereo_matching
