// Dequantising accurate integer inverse DCT (Loeffler-Ligtenberg-Moschytz,
// 13-bit constants, two passes) and the range-limit table it writes through.
// Intermediate sums wrap in 32 bits; products take the low 16 bits of their
// operand, so every multiplication is 16 x 16 bits.
#include <cstring>

#include "codec/jpeg/djpeg_context.h"
#include "common/routine_table.h"

namespace nqmvr {

// The transform indexes this table at kDjpegRangeCentre plus a 10-bit wrapped value, so negative
// results land in the upper part. From the centre, 0 reads entry 384 and gives 128, 127 gives 255,
// and 128..511 stay at 255; -512..-129 wrap to 512..895 and give 0, and -128..-1 wrap to entries
// 1280..1407 and give 0..127.
void DJPEG_prepare_range_limit_table(uint8_t* table) {
  std::memset(table, 0, 256);
  for (int i = 0; i < 256; ++i) table[256 + i] = uint8_t(i);
  std::memset(table + 512, 255, 384);
  std::memset(table + 896, 0, 384);
  for (int i = 0; i < 128; ++i) table[1280 + i] = uint8_t(i);
}

namespace {

// Constants are the named factors times 2^13, cut to integers: 0.541196100 * 8192 gives 4433.
constexpr int kConstBits = 13;
constexpr int kPass1Bits = 2;

constexpr int32_t FIX_0_298631336 = 2446;
constexpr int32_t FIX_0_390180644 = 3196;
constexpr int32_t FIX_0_541196100 = 4433;
constexpr int32_t FIX_0_765366865 = 6270;
constexpr int32_t FIX_0_899976223 = 7373;
constexpr int32_t FIX_1_175875602 = 9633;
constexpr int32_t FIX_1_501321110 = 12299;
constexpr int32_t FIX_1_847759065 = 15137;
constexpr int32_t FIX_1_961570560 = 16069;
constexpr int32_t FIX_2_053119869 = 16819;
constexpr int32_t FIX_2_562915447 = 20995;
constexpr int32_t FIX_3_072711026 = 25172;

// All constants stay below 2^15, so a signed 16-bit operand times one fits in 32 bits.
inline uint32_t M(uint32_t v, int32_t c) { return uint32_t(int32_t(int16_t(uint16_t(v))) * c); }

// The butterfly on eight inputs; out[r] before descaling.
inline void Butterfly(uint32_t d0, uint32_t d1, uint32_t d2, uint32_t d3, uint32_t d4,
                      uint32_t d5, uint32_t d6, uint32_t d7, uint32_t* o) {
  // Even half: inputs 2 and 6 share one product for their rotation; 0 and 4 need only a shift to
  // reach the same 13-bit scale.
  uint32_t z = M(d2 + d6, FIX_0_541196100);
  uint32_t t2 = z - M(d6, FIX_1_847759065);
  uint32_t t3 = z + M(d2, FIX_0_765366865);
  uint32_t t0 = (d0 + d4) << kConstBits;
  uint32_t t1 = (d0 - d4) << kConstBits;
  uint32_t e0 = t0 + t3, e3 = t0 - t3, e1 = t1 + t2, e2 = t1 - t2;

  // Odd half: z1..z4 are shared by the four outputs, and each sum then mirrors into two rows, r
  // and 7 - r.
  uint32_t z5 = M(d1 + d3 + d5 + d7, FIX_1_175875602);
  uint32_t z1 = 0u - M(d7 + d1, FIX_0_899976223);
  uint32_t z2 = 0u - M(d5 + d3, FIX_2_562915447);
  uint32_t z3 = z5 - M(d7 + d3, FIX_1_961570560);
  uint32_t z4 = z5 - M(d5 + d1, FIX_0_390180644);
  uint32_t g7 = M(d7, FIX_0_298631336) + z1 + z3;
  uint32_t g5 = M(d5, FIX_2_053119869) + z2 + z4;
  uint32_t g3 = M(d3, FIX_3_072711026) + z2 + z3;
  uint32_t g1 = M(d1, FIX_1_501321110) + z1 + z4;

  o[0] = e0 + g1;
  o[7] = e0 - g1;
  o[1] = e1 + g3;
  o[6] = e1 - g3;
  o[2] = e2 + g5;
  o[5] = e2 - g5;
  o[3] = e3 + g7;
  o[4] = e3 - g7;
}

// Adds half the divisor before the arithmetic shift, in unsigned so that the sum may wrap: 20 by 5
// bits is 36 >> 5 = 1.
inline int32_t Descale(uint32_t v, int bits) {
  return int32_t(v + (1u << (bits - 1))) >> bits;
}

}  // namespace

void DJPEG_idct_islow(int16_t* block, uint8_t* rowBase, uint32_t x, uint32_t stride,
                      const uint16_t* quant, const uint8_t* rangeTable) {
  const uint8_t* R = rangeTable + kDjpegRangeCentre;
  int32_t work[64];

  // Pass 1: columns, from coefficients into the work array.
  for (int c = 0; c < 8; ++c) {
    const int16_t* in = block + c;
    const uint16_t* q = quant + c;
    // With only the first coefficient set, the butterfly would yield d0 << 13 in every row, and
    // descaling by 11 leaves d0 << 2.
    if (!(in[8] | in[16] | in[24] | in[32] | in[40] | in[48] | in[56])) {
      int32_t dc = int32_t(uint32_t(in[0] * q[0]) << kPass1Bits);
      for (int r = 0; r < 8; ++r) work[r * 8 + c] = dc;
      continue;
    }
    uint32_t o[8];
    Butterfly(uint32_t(in[0] * q[0]), uint32_t(in[8] * q[8]), uint32_t(in[16] * q[16]),
              uint32_t(in[24] * q[24]), uint32_t(in[32] * q[32]), uint32_t(in[40] * q[40]),
              uint32_t(in[48] * q[48]), uint32_t(in[56] * q[56]), o);
    for (int r = 0; r < 8; ++r) work[r * 8 + c] = Descale(o[r], kConstBits - kPass1Bits);
  }
  // DJPEG_decode_mcu writes only coded coefficients, so the block must be zero again before the
  // next MCU; pass 1 has read it all.
  std::memset(block, 0, sizeof(int16_t) * 64);

  // Pass 2: rows, from the work array into samples.
  for (int r = 0; r < 8; ++r) {
    const int32_t* w = work + r * 8;
    uint8_t* out = rowBase + x + size_t(r) * stride;
    if (!(w[1] | w[2] | w[3] | w[4] | w[5] | w[6] | w[7])) {
      // A lone DC product of 160 arrives as 640, descales to (640 + 16) >> 5 = 20 and is written
      // as 148.
      uint8_t v = R[Descale(uint32_t(w[0]), kPass1Bits + 3) & 1023];
      std::memset(out, v, 8);
      continue;
    }
    uint32_t o[8];
    Butterfly(uint32_t(w[0]), uint32_t(w[1]), uint32_t(w[2]), uint32_t(w[3]), uint32_t(w[4]),
              uint32_t(w[5]), uint32_t(w[6]), uint32_t(w[7]), o);
    // Removes the 13 constant bits, pass 1's 2 extra bits and the factor 8 of the two passes; the
    // mask keeps any wrapped sum inside the table.
    for (int c = 0; c < 8; ++c) out[c] = R[Descale(o[c], kConstBits + kPass1Bits + 3) & 1023];
  }
}

void DJPEG_fillRoutines(DjpegRoutines& routines, uint32_t features) {
  routines.DJPEG_idct = DJPEG_idct_islow;
#ifdef NQMVR_X86_FORMS
  // Replaces the portable form set above; a form placed here must clear the block too.
  if (features & CPU_FEATURE_SSE2) routines.DJPEG_idct = DJPEG_idct_islow_sse2;
#else
  (void)features;
#endif
}

const DjpegRoutines& DJPEG_routinesFor(uint32_t features) {
  return RoutinesFor<DjpegRoutines, DJPEG_fillRoutines>(features);
}

}  // namespace nqmvr
