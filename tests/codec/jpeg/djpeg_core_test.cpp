// The decoder's stages on hand-built pictures: entropy decoding corner
// cases, table checks and their messages, the transform's DC path and the
// range table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>

#include "codec/jpeg/djpeg_context.h"
#include "djpeg_test_util.h"
#include "jpeg_builder.h"

namespace nqmvr::test {
namespace {

const std::string kStartFailed = "\nERROR: DJPEG_start_decompress() failed!";
const std::string kNoSos = "\nERROR: didn't found SOS(marker of start of scanline)!";

// Reads the headers of `input` and decodes its first MCU into `blocks`.
int32_t FirstMcu(const std::vector<uint8_t>& input, DjpegContext* ctx, int16_t (*blocks)[64]) {
  DjpegStream s{0, 0, input.data(), input.data(), int32_t(input.size()), 0, DJPEG_STOP_NONE};
  std::memset(ctx, 0, sizeof(*ctx));
  EXPECT_EQ(DJPEG_read_markers(ctx, &s), DJPEG_MARKER_SOS);
  EXPECT_EQ(DJPEG_start_pass_huff_decoder(ctx), 1);
  std::memset(blocks, 0, sizeof(int16_t) * 6 * 64);
  DjpegFastTables fast;
  DJPEG_build_fast_tables(ctx, &fast);
  return DJPEG_decode_mcu(ctx, &fast, blocks, &s, kDjpegMcuPredictor);
}

// A 16 x 16 picture of one MCU with the default tables.
std::vector<uint8_t> Picture(ScanWriter& scan, uint8_t q0 = 1, uint8_t q1 = 1) {
  return JpegBuilder().Headers(16, 16, q0, q1).Raw(scan.Finish()).Eoi().Margin().bytes();
}

// Five blocks that hold only EOB, after block 0 has been written.
void RestEmpty(ScanWriter& w) {
  for (int i = 0; i < 5; ++i) {
    w.Dc(0);
    w.Eob();
  }
}

TEST(DjpegMcu, DcPredictionPerComponentAndAcPositions) {
  ScanWriter w;
  w.Dc(100);  // Y0
  w.Ac(0, -3);  // k = 1
  w.Ac(2, 7);   // k = 4
  w.Eob();
  w.Dc(-5);  // Y1: 95
  w.Eob();
  w.Dc(0);  // Y2: 95
  w.Eob();
  w.Dc(1000);  // Y3: 1095
  w.Ac(14, 1);  // k = 15
  w.Ac(0, -2047);
  w.Eob();
  w.Dc(-20);  // Cb
  w.Eob();
  w.Dc(33);  // Cr
  w.Eob();
  DjpegContext ctx;
  int16_t blocks[6][64];
  ASSERT_EQ(FirstMcu(Picture(w), &ctx, blocks), DJPEG_OK);
  EXPECT_EQ(blocks[0][0], 100);
  EXPECT_EQ(blocks[0][kDjpegNaturalOrder[1]], -3);
  EXPECT_EQ(blocks[0][kDjpegNaturalOrder[4]], 7);
  EXPECT_EQ(blocks[1][0], 95);
  EXPECT_EQ(blocks[2][0], 95);
  EXPECT_EQ(blocks[3][0], 1095);
  EXPECT_EQ(blocks[3][kDjpegNaturalOrder[15]], 1);
  EXPECT_EQ(blocks[3][kDjpegNaturalOrder[16]], -2047);
  EXPECT_EQ(blocks[4][0], -20);
  EXPECT_EQ(blocks[5][0], 33);
  EXPECT_EQ(ctx.dcPred[0], 1095);
  EXPECT_EQ(ctx.dcPred[1], -20);
  EXPECT_EQ(ctx.dcPred[2], 33);
}

TEST(DjpegMcu, RunPastTheLastCoefficientWrapsAndZrlEndsTheBlock) {
  ScanWriter w;
  w.Dc(10);
  for (int i = 0; i < 3; ++i) w.Ac(15, 1);  // k = 16, 32, 48
  w.Ac(15, 5);                              // k = 49 + 15 = 64: wraps to 0
  w.Ac(0, 6);                               // k = 1: decoding goes on
  w.Eob();
  w.Dc(0);
  for (int i = 0; i < 3; ++i) w.Zrl();  // k = 1 + 48 = 49
  w.Ac(0, 2);                           // k = 49, then 50
  w.Zrl();                              // k = 66: the block ends without EOB
  w.Dc(3);                              // block 2 starts here
  w.Eob();
  for (int i = 0; i < 3; ++i) {
    w.Dc(0);
    w.Eob();
  }
  DjpegContext ctx;
  int16_t blocks[6][64];
  ASSERT_EQ(FirstMcu(Picture(w), &ctx, blocks), DJPEG_OK);
  EXPECT_EQ(blocks[0][kDjpegNaturalOrder[16]], 1);
  EXPECT_EQ(blocks[0][kDjpegNaturalOrder[32]], 1);
  EXPECT_EQ(blocks[0][kDjpegNaturalOrder[48]], 1);
  EXPECT_EQ(blocks[0][0], 5);  // the wrapped value overwrote DC
  EXPECT_EQ(blocks[0][kDjpegNaturalOrder[1]], 6);
  EXPECT_EQ(blocks[1][kDjpegNaturalOrder[49]], 2);
  EXPECT_EQ(blocks[2][0], 13);
}

TEST(DjpegMcu, StuffedFfIsOneDataByte) {
  ScanWriter w;
  w.Dc(2047);  // 1011 + eleven 1 bits: the scan starts 0xBF 0xFF
  w.Ac(0, -1024);
  w.Eob();
  RestEmpty(w);
  auto picture = Picture(w);
  bool stuffed = false;
  for (size_t i = 0; i + 1 < picture.size(); ++i)
    stuffed |= picture[i] == 0xFF && picture[i + 1] == 0x00;
  ASSERT_TRUE(stuffed);
  DjpegContext ctx;
  int16_t blocks[6][64];
  ASSERT_EQ(FirstMcu(picture, &ctx, blocks), DJPEG_OK);
  EXPECT_EQ(blocks[0][0], 2047);
  EXPECT_EQ(blocks[0][1], -1024);
}

TEST(DjpegMcu, EoiInsideTheMcuReadsZeros) {
  ScanWriter w;
  w.Dc(-7);
  w.Ac(1, 9);
  w.Eob();
  w.Dc(4);  // Y1 breaks off after its DC (bit 34); six padding ones and EOI follow
  DjpegContext ctx;
  int16_t blocks[6][64];
  ASSERT_EQ(FirstMcu(Picture(w), &ctx, blocks), DJPEG_OK);
  EXPECT_EQ(blocks[0][0], -7);
  EXPECT_EQ(blocks[0][kDjpegNaturalOrder[2]], 9);
  // Y1's first AC symbol is the padding and two zeros: 0xFC, run 15 and
  // size 12, whose 12 zero bits are -4095 at k = 16. Everything after reads
  // zero bits only: DC code 0000 (no change) and AC code 0x00 (end of block).
  const int16_t dc[6] = {-7, -3, -3, -3, 0, 0};
  for (int b = 1; b < 6; ++b) {
    EXPECT_EQ(blocks[b][0], dc[b]) << b;
    for (int k = 1; k < 64; ++k) {
      int16_t expected = b == 1 && k == kDjpegNaturalOrder[16] ? -4095 : 0;
      EXPECT_EQ(blocks[b][k], expected) << b << " " << k;
    }
  }
}

TEST(DjpegMcu, MarkerOrEndInsideTheScan) {
  ScanWriter w;
  w.Dc(1);
  w.Ac(0, 1);
  w.Eob();
  RestEmpty(w);
  auto scan = w.Finish();
  // A restart marker right after the first scan byte.
  std::vector<uint8_t> withRst(scan.begin(), scan.begin() + 1);
  withRst.insert(withRst.end(), {0xFF, 0xD0});
  withRst.insert(withRst.end(), scan.begin() + 1, scan.end());
  auto rst = JpegBuilder().Headers(16, 16).Raw(withRst).Eoi().Margin().bytes();
  DjpegContext ctx;
  int16_t blocks[6][64];
  EXPECT_EQ(FirstMcu(rst, &ctx, blocks), DJPEG_ERR_MCU);
  DecodeRun run = RunDjpeg(rst, 16, 16, 384);
  EXPECT_EQ(run.result, DJPEG_ERR_MCU);
  EXPECT_EQ(run.printed, "width = 16 height = 16\n");

  // The input ends one byte into the scan: an overrun, not a read past it.
  const size_t headers = JpegBuilder().Headers(16, 16).bytes().size();
  auto cut = JpegBuilder().Headers(16, 16).Raw({scan[0]}).Margin().Margin().bytes();
  DjpegStream s{0, 0, cut.data(), cut.data(), int32_t(cut.size()), 0, DJPEG_STOP_NONE};
  std::memset(&ctx, 0, sizeof(ctx));
  ASSERT_EQ(DJPEG_read_markers(&ctx, &s), DJPEG_MARKER_SOS);
  ASSERT_EQ(DJPEG_start_pass_huff_decoder(&ctx), 1);
  s.size = int32_t(headers + 1);
  std::memset(blocks, 0, sizeof(blocks));
  DjpegFastTables fast;
  DJPEG_build_fast_tables(&ctx, &fast);
  EXPECT_EQ(DJPEG_decode_mcu(&ctx, &fast, blocks, &s, kDjpegMcuPredictor), DJPEG_ERR_BUFFER);
}

// A corrupt block whose runs wrap forever on the zero bits after EOI ends
// as an undecodable MCU instead of looping.
TEST(DjpegMcu, EndlessWrappingRunsFailTheMcu) {
  std::vector<uint8_t> dcCounts(16, 0), acCounts(16, 0);
  dcCounts[0] = 1;  // DC: code 0 is size 0
  acCounts[0] = 1;  // AC: code 0 is run 15, size 1
  auto picture = JpegBuilder()
                     .Soi()
                     .Dqt(0, 1)
                     .Dqt(1, 1)
                     .Dht(0x00, dcCounts, {0})
                     .Dht(0x01, dcCounts, {0})
                     .Dht(0x10, acCounts, {0xF1})
                     .Dht(0x11, acCounts, {0xF1})
                     .Sof(16, 16)
                     .Sos()
                     .Eoi()
                     .Margin()
                     .bytes();
  DecodeRun run = RunDjpeg(picture, 16, 16, 384);
  EXPECT_EQ(run.result, DJPEG_ERR_MCU);
}

TEST(DjpegPicture, DcOnlyBlockTransformsToItsLevel) {
  // DC 8 with quantiser 16: d0 = 128, column value 512, R[16] = 144.
  ScanWriter w;
  for (int i = 0; i < 4; ++i) {
    w.Dc(i == 0 ? 8 : 0);
    w.Eob();
  }
  w.Dc(-8);  // Cb: -128 -> R[-16] = 112
  w.Eob();
  w.Dc(64);  // Cr: 1024 -> clamped to 255
  w.Eob();
  DecodeRun run = RunDjpeg(Picture(w, 16, 16), 16, 16, 384);
  ASSERT_EQ(run.result, DJPEG_OK);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(run.output[i], 144) << i;  // DC prediction
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(run.output[256 + i], 255);       // Cr
    EXPECT_EQ(run.output[256 + 64 + i], 112);  // Cb
  }
}

TEST(DjpegPicture, SixteenBitQuantTableAndSkippedSegments) {
  std::vector<uint8_t> dqt16{0x11};
  for (int k = 0; k < 64; ++k) dqt16.insert(dqt16.end(), {0x01, 0x00});  // 256
  ScanWriter w;
  for (int i = 0; i < 4; ++i) {
    w.Dc(0);
    w.Eob();
  }
  w.Dc(1);  // Cb: 1 x 256, a level of 256 / 8 above the centre
  w.Eob();
  w.Dc(-1);  // Cr: 256 / 8 below
  w.Eob();
  auto picture = JpegBuilder()
                     .Soi()
                     .Segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0})
                     .Segment(0xFE, {0xFF, 0xD9, 0xFF, 0xDA})  // markers inside a comment
                     .Segment(0xCC, {0x00})                    // DAC: skipped
                     .Segment(0xC4, {})                        // DHT of length 2: no table
                     .Segment(0xDB, {})                        // DQT of length 2: no table
                     .Dqt(0, 1)
                     .Segment(0xDB, dqt16)  // length 131
                     .Marker(0x01)
                     .Raw({0xFF, 0xFF})  // fill bytes ahead of a marker
                     .DefaultDht()
                     .Sof(16, 16, 0xC1)
                     .Sos()
                     .Raw(w.Finish())
                     .Eoi()
                     .Margin()
                     .bytes();
  DecodeRun run = RunDjpeg(picture, 16, 16, 384);
  ASSERT_EQ(run.result, DJPEG_OK) << run.printed;
  EXPECT_EQ(run.output[0], 128);
  EXPECT_EQ(run.output[256], 96);   // Cr
  EXPECT_EQ(run.output[320], 160);  // Cb
}

