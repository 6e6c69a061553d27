/*
 * Declares the drawing scope before the blocking call, so forwarding ends only once the job has
 * finished.
 */
#include "app/products/common/LibraryCall.h"

#include "app/products/common/CGuiThreadDrawingAccess.h"
#include "app/products/common/OffGuiThread.h"

void RunLibraryCall(const std::function<void()>& call) {
  const CGuiThreadDrawingAccess::CScope drawing;
  RunOffGuiThread(call);
}
