// The coded size of a JPEG picture, for drivers that must give the decoder
// its display size before decoding.
#pragma once
#include <cstddef>
#include <cstdint>

namespace nqmvr::tools {

// Walks the segments from SOI to the first SOF0/SOF1; false when the scan
// or the end comes first.
bool FindJpegCodedSize(const uint8_t* data, size_t size, uint32_t* width, uint32_t* height);

}  // namespace nqmvr::tools
