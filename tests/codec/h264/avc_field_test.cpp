// Decoder A's field pictures on crafted one-macroblock-wide streams: stacked
// fields, the second field of an I frame (decoded from the first field when
// it is coded as P, as an I field when it is coded as I), line-averaged
// fields, the field-wise copy out of the internal picture, and co-located
// shapes kept per parity.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "codec/h264/avc_context.h"
#include "codec/h264/avc_decoder.h"
#include "common/aligned_buffer.h"
#include "common/frame_records.h"
#include "support/avc_crafted_nal.h"
#include "support/h264v_jm20_writer.h"

namespace nqmvr {
namespace {

using test::Jm20BitWriter;

constexpr uint32_t kWidth = 16;

void Nal(std::vector<uint8_t>& out, uint8_t header, const Jm20BitWriter& w) {
  test::AppendAvcNal(out, header, w);
}

// SPS and PPS of a field-coded picture one macroblock wide with `fieldRows`
// macroblock rows per field.
void ParameterSets(std::vector<uint8_t>& out, uint32_t fieldRows) {
  Jm20BitWriter sps;
  sps.Put(77, 8);  // profile
  sps.Put(0, 8);
  sps.Put(30, 8);  // level
  sps.Ue(0);       // seq_parameter_set_id
  sps.Ue(0);       // log2_max_frame_num_minus4
  sps.Ue(0);       // pic_order_cnt_type
  sps.Ue(0);       // log2_max_pic_order_cnt_lsb_minus4
  sps.Ue(2);       // num_ref_frames
  sps.Put(0, 1);
  sps.Ue(0);              // one macroblock wide
  sps.Ue(fieldRows - 1);  // map units: field macroblock rows
  sps.Put(0, 1);          // frame_mbs_only_flag: fields
  sps.Put(0, 1);          // mb_adaptive_frame_field_flag
  sps.Put(1, 8);          // the rest, never read
  Nal(out, 0x67, sps);
  test::AppendAvcPps(out);
}

enum class Mb { kDcStep, kDcFlat, kPSkipAll, kP8x16, kBSkipAll };

// One field slice (slice_type 0 P, 1 B, 2 I) whose macroblocks are all of
// one kind: kDcStep I_16x16 DC with a luma DC level of 1 (each macroblock
// brighter than the one above), kDcFlat the same without coefficients,
// kP8x16 P 8x16 with zero vectors and no residual, the skip kinds one skip
// run over the field.
std::vector<uint8_t> FieldSlice(uint32_t sliceType, uint32_t frameNum, uint32_t bottom,
                                uint32_t poc, Mb kind, uint32_t rows, bool withSets) {
  std::vector<uint8_t> out;
  if (withSets) ParameterSets(out, rows);
  Jm20BitWriter w;
  w.Ue(0);  // first_mb_in_slice
  w.Ue(sliceType + 5);
  w.Ue(0);  // pic_parameter_set_id
  w.Put(frameNum, 4);
  w.Put(1, 1);  // field_pic_flag
  w.Put(bottom, 1);
  const bool idr = sliceType == 2 && frameNum == 0;
  if (idr) w.Ue(0);  // idr_pic_id
  w.Put(poc, 4);
  if (sliceType == 1) w.Put(0, 1);  // direct_spatial_mv_pred_flag: temporal
  if (sliceType != 2) {
    w.Put(0, 1);                      // num_ref_idx_active_override_flag
    w.Put(0, 1);                      // ref_pic_list_reordering_flag_l0
    if (sliceType == 1) w.Put(0, 1);  // ..._l1
  }
  if (idr) w.Put(0, 2);
  else if (sliceType != 1) w.Put(0, 1);  // adaptive_ref_pic_marking_mode_flag
  w.Se(20);                              // slice QP 46
  for (uint32_t m = 0; m < rows; ++m) {
    switch (kind) {
      case Mb::kDcStep:
      case Mb::kDcFlat:
        w.Ue(3);  // I_16x16, DC, no coded AC or chroma
        w.Ue(0);  // intra_chroma_pred_mode DC
        w.Se(0);  // mb_qp_delta
        if (kind == Mb::kDcStep) {
          w.Put(1, 2);  // coeff_token: one coefficient, a trailing one
          w.Put(0, 1);  // + sign
          w.Put(1, 1);  // total_zeros 0
        } else {
          w.Put(1, 1);  // no coefficients
        }
        break;
      case Mb::kP8x16:
        w.Ue(0);  // mb_skip_run
        w.Ue(2);  // P_L0_L0_8x16
        for (int k = 0; k < 4; ++k) w.Se(0);
        w.Ue(0);  // coded_block_pattern 0
        break;
      case Mb::kPSkipAll:
      case Mb::kBSkipAll:
        if (m == 0) w.Ue(rows);
        break;
    }
  }
  w.Put(1, 1);  // stop bit
  const bool reference = sliceType != 1;
  Nal(out, uint8_t((reference ? 0x60 : 0x00) | (idr ? 5 : 1)), w);
  return out;
}

// A frame record of two fields (or one when `second` is empty).
std::vector<uint8_t> FieldRecord(uint16_t frameType, const std::vector<uint8_t>& first,
                                 const std::vector<uint8_t>& second, uint32_t extraFlags = 0) {
  FrameHeader h{};
  h.frameType = frameType;
  h.encoderVersion = 7;
  h.encoderFlags = 0x15 | 0x20 | extraFlags;
  h.qp = 15;
  h.lfIdc = 2;
  h.secondFieldOffset = second.empty() ? 0 : uint32_t(first.size());
  h.payloadLength = uint32_t(first.size() + second.size());
  std::vector<uint8_t> out(FrameHeader::kSize);
  h.Write(out.data());
  out.insert(out.end(), first.begin(), first.end());
  out.insert(out.end(), second.begin(), second.end());
  return out;
}

struct FieldDecoder {
  H264DecParam param{};
  AlignedBuffer block, pictures;
  AvcContext* ctx = nullptr;
  uint32_t height;

