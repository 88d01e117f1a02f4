// Program streams of variant H.264 pictures (as the x264 converter makes
// them) with audio frames between the groups, and the pictures a handle must
// hand out for them.
//
// Each picture's elementary-stream bytes are its syntax "90" slice NAL unit;
// an I picture has the converter's SPS and PPS in front, so the video
// elementary stream is a standard H.264 stream that ffmpeg decodes to the
// reference pictures, and plain streams are sized from the SPS.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/h264_variant_converter.h"
#include "support/ps_stream_writer.h"

namespace nqmvr::test {

inline constexpr uint64_t kPsFirstPts = 90000;  // 1 s
inline constexpr uint64_t kPsFrameTicks = 3600;  // 40 ms
// Frame numbers from here on keep start-code prefixes out of the pack
// stuffing (see PsFrameNumberStuffing).
inline constexpr uint32_t kPsFirstFrameNumber = 1000;

struct PsVariantPicture {
  PsFrameKind kind;
  Bytes data;
  uint32_t display;  // position in display order
  size_t group;      // converter group
};

// The pictures in decoding order.
std::vector<PsVariantPicture> PsVariantPictures(const VariantStream& stream);

// Any pictures in decoding order, an anchor (I or P) followed by the B
// pictures that come before it in display order: their display positions
// and groups.
std::vector<PsVariantPicture> PsPicturesInDecodingOrder(std::vector<std::pair<PsFrameKind, Bytes>> pictures);

// Video frames in decoding order (PTS and frame number, from
// kPsFirstFrameNumber on, by the display position), each converter group followed by `audio[k]` frames in turn
// (the audio frames are spread over the groups in order; whatever is left
// follows the last group). Audio frames get PTS 90000 + i * audioTicks.
std::vector<PsFrame> PsVariantFrames(const VariantStream& stream, const std::vector<Bytes>& audio,
                                     uint64_t audioTicks);
std::vector<PsFrame> PsVariantFrames(const std::vector<PsVariantPicture>& pictures, const std::vector<Bytes>& audio,
                                     uint64_t audioTicks);

// The reference MD5s of the pictures a handle hands out:
// - marked with `bFramesPerGroup` B frames per group: an I picture alone (its
//   B pictures are dropped), a P picture with exactly that many B pictures
//   behind it in display order (B first); a P picture with fewer is held and
//   lost, so the pictures stop there until the next I picture;
// - plain (bFramesPerGroup < 0): the I and P pictures, B pictures dropped.
// A frame after the last group (audio, say) is taken to complete it. False
// when a lost P picture would leave later pictures unpredictable.
bool PsExpectedMd5s(const VariantStream& stream, const std::vector<std::string>& md5s, int bFramesPerGroup,
                    std::vector<std::string>* expected);

}  // namespace nqmvr::test
