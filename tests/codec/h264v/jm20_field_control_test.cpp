// Frame and field control with syntax "20" pictures: single-field frames
// with and without keepSingleField, the bottom field of an e-frame I, and
// the e-frame state across a B picture.
#include <gtest/gtest.h>

#include <cstring>

#include "jm20_test_support.h"

namespace nqmvr::h264v {
namespace {

using jm20test::Concat;
using jm20test::Decoder;
using jm20test::Messages;
using test::Jm20PictureWriter;
using test::Jm20Record;
using test::Jm20Residual;
using test::Jm20Stream;

// An interlaced decoder needs at least 480 rows: 240-row fields.
constexpr int kW = 48, kFieldH = 240;
constexpr int kMbs = (kW / 16) * (kFieldH / 16);
constexpr uint32_t FIELDS = 0x20, E_FRAME = 0x40, SINGLE = 0x80;
// QP -8 with loop-filter mode 0: alpha 0, nothing is deblocked.
constexpr int8_t kQp = -8;

// Intra 16x16 DC macroblocks; with `pattern` the first one carries DC levels
// giving +k (or +15 - k with `reversed`) in block k.
std::vector<uint8_t> IntraField(Jm20Stream* s, int32_t picType, bool pattern, bool reversed = false) {
  Jm20PictureWriter w(s, picType, 0, kQp);
  for (int m = 0; m < kMbs; ++m) {
    Jm20Residual r;
    if (pattern && m == 0)
      for (int k = 0; k < 16; ++k) r.c[16 * k] = int16_t(64 * (reversed ? 15 - k : k));
    w.Intra16x16(0, r);
  }
  EXPECT_TRUE(w.ok());
  return w.Finish();
}

std::vector<uint8_t> SkipField(Jm20Stream* s) {
  Jm20PictureWriter w(s, test::JM20_PIC_P, 0, kQp);
  for (int m = 0; m < kMbs; ++m) w.Skip();
  return w.Finish();
}

// A frame record of one or two fields.
std::vector<uint8_t> FrameRecord(uint16_t type, uint32_t flags, const std::vector<uint8_t>& top,
                                 const std::vector<uint8_t>& bottom = {}) {
  std::vector<uint8_t> rec = Jm20Record(type, flags, kQp, 0, Concat({top, bottom}));
  FrameHeader h = FrameHeader::Read(rec.data());
  h.secondFieldOffset = bottom.empty() ? 0 : uint32_t(top.size());
  h.Write(rec.data());
  return rec;
}

// Decoder of an interlaced picture (two fields stacked in the output: the
// bottom field from row kFieldH).
struct FieldDecoder : Decoder {
  Jm20Stream top{kW, kFieldH}, bottom{kW, kFieldH};
  FieldDecoder() : Decoder(kW, 2 * kFieldH, 0, 1) {}
};

// 128 + k in block k of the first macroblock of the field from row0.
void ExpectPattern(const Decoder& d, int row0) {
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(d.Y(0, x, row0 + y), 128 + 4 * (y / 4) + x / 4) << x << "," << y;
}

// A two-field P after a single-field P: without keepSingleField the bottom
// field is decoded (each frame's bit 7 speaks for itself); with it, the
// single-field setting sticks and the bottom rows keep the caller's bytes.
TEST(Jm20FieldControl, SingleFieldStickinessFollowsKeepSingleField) {
  for (uint32_t keep : {0u, 1u}) {
    SCOPED_TRACE(keep);
    FieldDecoder d;
    ASSERT_NE(d.ctx, nullptr);
    ASSERT_EQ(H264Dec_SetKeepSingleField(d.ctx, keep), 1);
    Messages m;
    ASSERT_EQ(d.Decode(FrameRecord(FRAME_TYPE_I, FIELDS, IntraField(&d.top, test::JM20_PIC_I, false),
                                   IntraField(&d.bottom, test::JM20_PIC_P, false)),
                       GROUP_MODE_KEY),
              1)
        << m.Text();
    ASSERT_EQ(d.Decode(FrameRecord(FRAME_TYPE_P, FIELDS | SINGLE, SkipField(&d.top)), GROUP_MODE_ANCHOR), 1)
        << m.Text();
    EXPECT_EQ(d.ctx->singleField, 1u);
    std::memset(d.pictures.data(), 0xEE, size_t(kW) * 2 * kFieldH * 3 / 2);
    ASSERT_EQ(d.Decode(FrameRecord(FRAME_TYPE_P, FIELDS, SkipField(&d.top),
                                   IntraField(&d.bottom, test::JM20_PIC_P, true)),
                       GROUP_MODE_ANCHOR),
              1)
        << m.Text();
    EXPECT_EQ(d.ctx->singleField, keep);
    for (int x = 0; x < kW; ++x) EXPECT_EQ(d.Y(0, x, 0), 128) << x;
    if (keep) {
      for (int y = kFieldH; y < 2 * kFieldH; ++y)
        for (int x = 0; x < kW; ++x) ASSERT_EQ(d.Y(0, x, y), 0xEE) << x << "," << y;
    } else {
      ExpectPattern(d, kFieldH);
    }
  }
}

// The bottom field of an e-frame I is predicted from its own top field: no
// e-frame pre-swap of the bottom field's reference pair (which would predict
// it from the bottom field before).
TEST(Jm20FieldControl, BottomFieldOfAnEFrameIIsNotPreSwapped) {
  FieldDecoder d;
  ASSERT_NE(d.ctx, nullptr);
  Messages m;
  ASSERT_EQ(d.Decode(FrameRecord(FRAME_TYPE_I, FIELDS, IntraField(&d.top, test::JM20_PIC_I, false),
                                 IntraField(&d.bottom, test::JM20_PIC_P, true)),
                     GROUP_MODE_KEY),
            1)
      << m.Text();
  ExpectPattern(d, kFieldH);
  ASSERT_EQ(d.Decode(FrameRecord(FRAME_TYPE_I, FIELDS | E_FRAME, IntraField(&d.top, test::JM20_PIC_I, true, true),
                                 SkipField(&d.bottom)),
                     GROUP_MODE_KEY),
            1)
      << m.Text();
  EXPECT_EQ(d.ctx->eFrameMode, 1u);
  EXPECT_EQ(d.Y(0, 0, 0), 128 + 15);
  for (int y = 0; y < kFieldH; ++y)
    for (int x = 0; x < kW; ++x) ASSERT_EQ(d.Y(0, x, kFieldH + y), d.Y(0, x, y)) << x << "," << y;
}

// e-I, then a B, then an e-P: the B ends the frame with state 0, so the
// e-P does not end the mode (it would straight after the e-I).
TEST(Jm20FieldControl, BBetweenEAnchorAndNextPLeavesStateZero) {
  for (bool withB : {false, true}) {
    SCOPED_TRACE(withB);
    Decoder d(kW, kFieldH);
    Jm20Stream s(kW, kFieldH);
    Messages m;
    std::vector<uint8_t> group = FrameRecord(FRAME_TYPE_I, E_FRAME, IntraField(&s, test::JM20_PIC_I, true));
    if (withB) group = Concat({group, FrameRecord(FRAME_TYPE_B, 0, IntraField(&s, test::JM20_PIC_B, false))});
    ASSERT_EQ(d.Decode(group, withB ? GROUP_MODE_ANCHOR_1B : GROUP_MODE_KEY), withB ? 2 : 1) << m.Text();
    EXPECT_EQ(d.ctx->eFrameState, withB ? 0u : 2u);
    EXPECT_EQ(d.ctx->eFrameMode, 1u);
    ASSERT_EQ(d.Decode(FrameRecord(FRAME_TYPE_P, E_FRAME, SkipField(&s)), GROUP_MODE_ANCHOR), 1) << m.Text();
    EXPECT_EQ(d.ctx->eFrameMode, withB ? 1u : 0u);
    EXPECT_EQ(d.ctx->eFrameState, withB ? 2u : 0u);
  }
}

}  // namespace
}  // namespace nqmvr::h264v