  explicit FieldDecoder(uint32_t h) : height(h) {
    param.width = kWidth;
    param.height = h;
    param.interlaced = 1;
    param.deblockB = 1;
    AVC_GetMemSize(&param);
    if (!param.memSize || !block.reset(param.memSize)) return;
    param.memory = block.data();
    ctx = AVC_Create(&param);
    pictures.reset(size_t(kWidth) * h * 9 / 2);
    std::memset(pictures.data(), 0x11, size_t(kWidth) * h * 9 / 2);
  }
  int Decode(std::vector<uint8_t> records, uint32_t mode) {
    return AVC_DecodeGroupToBuffer(ctx, records.data(), uint32_t(records.size()), mode,
                                   pictures.data());
  }
  // Luma sample (x, y) of output picture k.
  uint8_t Luma(int k, uint32_t x, uint32_t y) const {
    return pictures.data()[size_t(k) * kWidth * height * 3 / 2 + size_t(y) * kWidth + x];
  }
  std::vector<uint8_t> LumaRow(int k, uint32_t y) const {
    std::vector<uint8_t> r(kWidth);
    for (uint32_t x = 0; x < kWidth; ++x) r[x] = Luma(k, x, y);
    return r;
  }
};

constexpr uint32_t kRows = 15;  // 16x480: 240 rows per field

std::vector<uint8_t> StepTopField() { return FieldSlice(2, 0, 0, 0, Mb::kDcStep, kRows, true); }

TEST(AvcFields, SecondFieldOfAnIFrameCodedAsPPredictsFromTheFirst) {
  FieldDecoder dec(480);
  ASSERT_NE(dec.ctx, nullptr);
  const auto bottom = FieldSlice(0, 0, 1, 1, Mb::kPSkipAll, kRows, false);
  ASSERT_EQ(dec.Decode(FieldRecord(FRAME_TYPE_I, StepTopField(), bottom), GROUP_MODE_KEY), 1);
  // Stacked: top field rows 0..239, bottom field rows 240..479; the skipped
  // bottom field copies the top field (zero vectors, nothing to filter).
  EXPECT_NE(dec.LumaRow(0, 8), dec.LumaRow(0, 200));
  for (uint32_t y = 0; y < 240; ++y) ASSERT_EQ(dec.LumaRow(0, y), dec.LumaRow(0, 240 + y)) << y;
}

TEST(AvcFields, SecondFieldOfAnIFrameCodedAsIStaysIntra) {
  FieldDecoder dec(480);
  ASSERT_NE(dec.ctx, nullptr);
  const auto bottom = FieldSlice(2, 0, 1, 1, Mb::kDcFlat, kRows, false);
  ASSERT_EQ(dec.Decode(FieldRecord(FRAME_TYPE_I, StepTopField(), bottom), GROUP_MODE_KEY), 1);
  EXPECT_GT(dec.Luma(0, 0, 8), 128);
  for (uint32_t y = 240; y < 480; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) ASSERT_EQ(dec.Luma(0, x, y), 128) << x << " " << y;
  // The intra bottom field became the bottom anchor: a skipped P frame after
  // it repeats both fields.
  const auto pTop = FieldSlice(0, 1, 0, 4, Mb::kPSkipAll, kRows, false);
  const auto pBottom = FieldSlice(0, 1, 1, 5, Mb::kPSkipAll, kRows, false);
  std::vector<uint8_t> before(dec.pictures.data(), dec.pictures.data() + kWidth * 480);
  ASSERT_EQ(dec.Decode(FieldRecord(FRAME_TYPE_P, pTop, pBottom), GROUP_MODE_ANCHOR), 1);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), dec.pictures.data()));
}

