// The decoder's interface, memory, group walk and stream headers, on
// hand-built streams (support/mpeg4_writer.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "codec/mpeg4/mpeg4_context.h"
#include "codec/mpeg4/vlc_tables.h"
#include "common/aligned_buffer.h"
#include "common/frame_records.h"
#include "support/mpeg4_es.h"
#include "support/mpeg4_writer.h"

namespace nqmvr {
namespace {

using test::Bytes;
using test::Mpeg4Vol;
using test::Mpeg4Vop;

// A decoder over its own block.
struct Decoder {
  Mpeg4Param p{};
  AlignedBuffer mem;
  Mpeg4Context* ctx = nullptr;

  explicit Decoder(uint32_t w = 176, uint32_t h = 144, uint32_t watermark = 0) {
    p.alignedWidth = (w + 15) & ~15u;
    p.alignedHeight = (h + 15) & ~15u;
    p.width = w;
    p.height = h;
    p.watermarkDetect = watermark;
    EXPECT_EQ(MPEG4_GetMemSize(&p), MPEG4_OK);
    EXPECT_TRUE(mem.reset(p.memSize));
    p.memory = mem.data();
    EXPECT_EQ(MPEG4_Create(&p, &ctx), MPEG4_OK);
  }
  size_t PictureBytes() const { return size_t(p.width) * p.height * 3 / 2; }
  // One record through the group call.
  int32_t Decode(const Bytes& payload, Bytes* out, int32_t mode = GROUP_MODE_KEY) {
    Bytes rec = test::Mpeg4Record(payload);
    out->assign(3 * PictureBytes(), 0xEE);
    return MPEG4_DecodeGroupToBuffer(ctx, rec.data(), int32_t(rec.size()), mode, out->data());
  }
  // The headers alone, with the decoder's own result code.
  int32_t Headers(const Bytes& payload) {
    ctx->reader.reset(payload.data(), uint32_t(payload.size()));
    return mpeg4::mpeg4_read_headers(ctx);
  }
};

Bytes VolAndVop(const Mpeg4Vol& vol, const Mpeg4Vop& vop = {}) {
  test::BitWriter w;
  test::PutMpeg4Vol(&w, vol);
  test::PutMpeg4VopHeader(&w, vol, vop);
  test::PutMpeg4Stuffing(&w);
  return w.Bytes();
}

TEST(Mpeg4Memory, SizeFormulaAndCreationChecks) {
  Mpeg4Param p{};
  p.alignedWidth = p.width = 352;
  p.alignedHeight = p.height = 288;
  ASSERT_EQ(MPEG4_GetMemSize(&p), MPEG4_OK);
  EXPECT_EQ(p.memSize, 962995u);
  p.width = 350;
  ASSERT_EQ(MPEG4_GetMemSize(&p), MPEG4_OK);
  EXPECT_EQ(p.memSize, 962995u + 152064u);
  p.alignedWidth = 1920;
  p.alignedHeight = 1088;
  p.width = 1920;
  p.height = 1080;
  ASSERT_EQ(MPEG4_GetMemSize(&p), MPEG4_OK);

  p = {};
  p.alignedWidth = p.width = 176;
  p.alignedHeight = p.height = 144;
  ASSERT_EQ(MPEG4_GetMemSize(&p), MPEG4_OK);
  AlignedBuffer mem;
  ASSERT_TRUE(mem.reset(p.memSize + 64));
  Mpeg4Context* ctx = nullptr;
  struct Case {
    const char* what;
    uint32_t alignedWidth, alignedHeight;
    bool memory;
    int32_t sizeDelta, offset;
    int32_t expected;
  };
  const Case cases[] = {
      {"aligned width", 170, 144, true, 0, 0, MPEG4_ERR_WIDTH},
      {"aligned height", 176, 150, true, 0, 0, MPEG4_ERR_HEIGHT},
      {"no memory", 176, 144, false, 0, 0, MPEG4_ERR_MEMORY},
      {"one byte short", 176, 144, true, -1, 0, MPEG4_ERR_MEMORY},
      {"exact size", 176, 144, true, 0, 0, MPEG4_OK},
      {"unaligned block", 176, 144, true, 0, 3, MPEG4_OK},
  };
  const uint32_t size = p.memSize;
  for (const Case& c : cases) {
    Mpeg4Param q = p;
    q.alignedWidth = c.alignedWidth;
    q.alignedHeight = c.alignedHeight;
    q.memory = c.memory ? mem.data() + c.offset : nullptr;
    q.memSize = uint32_t(int64_t(size) + c.sizeDelta);
    ctx = nullptr;
    EXPECT_EQ(MPEG4_Create(&q, &ctx), c.expected) << c.what;
    if (c.expected == MPEG4_OK) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(ctx) % 64, 0u) << c.what;
      EXPECT_EQ(reinterpret_cast<uintptr_t>(ctx->coeffs) % 128, 0u) << c.what;
      EXPECT_EQ(q.memSize, size) << c.what;
    }
  }
  EXPECT_EQ(MPEG4_Create(nullptr, &ctx), MPEG4_ERR_NULL_PARAM);
  EXPECT_EQ(MPEG4_SetDeblock(nullptr, 1), 0);
  EXPECT_EQ(MPEG4_SetDeblockMode(nullptr, 1), 0);
  EXPECT_EQ(MPEG4_SetBDecodeNum(nullptr, 1), 0);
  EXPECT_EQ(MPEG4_SetWatermarkDetect(nullptr, 1), 0);
}

