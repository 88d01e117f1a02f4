// Writes MPEG-2 program streams for tests: the units one by one (pack
// headers, stream maps with the maker's descriptors 0x40 to 0x44, PES
// packets), and whole streams of video and audio frames in the two forms the
// program-stream parser reads:
// - marked: the map carries the company mark; each pack's stuffing holds the
//   frame number; an I frame stands behind a pack and a map, a P frame behind
//   a pack, a B frame has PES_priority 0; the last byte of each PES header is
//   the frame flag byte (bit 0: the frame goes on in the next PES, bit 1: this
//   PES goes on with the frame before it);
// - plain: a map without descriptors, frames delimited by the PTS of their
//   first PES, no flag byte.
//
//   PsStreamOptions o;             // marked, H.264 video, A-law audio
//   o.video.bFramesPerGroup = 2;
//   Bytes ps = WritePsStream({PsVideoFrame(PS_FRAME_I, slice, pts, 0), ...}, o);
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "support/date_time_descriptor.h"

namespace nqmvr::test {

using Bytes = std::vector<uint8_t>;

// ---- descriptors (tag, length, body) ----

// 0x40, company mark and date-time: DateTimeDescriptor (support/date_time_descriptor.h).
// 0x41: company mark only (bytes 4..19 zero).
Bytes PsMarkDescriptor(const char mark[2] = "NQ");

struct PsVideoDescriptor {
  uint16_t width = 176, height = 144;
  bool interlaced = false;
  uint8_t bFramesPerGroup = 0;     // 0..3
  uint32_t frameDuration = 3600;   // 90 kHz units, 23 bits
};
Bytes PsVideoDescriptorBytes(const PsVideoDescriptor& v);  // 0x42

struct PsAudioDescriptor {
  uint16_t blockLength = 320;
  uint8_t channelCode = 0;  // channels - 1
  uint32_t sampleRate = 8000, bitRate = 64000;  // 22 bits each
};
Bytes PsAudioDescriptorBytes(const PsAudioDescriptor& a);  // 0x43

Bytes PsClipDescriptor(uint16_t clippedWidth, uint16_t clippedHeight);  // 0x44

// ---- units ----

// An MPEG-2 pack header with the given stuffing bytes (at most 7).
Bytes PsPackHeader(uint64_t scr, const Bytes& stuffing = {});
// The six stuffing bytes that carry a frame number: FF FF and the number
// big-endian. Numbers whose low three bytes are 00 00 01, and 0x100 to
// 0x1FF, put a start-code prefix into the stuffing; demuxers that scan for
// start codes (ffmpeg's) then lose the PES behind the pack.
Bytes PsFrameNumberStuffing(uint32_t frameNumber);

struct PsmEntry {
  uint8_t streamType = 0x1B;
  uint8_t streamId = 0xE0;
  Bytes descriptors;
};
// A program stream map with its CRC_32.
Bytes PsStreamMap(const Bytes& programDescriptors, const std::vector<PsmEntry>& entries);

struct PesOptions {
  std::optional<uint64_t> pts = {};  // 33-bit, 90 kHz
  bool priority = false;
  std::optional<uint8_t> flagByte = {};  // the marked form's last header byte
};
Bytes PsPes(uint8_t streamId, const uint8_t* payload, size_t size, const PesOptions& o);
inline Bytes PsPes(uint8_t streamId, const Bytes& payload, const PesOptions& o) {
  return PsPes(streamId, payload.data(), payload.size(), o);
}

// ---- whole streams ----

enum PsFrameKind { PS_FRAME_I, PS_FRAME_P, PS_FRAME_B, PS_FRAME_AUDIO };

struct PsFrame {
  PsFrameKind kind = PS_FRAME_I;
  Bytes data;              // the elementary-stream bytes of the frame
  uint64_t pts = 0;        // 90 kHz
  uint32_t frameNumber = 0;  // marked form: the pack stuffing of video frames
  Bytes junkBefore;        // written ahead of the frame's pack
};

struct PsStreamOptions {
  bool marked = true;
  char mark[2] = {'N', 'Q'};
  uint8_t videoStreamType = 0x1B;
  uint8_t audioStreamType = 0x90;
  bool hasVideo = true, hasAudio = true;
  DescriptorDateTime clock;
  PsVideoDescriptor video;
  PsAudioDescriptor audio;
  std::optional<std::pair<uint16_t, uint16_t>> clip;  // descriptor 0x44
  // Frames longer than this go over several PES packets.
  size_t maxPesPayload = 2000;
};

// Marked: every I frame behind a pack and a map with the descriptors 0x40
// (program info), 0x42 and 0x44 (video entry) and 0x43 (audio entry).
// Plain: one map ahead of the first frame and each I frame.
Bytes WritePsStream(const std::vector<PsFrame>& frames, const PsStreamOptions& o);

}  // namespace nqmvr::test