// Header and table errors, each with the messages it prints.
TEST(DjpegHeaders, ErrorsPrintTheirMessages) {
  std::vector<uint8_t> dc16Counts(16, 0), overfull(16, 0), over256(16, 0);
  dc16Counts[0] = 1;
  overfull[0] = 3;  // three codes of one bit
  over256[8] = 255;
  over256[9] = 2;
  const std::vector<uint8_t> dht256Syms(257, 1);
  auto tables = [](JpegBuilder b) { return b.Dqt(0, 1).Dqt(1, 1); };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string printed;
  } cases[] = {
      {"DC symbol 16",
       tables(JpegBuilder().Soi()).DefaultDht().Dht(0x00, dc16Counts, {16}).Sof(16, 16).Sos()
           .bytes(),
       "\nERROR: JERR_BAD_HUFF_TABLE\nERROR: jpeg_make_d_derived_tbl() failed!"
       "\nERROR: DJPEG_start_pass_huff_decoder failed!" + kStartFailed},
      {"over-full code",
       tables(JpegBuilder().Soi()).DefaultDht().Dht(0x11, overfull, {1, 2, 3}).Sof(16, 16).Sos()
           .bytes(),
       "\nERROR:JERR_BAD_HUFF_TABLE\nERROR: jpeg_make_d_derived_tbl() failed!"
       "\nERROR: DJPEG_start_pass_huff_decoder failed!" + kStartFailed},
      {"DHT index 2", JpegBuilder().Soi().Dht(0x02, dc16Counts, {1}).bytes(),
       "\nERROR: JERR_DHT_INDEX " + kNoSos + kStartFailed},
      {"DHT class 2", JpegBuilder().Soi().Dht(0x20, dc16Counts, {1}).bytes(),
       "\nERROR: JERR_DHT_INDEX " + kNoSos + kStartFailed},
      {"DHT above 256 symbols", JpegBuilder().Soi().Dht(0x10, over256, dht256Syms).bytes(),
       "\nERROR: JERR_DHT_INDEX" + kNoSos + kStartFailed},
      {"DHT counts beyond its segment", JpegBuilder().Soi().Dht(0x10, dc16Counts, {}).bytes(),
       "\nERROR: JERR_DHT_INDEX" + kNoSos + kStartFailed},
      {"DHT trailing bytes", JpegBuilder().Soi().Dht(0x10, dc16Counts, {1, 2}).bytes(),
       "\nERROR: JERR_BAD_LENGTH int function DJPEG_get_dht" + kNoSos + kStartFailed},
      {"DQT index 2", JpegBuilder().Soi().Dqt(2, 1).bytes(),
       "\nERROR: JERR_DQT_INDEX" + kNoSos + kStartFailed},
      {"DQT short", JpegBuilder().Soi().Segment(0xDB, {0x00, 1, 2, 3}).bytes(),
       "\nERROR: JERR_BAD_LENGTH int function DJPEG_get_dqt" + kNoSos + kStartFailed},
      {"SOF2", JpegBuilder().Soi().Sof(16, 16, 0xC2).bytes(),
       "\nERROR: JERR_SOF_UNSUPPORTED" + kNoSos + kStartFailed},
      {"SOF width 24", JpegBuilder().Soi().Sof(24, 16).bytes(),
       "\nERROR: does not surrported width or height or components numbers!" + kNoSos +
           kStartFailed},
      {"SOF length 18",
       JpegBuilder().Soi().Segment(0xC0, {8, 0, 16, 0, 16, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1, 0})
           .bytes(),
       "\nERROR: bad image length in SOF!" + kNoSos + kStartFailed},
      {"SOS length", JpegBuilder().Soi().Segment(0xDA, {3, 1, 0, 2, 0x11, 3, 0x11, 0, 63}).bytes(),
       "\nERROR: JERR_BAD_LENGTH in DJPEG_get_sos" + kNoSos + kStartFailed},
      {"SOS one component", JpegBuilder().Soi().Segment(0xDA, {1, 1, 0, 0, 63, 0}).bytes(),
       "\nERROR: dose not support input components numbers(!= 3)!" + kNoSos + kStartFailed},
      {"SOS progressive",
       JpegBuilder().Soi().Segment(0xDA, {3, 1, 0, 2, 0x11, 3, 0x11, 1, 5, 0}).bytes(),
       "\nERROR: JWRN_NOT_SEQUENTIAL" + kNoSos + kStartFailed},
      {"DRI", JpegBuilder().Soi().Segment(0xDD, {0, 1}).bytes(),
       "\nERROR: JERR_UNKNOWN_MARKER" + kNoSos + kStartFailed},
      {"EOI first", JpegBuilder().Soi().Eoi().bytes(), kNoSos + kStartFailed},
      {"no SOF", tables(JpegBuilder().Soi()).DefaultDht().Sos().bytes(),
       "width = 0 height = 0\nERROR: invalid input display height.\n"},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> input = c.bytes;
    input.resize(input.size() + 256, 0);  // clear of the margin
    DecodeRun run = RunDjpeg(input, 16, 16, 384);
    EXPECT_EQ(run.result, DJPEG_ERR_HEADER) << c.name;
    EXPECT_EQ(run.printed, c.printed) << c.name;
  }
}

