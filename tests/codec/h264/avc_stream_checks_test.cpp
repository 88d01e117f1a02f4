// What decoder A refuses: streams outside its subset (made by x264), crafted
// one-macroblock pictures whose intra modes need missing neighbours, CAVLC
// blocks that run past their end, parameter sets with out-of-range fields,
// record chains that claim more than the group holds, and blocks too small
// for the layout.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codec/h264/avc_internal.h"
#include "common/aligned_buffer.h"
#include "support/avc_test_stream.h"
#include "support/avc_crafted_nal.h"
#include "support/h264v_jm20_writer.h"

namespace nqmvr {
namespace {

using test::Jm20BitWriter;

const std::string kDir = std::string(NQMVR_TEST_DATA_DIR) + "/h264";

struct Decoder {
  H264DecParam param{};
  AlignedBuffer block;
  AlignedBuffer pictures;
  AvcContext* ctx = nullptr;

  Decoder(uint32_t w, uint32_t h) {
    param.width = w;
    param.height = h;
    param.deblockB = 1;
    AVC_GetMemSize(&param);
    if (!param.memSize || !block.reset(param.memSize)) return;
    param.memory = block.data();
    ctx = AVC_Create(&param);
    pictures.reset(size_t(w) * h * 9 / 2);
  }
  int Decode(std::vector<uint8_t>& records, uint32_t mode) {
    return AVC_DecodeGroupToBuffer(ctx, records.data(), uint32_t(records.size()), mode,
                                   pictures.data());
  }
};

// Every group of the stream through a decoder of the given size (B frames
// not decoded); answers each group's result.
std::vector<int> DecodeAll(test::AvcStream& s, uint32_t w, uint32_t h) {
  Decoder dec(w, h);
  EXPECT_NE(dec.ctx, nullptr);
  std::vector<int> out;
  if (!dec.ctx) return out;
  AVC_SetBDecodeNum(dec.ctx, 0);
  for (test::AvcGroup& g : s.groups) out.push_back(dec.Decode(g.records, g.groupMode));
  return out;
}

TEST(AvcStreamChecks, StreamsOutsideTheSubsetFailTheirFirstPictureWithoutHarm) {
  // CABAC is read as CAVLC and the slices split the picture's data, so those
  // pictures fail in the macroblock loop; the others are refused by their SPS.
  for (const char* name : {"cabac", "i422", "sps_id1", "poc2", "slices2"}) {
    SCOPED_TRACE(name);
    std::vector<uint8_t> bytes;
    {
      FILE* f = std::fopen((kDir + "/refused/" + name + ".264").c_str(), "rb");
      ASSERT_NE(f, nullptr);
      uint8_t buf[4096];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
      std::fclose(f);
    }
    test::AvcStream s;
    std::string error;
    ASSERT_TRUE(test::MakeAvcStream(bytes.data(), bytes.size(), &s, &error)) << error;
    const std::vector<int> results = DecodeAll(s, 176, 144);
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results[0], 0);
  }
}

TEST(AvcStreamChecks, SizeOtherThanTheCreatedOneIsRefusedBySps) {
  test::AvcStream s;
  std::vector<test::AvcReference> ref;
  std::string error;
  ASSERT_TRUE(test::LoadAvcFixture(kDir, "qcif_b1_qp26", &s, &ref, &error)) << error;
  const std::vector<int> results = DecodeAll(s, 352, 288);
  ASSERT_FALSE(results.empty());
  EXPECT_EQ(results[0], 0);
}

// ---- One-macroblock pictures ----------------------------------------------

void Nal(std::vector<uint8_t>& out, uint8_t header, const Jm20BitWriter& w) {
  test::AppendAvcNal(out, header, w);
}

// SPS and PPS of a 16x16 picture; log2_max_frame_num and
// log2_max_pic_order_cnt_lsb minus 4 as given.
void ParameterSets(std::vector<uint8_t>& out, uint32_t frameNumMinus4 = 0,
                   uint32_t pocMinus4 = 0, uint32_t sliceGroupsMinus1 = 0) {
  Jm20BitWriter sps;
  sps.Put(66, 8);  // profile
  sps.Put(0, 8);
  sps.Put(30, 8);  // level
  sps.Ue(0);       // seq_parameter_set_id
  sps.Ue(frameNumMinus4);
  sps.Ue(0);  // pic_order_cnt_type
  sps.Ue(pocMinus4);
  sps.Ue(1);  // num_ref_frames
  sps.Put(0, 1);
  sps.Ue(0);  // one macroblock wide
  sps.Ue(0);  // and high
  sps.Put(1, 1);
  sps.Put(1, 8);  // the rest, never read
  Nal(out, 0x67, sps);
  test::AppendAvcPps(out, sliceGroupsMinus1);
}

// An IDR I slice (slice_type 7 unless given) at slice QP 26 + qpDelta whose
// one macroblock the caller writes.
Jm20BitWriter SliceHeader(uint32_t sliceType = 7, int32_t qpDelta = 0) {
  Jm20BitWriter w;
  w.Ue(0);  // first_mb_in_slice
  w.Ue(sliceType);
  w.Ue(0);      // pic_parameter_set_id
  w.Put(0, 4);  // frame_num
  w.Ue(0);      // idr_pic_id
  w.Put(0, 4);  // pic_order_cnt_lsb
  w.Put(0, 2);  // dec_ref_pic_marking
  w.Se(qpDelta);
  return w;
}

// The one macroblock as I_16x16 DC without residual.
void DcMacroblock(Jm20BitWriter& w) {
  w.Ue(3);      // I_16x16, DC, no coded blocks
  w.Ue(0);      // intra_chroma_pred_mode DC
  w.Se(0);      // mb_qp_delta
  w.Put(1, 1);  // DC block: no coefficients
}

std::vector<uint8_t> Record(const std::vector<uint8_t>& payload) {
  test::AvcPicture p;
  p.type = 'I';
  p.payload = payload;
  return test::AvcRecord(p);
}

// Options of the record around the crafted picture.
struct RecordOptions {
  int8_t lfIdc = 2;
  uint16_t frameType = FRAME_TYPE_I;
  uint32_t sliceGroupsMinus1 = 0;
  uint32_t groupMode = GROUP_MODE_KEY;
  bool threeByteStartCodes = false;
};

int DecodeOneMacroblock(const Jm20BitWriter& slice, std::vector<uint8_t>* luma = nullptr,
                        const RecordOptions& o = {}) {
  std::vector<uint8_t> payload;
  ParameterSets(payload, 0, 0, o.sliceGroupsMinus1);
  Jm20BitWriter w = slice;
  w.Put(1, 1);  // stop bit
  Nal(payload, 0x65, w);
  if (o.threeByteStartCodes) {
    std::vector<uint8_t> cut;
    for (size_t i = 0; i < payload.size(); ++i)
      if (!(i + 3 < payload.size() && payload[i] == 0 && payload[i + 1] == 0 &&
            payload[i + 2] == 0 && payload[i + 3] == 1))
        cut.push_back(payload[i]);
    payload = cut;
  }
  std::vector<uint8_t> rec = Record(payload);
  rec[0] = uint8_t(o.frameType);
  rec[1] = uint8_t(o.frameType >> 8);
  rec[13] = uint8_t(o.lfIdc);
  Decoder dec(16, 16);
  EXPECT_NE(dec.ctx, nullptr);
  const int n = dec.Decode(rec, o.groupMode);
  if (luma) luma->assign(dec.pictures.data(), dec.pictures.data() + 16 * 16 * 3 / 2);
  return n;
}

TEST(AvcStreamChecks, TopLeftIntraModesThatNeedMissingNeighboursAreRefused) {
  struct Case {
    const char* what;
    uint32_t i16Type;  // 0: I_NxN with the 4x4 mode below in block 0
    int32_t mode4x4;
    int expected;
  };
  // I_16x16 mb_type 1 + (mode), cbp 0: vertical 0, horizontal 1, DC 2, plane 3.
  for (Case c : {Case{"16x16 vertical", 1, 0, 0}, Case{"16x16 horizontal", 2, 0, 0},
                 Case{"16x16 DC", 3, 0, 1}, Case{"16x16 plane", 4, 0, 0},
                 Case{"4x4 DC", 0, 2, 1}, Case{"4x4 vertical", 0, 0, 0},
                 Case{"4x4 horizontal", 0, 1, 0}, Case{"4x4 down left", 0, 3, 0},
                 Case{"4x4 horizontal up", 0, 8, 0}}) {
    SCOPED_TRACE(c.what);
    Jm20BitWriter w = SliceHeader();
    if (c.i16Type) {
      w.Ue(c.i16Type);
      w.Ue(0);       // intra_chroma_pred_mode DC
      w.Se(0);       // mb_qp_delta
      w.Put(1, 1);   // DC block: no coefficients
    } else {
      w.Ue(0);  // I_NxN
      // Block 0 takes the mode (predicted DC, 2); the others DC.
      if (c.mode4x4 == 2) {
        w.Put(1, 1);
      } else {
        w.Put(0, 1);
        w.Put(uint32_t(c.mode4x4 < 2 ? c.mode4x4 : c.mode4x4 - 1), 3);
      }
      for (int b = 1; b < 16; ++b) w.Put(1, 1);
      w.Ue(0);  // intra_chroma_pred_mode DC
      w.Ue(3);  // coded_block_pattern 0
    }
    std::vector<uint8_t> luma;
    EXPECT_EQ(DecodeOneMacroblock(w, &luma), c.expected);
    if (c.expected) {
      // Nothing to predict from: every sample is 128.
      for (uint8_t v : luma) ASSERT_EQ(v, 128);
    }
  }
}

TEST(AvcStreamChecks, ParameterSetsWithTooLongFieldsAreRefused) {
  for (uint32_t minus4 : {12u, 13u, 28u}) {
    for (int which = 0; which < 2; ++which) {
      SCOPED_TRACE(testing::Message() << "minus4 " << minus4 << " field " << which);
      std::vector<uint8_t> payload;
      ParameterSets(payload, which == 0 ? minus4 : 0, which == 1 ? minus4 : 0);
      Decoder dec(16, 16);
      ASSERT_NE(dec.ctx, nullptr);
      // The SPS is the first NAL unit: 5 bytes in.
      const int ok = avc_parse_sps(dec.ctx, payload.data() + 5, uint32_t(payload.size() - 5));
      EXPECT_EQ(ok, minus4 <= 12 ? 1 : 0);
      // A refused SPS leaves the start values (11 and 14).
      const bool ok12 = minus4 <= 12;
      EXPECT_EQ(dec.ctx->log2MaxFrameNum, !ok12 ? 11 : (which == 0 ? int32_t(minus4 + 4) : 4));
      EXPECT_EQ(dec.ctx->log2MaxPocLsb, !ok12 ? 14 : (which == 1 ? int32_t(minus4 + 4) : 4));
    }
  }
}

TEST(AvcStreamChecks, PictureLevelChecks) {
  struct Case {
    const char* what;
    uint32_t sliceType;
    int32_t qpDelta;
    RecordOptions options;
    int expected;
  };
  const Case cases[] = {
      {"the plain picture", 7, 0, {}, 1},
      {"slice_type 2", 2, 0, {}, 1},
      {"slice_type 3 (SP)", 3, 0, {}, 0},
      {"slice_type 9 (SI)", 9, 0, {}, 0},
      {"slice QP 4 (chroma QP below 6)", 7, -22, {}, 0},
      {"slice QP 6", 7, -20, {}, 1},
      {"slice QP 51", 7, 25, {}, 1},
      {"slice QP 52", 7, 26, {}, 0},
      {"lfIdc 3", 7, 0, {.lfIdc = 3}, 0},
      {"lfIdc -1", 7, 0, {.lfIdc = -1}, 1},
      {"frame type 0x1002", 7, 0, {.frameType = 0x1002}, 0},
      {"two slice groups", 7, 0, {.sliceGroupsMinus1 = 1}, 1},
      {"three slice groups", 7, 0, {.sliceGroupsMinus1 = 2}, 0},
      {"group mode 0x1002", 7, 0, {.groupMode = 0x1002}, 0},
      {"three-byte start codes", 7, 0, {.threeByteStartCodes = true}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Jm20BitWriter w = SliceHeader(c.sliceType, c.qpDelta);
    DcMacroblock(w);
    EXPECT_EQ(DecodeOneMacroblock(w, nullptr, c.options), c.expected);
  }
}

TEST(AvcStreamChecks, EmulationPreventionBytesAfterExactlyTwoZeros) {
  struct Case {
    std::vector<uint8_t> in, out;
  };
  for (const Case& c : {Case{{0, 0, 3, 0, 0, 3, 1}, {0, 0, 0, 0, 1}},
                        Case{{0, 0, 0, 3}, {0, 0, 0, 3}}, Case{{0, 3, 0, 0, 3}, {0, 3, 0, 0}},
                        Case{{0, 0, 3, 3}, {0, 0, 3}},
                        Case{{7, 0, 0, 3, 0, 0, 0, 3, 0, 0}, {7, 0, 0, 0, 0, 0, 3, 0, 0}},
                        Case{{3, 0, 0, 3, 0, 0, 3, 0, 0, 3}, {3, 0, 0, 0, 0, 0, 0}}}) {
    std::vector<uint8_t> d = c.in;
    const uint32_t kept = avc_remove_emulation(d.data(), uint32_t(d.size()));
    EXPECT_EQ(std::vector<uint8_t>(d.begin(), d.begin() + kept), c.out);
  }
}

// ---- CAVLC blocks ----------------------------------------------------------

struct BlockCase {
  const char* what;
  int32_t maxNumCoeff;
  std::vector<std::pair<uint32_t, int>> bits;  // value, length
  int expected;
};

TEST(AvcStreamChecks, CavlcBlocksThatRunPastTheirEndFail) {
  const std::vector<BlockCase> cases = {
      // TotalCoeff 1 (one trailing one): 01, sign 0, total_zeros 15: 000000001.
      {"1 + 15 zeros in 16", 16, {{1, 2}, {0, 1}, {1, 9}}, 1},
      {"1 + 15 zeros in 15", 15, {{1, 2}, {0, 1}, {1, 9}}, 0},
      // TotalCoeff 2 (two trailing ones): 001, signs, total_zeros 7: 0011,
      // then run_before 8 (00001) with only 7 zeros left.
      {"run beyond the zeros left", 16, {{1, 3}, {0, 2}, {3, 4}, {1, 5}}, 0},
      // The same with run_before 7 (0001): fits.
      {"run of all zeros left", 16, {{1, 3}, {0, 2}, {3, 4}, {1, 4}}, 1},
  };
  Decoder dec(16, 16);
  ASSERT_NE(dec.ctx, nullptr);
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.what);
    Jm20BitWriter w;
    for (auto [v, n] : c.bits) w.Put(v, n);
    w.Put(0xFFFF, 16);
    const std::vector<uint8_t> b = w.Bytes();
    dec.ctx->bits.reset(b.data(), uint32_t(b.size()));
    int16_t block[16] = {};
    int32_t count = -1;
    EXPECT_EQ(avc_read_block(dec.ctx, c.maxNumCoeff, 0, block, &count), c.expected);
    EXPECT_EQ(count, c.expected ? 2 - (c.bits[0].second == 2) : 0);
  }
}