TEST(Mpeg4Stream, FlatPicturesDecodeThroughTheGroupCall) {
  Decoder d;
  Mpeg4Vol vol;
  Bytes out;
  ASSERT_EQ(d.Decode(test::MakeFlatVop(vol, {}, true), &out), 1);
  const size_t pic = d.PictureBytes();
  EXPECT_TRUE(std::all_of(out.begin(), out.begin() + long(pic), [](uint8_t v) { return v == 128; }));
  EXPECT_EQ(out[pic], 0xEE);  // one picture only
  Mpeg4Vop p;
  p.type = 1;
  p.increment = 1;
  ASSERT_EQ(d.Decode(test::MakeFlatVop(vol, p, false), &out, GROUP_MODE_ANCHOR), 1);
  EXPECT_TRUE(std::all_of(out.begin(), out.begin() + long(pic), [](uint8_t v) { return v == 128; }));
}

TEST(Mpeg4Stream, GroupWalk) {
  Decoder d;
  Mpeg4Vol vol;
  Bytes out;
  const Bytes i = test::MakeFlatVop(vol, {}, true);
  EXPECT_EQ(d.Decode(i, &out, 0x1002), 0);
  EXPECT_EQ(d.Decode(i, &out, 0x1006), 0);
  // A B record announced but not decoded: the anchor alone.
  ASSERT_EQ(MPEG4_SetBDecodeNum(d.ctx, -3), 1);
  EXPECT_EQ(d.ctx->bDecodeNum, 0);
  EXPECT_EQ(d.Decode(i, &out, GROUP_MODE_ANCHOR_1B), 1);

  // Payload lengths are checked against the group's length.
  Bytes rec = test::Mpeg4Record(i);
  out.assign(3 * d.PictureBytes(), 0);
  EXPECT_EQ(MPEG4_DecodeGroupToBuffer(d.ctx, rec.data(), int32_t(rec.size() - 1), GROUP_MODE_KEY,
                                      out.data()),
            0);
  EXPECT_EQ(MPEG4_DecodeGroupToBuffer(d.ctx, rec.data(), 19, GROUP_MODE_KEY, out.data()), 0);
  EXPECT_EQ(MPEG4_DecodeGroupToBuffer(nullptr, rec.data(), int32_t(rec.size()), GROUP_MODE_KEY,
                                      out.data()),
            0);
  // A zero-length record fails.
  Bytes empty = test::Mpeg4Record({});
  EXPECT_EQ(MPEG4_DecodeGroupToBuffer(d.ctx, empty.data(), int32_t(empty.size()), GROUP_MODE_KEY,
                                      out.data()),
            0);
}

