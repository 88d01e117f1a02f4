// The tools' MD5, under the tests' names.
#pragma once
#include "shared/md5.h"

namespace nqmvr::test {
using tools::Md5;
using tools::Md5Hex;
}  // namespace nqmvr::test
