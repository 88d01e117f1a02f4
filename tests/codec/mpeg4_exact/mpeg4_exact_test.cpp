// Exact mode: the inverse-DCT slots point at libavcodec's portable "simple"
// transform (its public avdct interface, linked by this test alone), and
// every picture must then equal ffmpeg's own decoding byte for byte
// (`ffmpeg -threads 1 -cpuflags 0`, whose transform is that one). Everything
// but the transform is the library's: headers, VLCs, AC/DC prediction,
// dequantisation, motion compensation, output.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "codec/mpeg4/mpeg4_context.h"
#include "support/mpeg4_check.h"

#ifdef NQMVR_HAVE_LIBAVCODEC
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/avdct.h>
#include <libavutil/cpu.h>
#include <libavutil/mem.h>
}
#endif

namespace nqmvr {
namespace {

#ifdef NQMVR_HAVE_LIBAVCODEC

AVDCT* SimpleIdct() {
  static AVDCT* dct = [] {
    av_force_cpu_flags(0);
    AVDCT* d = avcodec_dct_alloc();
    d->idct_algo = FF_IDCT_SIMPLE;
    avcodec_dct_init(d);
    return d;
  }();
  return dct;
}

inline uint8_t Clamp(int32_t v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

template <bool Add>
void SimpleIdctBlocks(int16_t* blocks, uint8_t* const* dst, const int32_t* stride, int32_t n) {
  AVDCT* dct = SimpleIdct();
  for (int32_t k = 0; k < n; ++k) {
    int16_t* b = blocks + 64 * k;
    alignas(16) int16_t permuted[64];
    for (int i = 0; i < 64; ++i) permuted[dct->idct_permutation[i]] = b[i];
    dct->idct(permuted);
    uint8_t* d = dst[k];
    for (int r = 0; r < 8; ++r, d += stride[k])
      for (int c = 0; c < 8; ++c) d[c] = Clamp((Add ? d[c] : 0) + permuted[8 * r + c]);
    std::memset(b, 0, 64 * sizeof(int16_t));
  }
}

// The decoder's own table but for the two transform slots.
void UseSimpleIdct(Mpeg4Context* ctx) {
  static mpeg4::Mpeg4RoutineSlots table;
  table = *ctx->routines;
  table.mpeg4_idct_put = SimpleIdctBlocks<false>;
  table.mpeg4_idct_add = SimpleIdctBlocks<true>;
  ctx->routines = &table;
}

TEST(Mpeg4Exact, CommittedStreamsEqualReferenceDecoding) {
  test::CheckMpeg4Folder(std::string(NQMVR_TEST_DATA_DIR) + "/mpeg4", 0, true, UseSimpleIdct);
}

// B-VOPs, quarter-sample motion and interlaced texture.
TEST(Mpeg4Exact, CommittedMoreToolStreamsEqualReferenceDecoding) {
  test::CheckMpeg4Folder(std::string(NQMVR_TEST_DATA_DIR) + "/mpeg4/more", 0, true, UseSimpleIdct);
}

TEST(Mpeg4Exact, SlowMoreToolStreamsMadeAtTestTime) {
  std::string dir, why;
  if (!test::MakeLargeMpeg4Set("mpeg4_exact_more_tool_streams", &dir, &why, "mpeg4/more/make.sh"))
    GTEST_SKIP() << why;
  test::CheckMpeg4Folder(dir, 0, true, UseSimpleIdct);
}

TEST(Mpeg4Exact, SlowMoreStreamsMadeAtTestTime) {
  std::string dir, why;
  if (!test::MakeLargeMpeg4Set("mpeg4_exact_more_streams", &dir, &why)) GTEST_SKIP() << why;
  test::CheckMpeg4Folder(dir, 0, true, UseSimpleIdct);
}

#else

TEST(Mpeg4Exact, CommittedStreamsEqualReferenceDecoding) {
  GTEST_SKIP() << "libavcodec not found at configure time";
}

#endif

}  // namespace
}  // namespace nqmvr
