/*
 * Returns the version string that was fixed when the library was compiled.
 */
#include "engine/QuivaneVersion.h"

namespace quivane {

const char* LibraryVersion() { return QUIVANE_VERSION_STRING; }

}  // namespace quivane
