// Selection of the red, green and blue bytes of a cloud record by band kind and band number: the
// shared cloud format's (platform/cloudformat/CloudColourBytes.h).
#pragma once

#include "engine/clouds/CloudFileHeader.h"
#include "platform/cloudformat/CloudColourBytes.h"

namespace quivane::clouds {

using cloudformat::ResolveColourBytes;

}  // namespace quivane::clouds