// ---- Records and creation --------------------------------------------------

TEST(AvcStreamChecks, RecordsClaimingMoreThanTheGroupHoldsFail) {
  test::AvcStream s;
  std::vector<test::AvcReference> ref;
  std::string error;
  ASSERT_TRUE(test::LoadAvcFixture(kDir, "qcif_b1_qp26", &s, &ref, &error)) << error;
  Decoder dec(176, 144);
  ASSERT_NE(dec.ctx, nullptr);
  std::vector<uint8_t> rec = s.groups[0].records;
  // payloadLength one byte more than the group holds.
  const uint32_t length = uint32_t(rec.size() - FrameHeader::kSize + 1);
  std::memcpy(rec.data() + 16, &length, 4);
  EXPECT_EQ(dec.Decode(rec, GROUP_MODE_KEY), 0);
  // The group's length also bounds the chain: a group cut short fails too.
  std::vector<uint8_t> whole = s.groups[0].records;
  EXPECT_EQ(AVC_DecodeGroupToBuffer(dec.ctx, whole.data(), uint32_t(whole.size() - 1),
                                    GROUP_MODE_KEY, dec.pictures.data()),
            0);
  EXPECT_EQ(AVC_DecodeGroupToBuffer(dec.ctx, whole.data(), uint32_t(whole.size()), GROUP_MODE_KEY,
                                    dec.pictures.data()),
            1);
}