// Every marker code the reader meets ahead of the frame, as a six-byte
// segment: ignored codes carry no length (their bytes are read over as
// data), the variable-length ones are skipped, the rest end the search.
TEST(DjpegHeaders, EveryMarkerCodeIsIgnoredSkippedOrRefused) {
  enum Action { kDecoded, kSofUnsupported, kUnknown };
  auto expected = [](int code) {
    if (code == 0x01 || (code >= 0xD0 && code <= 0xD8)) return kDecoded;  // TEM, RSTn, SOI
    if (code == 0xCC || code == 0xDC || (code >= 0xE0 && code <= 0xEF) || code == 0xFE)
      return kDecoded;  // DAC, DNL, APPn, COM
    if (code == 0xC2 || code == 0xC3 || (code >= 0xC5 && code <= 0xCB) ||
        (code >= 0xCD && code <= 0xCF))
      return kSofUnsupported;
    return kUnknown;
  };
  ScanWriter w;
  RestEmpty(w);
  w.Dc(0);
  w.Eob();
  const auto scan = w.Finish();
  for (int code = 0x01; code <= 0xFE; ++code) {
    if (code == 0xC0 || code == 0xC1 || code == 0xC4 || code == 0xD9 || code == 0xDA ||
        code == 0xDB)
      continue;  // the codes the picture itself is made of
    SCOPED_TRACE(code);
    auto picture = JpegBuilder()
                       .Soi()
                       .Raw({0xFF, uint8_t(code), 0x00, 0x06, 0xAA, 0xBB, 0x00, 0x00})
                       .Headers(16, 16)
                       .Raw(scan)
                       .Eoi()
                       .Margin()
                       .bytes();
    DecodeRun run = RunDjpeg(picture, 16, 16, 384);
    switch (expected(code)) {
      case kDecoded:
        EXPECT_EQ(run.result, DJPEG_OK);
        EXPECT_EQ(run.printed, "width = 16 height = 16\n");
        break;
      case kSofUnsupported:
        EXPECT_EQ(run.result, DJPEG_ERR_HEADER);
        EXPECT_EQ(run.printed, "\nERROR: JERR_SOF_UNSUPPORTED" + kNoSos + kStartFailed);
        break;
      case kUnknown:
        EXPECT_EQ(run.result, DJPEG_ERR_HEADER);
        EXPECT_EQ(run.printed, "\nERROR: JERR_UNKNOWN_MARKER" + kNoSos + kStartFailed);
        break;
    }
  }
}

