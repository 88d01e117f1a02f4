// The tools' file of variant H.264 groups, under the tests' names.
#pragma once
#include "shared/h264v_group_file.h"

namespace nqmvr::test {
using tools::H264vGroup;
using tools::ParseH264vGroups;
using tools::ReadH264vGroupFile;
using tools::SerializeH264vGroups;
}  // namespace nqmvr::test
