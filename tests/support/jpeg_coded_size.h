// The tools' JPEG size reader, under the tests' names.
#pragma once
#include "shared/jpeg_coded_size.h"

namespace nqmvr::test {
using tools::FindJpegCodedSize;
}  // namespace nqmvr::test
