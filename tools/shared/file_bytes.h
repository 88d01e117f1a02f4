// Whole files in and out of memory, for the tools that read bare streams
// and write what they make.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace nqmvr::tools {

// Appends the file's bytes to `out`; false when it cannot be opened or read.
// `out` is sized once from the file's length, with room for `extraCapacity`
// more bytes (padding a caller appends) without moving it again.
bool ReadFileBytes(const char* path, std::vector<uint8_t>& out, size_t extraCapacity = 0);

// Writes `size` bytes to a new (or emptied) file; false when it cannot be
// created, written or closed.
bool WriteFileBytes(const char* path, const uint8_t* data, size_t size);

}  // namespace nqmvr::tools