// The last macroblock header may sit in the payload's last byte whatever
// the payload's address.
TEST(Mpeg4Stream, LengthCheckCountsFromThePayloadStart) {
  Decoder d;
  Mpeg4Vol vol;
  const Bytes rec = test::Mpeg4Record(test::MakeFlatVop(vol, {}, true));
  for (size_t shift = 0; shift < 4; ++shift) {
    AlignedBuffer buf;
    ASSERT_TRUE(buf.reset(rec.size() + 8));
    std::memcpy(buf.data() + shift, rec.data(), rec.size());
    Bytes out(d.PictureBytes());
    EXPECT_EQ(MPEG4_DecodeGroupToBuffer(d.ctx, buf.data() + shift, int32_t(rec.size()),
                                        GROUP_MODE_KEY, out.data()),
              1)
        << shift;
  }
}

TEST(Mpeg4Headers, RefusedToolsAndCodes) {
  struct Case {
    const char* what;
    Mpeg4Vol vol;
    int32_t expected;
  };
  auto with = [](auto f) {
    Mpeg4Vol v;
    f(v);
    return v;
  };
  const Case cases[] = {
      {"plain", Mpeg4Vol{}, MPEG4_OK},
      {"binary shape", with([](Mpeg4Vol& v) { v.shape = 1; }), MPEG4_ERR_UNSUPPORTED},
      {"overlapped motion", with([](Mpeg4Vol& v) { v.obmcDisable = 0; }), MPEG4_ERR_UNSUPPORTED},
      {"static sprite", with([](Mpeg4Vol& v) { v.sprite = 1; }), MPEG4_ERR_UNSUPPORTED},
      {"GMC", with([](Mpeg4Vol& v) { v.verid = 2, v.sprite = 2; }), MPEG4_ERR_UNSUPPORTED},
      {"sprite 3 passes", with([](Mpeg4Vol& v) { v.verid = 2, v.sprite = 3; }), MPEG4_OK},
      {"complexity estimation", with([](Mpeg4Vol& v) { v.complexityDisable = 0; }),
       MPEG4_ERR_UNSUPPORTED},
      {"newpred", with([](Mpeg4Vol& v) { v.verid = 2, v.newpred = 1; }), MPEG4_ERR_UNSUPPORTED},
      {"reduced resolution", with([](Mpeg4Vol& v) { v.verid = 2, v.reducedResolution = 1; }),
       MPEG4_ERR_UNSUPPORTED},
      {"scalability", with([](Mpeg4Vol& v) { v.scalability = 1; }), MPEG4_ERR_UNSUPPORTED},
      {"quarter sample passes", with([](Mpeg4Vol& v) { v.verid = 2, v.quarterSample = 1; }),
       MPEG4_OK},
      {"data partitioning passes", with([](Mpeg4Vol& v) { v.dataPartitioned = 1; }), MPEG4_OK},
      {"other size", with([](Mpeg4Vol& v) { v.width = 352; }), MPEG4_ERR_VOL_SIZE},
      {"size rounding up to the same", with([](Mpeg4Vol& v) { v.height = 130; }), MPEG4_OK},
  };
  for (const Case& c : cases) {
    Decoder d;
    EXPECT_EQ(d.Headers(VolAndVop(c.vol)), c.expected) << c.what;
  }

  Decoder d;
  test::BitWriter w;
  test::PutMpeg4Vol(&w, Mpeg4Vol{}, 2);  // a still-texture object
  EXPECT_EQ(d.Headers(w.Bytes()), MPEG4_ERR_NO_VOP);
  Mpeg4Vop sprite;
  sprite.type = 3;
  EXPECT_EQ(d.Headers(VolAndVop(Mpeg4Vol{}, sprite)), MPEG4_ERR_NO_VOP);
  EXPECT_EQ(d.ctx->vopCodingType, 3);
  Mpeg4Vop notCoded;
  notCoded.coded = 0;
  EXPECT_EQ(d.Headers(VolAndVop(Mpeg4Vol{}, notCoded)), MPEG4_ERR_NO_VOP);
  test::BitWriter volOnly;
  test::PutMpeg4Vol(&volOnly, Mpeg4Vol{});
  EXPECT_EQ(d.Headers(volOnly.Bytes()), MPEG4_ERR_NO_VOP);
  // User data between the VOL and the VOP is skipped.
  test::BitWriter user;
  test::PutMpeg4Vol(&user, Mpeg4Vol{});
  test::PutMpeg4StartCode(&user, 0xB2);
  user.Put(0x4C617663, 32);
  test::PutMpeg4VopHeader(&user, Mpeg4Vol{}, {});
  EXPECT_EQ(d.Headers(user.Bytes()), MPEG4_OK);
}

