// One call of the processing library off the user-interface thread (OffGuiThread.h), with the
// drawing kit forwarded to the user-interface thread while it runs (CGuiThreadDrawingAccess).
// The caller hands the library progress controls that forward too (CGuiThreadProgress) and
// callbacks that switch to the user-interface thread themselves.
#pragma once

#include <functional>

void RunLibraryCall(const std::function<void()>& call);