TEST(AvcStreamChecks, BlockTooSmallIsRefusedBeforeAnythingIsWritten) {
  H264DecParam p{};
  p.width = 352;
  p.height = 288;
  AVC_GetMemSize(&p);
  ASSERT_GT(p.memSize, 4096u);
  std::vector<uint8_t> block(p.memSize, 0x5A);
  p.memory = block.data();
  p.memSize -= 2048;  // enough for the record, not for the pictures
  EXPECT_EQ(AVC_Create(&p), nullptr);
  for (uint8_t v : block) ASSERT_EQ(v, 0x5A);
}

TEST(AvcStreamChecks, SizesWhoseProductsOverflowAreRefused) {
  for (uint32_t w : {0u, 8208u, 0xFFFFFFF0u}) {
    H264DecParam p{};
    p.width = w;
    p.height = 0x10000;
    AVC_GetMemSize(&p);
    EXPECT_EQ(p.memSize, 0u) << w;
  }
}

}  // namespace
}  // namespace nqmvr

namespace nqmvr {
namespace {

// The luma of the anchor at ref (bordered, stride W + 64) without its border.
std::vector<uint8_t> Interior(const uint8_t* ref, uint32_t w, uint32_t h) {
  std::vector<uint8_t> out;
  const uint32_t stride = w + 64;
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* row = ref + size_t(y + 32) * stride + 32;
    out.insert(out.end(), row, row + w);
  }
  return out;
}

// Records I (flagged to replace the newer anchor in place), P, P: the older
// anchor is then the I picture and the newer one the second P; unflagged,
// the older anchor is the first P.
TEST(AvcStreamChecks, FlaggedIPictureKeepsTheOlderAnchor) {
  test::AvcStream s;
  std::vector<test::AvcReference> ref;
  std::string error;
  ASSERT_TRUE(test::LoadAvcFixture(kDir, "qcif_b1_qp26", &s, &ref, &error)) << error;
  ASSERT_GE(s.groups.size(), 3u);
  for (bool flagged : {false, true}) {
    SCOPED_TRACE(flagged ? "flagged" : "plain");
    Decoder dec(176, 144);
    ASSERT_NE(dec.ctx, nullptr);
    AVC_SetBDecodeNum(dec.ctx, 0);
    std::vector<std::vector<uint8_t>> lumas;
    for (int g = 0; g < 3; ++g) {
      std::vector<uint8_t> rec = s.groups[size_t(g)].records;
      if (g == 0 && flagged) rec[8] |= 0x40;  // encoderFlags bit 6
      ASSERT_EQ(dec.Decode(rec, s.groups[size_t(g)].groupMode), 1);
      lumas.emplace_back(dec.pictures.data(), dec.pictures.data() + 176 * 144);
    }
    const AvcRefPictureSet& set = dec.ctx->refSet[0];
    EXPECT_EQ(Interior(set.olderY, 176, 144), lumas[flagged ? 0 : 1]);
    EXPECT_EQ(Interior(set.newerY, 176, 144), lumas[2]);
  }
}

}  // namespace
}  // namespace nqmvr

