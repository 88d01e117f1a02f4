// Records that travel between the stream parsers, the decoder adapters and
// the decoders.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/bytes.h"
#include "nqmvr.h"

namespace nqmvr {

// The 20-byte little-endian header ahead of every frame payload.
struct FrameHeader {
  static constexpr size_t kSize = 20;

  uint16_t frameType = 0;
  uint16_t encoderVersion = 0;
  uint32_t secondFieldOffset = 0;
  uint32_t encoderFlags = 0;
  int8_t qp = 0;
  int8_t lfIdc = 0;
  int8_t reserved0 = 0;
  int8_t reserved1 = 0;
  uint32_t payloadLength = 0;

  static FrameHeader Read(const uint8_t* p) {
    FrameHeader h;
    h.frameType = load_le16(p);
    h.encoderVersion = load_le16(p + 2);
    h.secondFieldOffset = load_le32(p + 4);
    h.encoderFlags = load_le32(p + 8);
    h.qp = int8_t(p[12]);
    h.lfIdc = int8_t(p[13]);
    h.reserved0 = int8_t(p[14]);
    h.reserved1 = int8_t(p[15]);
    h.payloadLength = load_le32(p + 16);
    return h;
  }

  void Write(uint8_t* p) const {
    store_le16(p, frameType);
    store_le16(p + 2, encoderVersion);
    store_le32(p + 4, secondFieldOffset);
    store_le32(p + 8, encoderFlags);
    p[12] = uint8_t(qp);
    p[13] = uint8_t(lfIdc);
    p[14] = uint8_t(reserved0);
    p[15] = uint8_t(reserved1);
    store_le32(p + 16, payloadLength);
  }
};

inline constexpr uint16_t FRAME_TYPE_I = 0x1003;
inline constexpr uint16_t FRAME_TYPE_P = 0x1004;
inline constexpr uint16_t FRAME_TYPE_B = 0x1005;
inline constexpr uint32_t ENCODER_FLAG_FIELD = 0x20;
inline constexpr uint32_t ENCODER_FLAG_ENCIPHERED = 0x100;
// The encoder flags of the header a parser builds for an H.264 frame (0 for
// MPEG-4).
inline constexpr uint32_t ENCODER_FLAGS_BUILT_H264 = 21;

// The header a parser builds in front of a video frame it cut itself.
inline FrameHeader MakeBuiltFrameHeader(uint16_t frameType, uint32_t encoderFlags,
                                        uint32_t payloadLength) {
  FrameHeader h;
  h.frameType = frameType;
  h.encoderVersion = 7;
  h.secondFieldOffset = 0;
  h.encoderFlags = encoderFlags;
  h.qp = 15;
  h.lfIdc = 2;
  h.payloadLength = payloadLength;
  return h;
}

// Group codes passed with each video group.
inline constexpr uint32_t GROUP_MODE_KEY = 0x1001;
inline constexpr uint32_t GROUP_MODE_ANCHOR = 0x1003;
inline constexpr uint32_t GROUP_MODE_ANCHOR_1B = 0x1004;
inline constexpr uint32_t GROUP_MODE_ANCHOR_2B = 0x1005;

// Handed by a parser to the video adapter with each complete video group.
struct VideoFrameInfo {
  uint32_t variant = 0;
  uint32_t groupMode = 0;
  uint32_t frameNumber = 0;
  uint32_t timeStampMs = 0;
  uint32_t blockCount = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t frameIntervalMs = 0;
  uint32_t interlaced = 0;
  uint32_t fieldRebuild = 0;
  uint32_t year = 0;
  uint32_t month = 0;
  uint32_t day = 0;
  uint32_t hour = 0;
  uint32_t minute = 0;
  uint32_t second = 0;
  uint32_t millisecond = 0;
};
static_assert(sizeof(VideoFrameInfo) == 68);

// Handed by a parser to the audio adapter with each complete audio group.
// Block i's payload lies at data + i * (blockLength + 20).
struct AudioFrameInfo {
  uint32_t lawFlag = 0;
  uint32_t timeStampMs = 0;
  uint32_t channels = 0;
  uint32_t bitsPerSample = 0;
  uint32_t sampleRate = 0;
  uint32_t bitRate = 0;
  uint32_t blockLength = 0;
  uint32_t blockCount = 0;
  uint32_t year = 0;
  uint32_t month = 0;
  uint32_t day = 0;
  uint32_t hour = 0;
  uint32_t minute = 0;
  uint32_t second = 0;
  uint32_t millisecond = 0;
};
static_assert(sizeof(AudioFrameInfo) == 60);

// The three plane pointers of one output picture. In memory a picture of
// w x h is Y (w*h), then Cr (w*h/4), then Cb (w*h/4).
struct PicturePlanes {
  uint8_t* y = nullptr;
  uint8_t* cb = nullptr;
  uint8_t* cr = nullptr;
};

// Planes of picture k of a buffer that holds pictures of w x h back to back.
inline PicturePlanes PicturePlanesAt(uint8_t* buffer, uint32_t w, uint32_t h, uint32_t k) {
  size_t s = size_t(w) * h;
  uint8_t* y = buffer + k * (s * 3 / 2);
  PicturePlanes p;
  p.y = y;
  p.cr = y + s;
  p.cb = y + s + s / 4;
  return p;
}

// Copies the date-time words of a VideoFrameInfo or AudioFrameInfo into
// the caller's frame record (low 16 bits each; dayOfWeek is left alone).
template <typename Info>
inline void WriteFrameDateTime(DecodedFrame* out, const Info& info) {
  out->year = uint16_t(info.year);
  out->month = uint16_t(info.month);
  out->day = uint16_t(info.day);
  out->hour = uint16_t(info.hour);
  out->minute = uint16_t(info.minute);
  out->second = uint16_t(info.second);
  out->millisecond = uint16_t(info.millisecond);
}

}  // namespace nqmvr
