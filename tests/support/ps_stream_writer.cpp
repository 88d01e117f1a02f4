/*
 * Builds MPEG-2 program streams in memory, as byte vectors. The small builders each return one
 * finished unit: descriptors go into the stream map, stuffing goes into the pack header, and
 * payload pieces go into PES packets. WritePsStream joins these units frame by frame, in the order
 * pack, map where one is due, then PES packets. Nothing is kept between calls; the frame list and
 * the options decide the whole layout.
 */
#include "support/ps_stream_writer.h"

#include <algorithm>

#include "support/byte_append.h"

namespace nqmvr::test {
namespace {

// 22 bits into three bytes, bits 7..2 of the last.
void Put22(Bytes& b, uint32_t v) {
  // 8000 is written as 00 7D 00 and 64000 as 03 E8 00. Bits above the 22nd are lost in the casts.
  b.push_back(uint8_t(v >> 14));
  b.push_back(uint8_t(v >> 6));
  b.push_back(uint8_t((v << 2) & 0xFC));
}

// The length is a single byte and counts the body alone, so a body may have at most 255 bytes.
Bytes Descriptor(uint8_t tag, const Bytes& body) {
  Bytes d = {tag, uint8_t(body.size())};
  d.insert(d.end(), body.begin(), body.end());
  return d;
}

}  // namespace

Bytes PsMarkDescriptor(const char mark[2]) {
  Bytes body(18, 0);
  body[0] = uint8_t(mark[0]);
  body[1] = uint8_t(mark[1]);
  return Descriptor(0x41, body);
}

Bytes PsVideoDescriptorBytes(const PsVideoDescriptor& v) {
  Bytes body = {0, 0, 0, 0};
  AppendBe16(body, v.width);
  AppendBe16(body, v.height);
  // Bit 7 is the interlace flag and bits 6..5 hold the B frame count: 2 gives 0x40.
  body.push_back(uint8_t((v.interlaced ? 0x80 : 0) | ((v.bFramesPerGroup & 3) << 5)));
  body.push_back(0);
  body.push_back(0);
  // The 23 bits fill two bytes and bits 7..1 of the third: 3600 becomes 00 1C 20.
  body.push_back(uint8_t(v.frameDuration >> 15));
  body.push_back(uint8_t(v.frameDuration >> 7));
  body.push_back(uint8_t((v.frameDuration << 1) & 0xFE));
  return Descriptor(0x42, body);
}

Bytes PsAudioDescriptorBytes(const PsAudioDescriptor& a) {
  Bytes body;
  AppendBe16(body, a.blockLength);
  body.push_back(a.channelCode & 1);
  Put22(body, a.sampleRate);
  Put22(body, a.bitRate);
  return Descriptor(0x43, body);
}

Bytes PsClipDescriptor(uint16_t clippedWidth, uint16_t clippedHeight) {
  Bytes body = {0, 0, 0, 0};
  AppendBe16(body, clippedWidth);
  AppendBe16(body, clippedHeight);
  return Descriptor(0x44, body);
}

Bytes PsPackHeader(uint64_t scr, const Bytes& stuffing) {
  // The length field at the end of the header has three bits, so bytes past the seventh are
  // dropped.
  const size_t n = std::min<size_t>(stuffing.size(), 7);
  // SCR base in 90 kHz units, extension 0; mux rate 0x3FFF (50 bytes/s units).
  Bytes b = {0, 0, 1, 0xBA};
  // The 33-bit SCR is cut into bits 32..30, 29..15 and 14..0, each followed by a marker bit. An
  // SCR of 81000 gives 44 00 15 E3 44, and the extension byte 01 follows.
  b.push_back(uint8_t(0x44 | ((scr >> 27) & 0x38) | ((scr >> 28) & 3)));
  b.push_back(uint8_t(scr >> 20));
  b.push_back(uint8_t(((scr >> 12) & 0xF8) | 4 | ((scr >> 13) & 3)));
  b.push_back(uint8_t(scr >> 5));
  b.push_back(uint8_t(((scr << 3) & 0xF8) | 4));
  b.push_back(1);  // SCR extension 0, marker
  constexpr uint32_t kMuxRate = 0x3FFF;
  b.push_back(uint8_t(kMuxRate >> 14));
  b.push_back(uint8_t(kMuxRate >> 6));
  b.push_back(uint8_t(((kMuxRate << 2) & 0xFC) | 3));
  b.push_back(uint8_t(0xF8 | n));
  b.insert(b.end(), stuffing.begin(), stuffing.begin() + ptrdiff_t(n));
  return b;
}

Bytes PsFrameNumberStuffing(uint32_t frameNumber) {
  return {0xFF, 0xFF, uint8_t(frameNumber >> 24), uint8_t(frameNumber >> 16), uint8_t(frameNumber >> 8),
          uint8_t(frameNumber)};
}

Bytes PsStreamMap(const Bytes& programDescriptors, const std::vector<PsmEntry>& entries) {
  Bytes map;
  for (const PsmEntry& e : entries) {
    map.push_back(e.streamType);
    map.push_back(e.streamId);
    AppendBe16(map, uint32_t(e.descriptors.size()));
    map.insert(map.end(), e.descriptors.begin(), e.descriptors.end());
  }
  Bytes b = {0, 0, 1, 0xBC, 0, 0};
  b.push_back(0x80);  // current_next_indicator, version 0
  b.push_back(0x01);  // reserved, marker
  AppendBe16(b, uint32_t(programDescriptors.size()));
  b.insert(b.end(), programDescriptors.begin(), programDescriptors.end());
  AppendBe16(b, uint32_t(map.size()));
  b.insert(b.end(), map.begin(), map.end());
  // The length leaves out the first six bytes but counts the CRC, which is not yet appended. A map
  // with two entries and no descriptors has 20 bytes here and gets 18. It must be filled in before
  // the CRC is computed.
  const uint32_t length = uint32_t(b.size() - 6 + 4);
  b[4] = uint8_t(length >> 8);
  b[5] = uint8_t(length);
  AppendMpegCrc32(b);
  return b;
}

Bytes PsPes(uint8_t streamId, const uint8_t* payload, size_t size, const PesOptions& o) {
  Bytes b = {0, 0, 1, streamId, 0, 0};
  b.push_back(uint8_t(0x80 | (o.priority ? 0x08 : 0)));
  b.push_back(o.pts ? 0x80 : 0);
  // Header data length: five bytes of PTS plus the flag byte, so 6 with both. The flag byte is
  // appended after the PTS because it has to be the last header byte.
  b.push_back(uint8_t((o.pts ? 5 : 0) + (o.flagByte ? 1 : 0)));
  if (o.pts) AppendPesPts(b, *o.pts);
  if (o.flagByte) b.push_back(*o.flagByte);
  b.insert(b.end(), payload, payload + size);
  // The field has 16 bits, so header and payload behind it must stay within 65535 bytes.
  const size_t length = b.size() - 6;
  b[4] = uint8_t(length >> 8);
  b[5] = uint8_t(length);
  return b;
}

Bytes WritePsStream(const std::vector<PsFrame>& frames, const PsStreamOptions& o) {
  Bytes out;
  auto put = [&out](const Bytes& b) { out.insert(out.end(), b.begin(), b.end()); };
  auto map = [&]() {
    std::vector<PsmEntry> entries;
    Bytes program;
    Bytes videoDescriptors, audioDescriptors;
    if (o.marked) {
      program = DateTimeDescriptor(o.clock, o.mark);
      videoDescriptors = PsVideoDescriptorBytes(o.video);
      if (o.clip) {
        const Bytes clip = PsClipDescriptor(o.clip->first, o.clip->second);
        videoDescriptors.insert(videoDescriptors.end(), clip.begin(), clip.end());
      }
      audioDescriptors = PsAudioDescriptorBytes(o.audio);
    }
    // These two options decide only what the map lists; frames of either kind are written
    // regardless.
    if (o.hasVideo) entries.push_back({o.videoStreamType, 0xE0, videoDescriptors});
    if (o.hasAudio) entries.push_back({o.audioStreamType, 0xC0, audioDescriptors});
    return PsStreamMap(program, entries);
  };

  bool first = true;
  for (const PsFrame& f : frames) {
    put(f.junkBefore);
    // The pack clock runs 9000 ticks (100 ms) ahead of the PTS and stops at 0 for earlier frames,
    // as the subtraction is unsigned.
    const uint64_t scr = f.pts > 9000 ? f.pts - 9000 : 0;
    const bool video = f.kind != PS_FRAME_AUDIO;
    if (o.marked) {
      put(PsPackHeader(scr, video ? PsFrameNumberStuffing(f.frameNumber) : Bytes{}));
      if (f.kind == PS_FRAME_I || first) put(map());
    } else {
      put(PsPackHeader(scr));
      if (f.kind == PS_FRAME_I || first) put(map());
    }
    first = false;
    const uint8_t id = video ? 0xE0 : 0xC0;
    // A limit of 0 would keep the loop below from advancing.
    const size_t step = std::max<size_t>(o.maxPesPayload, 1);
    size_t at = 0;
    // The body runs once even for an empty frame, which still gets a PES packet with its PTS.
    do {
      const size_t n = std::min(step, f.data.size() - at);
      PesOptions pes;
      if (at == 0) pes.pts = f.pts;
      pes.priority = f.kind == PS_FRAME_I || f.kind == PS_FRAME_P;
      // 5000 bytes in steps of 2000 make three packets with the flags 1, 3 and 2; a frame that
      // fits in one packet gets 0.
      if (o.marked) pes.flagByte = uint8_t((at + n < f.data.size() ? 1 : 0) | (at > 0 ? 2 : 0));
      put(PsPes(id, f.data.data() + at, n, pes));
      at += n;
    } while (at < f.data.size());
  }
  return out;
}

}  // namespace nqmvr::test
