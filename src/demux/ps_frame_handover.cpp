// What the program-stream parser does with a complete frame: typing the
// frames of plain streams from the bitstream, the FrameHeader in front of
// each video frame, grouping an anchor with the B frames behind it, the
// frame records and the hand-over to the adapters, and the wall clock.
#include <algorithm>
#include <cstring>

#include "adapters/audio_decoder.h"
#include "adapters/video_decoder.h"
#include "common/bytes.h"
#include "demux/frame_grouping.h"
#include "demux/ps_stream_parser.h"
#include "demux/video_header_readers.h"

namespace nqmvr {
namespace {

constexpr uint32_t kG711SampleRate = 8000;

bool IsVideoKind(uint32_t kind) { return kind == PS_KIND_B || kind == PS_KIND_P || kind == PS_KIND_I; }

// First position i >= from with data[i..i+3] = 00 00 `third` `fourth`; -1
// when none (only positions whose four bytes lie inside are looked at).
int64_t FindCode(const uint8_t* data, uint32_t length, uint32_t from, uint8_t third, uint8_t fourth) {
  for (uint64_t i = from; i + 4 <= length; ++i)
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == third && data[i + 3] == fourth) return int64_t(i);
  return -1;
}

}  // namespace

void PsStreamParser::HandOverFrame(uint8_t* data, uint32_t length, PsStreamState& s) {
  if (s.d.makerMark) {
    // Only an audio PES gives kind 4, but a video PES right behind one keeps
    // it: such a frame is still video, never audio.
    if (IsVideoKind(s.kind) || s.streamId == PS_STREAM_VIDEO) {
      if (!skipVideo_) VideoPath(data, length, s);
    } else if (!skipAudio_) {
      AudioPath(data, length, s);
    }
    return;
  }
  if (s.streamId == PS_STREAM_VIDEO) {
    if (TypeVideoFrame(s)) VideoPath(data, length, s);
  } else if (s.streamId == PS_STREAM_AUDIO) {
    s.d.audioChannelCode = uint32_t(headerCopy_[HEADER_AUDIO_CHANNELS]) - 1u;
    s.d.audioSampleRate = load_le32(headerCopy_ + HEADER_AUDIO_SAMPLE_RATE);
    s.d.audioBitRate = load_le32(headerCopy_ + HEADER_AUDIO_BIT_RATE);
    s.d.audioBlockLength = s.pesLength;
    AudioPath(data, length, s);
  }
}

// Types a plain stream's frame from the raw PES payloads collected in the
// PES buffer; false refuses it.
bool PsStreamParser::TypeVideoFrame(PsStreamState& s) {
  const uint8_t* data = pesBuffer_.data();
  const uint32_t length = s.pesLength;
  if (s.videoStreamType == 0x1B) {
    if (length < 5) return false;
    uint32_t at = 0;  // a four-byte start code is taken to open the frame
    if ((data[4] & 0x1F) == 9) {
      // An access-unit delimiter: type the unit behind it.
      const int64_t next = FindCode(data, length, 5, 0, 1);
      if (next < 0) return false;
      at = uint32_t(next);
    }
    if (uint64_t(at) + 5 > length) return false;
    switch (data[at + 4] & 0x1F) {
      case 1:
        s.kind = uint32_t(GetH264SliceType(data + at, length - at));
        s.d.frameNumber += 1;
        break;
      case 7: {
        H264SpsSize sps;
        if (!ParseH264Sps(&sps, data + at, length - at)) return false;
        s.d.width = sps.width;
        s.d.height = sps.height;
        s.d.interlaced = sps.interlaced;
        s.d.bFramesPerGroup = 0;
        s.d.frameDuration = PS_DEFAULT_FRAME_DURATION;
        s.kind = PS_KIND_I;
        s.d.frameNumber += 1;
        break;
      }
      case 5:
      case 8:
        s.kind = PS_KIND_I;
        s.d.frameNumber += 1;
        break;
      default:
        break;  // the kind stays as the PES headers left it
    }
    return true;
  }
  if (s.videoStreamType == 0x10) {
    uint32_t from = 0;
    const int64_t vol = FindCode(data, length, 0, 1, 0x20);
    if (vol >= 0) {
      Mpeg4VolSize size;
      if (!ParseMpeg4Vol(&size, data + vol, length - uint32_t(vol))) return false;
      s.d.width = size.width;
      s.d.height = size.height;
      s.d.interlaced = 0;
      s.d.bFramesPerGroup = 0;
      s.d.frameDuration = PS_DEFAULT_FRAME_DURATION;
      from = uint32_t(vol);
    }
    const int64_t vop = FindCode(data, length, from, 1, 0xB6);
    if (vop < 0 || uint64_t(vop) + 4 >= length) return false;
    switch (data[vop + 4] >> 6) {
      case 0: s.kind = PS_KIND_I; break;
      case 1: s.kind = PS_KIND_P; break;
      case 2: s.kind = PS_KIND_B; break;
      default: return false;  // sprite
    }
    s.d.frameNumber += 1;
    return true;
  }
  return false;
}

