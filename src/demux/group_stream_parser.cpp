#include "demux/group_stream_parser.h"

#include <cstring>
#include <new>

#include "adapters/audio_decoder.h"
#include "adapters/video_decoder.h"
#include "common/bytes.h"
#include "common/component_maker.h"
#include "common/debug_trace.h"
#include "demux/parser_factory.h"
#include "demux/wall_clock.h"

namespace nqmvr {
namespace {

struct PictureSizeCode {
  uint32_t width;
  uint32_t palHeight;   // 0: not allowed
  uint32_t ntscHeight;
};
constexpr uint32_t kFirstSizeCode = 0x1001;
constexpr PictureSizeCode kSizeCodes[] = {
    {352, 288, 240}, {176, 144, 128}, {704, 576, 480}, {704, 288, 240},
    {96, 80, 64},    {320, 0, 240},   {160, 0, 128},   {528, 384, 320},
};
constexpr uint32_t kLastSizeCode = kFirstSizeCode + sizeof kSizeCodes / sizeof kSizeCodes[0] - 1;

// The packed date-time word: bits 26-31 year - 2000, 22-25 month, 17-21
// day, 12-16 hour, 6-11 minute, 0-5 second.
struct DateTime {
  uint32_t year, month, day, hour, minute, second;
  explicit DateTime(uint32_t v)
      : year(2000 + (v >> 26)),
        month((v >> 22) & 0xF),
        day((v >> 17) & 0x1F),
        hour((v >> 12) & 0x1F),
        minute((v >> 6) & 0x3F),
        second(v & 0x3F) {}
};

template <typename Info>
void FillDateTime(Info& info, uint32_t packed) {
  const DateTime d(packed);
  CopyWallClock(WallClock{d.year, d.month, d.day, d.hour, d.minute, d.second, 0}, info);
}

// 1/64 s to milliseconds, wrapping in 32 bits as the stream's players do.
uint32_t TimeStampMs(const uint8_t* g) { return uint32_t(load_le32(g + GROUP_TIME_STAMP) * 1000u) >> 6; }

bool InRange(uint32_t v, uint32_t lo, uint32_t hi) { return v >= lo && v <= hi; }

}  // namespace

bool CheckGlobalTime(uint32_t packedDateTime) {
  DateTime d(packedDateTime);
  if (!InRange(d.month, 1, 12)) return false;
  return d.day <= DaysInMonth(d.month, d.year) && d.hour <= 23 && d.minute <= 59 && d.second <= 59;
}

DecodeResult GroupStreamParser::SetBufferSize(uint32_t bytes) {
  bufferSize_ = RequestedBufferSize(bytes);
  readPos_ = 0;
  dataEnd_ = 0;
  refusedLength_ = 0;
  if (!inputBuffer_.reset(bufferSize_, PARSER_BUFFER_SLACK)) {
    bufferSize_ = 0;
    return NQ_ERR_NO_MEMORY;
  }
  return NQ_OK;
}

DecodeResult GroupStreamParser::SetHeader(const uint8_t* header) {
  if (!header) return NQ_ERR_BAD_ARGUMENT;
  uint32_t magic = load_le32(header);
  if (magic == MAGIC_4NQH || magic == MAGIC_4NQM) {
    std::memcpy(headerCopy_, header, kMediaFileHeaderSize);
    if (magic == MAGIC_4NQH) variant_ = VIDEO_H264_VARIANT;
    return NQ_OK;
  }
  // The current form carries no video standard, size code, version or
  // field flags: its groups must give explicit picture sizes.
  std::memset(headerCopy_, 0, sizeof headerCopy_);
  uint32_t videoFormat = load_le16(header + HEADER_VIDEO_FORMAT);
  if (videoFormat == VIDEO_H264_VARIANT || videoFormat == VIDEO_MJPEG || videoFormat == VIDEO_H264) {
    variant_ = videoFormat;
    store_le32(headerCopy_, MAGIC_4NQH);
  } else if (videoFormat == VIDEO_MPEG4) {
    store_le32(headerCopy_, MAGIC_4NQM);
  }
  store_le32(headerCopy_ + OLD_HEADER_AUDIO_FORMAT, load_le16(header + HEADER_AUDIO_FORMAT));
  return NQ_OK;
}

DecodeResult GroupStreamParser::InputData(const uint8_t* data, uint32_t length) {
  if (!data || length == 0) return NQ_ERR_BAD_ARGUMENT;
  if (length > bufferSize_ - dataEnd_) {
    refusedLength_ = length;
    return NQ_ERR_BUFFER_FULL;
  }
  refusedLength_ = 0;
  std::memcpy(inputBuffer_.data() + dataEnd_, data, length);
  dataEnd_ += length;
  return NQ_OK;
}

DecodeResult GroupStreamParser::GetNextFrame(int32_t* kind) {
  if (!kind) return NQ_ERR_BAD_ARGUMENT;
  handedOver_ = 0;
  while (!handedOver_) {
    uint8_t* p = inputBuffer_.data() + readPos_;
    uint32_t n = dataEnd_ - readPos_;
    uint64_t needed = 0;
    int32_t r = FindGroup(p, n, &needed);
    if (r == kIncomplete && n > 0 &&
        (needed > bufferSize_ ||
         (refusedLength_ <= bufferSize_ && uint64_t(n) + refusedLength_ > bufferSize_))) {
      // A group longer than the whole buffer can never complete (a corrupt
      // length, as a rule), and neither can one that leaves no room for the
      // piece the caller was last refused: a caller with pieces of one size
      // would be refused for good. Drop its start word instead of waiting.
      // (A piece larger than the whole buffer never fits; that refusal says
      // nothing about the group.)
      r = kInvalid;
    }
    if (r == kInvalid) {
      readPos_ += 1;
      Resync();
      continue;
    }
    if (r == kIncomplete) {
      Compact();
      return NQ_ERR_NEED_MORE_DATA;
    }
    HandOver(p, n - uint32_t(r));
    readPos_ = dataEnd_ - uint32_t(r);
  }
  *kind = lastKind_;
  return NQ_OK;
}

int32_t GroupStreamParser::FindGroup(uint8_t* p, uint32_t n, uint64_t* needed) {
  if (n < GROUP_HEADER_BYTES) {
    *needed = GROUP_HEADER_BYTES;
    return kIncomplete;
  }
  if (!CheckGroupHeader(p)) return kInvalid;
  uint32_t blocks = load_le32(p + GROUP_BLOCK_COUNT) - GROUP_COUNT_BASE;
  uint32_t off = GROUP_HEADER_BYTES;
  for (uint32_t i = 0; i < blocks; ++i) {
    if (n - off < FrameHeader::kSize) {
      *needed = uint64_t(off) + FrameHeader::kSize;
      return kIncomplete;
    }
    uint8_t* b = p + off;
    if (!CheckBlockHeader(b)) return kInvalid;
    uint32_t flags = load_le32(b + BLOCK_ENCODER_FLAGS);
    uint32_t fieldWord = load_le32(headerCopy_ + OLD_HEADER_FIELD_FLAGS);
    fieldWord = (flags & ENCODER_FLAG_FIELD) ? (fieldWord | 1u) : (fieldWord & ~1u);
    store_le32(headerCopy_ + OLD_HEADER_FIELD_FLAGS, fieldWord);
    off += FrameHeader::kSize;
    uint32_t length = load_le32(b + BLOCK_PAYLOAD_LENGTH);
    if (n - off < length) {
      *needed = uint64_t(off) + length;
      return kIncomplete;
    }
    if (flags & ENCODER_FLAG_ENCIPHERED) {
      // Deciphered once: the flag is cleared in the buffer, so a rescan
      // after more input leaves the payload alone.
      if (keySchedule_) AES_DecryptBuffer(p + off, int32_t(length), keySchedule_.get());
      store_le32(b + BLOCK_ENCODER_FLAGS, flags & ~ENCODER_FLAG_ENCIPHERED);
    }
    off += length;
  }
  return int32_t(n - off);
}

bool GroupStreamParser::CheckGroupHeader(uint8_t* g) {
  if (load_le32(g + GROUP_START_WORD) != 1) return false;
  uint32_t type = load_le32(g + GROUP_GROUP_TYPE);
  if (type != GROUP_TYPE_VIDEO && type != GROUP_TYPE_AUDIO) return false;
  uint32_t blocks = load_le32(g + GROUP_BLOCK_COUNT) - GROUP_COUNT_BASE;
  if (blocks > (type == GROUP_TYPE_VIDEO ? GROUP_MAX_VIDEO_BLOCKS : GROUP_MAX_AUDIO_BLOCKS)) return false;
  uint32_t mode = load_le32(g + GROUP_GROUP_MODE);
  if (!InRange(mode, 0x1001, 0x1007) && !InRange(mode, 0x2001, 0x3001)) return false;
  if (type == GROUP_TYPE_VIDEO && !ComputePictureSize(g)) return false;
  if (!CheckGlobalTime(load_le32(g + GROUP_PACKED_DATE_TIME))) DebugTrace("Morvane: Invalid global time!\n");
  return true;
}

bool GroupStreamParser::CheckBlockHeader(const uint8_t* b) const {
  uint32_t type = load_le16(b);
  uint32_t length = load_le32(b + BLOCK_PAYLOAD_LENGTH);
  uint32_t limit;
  const bool picture = InRange(type, 0x1003, 0x1005);
  if (picture) limit = width_ * height_ * 3 / 2;
  else if (InRange(type, 0x1001, 0x1002)) limit = 1024;
  else if (InRange(type, 0x2001, 0x2002) || InRange(type, 0x3001, 0x3003)) limit = 5120;
  else return false;
  if (length > limit) return false;
  // The video decoders take payloadLength - secondFieldOffset as the second
  // field's length; an offset at or past the end would wrap. Frame-coded
  // pictures and other blocks never have that word read, whatever it holds.
  if (!picture || !(load_le32(b + BLOCK_ENCODER_FLAGS) & ENCODER_FLAG_FIELD)) return true;
  uint32_t secondField = load_le32(b + BLOCK_SECOND_FIELD_OFFSET);
  return secondField == 0 || secondField < length;
}

bool GroupStreamParser::ComputePictureSize(uint8_t* g) {
  if (load_le32(headerCopy_ + OLD_HEADER_VERSION) == HEADER_VERSION_20020302) {
    store_le32(g + GROUP_PICTURE_SIZE, load_le32(headerCopy_ + OLD_HEADER_SIZE_CODE));
  }
  uint32_t size = load_le32(g + GROUP_PICTURE_SIZE);
  if (InRange(size, kFirstSizeCode, kLastSizeCode)) {
    const PictureSizeCode& c = kSizeCodes[size - kFirstSizeCode];
    uint16_t standard = load_le16(headerCopy_ + OLD_HEADER_VIDEO_STANDARD);
    width_ = c.width;
    if (standard == VIDEO_STANDARD_PAL) height_ = c.palHeight;
    else if (standard == VIDEO_STANDARD_NTSC) height_ = c.ntscHeight;
    else return false;
    if (height_ == 0) return false;
  } else {
    width_ = size & 0xFFFF;
    height_ = size >> 16;
  }
  return InRange(width_, 96, 1600) && InRange(height_, 64, 1200);
}

DecodeResult GroupStreamParser::HandOver(const uint8_t* g, uint32_t length) {
  if (load_le32(g + GROUP_GROUP_TYPE) == GROUP_TYPE_VIDEO) {
    if (!videoDecoder_) return NQ_ERR_NOT_READY;
    if (skipVideo_) return NQ_OK;
    DecodeResult r = FillVideoInfo(g);
    if (r != NQ_OK) return r;
    videoDecoder_->Decode(g + GROUP_HEADER_BYTES, length - GROUP_HEADER_BYTES, &videoInfo_);
    lastKind_ = 1;
    handedOver_ = 1;
    return NQ_OK;
  }
  if (!audioDecoder_) return NQ_ERR_NOT_READY;
  if (skipAudio_) return NQ_OK;
  // A group without blocks has nothing to decode: consumed, not handed over.
  if (load_le32(g + GROUP_BLOCK_COUNT) == GROUP_COUNT_BASE) return NQ_OK;
  DecodeResult r = FillAudioInfo(g, g + GROUP_HEADER_BYTES);
  if (r != NQ_OK) return r;
  constexpr uint32_t kFirstPayload = GROUP_HEADER_BYTES + FrameHeader::kSize;
  audioDecoder_->Decode(g + kFirstPayload, length - kFirstPayload, &audioInfo_);
  lastKind_ = 0;
  handedOver_ = 1;
  return NQ_OK;
}

DecodeResult GroupStreamParser::FillVideoInfo(const uint8_t* g) {
  uint32_t magic = load_le32(headerCopy_);
  if (magic != MAGIC_4NQH && magic != MAGIC_4NQM) return NQ_ERR_UNSUPPORTED;
  VideoFrameInfo& v = videoInfo_;
  v.groupMode = load_le32(g + GROUP_GROUP_MODE);
  v.frameNumber = load_le32(g + GROUP_FRAME_NUMBER) - GROUP_COUNT_BASE;
  v.timeStampMs = TimeStampMs(g);
  uint32_t rate = load_le32(g + GROUP_FRAME_RATE);
  // The rate counts from GROUP_COUNT_BASE; 0 or the base itself gives none.
  v.frameIntervalMs = FrameIntervalMs(rate == 0 ? 0 : rate - GROUP_COUNT_BASE);
  v.width = width_;
  v.height = height_;
  v.blockCount = load_le32(g + GROUP_BLOCK_COUNT) - GROUP_COUNT_BASE;
  FillDateTime(v, load_le32(g + GROUP_PACKED_DATE_TIME));
  if (magic == MAGIC_4NQH) {
    v.variant = variant_;
    if (load_le32(headerCopy_ + OLD_HEADER_VERSION) == HEADER_VERSION_20040309) {
      v.interlaced = 0;
      v.fieldRebuild = (width_ == 704 && (height_ == 576 || height_ == 480)) ? 1 : 0;
    } else {
      // The field bit of the group's last block, left by FindGroup.
      v.interlaced = v.fieldRebuild = load_le32(headerCopy_ + OLD_HEADER_FIELD_FLAGS) & 1u;
    }
  }
  return NQ_OK;
}

DecodeResult GroupStreamParser::FillAudioInfo(const uint8_t* g, const uint8_t* firstBlock) {
  AudioFrameInfo& a = audioInfo_;
  switch (load_le32(headerCopy_ + OLD_HEADER_AUDIO_FORMAT)) {
    case AUDIO_G711_ULAW:
    case AUDIO_G711_ALAW:
      a.lawFlag = load_le32(headerCopy_ + OLD_HEADER_AUDIO_FORMAT) == AUDIO_G711_ALAW ? 1 : 0;
      a.sampleRate = 8000;
      break;
    case AUDIO_G7221_1:
    case AUDIO_G7221_2:
    case AUDIO_G7221_3:
    case AUDIO_G7221:
      a.sampleRate = 16000;
      a.bitRate = 16000;
      break;
    case AUDIO_MPEG:
      a.sampleRate = 32000;
      a.bitRate = 32000;
      break;
    default:
      return NQ_ERR_UNSUPPORTED;
  }
  a.timeStampMs = TimeStampMs(g);
  a.channels = 1;
  a.bitsPerSample = 16;
  a.blockLength = load_le32(firstBlock + BLOCK_PAYLOAD_LENGTH);
  a.blockCount = load_le32(g + GROUP_BLOCK_COUNT) - GROUP_COUNT_BASE;
  FillDateTime(a, load_le32(g + GROUP_PACKED_DATE_TIME));
  return NQ_OK;
}

void GroupStreamParser::Resync() {
  const uint8_t* buf = inputBuffer_.data();
  for (uint32_t p = readPos_; dataEnd_ >= 4 && p <= dataEnd_ - 4; ++p) {
    if (load_le32(buf + p) == 1) {
      readPos_ = p;
      return;
    }
  }
  // The last three bytes may begin a start word.
  if (dataEnd_ - readPos_ > 3) readPos_ = dataEnd_ - 3;
}

DecodeResult GroupStreamParser::SetSecretKey(uint32_t mode, const uint8_t* key, int32_t keyBits) {
  if (!KeyArgumentsValid(mode, key, keyBits)) return NQ_ERR_BAD_ARGUMENT;
  if (mode == 0) {
    keySchedule_.reset();
    return NQ_OK;
  }
  if (keyBits != AES_KEY_BITS) return NQ_ERR_BAD_ARGUMENT;
  if (!keySchedule_) {
    keySchedule_.reset(new (std::nothrow) KeySchedule);
    if (!keySchedule_) return NQ_ERR_NO_MEMORY;
  }
  AES_SetKey(keySchedule_.get(), AES_MODE_DECRYPT, key, keyBits);
  return NQ_OK;
}

DecodeResult GroupStreamParser::ClearBuffer() {
  readPos_ = 0;
  dataEnd_ = 0;
  refusedLength_ = 0;
  return NQ_OK;
}

DecodeResult MakeGroupStreamParser(std::unique_ptr<StreamParser>& out) {
  return MakeComponent<GroupStreamParser>(out);
}

}  // namespace nqmvr
