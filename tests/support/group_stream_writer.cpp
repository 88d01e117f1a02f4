#include "support/group_stream_writer.h"

#include <algorithm>
#include <random>

#include "common/bytes.h"
#include "support/block_encipher.h"
#include "support/byte_append.h"
#include "support/frame_record.h"

namespace nqmvr::test {
namespace {

void Append(Bytes& out, const uint8_t* p, size_t n) { out.insert(out.end(), p, p + n); }


}  // namespace

MediaHeaderBytes MakeMediaHeader(const OldMediaHeader& h) {
  MediaHeaderBytes b{};
  store_le32(b.data(), h.magic);
  store_le32(b.data() + OLD_HEADER_VERSION, h.version);
  store_le16(b.data() + OLD_HEADER_VIDEO_STANDARD, h.videoStandard);
  store_le32(b.data() + OLD_HEADER_SIZE_CODE, h.sizeCode);
  store_le32(b.data() + OLD_HEADER_AUDIO_FORMAT, h.audioFormat);
  store_le32(b.data() + OLD_HEADER_FIELD_FLAGS, h.fieldFlags);
  return b;
}

MediaHeaderBytes MakeMediaHeader(const NewMediaHeader& h) {
  MediaHeaderBytes b{};
  store_le32(b.data(), MAGIC_QZVR);
  store_le16(b.data() + HEADER_SYSTEM_FORMAT, h.systemFormat);
  store_le16(b.data() + HEADER_VIDEO_FORMAT, h.videoFormat);
  store_le16(b.data() + HEADER_AUDIO_FORMAT, h.audioFormat);
  b[HEADER_AUDIO_CHANNELS] = h.audioChannels;
  store_le32(b.data() + HEADER_AUDIO_SAMPLE_RATE, h.audioSampleRate);
  store_le32(b.data() + HEADER_AUDIO_BIT_RATE, h.audioBitRate);
  return b;
}

uint32_t PackDateTime(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute,
                      uint32_t second) {
  return ((year - 2000) & 0x3F) << 26 | (month & 0xF) << 22 | (day & 0x1F) << 17 | (hour & 0x1F) << 12 |
         (minute & 0x3F) << 6 | (second & 0x3F);
}

Block VideoBlock(uint16_t frameType, Bytes payload, uint32_t encoderFlags, uint32_t secondFieldOffset) {
  Block b;
  b.header = MakeBuiltFrameHeader(frameType, encoderFlags, 0);
  b.header.secondFieldOffset = secondFieldOffset;
  b.payload = std::move(payload);
  return b;
}

Block AudioBlock(Bytes payload, uint16_t frameType) {
  Block b;
  b.header.frameType = frameType;
  b.payload = std::move(payload);
  return b;
}

std::vector<Bytes> SplitAt(const Bytes& stream, const std::vector<size_t>& cutPositions) {
  std::vector<size_t> cuts = cutPositions;
  std::sort(cuts.begin(), cuts.end());
  std::vector<Bytes> pieces;
  size_t start = 0;
  for (size_t cut : cuts) {
    cut = std::min(cut, stream.size());
    if (cut <= start) continue;
    pieces.emplace_back(stream.begin() + long(start), stream.begin() + long(cut));
    start = cut;
  }
  if (start < stream.size()) pieces.emplace_back(stream.begin() + long(start), stream.end());
  return pieces;
}

std::vector<Bytes> SplitRandom(const Bytes& stream, uint32_t seed, size_t maxPiece) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<size_t> len(1, std::max<size_t>(maxPiece, 1));
  std::vector<size_t> cuts;
  for (size_t pos = len(rng); pos < stream.size(); pos += len(rng)) cuts.push_back(pos);
  return SplitAt(stream, cuts);
}

GroupStreamWriter::GroupStreamWriter(const MediaHeaderBytes& header)
    : out_(header.begin(), header.end()), headerSize_(header.size()) {}

void GroupStreamWriter::SetKey(const uint8_t* key) { key_ = MakeKeySchedule(key); }

void GroupStreamWriter::AddVideoGroup(const GroupFields& fields, const Block& anchor,
                                      const std::vector<Block>& bFrames) {
  std::vector<Block> blocks;
  blocks.reserve(1 + bFrames.size());
  blocks.push_back(anchor);
  blocks.insert(blocks.end(), bFrames.begin(), bFrames.end());
  GroupFields f = fields;
  if (f.groupMode == 0) {
    static constexpr uint32_t kModeForBCount[] = {GROUP_MODE_ANCHOR_1B, GROUP_MODE_ANCHOR_2B};
    if (bFrames.empty()) f.groupMode = f.keyGroup ? GROUP_MODE_KEY : GROUP_MODE_ANCHOR;
    else f.groupMode = bFrames.size() <= 2 ? kModeForBCount[bFrames.size() - 1] : GROUP_MODE_ANCHOR_2B;
  }
  AddGroup(GROUP_TYPE_VIDEO, f, blocks);
}

void GroupStreamWriter::AddAudioGroup(const GroupFields& fields, const std::vector<Block>& blocks) {
  GroupFields f = fields;
  if (f.groupMode == 0) f.groupMode = 0x2001;
  AddGroup(GROUP_TYPE_AUDIO, f, blocks);
}

void GroupStreamWriter::AddGroup(uint32_t groupType, const GroupFields& f, const std::vector<Block>& blocks) {
  groupOffsets_.push_back(out_.size());
  AppendLe32(out_, f.rawStartWord.value_or(1));
  AppendLe32(out_, f.rawFrameNumber.value_or(0x1000 + f.frameNumber));
  AppendLe32(out_, f.timeStamp);
  AppendLe32(out_, f.rawGroupType.value_or(groupType));
  AppendLe32(out_, f.rawBlockCount.value_or(0x1000 + uint32_t(blocks.size())));
  AppendLe32(out_, f.pictureSize);
  AppendLe32(out_, f.groupMode);
  AppendLe32(out_, f.rawFrameRate.value_or(f.frameRate ? 0x1000 + f.frameRate : 0));
  for (int i = 0; i < 3; ++i) AppendLe32(out_, 0);
  AppendLe32(out_, f.packedDateTime);

  for (const Block& b : blocks) {
    FrameHeader h = b.header;
    h.payloadLength = b.payloadLengthField.value_or(uint32_t(b.payload.size()));
    Bytes payload = b.payload;
    if (b.encipher) {
      h.encoderFlags |= ENCODER_FLAG_ENCIPHERED;
      if (key_) EncipherBuffer(payload.data(), payload.size(), *key_);
    }
    AppendFrameRecord(out_, h, payload.data(), payload.size());
  }
}

void GroupStreamWriter::AddJunk(const Bytes& junk) { Append(out_, junk.data(), junk.size()); }

Bytes GroupStreamWriter::body() const { return Bytes(out_.begin() + long(headerSize_), out_.end()); }

}  // namespace nqmvr::test