void PsStreamParser::VideoPath(uint8_t* data, uint32_t length, const PsStreamState& s) {
  const uint32_t type = s.videoStreamType;
  if (type == 0x10 || type == 0x1B || type == 0xB1) {
    // 0x10 and 0x1B frames have the space reserved; a 0xB1 frame's header
    // replaces its first 20 bytes, so a shorter frame has none to give.
    if (length < FrameHeader::kSize) return;
    const uint16_t frameType = s.kind == PS_KIND_P ? FRAME_TYPE_P : s.kind == PS_KIND_I ? FRAME_TYPE_I : FRAME_TYPE_B;
    const uint32_t flags = type == 0x1B ? ENCODER_FLAGS_BUILT_H264 : 0;
    MakeBuiltFrameHeader(frameType, flags, length - uint32_t(FrameHeader::kSize)).Write(data);
  } else if (type == 0xB0) {
    // The frame brings its own FrameHeader.
    bool good = length >= FrameHeader::kSize;
    if (good) {
      const FrameHeader h = FrameHeader::Read(data);
      good = (h.frameType == FRAME_TYPE_I || h.frameType == FRAME_TYPE_P || h.frameType == FRAME_TYPE_B) &&
             h.payloadLength <= length - FrameHeader::kSize;
    }
    if (!good) {
      DiscardGroup();
      return;
    }
  } else {
    return;
  }

  if (s.kind == PS_KIND_P) {
    if (heldBFrames_ > 0) DiscardGroup();
    AppendToGroup(data, length);
    if (s.d.bFramesPerGroup == 0) {
      HandOverVideo(s, 0);
    } else {
      heldBFrames_ = 1;
    }
  } else if (s.kind == PS_KIND_I) {
    DiscardGroup();
    AppendToGroup(data, length);
    HandOverVideo(s, 0);
  } else {
    if (heldBFrames_ == 0) return;  // no anchor to go with
    AppendToGroup(data, length);
    heldBFrames_ += 1;
    if (heldBFrames_ >= s.d.bFramesPerGroup + 1) {
      const uint32_t bFrames = heldBFrames_ - 1;
      heldBFrames_ = 0;
      HandOverVideo(s, bFrames);
    }
  }
}

void PsStreamParser::AudioPath(const uint8_t* data, uint32_t length, const PsStreamState& s) {
  switch (s.audioStreamType) {
    case 0x03:
    case 0x04:
    case 0x90:
    case 0x91:
    case 0x92:
      break;
    default:
      return;
  }
  if (heldBFrames_ > 0) DiscardGroup();
  frameLength_ = 0;
  AppendToGroup(data, length);
  HandOverAudio(s);
}

bool PsStreamParser::AppendToGroup(const uint8_t* data, uint32_t length) {
  if (length > bufferSize_ - frameLength_) return false;
  std::memcpy(frameBuffer_.data() + frameLength_, data, length);
  frameLength_ += length;
  return true;
}

void PsStreamParser::DiscardGroup() {
  frameLength_ = 0;
  heldBFrames_ = 0;
}

void PsStreamParser::HandOverVideo(const PsStreamState& s, uint32_t bFrames) {
  if (!videoDecoder_) {
    DiscardGroup();
    return;
  }
  FillVideoInfo(s, bFrames);
  videoDecoder_->Decode(frameBuffer_.data(), frameLength_, &info_);
  lastKind_ = 1;
  handedOver_ = 1;
  frameLength_ = 0;
}

void PsStreamParser::HandOverAudio(const PsStreamState& s) {
  if (!audioDecoder_) {
    DiscardGroup();
    return;
  }
  FillAudioInfo(s);
  audioDecoder_->Decode(frameBuffer_.data(), frameLength_, &audioInfo_);
  lastKind_ = 0;
  handedOver_ = 1;
  frameLength_ = 0;
}

void PsStreamParser::FillVideoInfo(const PsStreamState& s, uint32_t bFrames) {
  VideoFrameInfo& v = info_;
  const PsStreamState::Description& d = s.d;
  v.frameNumber = d.frameNumber;
  v.timeStampMs = s.pts / 45;
  v.frameIntervalMs = d.frameDuration / 90;
  v.width = d.clipPresent ? d.clippedWidth : d.width;
  v.height = d.clipPresent ? d.clippedHeight : d.height;
  CopyWallClock(d.clock, v);
  const bool mpeg4 = s.videoStreamType == 0x10;
  if (s.kind == PS_KIND_P || s.kind == PS_KIND_I) {
    SetGroupCode(v, s.kind == PS_KIND_I, 0);
  } else if (!mpeg4) {
    // A group that ends in B frames: its time is that of its first B frame,
    // and it announces no more frames than it holds (the decoders take at
    // most two B frames).
    SetGroupCode(v, false, bFrames);
    if (bFrames > 1) v.timeStampMs -= (bFrames - 1) * v.frameIntervalMs;
  }
  if (!mpeg4) {
    v.variant = load_le16(headerCopy_ + HEADER_VIDEO_FORMAT);
    v.interlaced = v.fieldRebuild = d.interlaced;
  }
}

void PsStreamParser::FillAudioInfo(const PsStreamState& s) {
  AudioFrameInfo& a = audioInfo_;
  const PsStreamState::Description& d = s.d;
  a.timeStampMs = s.pts / 45;
  a.bitsPerSample = 16;
  a.blockCount = 1;
  // The map's block length is never taken beyond the frame's bytes.
  a.blockLength = d.audioBlockLength ? std::min(d.audioBlockLength, frameLength_) : frameLength_;
  CopyWallClock(d.clock, a);
  a.bitRate = d.audioBitRate;
  if (s.audioStreamType == 0x90 || s.audioStreamType == 0x91) {
    a.lawFlag = s.audioStreamType == 0x90 ? 1 : 0;
    a.channels = 1;
    a.sampleRate = kG711SampleRate;
  } else {
    a.channels = d.audioChannelCode + 1;
    a.sampleRate = d.audioSampleRate;
  }
}

void PsStreamParser::UpdateWallClock(PsStreamState& s) {
  if (s.kind == PS_KIND_P) {
    AdvanceWallClock(s.d.clock, (s.pts - lastAnchorPts_) / 45);
    lastAnchorPts_ = s.pts;
  } else if (s.kind == PS_KIND_I) {
    lastAnchorPts_ = s.pts;
  }
}

}  // namespace nqmvr
