/*
 * Cuts a buffered MPEG-2 program stream into packs, stream maps and PES packets and gathers PES
 * payloads into frames. SetBufferSize has to succeed first, because a buffer size of 0 makes
 * InputData refuse input. InputData appends at dataEnd_, while GetNextFrame consumes from
 * readPos_, one unit per pass, until a hand-over sets handedOver_. Packs and maps leave the frame
 * kind and stream description in current_, where the PES behind them picks them up. saved_ keeps
 * the state of a frame whose end shows only when a later PES arrives.
 */
#include "demux/ps_stream_parser.h"

#include <cstring>
#include <new>

#include "common/bytes.h"
#include "common/component_maker.h"
#include "common/debug_trace.h"
#include "demux/parser_factory.h"
#include "demux/pes_header.h"
#include "demux/start_code.h"

namespace nqmvr {
namespace {

constexpr uint8_t kPackStart = 0xBA;
constexpr uint8_t kStreamMap = 0xBC;
constexpr uint32_t kPackHeaderBytes = 14;
constexpr uint32_t kFrameNumberStuffing = 6;
constexpr int64_t kMaxMapLength = 1024;
// A map's fixed part: six bytes ahead of program_stream_info, two for the
// elementary-stream map length and four of CRC.
constexpr int64_t kMinMapLength = 10;

constexpr uint8_t kCompanyMark[2] = {'N', 'Q'};
// 16 seconds in 90 kHz units.
constexpr uint32_t kMaxFrameDuration = 1440000;

bool IsVideoStreamType(uint32_t t) { return t == 0x02 || t == 0x10 || t == 0x1B || t == 0xB0 || t == 0xB1; }
bool IsAudioStreamType(uint32_t t) {
  return t == 0x03 || t == 0x04 || t == 0x90 || t == 0x91 || t == 0x92 || t == 0x99;
}

}  // namespace

// From 990 ms, a d of 40 gives 1030, which becomes 30 ms and one second more. Each field returns
// as soon as it needs no carry, so the date is touched only at midnight.
void AdvanceWallClock(WallClock& c, uint32_t d) {
  c.millisecond += d;
  if (c.millisecond < 1000) return;
  c.millisecond -= 1000;
  if (c.second < 59) { ++c.second; return; }
  c.second = 0;
  if (c.minute < 59) { ++c.minute; return; }
  c.minute = 0;
  if (c.hour < 23) { ++c.hour; return; }
  c.hour = 0;
  // The comparison comes before the increment: on day 31 of a 31-day month the day returns to 1
  // and the month moves on.
  if (c.day >= DaysInMonth(c.month, c.year)) {
    c.day = 1;
    if (c.month < 12) {
      ++c.month;
    } else {
      c.month = 1;
      ++c.year;
    }
  } else {
    ++c.day;
  }
}

DecodeResult PsStreamParser::SetBufferSize(uint32_t bytes) {
  const uint32_t size = RequestedBufferSize(bytes);
  // The positions are zeroed before the allocations, so a failure also leaves an empty parser,
  // with no offset pointing into a released buffer.
  readPos_ = dataEnd_ = payloadFill_ = frameLength_ = 0;
  searching_ = 0;
  current_.pesLength = 0;
  frameHeld_ = 0;
  heldBFrames_ = 0;
  if (!inputBuffer_.reset(size) || !payloadBuffer_.reset(size) ||
      !frameBuffer_.reset(size, PARSER_BUFFER_SLACK) || !pesBuffer_.reset(PS_PES_BUFFER_SIZE)) {
    inputBuffer_.release();
    payloadBuffer_.release();
    frameBuffer_.release();
    pesBuffer_.release();
    bufferSize_ = 0;
    return NQ_ERR_NO_MEMORY;
  }
  bufferSize_ = size;
  return NQ_OK;
}

DecodeResult PsStreamParser::InputData(const uint8_t* data, uint32_t length) {
  if (!data || length == 0) return NQ_ERR_BAD_ARGUMENT;
  // dataEnd_ never exceeds bufferSize_, so the subtraction cannot wrap, whereas dataEnd_ + length
  // could. A piece that does not fit is refused whole. Bytes already read still take up space
  // until Compact runs.
  if (length > bufferSize_ - dataEnd_) return NQ_ERR_BUFFER_FULL;
  std::memcpy(inputBuffer_.data() + dataEnd_, data, length);
  dataEnd_ += length;
  return NQ_OK;
}

DecodeResult PsStreamParser::SetHeader(const uint8_t* header) {
  if (!header) return NQ_ERR_BAD_ARGUMENT;
  std::memcpy(headerCopy_, header, kMediaFileHeaderSize);
  return NQ_OK;
}

// Drops the buffered bytes and unfinished frames but keeps the stream types, the description and
// psmSeen, so PES packets that follow are read without waiting for a new map.
DecodeResult PsStreamParser::ClearBuffer() {
  readPos_ = dataEnd_ = payloadFill_ = frameLength_ = 0;
  searching_ = 0;
  heldBFrames_ = 0;
  frameHeld_ = 0;
  current_.pesLength = 0;
  return NQ_OK;
}

// Completing a frame need not end the loop, since a frame can be held back. When the input runs
// out the call reports that more data is needed, and the partial frame stays in place for the next
// call.
DecodeResult PsStreamParser::GetNextFrame(int32_t* kind) {
  if (!kind) return NQ_ERR_BAD_ARGUMENT;
  handedOver_ = 0;
  while (!handedOver_) {
    if (searching_) {
      Resync();
      if (searching_) {
        Compact();
        return NQ_ERR_NEED_MORE_DATA;
      }
    }
    uint32_t used = 0;
    switch (ReadUnit(inputBuffer_.data() + readPos_, dataEnd_ - readPos_, &used)) {
      case Unit::kNeedMore:
        Compact();
        return NQ_ERR_NEED_MORE_DATA;
      case Unit::kRefused:
        // A refused unit also costs the frame being gathered, since its remaining bytes can no
        // longer be located reliably.
        payloadFill_ = 0;
        current_.pesLength = 0;
        frameHeld_ = 0;
        // Without this step Resync would find a refused pack at the same position again and the
        // loop would not advance.
        readPos_ += 1;
        Resync();
        break;
      case Unit::kConsumed:
        readPos_ += used;
        break;
    }
  }
  *kind = lastKind_;
  return NQ_OK;
}

void PsStreamParser::Resync() {
  const uint8_t* buf = inputBuffer_.data();
  // The test for four bytes keeps dataEnd_ - 4 from wrapping below zero. Other start codes are
  // passed over, because reading resumes only at a pack.
  for (uint32_t p = readPos_; dataEnd_ >= 4 && p <= dataEnd_ - 4; ++p) {
    if (IsStartCode3(buf + p) && buf[p + 3] == kPackStart) {
      readPos_ = p;
      searching_ = 0;
      return;
    }
  }
  // The last three bytes may begin a pack start code.
  if (dataEnd_ - readPos_ > 3) readPos_ = dataEnd_ - 3;
  searching_ = 1;
}

PsStreamParser::Unit PsStreamParser::ReadUnit(const uint8_t* p, uint32_t n, uint32_t* used) {
  if (n < 4) return Unit::kNeedMore;
  if (!IsStartCode3(p)) return Unit::kRefused;
  const uint8_t code = p[3];
  if (code == kPackStart) return ReadPack(p, n, used);
  if (code == kStreamMap) return ReadPsm(p, n, used);
  if ((code == PS_STREAM_VIDEO || code == PS_STREAM_AUDIO) && current_.psmSeen) return ReadPes(p, n, used);
  // Any other unit, and PES packets ahead of the first map: skipped by
  // their length.
  if (n < 6) return Unit::kNeedMore;
  const uint32_t total = load_be16(p + 4) + 6u;
  // A unit larger than the whole buffer can never become complete, so waiting for it would stall
  // the parser; it is refused instead. The other readers follow the same rule.
  if (n < total) return total > bufferSize_ ? Unit::kRefused : Unit::kNeedMore;
  *used = total;
  return Unit::kConsumed;
}

PsStreamParser::Unit PsStreamParser::ReadPack(const uint8_t* p, uint32_t n, uint32_t* used) {
  if (n < kPackHeaderBytes) return bufferSize_ < kPackHeaderBytes ? Unit::kRefused : Unit::kNeedMore;
  if ((p[4] & 0xC0) != 0x40) return Unit::kRefused;  // not an MPEG-2 pack
  const uint32_t stuffing = p[13] & 7u;
  const uint32_t total = kPackHeaderBytes + stuffing;
  if (n < total) return total > bufferSize_ ? Unit::kRefused : Unit::kNeedMore;
  // Six stuffing bytes occupy offsets 14 to 19, and the number is the big-endian value in the last
  // four, inside the 20 bytes checked above.
  if (stuffing == kFrameNumberStuffing) current_.d.frameNumber = load_be32(p + 16);
  // The latest unit decides the kind: a pack sets P, a map behind it changes that to I, and a
  // video PES with its priority bit clear changes it to B.
  current_.kind = PS_KIND_P;
  *used = total;
  return Unit::kConsumed;
}

PsStreamParser::Unit PsStreamParser::ReadPsm(const uint8_t* p, uint32_t n, uint32_t* used) {
  if (n < 6) return bufferSize_ < 6 ? Unit::kRefused : Unit::kNeedMore;
  // Signed 64-bit arithmetic throughout: no length from the stream can wrap.
  const int64_t L = load_be16(p + 4);
  // Tested before waiting for the body, so a bad length is refused at once rather than after more
  // input.
  if (L > kMaxMapLength || L < kMinMapLength) return Unit::kRefused;
  const int64_t total = L + 6;
  if (n < total) return total > bufferSize_ ? Unit::kRefused : Unit::kNeedMore;
  const int64_t I = load_be16(p + 8);
  if (I > L - kMinMapLength) return Unit::kRefused;
  if (!ReadDescriptors(p, 10, 10 + I)) return Unit::kRefused;
  const int64_t mapLength = load_be16(p + 10 + I);
  if (mapLength > L + 6 - I - 12) return Unit::kRefused;

  const int64_t end = L + 2;  // the CRC_32 behind it is not checked
  for (int64_t pos = 12 + I; pos < end;) {
    const uint32_t type = p[pos];
    const int64_t N = load_be16(p + pos + 2);
    // N counts from the start of the entry, so pos + 4 + N is at most end + 4, which equals total.
    // Descriptor reads therefore stay within the bytes known to be present.
    if (N > end - pos) return Unit::kRefused;
    if (!ReadDescriptors(p, pos + 4, pos + 4 + N)) return Unit::kRefused;
    if (IsVideoStreamType(type)) {
      current_.streamsPresent |= 1u;
      current_.videoStreamType = type;
    } else if (IsAudioStreamType(type)) {
      current_.streamsPresent |= 2u;
      current_.audioStreamType = type;
    } else if (type == 0xBF) {
      current_.streamsPresent |= 4u;
      current_.privateStreamType = type;
    }
    pos += N + 4;
  }
  // Set after the entire map has been walked. A refusal on the way leaves it unchanged, though
  // fields already stored are not rolled back.
  current_.psmSeen = 1;
  current_.kind = PS_KIND_I;
  *used = uint32_t(total);
  return Unit::kConsumed;
}

// The descriptors in p[begin, end); all of them lie inside the map.
bool PsStreamParser::ReadDescriptors(const uint8_t* p, int64_t begin, int64_t end) {
  // An empty range succeeds. A descriptor cut off by the end fails the map: with 12 bytes left, a
  // length of 10 fits and 11 does not.
  for (int64_t q = begin; q < end;) {
    if (end - q < 2) return false;
    const uint32_t length = p[q + 1];
    if (end - q - 2 < int64_t(length)) return false;
    ReadDescriptor(p + q, length);
    q += 2 + int64_t(length);
  }
  return true;
}

// One descriptor: tag, length, then `length` bytes. A field past the
// descriptor's own length is not read and keeps its value.
void PsStreamParser::ReadDescriptor(const uint8_t* d, uint32_t length) {
  // Indexes count from the tag, so the two header bytes are added: a length of 8 makes byte 9
  // readable and byte 10 not.
  auto has = [length](uint32_t lastByte) { return lastByte < length + 2; };
  PsStreamState::Description& s = current_.d;
  const uint8_t tag = d[0];
  if (tag == 0x40 || tag == 0x41) {
    // The mark selects how ReadPes finds frame boundaries, and the last mark read wins. Tag 0x41
    // carries just the mark here, while 0x40 goes on to the date and time.
    if (has(3)) {
      if (d[2] == kCompanyMark[0] && d[3] == kCompanyMark[1]) {
        s.makerMark = 1;
      } else {
        s.makerMark = 0;
        DebugTrace("Morvane: company mark is not correct!\n");
      }
    }
    if (tag == 0x41) return;
    ReadDateTimeDescriptor(d, length + 2, s.clock);
  } else if (tag == 0x42) {
    if (has(7)) {
      s.width = load_be16(d + 6);
      // A size out of range is traced but kept, unlike a bad frame duration, which is replaced by
      // the default.
      if (s.width < 96 || s.width > 1600) DebugTrace("Morvane: picture width is not correct!\n");
    }
    if (has(9)) {
      s.height = load_be16(d + 8);
      if (s.height < 64 || s.height > 1200) DebugTrace("Morvane: picture height is not correct!\n");
    }
    if (has(10)) {
      s.interlaced = d[10] >> 7;
      s.bFramesPerGroup = (d[10] >> 5) & 3u;
    }
    if (has(15)) {
      // A 23-bit value, 8 + 8 + 7 bits, with the lowest bit of the last byte left out. Bytes 00 1C
      // 21 give 28 * 128 + 16 = 3600.
      s.frameDuration = (uint32_t(d[13]) << 15) | (uint32_t(d[14]) << 7) | (d[15] >> 1);
      if (s.frameDuration == 0 || s.frameDuration > kMaxFrameDuration) {
        DebugTrace("Morvane: frame duration is not correct!\n");
        s.frameDuration = PS_DEFAULT_FRAME_DURATION;
      }
    }
    // Clipping is cleared with each picture description, so a 0x44 descriptor has to follow this
    // one to count. Its limits are also checked against the width and height stored here.
    s.clipPresent = s.clippedWidth = s.clippedHeight = 0;
  } else if (tag == 0x43) {
    if (has(3)) {
      s.audioBlockLength = load_be16(d + 2);
      if (s.audioBlockLength == 0) DebugTrace("Morvane: audio frame len is not correct!\n");
    }
    if (has(4)) s.audioChannelCode = d[4] & 1u;
    // A 22-bit value, 8 + 8 + 6 bits, with the two lowest bits left out: 00 7D 03 gives 125 * 64 =
    // 8000. The bit rate is packed the same way.
    if (has(7)) s.audioSampleRate = (uint32_t(d[5]) << 14) | (uint32_t(d[6]) << 6) | (d[7] >> 2);
    if (has(10)) s.audioBitRate = (uint32_t(d[8]) << 14) | (uint32_t(d[9]) << 6) | (d[10] >> 2);
  } else if (tag == 0x44) {
    s.clipPresent = 1;
    if (has(7)) {
      s.clippedWidth = load_be16(d + 6);
      if (s.clippedWidth == 0 || s.clippedWidth > s.width) {
        DebugTrace("Morvane: clipped picture width is not correct!\n");
        s.clippedWidth = s.width;
      }
    }
    if (has(9)) {
      s.clippedHeight = load_be16(d + 8);
      if (s.clippedHeight == 0 || s.clippedHeight > s.height) {
        DebugTrace("Morvane: clipped picture height is not correct!\n");
        s.clippedHeight = s.height;
      }
    }
  }
}

PsStreamParser::Unit PsStreamParser::ReadPes(const uint8_t* p, uint32_t n, uint32_t* used) {
  if (n < 6) return bufferSize_ < 6 ? Unit::kRefused : Unit::kNeedMore;
  const uint32_t T = load_be16(p + 4) + 6u;
  if (n < T) return T > bufferSize_ ? Unit::kRefused : Unit::kNeedMore;
  // The flags and the header length lie in bytes 6 to 8, the PTS in 9 to
  // 13: a PES too short for what it announces is refused before they are read.
  PesStart pes;
  if (!ReadPesStart(p, T, &pes)) return Unit::kRefused;
  const uint32_t H = p[8];

  current_.streamId = p[3];
  if (p[3] == PS_STREAM_VIDEO) {
    if ((p[6] & 0x08) == 0) current_.kind = PS_KIND_B;
  } else {
    current_.kind = PS_KIND_AUDIO;
  }
  if (pes.hasPts) current_.pts = pes.pts;
  // Equality is allowed and means an empty payload. With T = 20 and H = 5 the payload starts at 14
  // and has 6 bytes.
  if (H + 9 > T) return Unit::kRefused;
  const uint8_t* payload = p + 9 + H;
  const uint32_t size = T - 9 - H;

  if (current_.d.makerMark) {
    // The last header byte carries the boundary flags. With H = 0 it is the header length byte
    // itself, so both flags read as clear and the frame ends with this PES.
    const uint8_t F = p[8 + H];
    if ((F & 2) == 0 && frameHeld_) {
      // Cleared before the release, so that rereading the same PES skips this branch and appends
      // its payload. If kind and PTS match the held frame, the payload simply joins it.
      frameHeld_ = 0;
      if (current_.kind != saved_.kind || current_.pts != saved_.pts) {
        // A new frame begins: hand the held one over and read this PES again.
        HandOverFrame(payloadBuffer_.data(), payloadFill_, saved_);
        payloadFill_ = 0;
        *used = 0;
        return Unit::kConsumed;
      }
    }
    AppendPayload(current_, payload, size);
    *used = T;
    if (F & 1) return Unit::kConsumed;  // the frame goes on in the next PES
    UpdateWallClock(current_);
    // For this stream type a clear bit 0 does not yet end the frame. Two such P packets with PTS
    // 1800 form one frame, which is released when a PES with PTS 3600 arrives. The clock is
    // updated first so that saved_ includes it.
    if ((current_.kind == PS_KIND_B || current_.kind == PS_KIND_P || current_.kind == PS_KIND_I) &&
        current_.videoStreamType == 0x1B) {
      frameHeld_ = 1;
      saved_ = current_;
    } else {
      HandOverFrame(payloadBuffer_.data(), payloadFill_, current_);
      payloadFill_ = 0;
    }
    return Unit::kConsumed;
  }

  // A PTS opens a new frame, so the gathered one leaves first. It goes with saved_, because
  // current_ already holds the new packet's PTS.
  if (pes.hasPts && current_.pesLength > 0) {
    HandOverFrame(payloadBuffer_.data(), payloadFill_, saved_);
    payloadFill_ = 0;
    // The hand-over receives saved_ by reference and may change its description; copying it back
    // carries such changes on to the next frame.
    current_.d = saved_.d;
    current_.pesLength = 0;
  }
  // When the raw bytes would overflow, collection restarts at the front. One PES payload is below
  // 64 KiB, so it then fits.
  if (uint64_t(current_.pesLength) + size > PS_PES_BUFFER_SIZE) current_.pesLength = 0;
  std::memcpy(pesBuffer_.data() + current_.pesLength, payload, size);
  current_.pesLength += size;
  saved_ = current_;
  AppendPayload(current_, payload, size);
  *used = T;
  return Unit::kConsumed;
}

void PsStreamParser::AppendPayload(const PsStreamState& s, const uint8_t* data, uint32_t n) {
  // Every video frame gets the space for its FrameHeader, whatever its kind:
  // a frame that follows an audio PES without a pack still has kind 4.
  if (payloadFill_ == 0 && s.streamId == PS_STREAM_VIDEO &&
      (s.videoStreamType == 0x1B || s.videoStreamType == 0x10)) {
    if (bufferSize_ < PS_FRAME_HEADER_SPACE) return;
    std::memset(payloadBuffer_.data(), 0, PS_FRAME_HEADER_SPACE);
    payloadFill_ = PS_FRAME_HEADER_SPACE;
  }
  // A payload that does not fit is dropped whole, and the frame keeps what it has gathered so far.
  if (n > bufferSize_ - payloadFill_) return;
  std::memcpy(payloadBuffer_.data() + payloadFill_, data, n);
  payloadFill_ += n;
}

DecodeResult MakePsStreamParser(std::unique_ptr<StreamParser>& out) { return MakeComponent<PsStreamParser>(out); }

}  // namespace nqmvr
