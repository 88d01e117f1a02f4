// Field-pair streams for decoder A's tests, spliced from two progressive x264
// streams: one of the top fields and one of the bottom fields of a source,
// each half the source's height, coded with one reference, CAVLC, no 8x8
// transform and no partitions below 8x8. The bottom stream starts with the
// top stream's I picture (the reference of the first bottom field), which is
// dropped. The splice writes one SPS for field pictures and gives every
// slice a field header (frame_num n and order count 2n / 2n + 1 for frame n),
// and re-codes every 4x4 residual block from the zig-zag scan of frames to
// the field scan; everything else in the macroblock layer is copied.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace nqmvr::test {

// The spliced Annex B stream of field pairs, top field first; false with
// `error` when a stream is outside the form above.
bool SpliceAvcFields(const std::vector<uint8_t>& top, const std::vector<uint8_t>& bottom,
                     std::vector<uint8_t>* out, std::string* error);

// The slice data (macroblock layer) of every slice of an Annex B stream,
// re-coded into zig-zag order when the stream's slices are field pictures,
// as it stands otherwise: one byte string per slice, the slice data starting
// at bit 0 and ending with the stop bit. false with `error` on a stream the
// splicer could not have written.
bool AvcSliceDataInFrameScan(const std::vector<uint8_t>& stream,
                             std::vector<std::vector<uint8_t>>* slices, std::string* error);

}  // namespace nqmvr::test
