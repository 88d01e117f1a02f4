// Bare H.264 through the exported functions: the x264 fixtures' slices
// rewritten into syntax "90" and written as an elementary stream, cut by the
// elementary-stream parser, decoded by the H.264 adapter and decoder B.
// Every picture must equal ffmpeg's decode of the original x264 stream, with
// the frame numbers, time stamps and sizes the parser makes up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "nqmvr.h"
#include "support/group_stream_writer.h"
#include "support/md5.h"
#include "support/variant_es_stream.h"

namespace nqmvr::test {
namespace {

const std::string kVariantDir = std::string(NQMVR_TEST_DATA_DIR) + "/h264v";
const std::string kEsDir = std::string(NQMVR_TEST_DATA_DIR) + "/h264es";

struct Picture {
  int32_t frameNumber;
  uint32_t timeStampMs;
  uint32_t width, height, rate;
  std::string md5;  // over Y, Cb, Cr
  bool operator==(const Picture&) const = default;
};

void PrintTo(const Picture& p, std::ostream* os) {
  *os << "#" << p.frameNumber << " " << p.timeStampMs << "ms " << p.width << "x" << p.height << "@" << p.rate
      << " " << p.md5;
}

Picture PictureOf(const DecodedFrame& f) {
  return {f.frameNumber, f.timeStampMs, f.format0, f.format1, f.format2, PictureMd5(f.data, f.format0, f.format1)};
}

class Handle {
 public:
  explicit Handle(uint16_t videoFormat) {
    MediaHeaderBytes header =
        MakeMediaHeader(NewMediaHeader{.systemFormat = SYSTEM_ELEMENTARY, .videoFormat = videoFormat});
    EXPECT_EQ(NQ_MVR_CreateHandle(header.data(), 0, 0, &h_), 1);
  }
  ~Handle() { NQ_MVR_DestroyHandle(h_); }
  NQ_MVR_Handle* get() { return h_; }

  // Feeds `stream` in chunks of `chunk` bytes (0: whole), taking the
  // pictures out as they come.
  std::vector<Picture> Decode(const Bytes& stream, size_t chunk) {
    std::vector<Picture> out;
    const size_t step = chunk ? chunk : stream.size();
    for (size_t at = 0; at < stream.size(); at += step) {
      const size_t n = std::min(step, stream.size() - at);
      EXPECT_EQ(NQ_MVR_InputData(h_, stream.data() + at, uint32_t(n)), 1);
      DecodedFrame f{};
      while (NQ_MVR_GetOneFrame(h_, &f) == 1)
        if (f.kind == NQ_MVR_FRAME_VIDEO) out.push_back(PictureOf(f));
    }
    return out;
  }

