// Little-endian binary file reader that reports short reads: the shared cloud format's reader.
#pragma once

#include "platform/cloudformat/CCloudByteReader.h"

namespace quivane::clouds {

using CBinaryReader = cloudformat::CCloudByteReader;

}  // namespace quivane::clouds
