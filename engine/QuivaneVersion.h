// Version of the processing library, as built.
#pragma once

namespace quivane {

// "major.minor.patch" of the library the caller is linked with.
const char* LibraryVersion();

}  // namespace quivane