namespace nqmvr {
namespace {

// One-macroblock records of a 16x16 stream: an IDR I picture (all 128,
// order count `poc`) with its parameter sets, and a P picture whose one
// macroblock is skipped.
std::vector<uint8_t> IRecord(uint32_t poc) {
  std::vector<uint8_t> payload;
  ParameterSets(payload);
  Jm20BitWriter w;
  w.Ue(0);
  w.Ue(7);
  w.Ue(0);
  w.Put(0, 4);    // frame_num
  w.Ue(0);        // idr_pic_id
  w.Put(poc, 4);  // pic_order_cnt_lsb
  w.Put(0, 2);
  w.Se(0);
  DcMacroblock(w);
  w.Put(1, 1);
  Nal(payload, 0x65, w);
  return Record(payload);
}

std::vector<uint8_t> PRecord(uint32_t frameNum, uint32_t poc) {
  std::vector<uint8_t> payload;
  Jm20BitWriter w;
  w.Ue(0);
  w.Ue(5);  // P
  w.Ue(0);
  w.Put(frameNum, 4);
  w.Put(poc, 4);
  w.Put(0, 1);  // num_ref_idx_active_override_flag
  w.Put(0, 1);  // ref_pic_list_reordering_flag_l0
  w.Put(0, 1);  // adaptive_ref_pic_marking_mode_flag
  w.Se(0);
  w.Ue(1);  // mb_skip_run: the one macroblock
  w.Put(1, 1);
  Nal(payload, 0x41, w);
  test::AvcPicture p;
  p.type = 'P';
  p.payload = payload;
  return test::AvcRecord(p);
}

TEST(AvcStreamChecks, OrderCountsMustRiseFromAnchorToAnchorUntilTheNextIPicture) {
  Decoder dec(16, 16);
  ASSERT_NE(dec.ctx, nullptr);
  struct Step {
    const char* what;
    bool intra;
    uint32_t poc;
    int expected;
  };
  const Step steps[] = {
      {"I at 8", true, 8, 1},
      {"P at 10", false, 10, 1},
      {"P at 10 again", false, 10, 1},
      {"P at 6: below the last anchor", false, 6, 0},
      {"P at 12", false, 12, 1},
      {"I at 2: any count", true, 2, 1},
      {"P at 4", false, 4, 1},
  };
  uint32_t frameNum = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    frameNum = s.intra ? 0 : frameNum + 1;
    std::vector<uint8_t> rec = s.intra ? IRecord(s.poc) : PRecord(frameNum, s.poc);
    EXPECT_EQ(dec.Decode(rec, s.intra ? GROUP_MODE_KEY : GROUP_MODE_ANCHOR), s.expected);
    if (s.expected) {
      // The skipped macroblock copies the 128s of the I picture.
      for (size_t i = 0; i < 16 * 16 * 3 / 2; ++i) ASSERT_EQ(dec.pictures.data()[i], 128) << i;
    }
  }
}

}  // namespace
}  // namespace nqmvr
