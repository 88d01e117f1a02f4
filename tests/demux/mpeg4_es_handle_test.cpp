// Bare MPEG-4 through the exported functions: ffmpeg's m4v output cut into
// frames by the elementary-stream parser and handed to a recording adapter.
// The frames must be the stream's units up to each VOP (found here by a plain
// scan), typed as ffprobe types the pictures, with the VOL's size (0 when it
// is not a multiple of 4) and the default rate of a VOL without a fixed VOP
// rate, for any chunk size; the last VOP is handed over only when a start
// code (here the end of the visual object sequence) follows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "common/frame_records.h"
#include "nqmvr.h"
#include "support/group_stream_writer.h"
#include "support/recording_adapters.h"

namespace nqmvr::test {
namespace {

const std::string kDir = std::string(NQMVR_TEST_DATA_DIR) + "/mpeg4es";

struct Fixture {
  std::string name;
  Bytes stream;
  uint32_t width = 0, height = 0;
  std::string types;  // I or P per picture, decoding order
};

Fixture Load(const std::string& name) {
  Fixture f{name, {}, 0, 0, {}};
  std::ifstream in(kDir + "/" + name + ".m4v", std::ios::binary);
  f.stream.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::ifstream types(kDir + "/" + name + ".types");
  types >> f.width >> f.height >> f.types;
  EXPECT_FALSE(f.stream.empty()) << name;
  EXPECT_FALSE(f.types.empty()) << name;
  return f;
}

// The frames' [start, end) in the stream: each ends where the start code
// after a VOP begins.
std::vector<std::pair<size_t, size_t>> FrameSpans(const Bytes& s) {
  std::vector<size_t> codes;
  for (size_t i = 0; i + 3 < s.size(); ++i)
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) codes.push_back(i);
  std::vector<std::pair<size_t, size_t>> spans;
  size_t start = codes.empty() ? 0 : codes[0];
  for (size_t k = 0; k + 1 < codes.size(); ++k)
    if (s[codes[k] + 3] == 0xB6) {
      spans.push_back({start, codes[k + 1]});
      start = codes[k + 1];
    }
  return spans;
}

std::vector<HandOver> Expected(const Fixture& f, const Bytes& stream) {
  std::vector<HandOver> out;
  const bool sizeOk = f.width % 4 == 0 && f.height % 4 == 0;
  uint32_t n = 0;
  for (const auto& [start, end] : FrameSpans(stream)) {
    const bool intra = f.types.at(n) == 'I';
    ++n;
    HandOver h;
    h.kind = 1;
    const uint32_t length = uint32_t(end - start), padded = (length + 3) & ~3u;
    h.data.resize(FrameHeader::kSize);
    MakeBuiltFrameHeader(intra ? FRAME_TYPE_I : FRAME_TYPE_P, 0, padded).Write(h.data.data());
    h.data.insert(h.data.end(), stream.begin() + start, stream.begin() + end);
    h.data.resize(FrameHeader::kSize + padded, 0);
    h.video.groupMode = intra ? GROUP_MODE_KEY : GROUP_MODE_ANCHOR;
    h.video.frameNumber = n;
    h.video.timeStampMs = 40 * n;
    h.video.blockCount = 1;
    h.video.width = sizeOk ? f.width : 0;
    h.video.height = sizeOk ? f.height : 0;
    h.video.frameIntervalMs = 40;
    out.push_back(h);
  }
  return out;
}

std::vector<HandOver> DecodeThroughHandle(const Bytes& stream, size_t chunk) {
  RecordingComponents rec;
  NQ_MVR_Handle* h = nullptr;
  MediaHeaderBytes header = MakeMediaHeader(NewMediaHeader{.systemFormat = SYSTEM_ELEMENTARY, .videoFormat = VIDEO_MPEG4});
  EXPECT_EQ(NQ_MVR_CreateHandle(header.data(), 0, 0, &h), 1);
  const size_t step = chunk ? chunk : stream.size();
  uint32_t pictures = 0;
  for (size_t at = 0; at < stream.size(); at += step) {
    const size_t n = std::min(step, stream.size() - at);
    EXPECT_EQ(NQ_MVR_InputData(h, stream.data() + at, uint32_t(n)), 1);
    DecodedFrame f{};
    while (NQ_MVR_GetOneFrame(h, &f) == 1) {
      ++pictures;
      EXPECT_EQ(f.frameNumber, int32_t(pictures));
    }
  }
  NQ_MVR_DestroyHandle(h);
  EXPECT_EQ(pictures, rec.log().handOvers.size());
  return rec.log().handOvers;
}

TEST(Mpeg4EsHandle, FramesCutAtEveryVop) {
  for (const char* name : {"qcif_gop3", "w178", "ntsc_rate"}) {
    const Fixture f = Load(name);
    Bytes ended = f.stream;
    ended.insert(ended.end(), {0, 0, 1, 0xB1});
    for (bool withEnd : {true, false}) {
      SCOPED_TRACE(std::string(name) + (withEnd ? ", with the end code" : ", without the end code"));
      const Bytes& stream = withEnd ? ended : f.stream;
      const std::vector<HandOver> want = Expected(f, stream);
      EXPECT_EQ(want.size(), f.types.size() - (withEnd ? 0 : 1));
      for (size_t chunk : {size_t(1), size_t(7), size_t(4096), size_t(0)})
        EXPECT_TRUE(DecodeThroughHandle(stream, chunk) == want) << "chunk " << chunk;
    }
  }
}

}  // namespace
}  // namespace nqmvr::test