TEST(Mpeg4Headers, FieldValues) {
  // Increment widths by resolution.
  const std::pair<uint32_t, int32_t> widths[] = {{30, 5}, {1, 1}, {2, 1}, {0, 1}, {25, 5}, {65535, 16}};
  for (auto [resolution, bits] : widths) {
    Decoder d;
    Mpeg4Vol vol;
    vol.timeResolution = resolution;
    EXPECT_EQ(d.Headers(VolAndVop(vol)), MPEG4_OK) << resolution;
    EXPECT_EQ(d.ctx->timeIncrementBits, bits) << resolution;
  }
  // Quantiser clamps, also with 8-bit quant_scale.
  struct Q {
    uint32_t precision, coded;
    int32_t quant;
  };
  for (const Q& q : {Q{5, 1, 2}, Q{5, 0, 2}, Q{5, 31, 31}, Q{8, 40, 31}, Q{8, 7, 7}, Q{3, 1, 2}}) {
    Decoder d;
    Mpeg4Vol vol;
    vol.not8Bit = q.precision != 5;
    vol.quantPrecision = q.precision;
    Mpeg4Vop vop;
    vop.quant = q.coded;
    EXPECT_EQ(d.Headers(VolAndVop(vol, vop)), MPEG4_OK);
    EXPECT_EQ(d.ctx->quant, q.quant) << q.precision << " " << q.coded;
  }
  // Times: I at 0 s, P one second later.
  Decoder d;
  Mpeg4Vol vol;
  Mpeg4Vop p;
  p.type = 1;
  p.seconds = 1;
  p.dcThresholdCode = 7;
  p.fcode = 3;
  p.rounding = 1;
  EXPECT_EQ(d.Headers(VolAndVop(vol)), MPEG4_OK);
  EXPECT_EQ(d.Headers(VolAndVop(vol, p)), MPEG4_OK);
  EXPECT_EQ(d.ctx->trd, 25);
  EXPECT_EQ(d.ctx->vopTime, 25);
  EXPECT_EQ(d.ctx->intraDcThreshold, 1);
  EXPECT_EQ(d.ctx->fcodeForward, 3);
  EXPECT_EQ(d.ctx->roundingType, 1);
}

TEST(Mpeg4Headers, QuantisationMatrices) {
  Decoder d;
  Mpeg4Vol vol;
  vol.mpegQuant = 1;
  vol.intraMatrix = {20, 30, 40, 0};  // stops after three values
  std::vector<uint8_t> inter(64);
  for (int i = 0; i < 64; ++i) inter[i] = uint8_t(100 + i);
  vol.interMatrix = inter;
  ASSERT_EQ(d.Headers(VolAndVop(vol)), MPEG4_OK);
  const int16_t* m = d.ctx->quantMatrices;
  const uint8_t* zigzag = mpeg4::kScans[0];
  EXPECT_EQ(m[0], 8);  // intra DC weight
  EXPECT_EQ(m[zigzag[1]], 30);
  for (int i = 2; i < 64; ++i) EXPECT_EQ(m[zigzag[i]], 40) << i;
  for (int i = 0; i < 64; ++i) EXPECT_EQ(m[64 + zigzag[i]], 100 + i) << i;
  EXPECT_EQ(d.ctx->intraDequant, d.ctx->routines->mpeg4_dequant_intra_mpeg);
  // Without load flags the default matrices come back.
  vol.intraMatrix.clear();
  vol.interMatrix.clear();
  ASSERT_EQ(d.Headers(VolAndVop(vol)), MPEG4_OK);
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(m[i], i ? mpeg4::kDefaultIntraMatrix[i] : 8);
    EXPECT_EQ(m[64 + i], mpeg4::kDefaultInterMatrix[i]);
  }
}