 private:
  NQ_MVR_Handle* h_ = nullptr;
};

struct Fixture {
  std::string name;
  VariantStream stream;
  std::vector<std::string> reference;
};

std::vector<Fixture> LoadFixtures(const std::string& dir) {
  std::vector<Fixture> out;
  for (const std::string& name : ListVariantFixtures(dir)) {
    Fixture f{name, {}, {}};
    std::string error;
    EXPECT_TRUE(LoadVariantFixture(dir, name, &f.stream, &f.reference, &error)) << name << ": " << error;
    out.push_back(std::move(f));
  }
  EXPECT_FALSE(out.empty()) << dir;
  return out;
}

// Frame numbers from 1, time stamps a frame interval apart from one
// interval on, the size the parser read (after its corrections).
std::vector<Picture> Expected(const Fixture& f, const VariantEsOptions& options, uint32_t rate) {
  std::vector<Picture> out;
  const uint32_t interval = 1000 / rate;
  int32_t n = 0;
  for (const std::string& md5 : ExpectedEsPictures(f.stream, f.reference, options)) {
    ++n;
    out.push_back({n, uint32_t(n) * interval, f.stream.width, f.stream.height, 1000 / interval, md5});
  }
  return out;
}

struct Layout {
  const char* name;
  VariantEsOptions options;
  uint32_t rate;
};

const Layout kLayouts[] = {
    {"parameter sets at every IDR", {}, 25},
    {"parameter sets once", {.parameterSetsAtEveryIdr = false}, 25},
    {"delimiters and SEI", {.delimiters = true, .sei = true}, 25},
    {"no B slices", {.bPictures = false}, 25},
    {"no end of stream", {.endOfStream = false}, 25},
    {"no B slices, no end of stream", {.bPictures = false, .endOfStream = false}, 25},
    {"timing 1001/60000", {.numUnitsInTick = 1001, .timeScale = 60000}, 29},
    {"timing 1000/100000", {.numUnitsInTick = 1000, .timeScale = 100000}, 50},
};

TEST(H264EsHandle, EveryPictureBitExactInEveryLayout) {
  for (const Fixture& f : LoadFixtures(kVariantDir)) {
    for (const Layout& l : kLayouts) {
      SCOPED_TRACE(f.name + ", " + l.name);
      for (uint16_t format : {uint16_t(VIDEO_H264_VARIANT), uint16_t(VIDEO_H264)}) {
        Handle h(format);
        EXPECT_EQ(h.Decode(WriteVariantEs(f.stream, l.options), 4096), Expected(f, l.options, l.rate));
      }
    }
  }
}

// A stream cut inside a group of pictures: its P pictures are dropped until
// the first I picture.
TEST(H264EsHandle, CutGroupStartsAtTheFirstIPicture) {
  int checked = 0;
  for (const Fixture& f : LoadFixtures(kVariantDir)) {
    const std::vector<VariantGroup>& groups = f.stream.groups;
    size_t firstP = 1;
    while (firstP < groups.size() && groups[firstP].groupMode == GROUP_MODE_KEY) ++firstP;
    size_t nextKey = firstP;
    while (nextKey < groups.size() && groups[nextKey].groupMode != GROUP_MODE_KEY) ++nextKey;
    if (nextKey >= groups.size()) continue;
    SCOPED_TRACE(f.name);
    ++checked;
    const VariantEsOptions options{.firstGroup = firstP};
    const std::vector<Picture> want = Expected(f, options, 25);
    // The P pictures ahead of the next I picture are not among them.
    EXPECT_EQ(want.size() + (nextKey - firstP), ExpectedEsPictures(f.stream, f.reference, {.firstGroup = firstP - 1}).size() - 1);
    Handle h(VIDEO_H264_VARIANT);
    EXPECT_EQ(h.Decode(WriteVariantEs(f.stream, options), 1000), want);
  }
  EXPECT_GT(checked, 0);
}

// Byte by byte, in odd chunks and at once: the same pictures.
TEST(H264EsHandle, ChunkSizeDoesNotChangeThePictures) {
  for (const Fixture& f : LoadFixtures(kVariantDir)) {
    SCOPED_TRACE(f.name);
    const VariantEsOptions options{.delimiters = true, .sei = true};
    const Bytes bytes = WriteVariantEs(f.stream, options);
    for (size_t chunk : {size_t(1), size_t(3), size_t(5), size_t(777), size_t(0)})
      EXPECT_EQ(Handle(VIDEO_H264).Decode(bytes, chunk), Expected(f, options, 25)) << chunk;
  }
}

// Pictures coded 176x128 and 800x608 without cropping: the parser reports
// 176x120 and 800x600, and the decoded picture is cropped to that, equal to
// ffmpeg's decode of the cropped x264 original.
TEST(H264EsHandle, SizeCorrectionsCropTheDecodedPicture) {
  std::vector<Fixture> fixtures = LoadFixtures(kEsDir);
  ASSERT_EQ(fixtures.size(), 2u);
  for (const Fixture& f : fixtures) {
    SCOPED_TRACE(f.name);
    EXPECT_TRUE((f.stream.width == 176 && f.stream.height == 120) ||
                (f.stream.width == 800 && f.stream.height == 600));
    for (size_t chunk : {size_t(1), size_t(0)})
      EXPECT_EQ(Handle(VIDEO_H264).Decode(WriteVariantEs(f.stream), chunk), Expected(f, {}, 25));
  }
}

// ClearBuffer in the middle of a stream: what was buffered is dropped, and
// from the next complete frame on (P frames at once: the key latch stays)
// pictures come out again.
TEST(H264EsHandle, ClearBufferKeepsTheKeyLatch) {
  const Fixture f = std::move(LoadFixtures(kVariantDir).front());
  const VariantEsOptions options{.bPictures = false};
  const Bytes bytes = WriteVariantEs(f.stream, options);
  const std::vector<Picture> all = Expected(f, options, 25);
  ASSERT_GE(all.size(), 4u);
  Handle h(VIDEO_H264);
  std::vector<Picture> got = h.Decode(Bytes(bytes.begin(), bytes.begin() + bytes.size() * 3 / 4), 0);
  ASSERT_GE(got.size(), 2u);
  ASSERT_LT(got.size(), all.size());
  ASSERT_EQ(NQ_MVR_ClearBuffer(h.get()), 1);
  // Fed again from its start, the stream decodes on: the frame numbers go
  // on from the last one handed over, the pictures are the stream's own.
  std::vector<Picture> again = h.Decode(bytes, 0);
  ASSERT_EQ(again.size(), all.size());
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(again[i].md5, all[i].md5) << i;
    EXPECT_EQ(again[i].frameNumber, int32_t(got.size() + i + 1)) << i;
  }
}

}  // namespace
}  // namespace nqmvr::test