TEST(AvcFields, SingleFieldRecordsAreLineAveraged) {
  FieldDecoder dec(480);
  ASSERT_NE(dec.ctx, nullptr);
  ASSERT_EQ(dec.Decode(FieldRecord(FRAME_TYPE_I, StepTopField(), {}, 0x80), GROUP_MODE_KEY), 1);
  for (uint32_t y = 0; y + 1 < 240; ++y)
    for (uint32_t x = 0; x < kWidth; ++x)
      ASSERT_EQ(dec.Luma(0, x, 240 + y), (dec.Luma(0, x, y) + dec.Luma(0, x, y + 1) + 1) >> 1)
          << x << " " << y;
  EXPECT_EQ(dec.LumaRow(0, 479), dec.LumaRow(0, 239));
}

// 16x1080: fields of 544 coded rows decoded into the internal picture; the
// first 540 rows of each field go out, the top field above the bottom one.
TEST(AvcFields, InternalPictureIsCopiedOutFieldByField) {
  FieldDecoder dec(1080);
  ASSERT_NE(dec.ctx, nullptr);
  ASSERT_NE(dec.ctx->cropY, nullptr);
  const auto top = FieldSlice(2, 0, 0, 0, Mb::kDcStep, 34, true);
  const auto bottom = FieldSlice(2, 0, 1, 1, Mb::kDcFlat, 34, false);
  ASSERT_EQ(dec.Decode(FieldRecord(FRAME_TYPE_I, top, bottom), GROUP_MODE_KEY), 1);
  for (uint32_t y = 0; y < 540; ++y)
    ASSERT_EQ(0, std::memcmp(&dec.pictures.data()[size_t(y) * kWidth],
                             dec.ctx->cropY + size_t(y) * kWidth, kWidth))
        << y;
  EXPECT_GT(dec.Luma(0, 0, 539), 128);
  for (uint32_t y = 540; y < 1080; ++y) ASSERT_EQ(dec.Luma(0, 3, y), 128) << y;
}

// The co-located shapes of a B field come from the last P field of its own
// parity: the top P field is 8x16, the bottom one skipped.
TEST(AvcFields, CoLocatedShapesArePerParity) {
  FieldDecoder dec(480);
  ASSERT_NE(dec.ctx, nullptr);
  const auto iBottom = FieldSlice(0, 0, 1, 1, Mb::kPSkipAll, kRows, false);
  ASSERT_EQ(dec.Decode(FieldRecord(FRAME_TYPE_I, StepTopField(), iBottom), GROUP_MODE_KEY), 1);
  std::vector<uint8_t> group = FieldRecord(FRAME_TYPE_P, FieldSlice(0, 1, 0, 8, Mb::kP8x16, kRows, false),
                                           FieldSlice(0, 1, 1, 9, Mb::kPSkipAll, kRows, false));
  // The B record decodes its top field only (the single-field bit).
  const std::vector<uint8_t> b =
      FieldRecord(FRAME_TYPE_B, FieldSlice(1, 2, 0, 4, Mb::kBSkipAll, kRows, false), {}, 0x80);
  group.insert(group.end(), b.begin(), b.end());
  ASSERT_EQ(dec.Decode(group, GROUP_MODE_ANCHOR_1B), 2);
  for (uint32_t m = 0; m < kRows; ++m) EXPECT_EQ(dec.ctx->mbInfo[m], 0x0402) << m;
}

}  // namespace
}  // namespace nqmvr
