// Real streams through the exported functions: x264 fixtures turned into
// variant H.264 groups, written as a packet-group stream with audio groups
// between them, decoded by the packet-group parser, the H.264 adapter and
// decoder B. Every picture must equal ffmpeg's decode of the original.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "nqmvr.h"
#include "support/group_stream_writer.h"
#include "support/md5.h"
#include "support/variant_group_stream.h"

namespace nqmvr::test {
namespace {

const std::string kDir = std::string(NQMVR_TEST_DATA_DIR) + "/h264v";

constexpr uint8_t kKey[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                             0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};

Bytes WriteStream(const VariantStream& stream, const VariantStreamOptions& options = {}) {
  GroupStreamWriter w;
  w.SetKey(kKey);
  AddVariantGroups(w, stream, options);
  return w.bytes();
}

struct Picture {
  int32_t frameNumber;
  std::string md5;  // over Y, Cb, Cr
  bool operator==(const Picture&) const = default;
};

Picture PictureOf(const DecodedFrame& f) { return {f.frameNumber, PictureMd5(f.data, f.format0, f.format1)}; }

// A packet-group handle with the real parser, adapter and decoders.
class Handle {
 public:
  Handle() {
    // No audio format: the audio groups between the video groups are
    // parsed and dropped.
    MediaHeaderBytes header = MakeMediaHeader(OldMediaHeader{.magic = MAGIC_4NQH});
    EXPECT_EQ(NQ_MVR_CreateHandle(header.data(), 0, 0, &h_), 1);
  }
  ~Handle() { NQ_MVR_DestroyHandle(h_); }
  NQ_MVR_Handle* get() { return h_; }

  // Feeds `stream` in chunks of `chunk` bytes (0: whole), taking the pictures
  // out as they come; at most `limit` of them.
  std::vector<Picture> Decode(const Bytes& stream, size_t chunk, size_t limit = SIZE_MAX) {
    std::vector<Picture> out;
    const size_t step = chunk ? chunk : stream.size();
    for (size_t at = 0; at < stream.size(); at += step) {
      const size_t n = std::min(step, stream.size() - at);
      EXPECT_EQ(NQ_MVR_InputData(h_, stream.data() + at, uint32_t(n)), 1);
      DecodedFrame f{};
      while (out.size() < limit && NQ_MVR_GetOneFrame(h_, &f) == 1)
        if (f.kind == NQ_MVR_FRAME_VIDEO) out.push_back(PictureOf(f));
    }
    return out;
  }

 private:
  NQ_MVR_Handle* h_ = nullptr;
};

std::vector<Picture> DecodeThroughHandle(const Bytes& stream, size_t chunk, uint32_t throwB) {
  Handle h;
  EXPECT_EQ(NQ_MVR_SetThrowBFrameNum(h.get(), throwB), 0);
  return h.Decode(stream, chunk);
}

std::vector<Picture> Expected(const VariantStream& stream, const std::vector<std::string>& md5s,
                              uint32_t throwB, size_t firstGroup = 0) {
  std::vector<Picture> out;
  for (const ExpectedPicture& e : ExpectedVariantPictures(stream, md5s, throwB, firstGroup))
    out.push_back({e.frameNumber, e.md5});
  return out;
}

struct Fixture {
  std::string name;
  VariantStream stream;
  std::vector<std::string> reference;
};

std::vector<Fixture> LoadFixtures() {
  std::vector<Fixture> out;
  for (const std::string& name : ListVariantFixtures(kDir)) {
    Fixture f{name, {}, {}};
    std::string error;
    EXPECT_TRUE(LoadVariantFixture(kDir, name, &f.stream, &f.reference, &error)) << name << ": " << error;
    out.push_back(std::move(f));
  }
  EXPECT_FALSE(out.empty());
  return out;
}

TEST(H264GroupStream, EveryPictureBitExactForEveryThrowBCount) {
  for (const Fixture& f : LoadFixtures()) {
    SCOPED_TRACE(f.name);
    const Bytes bytes = WriteStream(f.stream);
    for (uint32_t throwB : {0u, 1u, 2u}) {
      SCOPED_TRACE(testing::Message() << "throw-b " << throwB);
      EXPECT_EQ(DecodeThroughHandle(bytes, 1000, throwB), Expected(f.stream, f.reference, throwB));
    }
  }
}

TEST(H264GroupStream, ChunkSizeDoesNotChangeThePictures) {
  for (const Fixture& f : LoadFixtures()) {
    SCOPED_TRACE(f.name);
    const Bytes bytes = WriteStream(f.stream);
    for (size_t chunk : {size_t(1), size_t(0)})
      EXPECT_EQ(DecodeThroughHandle(bytes, chunk, 0), Expected(f.stream, f.reference, 0)) << chunk;
  }
}

TEST(H264GroupStream, EncipheredVideoDecodesWithTheKey) {
  for (const Fixture& f : LoadFixtures()) {
    SCOPED_TRACE(f.name);
    Handle h;
    ASSERT_EQ(NQ_MVR_SetSecretKey(h.get(), 1, kKey, 128), 1);
    EXPECT_EQ(h.Decode(WriteStream(f.stream, {.encipher = true}), 4096), Expected(f.stream, f.reference, 0));
  }
}

// Clearing after the first pictures drops what is pending and every group up
// to the next key group; from there the pictures are exact again.
TEST(H264GroupStream, ClearBufferResumesExactAtTheNextKeyGroup) {
  int checked = 0;
  for (const Fixture& f : LoadFixtures()) {
    const std::vector<VariantGroup>& groups = f.stream.groups;
    size_t nextKey = 2;
    while (nextKey < groups.size() && groups[nextKey].groupMode != GROUP_MODE_KEY) ++nextKey;
    if (nextKey >= groups.size()) continue;
    SCOPED_TRACE(f.name);
    ++checked;
    Handle h;
    const std::vector<Picture> all = Expected(f.stream, f.reference, 0);
    EXPECT_EQ(h.Decode(WriteStream(f.stream, {.lastGroup = 2}), 0, 2),
              std::vector<Picture>(all.begin(), all.begin() + 2));
    ASSERT_EQ(NQ_MVR_ClearBuffer(h.get()), 1);
    EXPECT_EQ(h.Decode(WriteStream(f.stream, {.firstGroup = 2}), 1000), Expected(f.stream, f.reference, 0, nextKey));
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace nqmvr::test
