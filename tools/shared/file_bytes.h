// Whole files in and out of memory, for the tools that read bare streams
// and write what they make.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace nqmvr::tools {

// Appends the file's bytes to `out`; false when it cannot be opened or read.
bool ReadFileBytes(const char* path, std::vector<uint8_t>& out);

// Writes `size` bytes to a new (or emptied) file; false when it cannot be
// created, written or closed.
bool WriteFileBytes(const char* path, const uint8_t* data, size_t size);

}  // namespace nqmvr::tools
