// The tools' frame-record writer, under the tests' names.
#pragma once
#include "shared/frame_record.h"

namespace nqmvr::test {
using tools::AppendFrameRecord;
}  // namespace nqmvr::test
