// Bit reader and Exp-Golomb codes at their edge values; NAL extraction.
#include "common/bit_reader.h"

#include <gtest/gtest.h>

#include <vector>

#include "codec/h264v/nal.h"

namespace nqmvr::h264v {
namespace {

TEST(BitReaderTest, ExpGolombEdgeValues) {
  struct Case {
    std::vector<uint8_t> bytes;
    uint32_t ue;
    uint32_t bits;
  };
  const Case cases[] = {
      {{0x80}, 0, 1},                          // 1
      {{0x40}, 1, 3},                          // 010
      {{0x60}, 2, 3},                          // 011
      {{0x38}, 6, 5},                          // 00111
      {{0x00, 0x80, 0x00}, 255, 17},           // 8 zeros, 1, eight bits 0
      {{0x00, 0x01, 0xFF, 0xFE}, 65534, 31},   // 15 zeros, 1, 15 ones
      {{0x00, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFFu - 1, 63},
      {{0x00, 0x00, 0x00, 0x00, 0xFF}, 0xFFFFFFFFu, 32},  // no code: 32 zeros
  };
  for (const Case& c : cases) {
    MsbBitReader br;
    br.reset(c.bytes.data(), uint32_t(c.bytes.size()));
    EXPECT_EQ(br.read_ue(), c.ue);
    EXPECT_EQ(uint32_t(br.pos), c.bits) << c.ue;
  }
  const uint8_t se[] = {0x4C};  // 010 011
  MsbBitReader br;
  br.reset(se, 1);
  EXPECT_EQ(br.read_se(), 1);
  EXPECT_EQ(br.read_se(), -1);
}

TEST(BitReaderTest, ReadsPastTheEndAreZeroAndDetected) {
  const uint8_t data[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xAB};
  std::vector<uint8_t> exact(data, data + 6);  // reads stay inside these bytes
  MsbBitReader br;
  br.reset(exact.data(), 6);
  br.skip(4);
  EXPECT_EQ(br.read(25), 0x1FFFFFFu);
  EXPECT_EQ(br.read(11), 0x7FFu);
  EXPECT_EQ(br.read(8), 0xABu);
  EXPECT_FALSE(br.overrun());
  EXPECT_EQ(br.read(1), 0u);
  EXPECT_TRUE(br.overrun());
  // Far past the end everything stays zero.
  for (int i = 0; i < 100; ++i) EXPECT_EQ(br.read(25), 0u);
  // An empty reader reads zeros.
  br.reset(exact.data(), 0);
  EXPECT_EQ(br.read_ue(), 0xFFFFFFFFu);
  EXPECT_TRUE(br.overrun());
}

TEST(NalTest, StartCodes) {
  const std::vector<uint8_t> at0 = {0, 0, 0, 1};
  EXPECT_EQ(H264_findStartCode(at0.data(), 4), 0);
  EXPECT_EQ(H264_findStartCode(at0.data(), 3), -1);  // fewer than four bytes
  // A start code within the last five bytes is not found (other than at 0).
  const std::vector<uint8_t> late = {9, 9, 9, 0, 0, 0, 1, 7};
  EXPECT_EQ(H264_findStartCode(late.data(), 8), -1);
  EXPECT_EQ(H264_findStartCode(late.data(), 9 - 0), 3);  // one more byte behind
  const std::vector<uint8_t> three = {0, 0, 1, 0x65, 0, 0, 0, 0, 0};
  EXPECT_EQ(H264_findStartCode(three.data(), 9), -1);  // 3-byte codes aren't recognised
}

TEST(NalTest, EmulationPreventionRemovedInPlace) {
  std::vector<uint8_t> b = {0, 0, 3, 0, 0, 3, 1};
  EXPECT_EQ(H264_removeEmulationBytes(b.data(), 7), 5);
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 5), (std::vector<uint8_t>{0, 0, 0, 0, 1}));
  // The byte after a removed 03 plays no part; the zero count restarts.
  std::vector<uint8_t> c = {0, 0, 3, 3, 0, 0, 0, 3, 9};
  EXPECT_EQ(H264_removeEmulationBytes(c.data(), 9), 7);
  EXPECT_EQ(std::vector<uint8_t>(c.begin(), c.begin() + 7),
            (std::vector<uint8_t>{0, 0, 3, 0, 0, 0, 9}));
}

TEST(NalTest, SliceSearchSkipsOtherUnits) {
  std::vector<uint8_t> p = {0, 0, 0, 1, 0x06, 0xAA, 0xBB, 0, 0, 0, 1, 0x65, 0x88, 0, 0, 3, 1, 0x44, 0x55};
  EXPECT_EQ(H264_findSliceNAL(p.data(), int32_t(p.size())), 12);
  EXPECT_EQ(p[12], 0x88);
  EXPECT_EQ(p[15], 1);  // the 03 is gone
  std::vector<uint8_t> none = {0, 0, 0, 1, 0x67, 1, 2, 3, 4, 5};
  EXPECT_EQ(H264_findSliceNAL(none.data(), int32_t(none.size())), -1);
  // A start code in the last four bytes has no NAL header byte inside the
  // payload: no slice (the 0x65 behind the payload is never read).
  struct Tail {
    std::vector<uint8_t> bytes;
    int32_t length;
  };
  for (Tail t : {Tail{{0, 0, 0, 1, 0x65}, 4}, Tail{{0, 0, 0, 1, 0x06, 0, 0, 0, 1, 0x65}, 9}}) {
    EXPECT_EQ(H264_findSliceNAL(t.bytes.data(), t.length), -1) << t.length;
    uint8_t* d = t.bytes.data();
    uint32_t l = uint32_t(t.length);
    EXPECT_EQ(H264_skipToSliceData(&d, &l, 90), -1) << t.length;
    EXPECT_EQ(l, uint32_t(t.length));
  }
  uint8_t* data = p.data();
  uint32_t len = 19;
  EXPECT_EQ(H264_skipToSliceData(&data, &len, 20), 0);
  EXPECT_EQ(len, 19u);
}

}  // namespace
}  // namespace nqmvr::h264v
