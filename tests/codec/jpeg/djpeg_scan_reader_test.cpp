// The scan decoder against a model of the plain byte-at-a-time reader on
// damaged scans: real pictures with markers, EOI, stuffing, stray bytes and
// cuts put in at random places, decoded MCU by MCU by both. The decoder
// fetches several bytes at a time, yet it must fail in the same MCU, with
// the same answer, and decode the same coefficients up to there.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "codec/jpeg/djpeg_context.h"
#include "djpeg_test_util.h"

namespace nqmvr::test {
namespace {

// The model: fills one byte at a time up to 25 bits whenever it holds fewer
// bits than it is asked for; 8-bit lookahead, longer codes bit by bit.
class ModelReader {
 public:
  ModelReader(const uint8_t* cur, const uint8_t* end) : cur_(cur), end_(end) {}

  int32_t Ensure(int need) { return left_ >= need ? DJPEG_OK : Fill(need); }
  uint32_t Take(int n) {
    left_ -= n;
    return (buffer_ >> left_) & ((1u << n) - 1);
  }
  int32_t Symbol(const DjpegHuffTable* t) {
    int32_t r = Ensure(8);
    if (r != DJPEG_OK) return r;
    uint32_t look = (buffer_ >> (left_ - 8)) & 0xFF;
    if (t->lookNbits[look] > 0) {
      left_ -= t->lookNbits[look];
      return t->lookSym[look];
    }
    int32_t code = int32_t(Take(8));
    int l = 8;
    while (code > t->maxcode[l]) {
      r = Ensure(1);
      if (r != DJPEG_OK) return r;
      code = (code << 1) | int32_t(Take(1));
      ++l;
    }
    if (l == 17) return 0;
    int32_t index = code + t->valoffset[l];
    return index >= 0 && index < 256 ? t->huffval[index] : 0;
  }

 private:
  int32_t Fill(int need) {
    while (left_ < 25) {
      if (cur_ >= end_) return left_ >= need ? DJPEG_OK : DJPEG_ERR_BUFFER;
      uint32_t b = *cur_;
      if (b == 0xFF) {
        const uint8_t* p = cur_ + 1;
        while (p < end_ && *p == 0xFF) ++p;
        if (p >= end_) return left_ >= need ? DJPEG_OK : DJPEG_ERR_BUFFER;
        if (*p == 0xD9) {
          buffer_ = left_ > 0 ? buffer_ << (32 - left_) : 0;
          left_ = 32;
          return DJPEG_OK;
        }
        if (*p != 0) return DJPEG_ERR_MCU;
        cur_ = p + 1;
      } else {
        ++cur_;
      }
      buffer_ = (buffer_ << 8) | b;
      left_ += 8;
    }
    return DJPEG_OK;
  }