// SOS must end 130 bytes before the input does; one byte later it lies in
// the margin and is refused without a message of its own.
TEST(DjpegHeaders, SosSegmentAgainstTheMargin) {
  ScanWriter w;
  RestEmpty(w);
  w.Dc(0);
  w.Eob();
  const auto headers = JpegBuilder().Headers(16, 16).bytes();
  auto tail = w.Finish();
  tail.insert(tail.end(), {0xFF, 0xD9});
  for (size_t after : {size_t(130), size_t(129)}) {
    SCOPED_TRACE(after);
    std::vector<uint8_t> picture = headers;
    picture.insert(picture.end(), tail.begin(), tail.end());
    picture.resize(headers.size() + after, 0);
    DecodeRun run = RunDjpeg(picture, 16, 16, 384);
    if (after == 130) {
      EXPECT_EQ(run.result, DJPEG_OK);
      EXPECT_EQ(run.printed, "width = 16 height = 16\n");
    } else {
      EXPECT_EQ(run.result, DJPEG_ERR_HEADER);
      EXPECT_EQ(run.printed, kNoSos + kStartFailed);
    }
  }
}

TEST(DjpegApi, NullArgumentsAndBlockSize) {
  DjpegMem mem;
  EXPECT_EQ(DJPEG_GetMemSize(nullptr), DJPEG_ERR_NULL);
  EXPECT_EQ(DJPEG_GetMemSize(&mem), DJPEG_OK);
  EXPECT_EQ(mem.size, 8080u);
  DjpegContext* ctx = nullptr;
  EXPECT_EQ(DJPEG_Create(nullptr, &ctx), DJPEG_ERR_NULL);
  EXPECT_EQ(DJPEG_Create(&mem, &ctx), DJPEG_ERR_NULL);  // no memory
  AlignedBuffer block(8080);
  mem.memory = block.data();
  mem.size = 7055;
  EXPECT_EQ(DJPEG_Create(&mem, &ctx), DJPEG_ERR_BUFFER);
  mem.size = 7056;
  ASSERT_EQ(DJPEG_Create(&mem, &ctx), DJPEG_OK);
  EXPECT_EQ(static_cast<void*>(ctx), block.data());

  uint8_t in[256] = {0xFF, 0xD8}, out[384];
  DjpegIo io;
  EXPECT_EQ(DJPEG_Decode(nullptr, &io), DJPEG_ERR_NULL);
  io.output = out;
  EXPECT_EQ(DJPEG_Decode(ctx, &io), DJPEG_ERR_NULL);  // no input
  io.input = in;
  io.output = nullptr;
  EXPECT_EQ(DJPEG_Decode(ctx, &io), DJPEG_ERR_NULL);
  // Inputs of 128 bytes or fewer, or of a negative length, hold no marker.
  io.output = out;
  for (int32_t length : {128, 0, -5}) {
    io.inputLength = length;
    DiagnosticsCapture capture;
    EXPECT_EQ(DJPEG_Decode(ctx, &io), DJPEG_ERR_HEADER);
    EXPECT_EQ(capture.Text(), kNoSos + kStartFailed);
  }
}