// Macroblock stuffing, video packets with the header extension (new DC
// threshold and f_code from the packet on), a quant_scale beyond 31.
TEST(Mpeg4Stream, VideoPacketsAndStuffing) {
  Decoder d;
  Mpeg4Vol vol;
  vol.not8Bit = 1;
  vol.quantPrecision = 8;
  const uint32_t mbs = 99;
  {
    test::BitWriter w;
    test::PutMpeg4Vol(&w, vol);
    test::PutMpeg4VopHeader(&w, vol, {});
    for (uint32_t n = 0; n < mbs; ++n) {
      Mpeg4Vop extension;  // an I-VOP's header extension: no f_code
      extension.increment = 3;
      if (n == 40) test::PutVideoPacketHeader(&w, vol, mbs, 40, 4, &extension, 0, 1);
      if (n == 98) test::PutVideoPacketHeader(&w, vol, mbs, 98, 200, nullptr, 0, 1);
      if (n % 7 == 3) w.Put(1, 9);  // stuffing
      test::PutFlatIntraMb(&w, false);
    }
    test::PutMpeg4Stuffing(&w);
    Bytes out;
    EXPECT_EQ(d.Decode(w.Bytes(), &out), 1);
    // quant_scale 200 is taken as 31 (DC scaler 46: the last macroblock
    // comes out 127); the macroblock rows above it stay flat.
    EXPECT_EQ(d.ctx->quant, 31);
    EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 128 * 176, [](uint8_t v) { return v == 128; }));
    EXPECT_EQ(out[143 * 176 + 175], 127);
  }
  {
    Mpeg4Vop p;
    p.type = 1;
    p.fcode = 1;
    test::BitWriter w;
    test::PutMpeg4VopHeader(&w, vol, p);
    Mpeg4Vop hec = p;
    hec.fcode = 2;
    hec.dcThresholdCode = 7;
    for (uint32_t n = 0; n < mbs; ++n) {
      if (n == 50) test::PutVideoPacketHeader(&w, vol, mbs, 50, 9, &hec, 1, 1);
      if (n == 80) test::PutVideoPacketHeader(&w, vol, mbs, 80, 9, nullptr, 1, 2);
      if (n % 5 == 1) w.Put(1, 10);  // not_coded 0 and MCBPC stuffing
      if (n % 3 == 0)
        test::PutFlatIntraMb(&w, true, n < 50);  // DC inside the coefficients from 50 on
      else
        test::PutNotCodedMb(&w);
    }
    test::PutMpeg4Stuffing(&w);
    Bytes out;
    EXPECT_EQ(d.Decode(w.Bytes(), &out, GROUP_MODE_ANCHOR), 1);
    EXPECT_EQ(d.ctx->fcodeForward, 2);
    EXPECT_EQ(d.ctx->intraDcThreshold, 1);
    // Before the first packet everything is flat grey.
    EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 32 * 176, [](uint8_t v) { return v == 128; }));
  }
}

