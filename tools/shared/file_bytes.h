// A whole file into memory, for the tools that read bare streams.
#pragma once
#include <cstdint>
#include <vector>

namespace nqmvr::tools {

// Appends the file's bytes to `out`; false when it cannot be opened or read.
bool ReadFileBytes(const char* path, std::vector<uint8_t>& out);

}  // namespace nqmvr::tools