  uint32_t buffer_ = 0;
  int32_t left_ = 0;
  const uint8_t* cur_;
  const uint8_t* end_;
};

int32_t ModelExtend(uint32_t r, int s) {
  return r < (1u << (s - 1)) ? int32_t(r) + 1 - (1 << s) : int32_t(r);
}

int32_t ModelMcu(ModelReader& br, DjpegContext* ctx, int16_t (*blocks)[64]) {
  for (int i = 0; i < 6; ++i) {
    const int tbl = i < 4 ? 0 : 1;
    int16_t* block = blocks[i];
    int32_t sym = br.Symbol(&ctx->dcTables[tbl]);
    if (sym < 0) return sym;
    if (sym > 15) return DJPEG_ERR_MCU;
    uint32_t pred = uint32_t(ctx->dcPred[kDjpegMcuPredictor[i]]);
    if (sym > 0) {
      int32_t r = br.Ensure(sym);
      if (r != DJPEG_OK) return r;
      pred += uint32_t(ModelExtend(br.Take(sym), sym));
      ctx->dcPred[kDjpegMcuPredictor[i]] = int32_t(pred);
    }
    block[0] = int16_t(uint16_t(pred));
    int symbols = 0;
    for (uint32_t k = 1; k < 64;) {
      if (++symbols > 256) return DJPEG_ERR_MCU;
      int32_t rs = br.Symbol(&ctx->acTables[tbl]);
      if (rs < 0) return rs;
      const uint32_t run = uint32_t(rs) >> 4;
      const int size = rs & 15;
      if (size == 0 && run != 15) break;  // end of block
      if (size == 0) {                    // sixteen zeros
        k += 16;
        continue;
      }
      k = (k + run) & 63;  // a run past the end wraps round
      if (int32_t r = br.Ensure(size); r != DJPEG_OK) return r;
      block[kDjpegNaturalOrder[k++]] = int16_t(ModelExtend(br.Take(size), size));
    }
  }
  return DJPEG_OK;
}

// One damage to the bytes after the headers (at `from`) of a picture.
std::vector<uint8_t> Damage(std::vector<uint8_t> bytes, size_t from, std::mt19937& rng) {
  if (bytes.size() <= from) return bytes;
  const size_t at = from + rng() % (bytes.size() - from);
  static const uint8_t kMarkers[] = {0xD0, 0xD7, 0xD9, 0xD9, 0xC4, 0xDA, 0xE1, 0x01, 0xFE};
  switch (rng() % 6) {
    case 0:  // a marker
      bytes.insert(bytes.begin() + at, {0xFF, kMarkers[rng() % 9]});
      break;
    case 1:  // fill bytes before a marker, or before a stuffed 0x00
      bytes.insert(bytes.begin() + at, {0xFF, 0xFF, 0xFF, uint8_t(rng() % 2 ? 0x00 : 0xD9)});
      break;
    case 2:  // a stray 0xFF or a stuffed one
      bytes.insert(bytes.begin() + at, {0xFF, uint8_t(rng() % 2 ? 0x00 : rng())});
      break;
    case 3:  // a changed byte
      bytes[at] = uint8_t(rng());
      break;
    case 4:  // the end within the scan, maybe on a 0xFF
      bytes.resize(at);
      if (rng() % 2) bytes.push_back(0xFF);
      break;
    default:  // a run of zeros or of ones
      bytes.insert(bytes.begin() + at, size_t(1 + rng() % 12), uint8_t(rng() % 2 ? 0 : 0xFF));
      break;
  }
  return bytes;
}

TEST(DjpegScanReader, FailsInTheSameMcuAsTheByteAtATimeReader) {
  const char* kFixtures[] = {"decoded/cjpeg_q10_96x64.jpg", "decoded/cjpeg_q75_96x64.jpg",
                             "decoded/cjpeg_q100_96x64.jpg", "decoded/cjpeg_q60_176x144.jpg"};
  std::mt19937 rng(2026);
  int failed = 0, ended = 0;
  for (const char* name : kFixtures) {
    // The headers once, from the file with its margin; every trial decodes
    // its own bytes from the scan on, to their very end.
    const std::vector<uint8_t> clean = ReadJpegFixture(name);
    const std::vector<uint8_t> padded = WithMargin(clean);
    DjpegContext headers;
    std::memset(&headers, 0, sizeof(headers));
    DjpegStream probe{0, 0, padded.data(), padded.data(), int32_t(padded.size()), 0,
                      DJPEG_STOP_NONE};
    ASSERT_EQ(DJPEG_read_markers(&headers, &probe), DJPEG_MARKER_SOS);
    ASSERT_EQ(DJPEG_start_pass_huff_decoder(&headers), 1);
    const size_t scanStart = size_t(probe.cur - probe.start);
    const uint32_t mcus = (headers.width / 16) * (headers.height / 16);

    for (int trial = 0; trial < 400; ++trial) {
      std::vector<uint8_t> bytes = Damage(clean, scanStart, rng);
      if (trial % 3 == 0) bytes = Damage(bytes, scanStart, rng);
      SCOPED_TRACE(std::string(name) + " trial " + std::to_string(trial));
      DjpegContext ctx = headers;
      DjpegStream s{0, 0, bytes.data() + scanStart, bytes.data(), int32_t(bytes.size()), 0,
                    DJPEG_STOP_NONE};
      DjpegContext model = ctx;
      DjpegFastTables fast;
      DJPEG_build_fast_tables(&ctx, &fast);
      ModelReader reader(bytes.data() + scanStart, bytes.data() + bytes.size());
      for (uint32_t m = 0; m < mcus; ++m) {
        int16_t a[6][64] = {}, b[6][64] = {};
        const int32_t got = DJPEG_decode_mcu(&ctx, &fast, a, &s, kDjpegMcuPredictor);
        const int32_t want = ModelMcu(reader, &model, b);
        ASSERT_EQ(got, want) << "MCU " << m;
        if (want != DJPEG_OK) {
          ++failed;
          break;
        }
        ASSERT_EQ(std::memcmp(a, b, sizeof(a)), 0) << "MCU " << m;
        ASSERT_EQ(std::memcmp(ctx.dcPred, model.dcPred, sizeof(ctx.dcPred)), 0) << "MCU " << m;
        if (m + 1 == mcus) ++ended;
      }
    }
  }
  // Both outcomes occur.
  EXPECT_GT(failed, 0);
  EXPECT_GT(ended, 0);
}

}  // namespace
}  // namespace nqmvr::test