// With intra_dc_vlc_thr 7 (threshold 1) the DC is the first coefficient
// event: the first macroblock's block 0 codes a DC difference of +2 as the
// event (last 1, run 0, level 2); DC prediction carries the level 130 to
// every luma block of the picture, chroma stays 128.
TEST(Mpeg4Stream, DcCodedWithTheCoefficientVlc) {
  Decoder d;
  Mpeg4Vol vol;
  Mpeg4Vop vop;
  vop.dcThresholdCode = 7;
  test::BitWriter w;
  test::PutMpeg4Vol(&w, vol);
  test::PutMpeg4VopHeader(&w, vol, vop);
  for (int n = 0; n < 99; ++n) {
    if (n == 0) {
      w.Put(1, 1);     // MCBPC: intra, cbpc 0
      w.Put(0, 1);     // ac_pred_flag
      w.Put(0x2, 5);   // CBPY 8: block 0 coded
      w.Put(0xC, 6);   // intra event last 1, run 0, level 2
      w.Put(0, 1);     // sign +
    } else {
      test::PutFlatIntraMb(&w, false, false);
    }
  }
  test::PutMpeg4Stuffing(&w);
  Bytes out;
  ASSERT_EQ(d.Decode(w.Bytes(), &out), 1);
  const size_t c = 176 * 144;
  EXPECT_TRUE(std::all_of(out.begin(), out.begin() + long(c), [](uint8_t v) { return v == 130; }));
  EXPECT_TRUE(std::all_of(out.begin() + long(c), out.begin() + long(c * 3 / 2),
                          [](uint8_t v) { return v == 128; }));
}

// Cut payloads and damaged macroblock headers end the VOP with the
// macroblock-layer code; the picture still goes out and becomes the
// reference.
TEST(Mpeg4Stream, TruncatedAndDamagedVops) {
  Mpeg4Vol vol;
  const Bytes full = test::MakeFlatVop(vol, {}, true);
  for (size_t keep : {full.size() / 2, full.size() - 3, size_t(30)}) {
    Decoder d;
    Bytes cut(full.begin(), full.begin() + long(keep));
    d.ctx->reader.reset(cut.data(), uint32_t(cut.size()));
    if (keep > 60) {
      ASSERT_EQ(mpeg4::mpeg4_read_headers(d.ctx), MPEG4_OK);
      EXPECT_EQ(mpeg4::mpeg4_decode_i_vop(d.ctx), MPEG4_ERR_MACROBLOCK) << keep;
    }
    Bytes out;
    EXPECT_EQ(d.Decode(cut, &out), 0);
    // Written anyway once the VOP header was read.
    if (keep > 60) {
      EXPECT_EQ(out[0], 128) << keep;
    }
  }
  // An invalid MCBPC in the middle.
  test::BitWriter w;
  test::PutMpeg4Vol(&w, vol);
  test::PutMpeg4VopHeader(&w, vol, {});
  for (int n = 0; n < 20; ++n) test::PutFlatIntraMb(&w, false);
  w.Put(0, 9);
  Decoder d;
  Bytes out;
  EXPECT_EQ(d.Decode(w.Bytes(), &out), 0);
}

// The watermark rides in the chroma DC levels' low bits of an I-VOP, four
// macroblocks a byte (Cb bit first). Along the first macroblock row each
// chroma DC is predicted from the left, so a difference of 0 or 1 sets the
// next bit.
Bytes WatermarkVop(const Mpeg4Vol& vol, const Bytes& message) {
  test::BitWriter w;
  test::PutMpeg4Vol(&w, vol);
  test::PutMpeg4VopHeader(&w, vol, {});
  const uint32_t mbw = vol.width / 16, mbs = mbw * (vol.height / 16);
  uint32_t level[2] = {128, 128};  // DC levels of the flat picture
  for (uint32_t n = 0; n < mbs; ++n) {
    if (n >= mbw || n / 4 >= message.size()) {
      test::PutFlatIntraMb(&w, false);
      continue;
    }
    uint32_t diff[2];
    for (int c = 0; c < 2; ++c) {
      const uint32_t bit = (message[n / 4] >> (2 * (n % 4) + c)) & 1;
      diff[c] = (level[c] & 1) != bit;
      level[c] += diff[c];
    }
    test::PutChromaDcIntraMb(&w, diff[0], diff[1]);
  }
  test::PutMpeg4Stuffing(&w);
  return w.Bytes();
}

