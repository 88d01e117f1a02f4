// Whole files for the tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace nqmvr::test {

// The bytes of a file (empty when missing).
std::vector<uint8_t> ReadWholeFile(const std::string& path);

}  // namespace nqmvr::test
