// H.264 elementary streams made of the converter's syntax "90" slices, in
// the form the elementary-stream parser reads: every start code 00 00 00 01,
// an SPS it accepts (sps id 0, POC type 0, frames only, no cropping, a VUI
// with timing only or none) whose frame_num and POC widths are the ones the
// rewritten slice headers use, a PPS, and the slices in decoding order. A
// picture coded 176x128 or 800x608 carries no cropping: the parser's size
// corrections give its shown size.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/h264_variant_converter.h"

namespace nqmvr::test {

struct VariantEsOptions {
  bool parameterSetsAtEveryIdr = true;  // else only ahead of the first picture
  bool delimiters = false;              // an access-unit delimiter ahead of every picture
  bool sei = false;                     // an SEI unit behind the parameter sets
  bool bPictures = true;                // the non-reference B slices are written
  size_t firstGroup = 0;                // groups [firstGroup, end) are written
  bool endOfStream = true;              // a final end-of-stream unit
  uint32_t numUnitsInTick = 0;          // with time_scale: timing information
  uint32_t timeScale = 0;
};

std::vector<uint8_t> WriteVariantEs(const VariantStream& stream, const VariantEsOptions& options = {});

// The SPS unit WriteVariantEs writes.
std::vector<uint8_t> VariantEsSps(const VariantStream& stream, const VariantEsOptions& options = {});

// The reference pictures (display-order MD5s of the original) of the frames
// the parser hands over: the anchors from the first I picture at or after
// firstGroup on. The last one is left out without an end-of-stream unit (its
// slice never completes).
std::vector<std::string> ExpectedEsPictures(const VariantStream& stream, const std::vector<std::string>& md5s,
                                            const VariantEsOptions& options = {});

}  // namespace nqmvr::test