TEST(Mpeg4Stream, WatermarkCollectionStaysInsideItsBuffer) {
  Mpeg4Vol vol;
  vol.width = 1024;
  vol.height = 64;  // 256 macroblocks: a 64-byte watermark buffer
  const Bytes valid = {'O', 'W', 'M', 'I', 3, 0, 'a', 'b', 'c'};
  {
    Decoder d(1024, 64, 1);
    Bytes out;
    ASSERT_EQ(d.Decode(WatermarkVop(vol, valid), &out), 1);
    EXPECT_EQ(d.ctx->watermarkLength, 9);
    EXPECT_TRUE(std::equal(valid.begin(), valid.end(), d.ctx->watermarkBuf));
  }
  {
    // A length of 65535 bytes: collection goes on to the buffer's end, no
    // further, and the watermark is not taken.
    Decoder d(1024, 64, 1);
    const uint32_t capacity = d.ctx->watermarkCapacity;
    ASSERT_EQ(capacity, 64u);
    const uint8_t* end = d.ctx->watermarkBuf + capacity;
    const uint8_t* blockEnd = d.mem.data() + d.p.memSize;
    Bytes out;
    ASSERT_EQ(d.Decode(WatermarkVop(vol, {'O', 'W', 'M', 'I', 0xFF, 0xFF}), &out), 1);
    EXPECT_EQ(d.ctx->watermarkByteIndex, int32_t(capacity));
    EXPECT_EQ(d.ctx->watermarkLength, 0);
    EXPECT_TRUE(std::all_of(end, blockEnd, [](uint8_t v) { return v == 0; }));
  }
  {
    Decoder d(1024, 64, 0);  // detection off: nothing collected
    Bytes out;
    ASSERT_EQ(d.Decode(WatermarkVop(vol, valid), &out), 1);
    EXPECT_EQ(d.ctx->watermarkByteIndex, 0);
  }
}

TEST(Mpeg4Tables, CodesArePrefixFreeAndLookupsAgree) {
  for (const mpeg4::CodeWord* codes : {mpeg4::kTcoefIntraCodes, mpeg4::kTcoefInterCodes}) {
    const bool intra = codes == mpeg4::kTcoefIntraCodes;
    const auto& table = intra ? mpeg4::kTcoefIntra : mpeg4::kTcoefInter;
    double kraft = 1.0 / 128;  // the escape
    for (int i = 0; i < 102; ++i) {
      const auto& c = codes[i];
      kraft += 1.0 / double(1u << c.len);
      const auto e = table[uint32_t(c.code) << (mpeg4::kTcoefBits - c.len)];
      EXPECT_EQ(e.len, c.len) << i;
      EXPECT_GE(mpeg4::mpeg4_lmax(intra, e.last, e.run), e.level) << i;
      for (int j = 0; j < 102; ++j) {
        if (i == j || codes[j].len < c.len) continue;
        EXPECT_NE(uint32_t(codes[j].code) >> (codes[j].len - c.len), c.code) << i << " " << j;
      }
    }
    EXPECT_LE(kraft, 1.0);
    EXPECT_GT(kraft, 0.99);
  }
  // The intra and inter tables use the same code words.
  std::vector<uint32_t> a, b;
  for (int i = 0; i < 102; ++i) {
    a.push_back(uint32_t(mpeg4::kTcoefIntraCodes[i].code) << 8 | mpeg4::kTcoefIntraCodes[i].len);
    b.push_back(uint32_t(mpeg4::kTcoefInterCodes[i].code) << 8 | mpeg4::kTcoefInterCodes[i].len);
  }
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  EXPECT_EQ(a, b);
  // Every scan is a permutation.
  for (const auto& scan : mpeg4::kScans) {
    std::vector<int> seen(64, 0);
    for (int i = 0; i < 64; ++i) ++seen[scan[i]];
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 64);
  }
}

}  // namespace
}  // namespace nqmvr
