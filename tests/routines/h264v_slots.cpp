// Decoder B's fourteen slots for the routine harness.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "codec/h264v/routine_slots.h"
#include "h264_kernel_checks.h"
#include "routine_harness.h"

namespace nqmvr::routines {
namespace {

using namespace h264v;
using T = H264RoutineSlots;

// Checks the routine table of a second decoder in the same way for each slot: random input goes to
// the form under test and to the portable form, and their outputs must match byte for byte.
// Routines that work in place get separate copies of the data, made before either form runs. The
// residual, macroblock filter and line averaging checks come from the shared kernel checks, while
// the others are defined here. H264vSlots joins each table member to its compare function and its
// fixed-input call.
constexpr int kTrials = 2000;

template <class Fn>
SlotCheck H264vSlot(const char* name, Fn T::*member,
                    std::function<void(Fn form, Fn portable, Rng& rng)> compare,
                    std::function<void(Fn form)> call) {
  return Slot<T, Fn>("h264v", name, H264_routinesFor, member, std::move(compare), std::move(call));
}

void CompareLuma(luma_mc_fn* form, luma_mc_fn* ref, Rng& rng) {
  std::vector<uint8_t> plane(120 * 100);
  for (int t = 0; t < kTrials; ++t) {
    if (t % 50 == 0) rng.FillPlane(plane);
    // The same plane is read with strides from 40 to 119. At 119 its 12000 bytes still hold 100
    // full rows.
    const int32_t refStride = 40 + int32_t(rng() % 80);
    const int32_t dstStride = 16 + int32_t(rng() % 32);
    const MotionVector mv{int16_t(int(rng() % 65) - 32), int16_t(int(rng() % 65) - 32)};
    const uint8_t* at = plane.data() + 12 * refStride + 12 + rng() % 8;  // room for vector, taps
    // Sixteen full strides, so the bytes between the block's right edge and the next row are
    // compared as well.
    std::vector<uint8_t> a(16 * dstStride), b;
    for (uint8_t& s : a) s = rng.Sample();
    b = a;
    form(a.data(), at, mv, refStride, dstStride);
    ref(b.data(), at, mv, refStride, dstStride);
    ASSERT_EQ(a, b) << "vector " << mv.x << "," << mv.y << " strides " << refStride << ","
                    << dstStride;
  }
}

void CallLuma(luma_mc_fn* fn) {
  static std::vector<uint8_t> plane(100 * 100, 77);
  alignas(16) uint8_t d[256];
  fn(d, plane.data() + 20 * 100 + 20, MotionVector{5, 7}, 100, 16);
}

void CompareChroma(chroma_mc_fn* form, chroma_mc_fn* ref, Rng& rng) {
  std::vector<uint8_t> plane(96 * 80);
  for (int t = 0; t < kTrials; ++t) {
    if (t % 50 == 0) rng.FillPlane(plane);
    const int32_t width = 8 * int32_t(1 + rng() % 8);  // stride width + 32 <= 96
    // The block column is a multiple of 8 below width, so the block ends inside it: width 24 gives
    // 0, 8 or 16.
    const int32_t bx = 8 * int32_t(rng() % (width / 8)), by = 8 * int32_t(rng() % 3);
    const MotionVector mv{int16_t(int(rng() % 257) - 128), int16_t(int(rng() % 257) - 128)};
    const int32_t dstStride = 8 + int32_t(rng() % 24);
    std::vector<uint8_t> a(8 * dstStride, 3), b(8 * dstStride, 3);
    // The routine gets the block position and the start of the plane, not a source pointer, so its
    // address arithmetic from bx, by, width and mv is tested along with the filter.
    form(bx, by, width, dstStride, a.data(), mv, plane.data());
    ref(bx, by, width, dstStride, b.data(), mv, plane.data());
    ASSERT_EQ(a, b) << "width " << width << " block " << bx << "," << by << " vector " << mv.x
                    << "," << mv.y;
  }
}

void CallChroma(chroma_mc_fn* fn) {
  static std::vector<uint8_t> plane(96 * 80, 40);
  alignas(16) uint8_t d[64];
  fn(8, 8, 64, 8, d, MotionVector{3, 5}, plane.data());
}

void CompareAverage(average_fn* form, average_fn* ref, Rng& rng) {
  for (int t = 0; t < kTrials; ++t) {
    // Sized for 16x16 and used by the 8x8 slot too. Output that a form leaves untouched keeps the
    // fill value 9 in both buffers.
    alignas(16) uint8_t x[256], y[256];
    for (int i = 0; i < 256; ++i) {
      x[i] = rng.Sample();
      y[i] = rng.Sample();
    }
    const int32_t dstStride = 16 + int32_t(rng() % 16);
    std::vector<uint8_t> a(16 * dstStride, 9), b(16 * dstStride, 9);
    form(a.data(), x, y, dstStride);
    ref(b.data(), x, y, dstStride);
    ASSERT_EQ(a, b);
  }
}

void CallAverage(average_fn* fn) {
  alignas(16) static uint8_t x[256], y[256], d[256];
  fn(d, x, y, 16);
}

// A picture of 3 x 2 macroblocks with random types and vectors.
struct LegacyPicture {
  static constexpr int kMbW = 3, kMbH = 2, kMbs = kMbW * kMbH;
  // The size has to be given in parentheses, since braces would be read as a list of elements. Six
  // macroblocks make 1536 luma bytes and 384 for each chroma plane.
  std::vector<uint8_t> y = std::vector<uint8_t>(256 * kMbs), c1 = std::vector<uint8_t>(64 * kMbs),
                       c2 = std::vector<uint8_t>(64 * kMbs);
  std::vector<MbInfo> info = std::vector<MbInfo>(kMbs);
  std::vector<MotionVector> mv = std::vector<MotionVector>(kMbs);
  // The result only borrows this picture's vectors, so it must not outlive the picture or be used
  // after one of them is resized.
  DeblockPicture Pic(int32_t qp) {
    DeblockPicture pic{};
    pic.codedWidth = 16 * kMbW;
    pic.codedHeight = 16 * kMbH;
    pic.qp = qp;
    pic.syntaxVersion = 90;
    pic.mbInfo = info.data();
    pic.mv = mv.data();
    pic.y = y.data();
    pic.c1 = c1.data();
    pic.c2 = c2.data();
    return pic;
  }
};

void CompareDeblockLegacy(deblock_picture_fn* form, deblock_picture_fn* ref, Rng& rng) {
  // Each trial filters a whole picture, so 100 trials are run instead of 2000.
  for (int t = 0; t < kTrials / 20; ++t) {
    LegacyPicture a;
    rng.FillPlane(a.y);
    rng.FillPlane(a.c1);
    rng.FillPlane(a.c2);
    for (int i = 0; i < LegacyPicture::kMbs; ++i) {
      a.info[i] = MbInfo{uint16_t(rng() % 11), uint16_t(rng())};
      a.mv[i] = MotionVector{int16_t(int(rng() % 17) - 8), int16_t(int(rng() % 17) - 8)};
    }
    // The copy duplicates the vectors, and the views are made after it, so pa and pb point to
    // separate planes and one form cannot filter the other's data.
    LegacyPicture b = a;
    // Gives -8 to 39, so negative values are tried too.
    const int32_t qp = int32_t(rng() % 48) - 8;
    DeblockPicture pa = a.Pic(qp), pb = b.Pic(qp);
    form(&pa);
    ref(&pb);
    ASSERT_EQ(a.y, b.y);
    ASSERT_EQ(a.c1, b.c1);
    ASSERT_EQ(a.c2, b.c2);
  }
}

void CallDeblockLegacy(deblock_picture_fn* fn) {
  // Static and filtered in place, so each call starts from what the previous one left; the planes
  // begin as zeros.
  static LegacyPicture p;
  DeblockPicture pic = p.Pic(30);
  fn(&pic);
}

void ComparePostFilter(post_filter_mb_fn* form, post_filter_mb_fn* ref, Rng& rng) {
  for (int t = 0; t < kTrials; ++t) {
    std::vector<uint8_t> cur(16 * 24), prev(16 * 24);
    rng.FillPlane(cur);
    // Each sample differs from cur by -4 to 4, modulo 256. Near the limits the sum wraps, as 2 - 4
    // gives 254, so a few pairs lie far apart.
    for (size_t i = 0; i < prev.size(); ++i) prev[i] = uint8_t(cur[i] + int(rng() % 9) - 4);
    std::vector<uint16_t> map(6 * 6);
    // Two thirds of the entries are below 400 and the rest may be any 16-bit value.
    for (uint16_t& m : map) m = uint16_t(rng() % 3 ? rng() % 400 : rng());
    const uint16_t t1 = uint16_t(rng() % 800);
    // At most 799, so the largest threshold, 4 * 799 = 3196, fits in 16 bits. The table holds four
    // copies each of t1, 2 * t1 and 4 * t1.
    uint16_t th[12];
    for (int i = 0; i < 4; ++i) {
      th[i] = t1;
      th[4 + i] = uint16_t(2 * t1);
      th[8 + i] = uint16_t(4 * t1);
    }
    std::vector<uint8_t> cb = cur;
    std::vector<uint16_t> mb = map;
    // Entry 7 is row 1, column 1 of the 6 x 6 map, which leaves a border row above and a border
    // column to the left. Both forms share prev and th; cur and map are copied, and both are
    // compared afterwards, so a wrong map update fails even when the samples agree.
    form(cur.data(), prev.data(), 24, map.data() + 7, 6, th);
    ref(cb.data(), prev.data(), 24, mb.data() + 7, 6, th);
    ASSERT_EQ(cur, cb);
    ASSERT_EQ(map, mb);
  }
}

void CallPostFilter(post_filter_mb_fn* fn) {
  static std::vector<uint8_t> cur(16 * 24, 90), prev(16 * 24, 91);
  static std::vector<uint16_t> map(6 * 6, 100);
  static const uint16_t th[12] = {200, 200, 200, 200, 400, 400, 400, 400, 800, 800, 800, 800};
  fn(cur.data(), prev.data(), 24, map.data() + 7, 6, th);
}

}  // namespace

// The explicit function type must match the table member's. The four residual slots share one
// check, as do the three luma slots and the two averages, so a change to a shared compare function
// affects all of its slots.
std::vector<SlotCheck> H264vSlots() {
  return {
      H264vSlot<residual_add_fn*>("H264_idct4x4Add", &T::H264_idct4x4Add, CompareResidual,
                                  CallResidual),
      H264vSlot<residual_add_fn*>("H264_idct4x4Add8x8", &T::H264_idct4x4Add8x8, CompareResidual,
                                  CallResidual),
      H264vSlot<residual_add_fn*>("H264_idct8x8Add", &T::H264_idct8x8Add, CompareResidual,
                                  CallResidual),
      H264vSlot<residual_add_fn*>("H264_chromaResidual8x8", &T::H264_chromaResidual8x8,
                                  CompareResidual, CallResidual),
      H264vSlot<luma_mc_fn*>("H264_lumaBilinear16x16", &T::H264_lumaBilinear16x16, CompareLuma,
                             CallLuma),
      H264vSlot<luma_mc_fn*>("H264_lumaSixTap16x16", &T::H264_lumaSixTap16x16, CompareLuma,
                             CallLuma),
      H264vSlot<luma_mc_fn*>("H264_lumaFourTap16x16", &T::H264_lumaFourTap16x16, CompareLuma,
                             CallLuma),
      H264vSlot<chroma_mc_fn*>("H264_chromaPred8x8", &T::H264_chromaPred8x8, CompareChroma,
                               CallChroma),
      H264vSlot<average_fn*>("H264_average16x16", &T::H264_average16x16, CompareAverage,
                             CallAverage),
      H264vSlot<average_fn*>("H264_average8x8", &T::H264_average8x8, CompareAverage, CallAverage),
      H264vSlot<deblock_picture_fn*>("H264_deblockPictureLegacy", &T::H264_deblockPictureLegacy,
                                     CompareDeblockLegacy, CallDeblockLegacy),
      H264vSlot<deblock_mb_fn*>("H264_deblockMacroblock", &T::H264_deblockMacroblock,
                                CompareDeblockMb, CallDeblockMb),
      H264vSlot<post_filter_mb_fn*>("H264_postFilterMacroblock", &T::H264_postFilterMacroblock,
                                    ComparePostFilter, CallPostFilter),
      H264vSlot<average_lines_fn*>("H264_averageLines", &T::H264_averageLines, CompareAverageLines,
                                   CallAverageLines),
  };
}

}  // namespace nqmvr::routines