TEST(DjpegIdct, RangeTable) {
  uint8_t t[kDjpegRangeTableSize];
  DJPEG_prepare_range_limit_table(t);
  const uint8_t* R = t + kDjpegRangeCentre;
  for (int v = 0; v < 1024; ++v) {
    int s = v < 512 ? v : v - 1024;  // 10-bit two's complement
    EXPECT_EQ(R[v], std::clamp(s + 128, 0, 255)) << v;
  }
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[300], 44);
}

// Against the exact transform: the integer form stays within one level.
TEST(DjpegIdct, CloseToTheExactTransform) {
  uint8_t t[kDjpegRangeTableSize];
  DJPEG_prepare_range_limit_table(t);
  std::mt19937 rng(7);
  uint16_t quant[64];
  for (auto& q : quant) q = uint16_t(1 + rng() % 8);
  for (int trial = 0; trial < 200; ++trial) {
    int16_t block[64] = {};
    for (int n = rng() % 10; n >= 0; --n) block[rng() % 64] = int16_t(int(rng() % 129) - 64);
    int16_t consumed[64];
    std::copy(block, block + 64, consumed);
    uint8_t out[64];
    DJPEG_idct_islow(consumed, out, 0, 8, quant, t);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        double sum = 0;
        for (int v = 0; v < 8; ++v)
          for (int u = 0; u < 8; ++u) {
            double cu = u ? 1 : std::sqrt(0.5), cv = v ? 1 : std::sqrt(0.5);
            sum += cu * cv * block[v * 8 + u] * quant[v * 8 + u] *
                   std::cos((2 * x + 1) * u * std::numbers::pi / 16) * std::cos((2 * y + 1) * v * std::numbers::pi / 16);
          }
        double exact = std::clamp(sum / 4 + 128, 0.0, 255.0);
        ASSERT_LE(std::abs(out[y * 8 + x] - exact), 1.0) << trial;
      }
    }
  }
}

// Extreme coefficients and 16-bit quantisers wrap as 32-bit sums do; the
// samples still come from the range table.
TEST(DjpegIdct, ExtremeInputsStayDefined) {
  uint8_t t[kDjpegRangeTableSize];
  DJPEG_prepare_range_limit_table(t);
  uint16_t quant[64];
  std::fill(quant, quant + 64, uint16_t(65535));
  const int16_t extremes[] = {32767, -32768, 1, -1};
  std::mt19937 rng(3);
  for (int trial = 0; trial < 100; ++trial) {
    int16_t block[64];
    for (auto& c : block) c = extremes[rng() % 4];
    uint8_t out[64];
    DJPEG_idct_islow(block, out, 0, 8, quant, t);
  }
  int16_t dcOnly[64] = {-32768};
  uint8_t out[64];
  DJPEG_idct_islow(dcOnly, out, 0, 8, quant, t);
  // d0 = -32768 x 65535 = 0x80008000; << 2 wraps to 0x20000; the row value
  // (0x20000 + 16) >> 5 = 4096 masks to 0: level 128.
  for (int i = 0; i < 64; ++i) EXPECT_EQ(out[i], 128);
}

}  // namespace
}  // namespace nqmvr::test
