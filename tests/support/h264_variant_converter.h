// Turns a standard H.264 CAVLC stream (x264 output within the variant's
// subset) into the groups that decoder B decodes in syntax "90": slice NAL
// units only, behind 4-byte start codes, each slice header rewritten in the
// variant's reduced layout (the standard layout under fixed parameter sets:
// one slice at macroblock 0, PPS 0, 11-bit frame_num, POC type 0 with a
// 14-bit lsb, one reference per list, no deblocking syntax) and the slice
// data bits copied unchanged. Each picture gets its FrameHeader (flags 0x15,
// loop-filter mode 2); a group is an anchor and the B pictures that follow it
// in decoding order.
//
// The same rewritten slices behind an SPS and a PPS that state those fixed
// values form a standard stream again (`standardForm`): a standard decoder
// must give the same pictures for it as for the original, which checks the
// rewriting without decoder B.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nqmvr::test {

struct VariantGroup {
  uint32_t groupMode = 0;  // 0x1001 (I alone), 0x1003 (P alone), 0x1004, 0x1005
  uint32_t bFrames = 0;
  // FrameHeader + payload records back to back: the anchor, then its B frames.
  std::vector<uint8_t> records;
};

struct VariantStream {
  uint32_t width = 0, height = 0;  // display size (after the SPS cropping)
  uint32_t pictures = 0;
  std::vector<VariantGroup> groups;
  std::vector<uint8_t> standardForm;  // Annex B: SPS, PPS, the rewritten slices
};

// What every FrameHeader carries. Streams of our own for what x264 can't
// make take other values here: the four-tap filter (0x16) or the bilinear
// one (0x14) in P and B pictures, loop-filter modes 0 and 1. (Syntax "90" I
// pictures always decode with the six-tap flag, the 0..51 QP range and mode 2.)
struct VariantOptions {
  uint32_t encoderFlags = 0x15;
  int8_t lfIdc = 2;
};

// Converts `size` bytes of an Annex B stream. Refuses (false, with a reason
// in *error) any stream outside the subset: CABAC, several slices per
// picture, field coding, more than one reference per list, reordering or
// memory-management commands, weighted prediction, spatial direct, the 8x8
// transform, scaling matrices, chroma QP offsets, a loop filter with offsets
// or switched off where it would change samples (disable_deblocking_filter_idc
// 1 is accepted below QP 16, where alpha is 0), reference B pictures or
// non-reference anchors.
bool ConvertToVariant(const uint8_t* data, size_t size, VariantStream* out, std::string* error,
                      const VariantOptions& options = {});

// The fixtures of a directory like tests/data/h264v: the names of its .264
// streams (without the extension), sorted.
std::vector<std::string> ListVariantFixtures(const std::string& dir);

// Reads dir/<name>.264 and converts it; *frameMd5s receives the lines of
// dir/<name>.md5 (the reference decoder's MD5 of each frame in display
// order, over the Y, Cb and Cr planes).
bool LoadVariantFixture(const std::string& dir, const std::string& name, VariantStream* stream,
                        std::vector<std::string>* frameMd5s, std::string* error);

}  // namespace nqmvr::test
