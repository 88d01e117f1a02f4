// The body of the elementary-stream parsers' fuzz targets: a handle of
// system format 0 with recording adapters; the first byte picks the video
// format (of those given) and a small or the default buffer, the second the
// piece size, the rest is the stream. Every hand-over's bytes are read, so a
// length past what is buffered shows at once; a 1-byte piece refused again
// after the frames were taken traps (the stream would be stuck for good).
#pragma once
#include <cstddef>
#include <cstdint>

namespace nqmvr::test {

void RunEsFuzzInput(const uint16_t* videoFormats, size_t formatCount, const uint8_t* data, size_t size);

}  // namespace nqmvr::test
