// Every routine form the processor supports against the portable form, slot
// by slot, on random inputs (positions, strides, vectors, edge values); the
// first differing byte fails. With NQMVR_TIME_FORMS set, each form is also
// timed against the portable one.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "codec/h264v/routine_slots.h"
#include "common/cpu_level.h"

namespace nqmvr::h264v {
namespace {


constexpr int kTrials = 2000;

// The slot tables of the portable forms and of each level the processor has.
struct Level {
  const char* name;
  H264RoutineSlots slots;
};

H264RoutineSlots InstallFor(int32_t features) {
  ForceCpuFeatures(features);
  H264Dec_InitRoutines();
  const H264RoutineSlots s = H264_slots;
  ForceCpuFeatures(-1);
  H264Dec_InitRoutines();
  return s;
}

std::vector<Level> SupportedLevels() {
  const uint32_t have = CpuFeatures();
  std::vector<Level> levels;
  const struct {
    const char* name;
    uint32_t mask;
  } all[] = {{"MMX", CPU_FEATURE_MMX},
             {"SSE", CPU_FEATURE_MMX | CPU_FEATURE_SSE},
             {"SSE2", CPU_FEATURE_MMX | CPU_FEATURE_SSE | CPU_FEATURE_SSE2}};
  for (const auto& l : all)
    if ((have & l.mask) == l.mask) levels.push_back({l.name, InstallFor(int32_t(l.mask))});
  return levels;
}

bool Timing() { return std::getenv("NQMVR_TIME_FORMS") != nullptr; }

// Prints the time per call of `form` and `portable` (each runs `call`).
template <typename Fn>
void Time(const std::string& what, Fn form, Fn portable, const std::function<void(Fn)>& call) {
  if (!Timing()) return;
  auto run = [&](Fn fn) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 20000; ++i) call(fn);
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() /
           20000;
  };
  const double a = run(form), b = run(portable);
  std::printf("%-32s %8.1f ns  portable %8.1f ns  (x%.2f)\n", what.c_str(), a, b, b / a);
}

class RoutineForms : public ::testing::Test {
 protected:
  void SetUp() override {
    portable_ = InstallFor(0);
    levels_ = SupportedLevels();
  }
  // Calls check(level name, form, portable form) for every level whose form
  // of the slot differs from the portable one.
  template <typename Fn>
  void ForEachForm(Fn H264RoutineSlots::*slot,
                   const std::function<void(const char*, Fn, Fn)>& check) {
    for (const Level& l : levels_)
      if (l.slots.*slot != portable_.*slot) check(l.name, l.slots.*slot, portable_.*slot);
  }
  H264RoutineSlots portable_{};
  std::vector<Level> levels_;
  std::mt19937 rng_{20260};
  uint8_t Sample() { return uint8_t(rng_()); }
  // Mostly smooth samples with occasional extremes, so that every filter
  // branch is taken.
  void FillPlane(std::vector<uint8_t>& p) {
    int v = int(rng_() % 256);
    for (uint8_t& s : p) {
      const uint32_t r = rng_() % 16;
      v = r == 0 ? int(rng_() % 256) : std::clamp(v + int(rng_() % 9) - 4, 0, 255);
      s = r == 1 ? 0 : r == 2 ? 255 : uint8_t(v);
    }
  }
};

TEST_F(RoutineForms, LumaPrediction) {
  for (luma_mc_fn* H264RoutineSlots::*slot :
       {&H264RoutineSlots::H264_lumaBilinear16x16, &H264RoutineSlots::H264_lumaSixTap16x16,
        &H264RoutineSlots::H264_lumaFourTap16x16})
    ForEachForm<luma_mc_fn*>(slot, [&](const char* level, luma_mc_fn* form, luma_mc_fn* ref) {
      std::vector<uint8_t> plane(120 * 100);
      for (int t = 0; t < kTrials; ++t) {
        if (t % 50 == 0) FillPlane(plane);
        const int32_t refStride = 40 + int32_t(rng_() % 80);
        const int32_t dstStride = 16 + int32_t(rng_() % 32);
        const MotionVector mv{int16_t(int(rng_() % 65) - 32), int16_t(int(rng_() % 65) - 32)};
        const uint8_t* at =
            plane.data() + 12 * refStride + 12 + rng_() % 8;  // room for the vector and taps
        std::vector<uint8_t> a(16 * dstStride), b;
        for (uint8_t& s : a) s = Sample();
        b = a;
        form(a.data(), at, mv, refStride, dstStride);
        ref(b.data(), at, mv, refStride, dstStride);
        ASSERT_EQ(a, b) << level << " vector " << mv.x << "," << mv.y << " strides " << refStride
                        << "," << dstStride;
      }
      const MotionVector mv{5, 7};
      Time<luma_mc_fn*>(std::string(level) + " luma (5, 7)", form, ref, [&](luma_mc_fn* fn) {
        alignas(16) uint8_t d[256];
        fn(d, plane.data() + 20 * 100 + 20, mv, 100, 16);
      });
    });
}

TEST_F(RoutineForms, ChromaPredictionAndAverages) {
  ForEachForm<chroma_mc_fn*>(&H264RoutineSlots::H264_chromaPred8x8, [&](const char* level,
                                                                        chroma_mc_fn* form,
                                                                        chroma_mc_fn* ref) {
    std::vector<uint8_t> plane(96 * 80);
    for (int t = 0; t < kTrials; ++t) {
      if (t % 50 == 0) FillPlane(plane);
      const int32_t width = 8 * int32_t(1 + rng_() % 8);  // stride width + 32 <= 96
      const int32_t bx = 8 * int32_t(rng_() % (width / 8)), by = 8 * int32_t(rng_() % 3);
      const MotionVector mv{int16_t(int(rng_() % 257) - 128), int16_t(int(rng_() % 257) - 128)};
      const int32_t dstStride = 8 + int32_t(rng_() % 24);
      std::vector<uint8_t> a(8 * dstStride, 3), b(8 * dstStride, 3);
      form(bx, by, width, dstStride, a.data(), mv, plane.data());
      ref(bx, by, width, dstStride, b.data(), mv, plane.data());
      ASSERT_EQ(a, b) << level << " width " << width << " block " << bx << "," << by << " vector "
                      << mv.x << "," << mv.y;
    }
    Time<chroma_mc_fn*>(std::string(level) + " chroma (3, 5)", form, ref, [&](chroma_mc_fn* fn) {
      alignas(16) uint8_t d[64];
      fn(8, 8, 64, 8, d, MotionVector{3, 5}, plane.data());
    });
  });
  for (average_fn* H264RoutineSlots::*slot :
       {&H264RoutineSlots::H264_average16x16, &H264RoutineSlots::H264_average8x8})
    ForEachForm<average_fn*>(slot, [&](const char* level, average_fn* form, average_fn* ref) {
      for (int t = 0; t < kTrials; ++t) {
        alignas(16) uint8_t x[256], y[256];
        for (int i = 0; i < 256; ++i) {
          x[i] = Sample();
          y[i] = Sample();
        }
        const int32_t dstStride = 16 + int32_t(rng_() % 16);
        std::vector<uint8_t> a(16 * dstStride, 9), b(16 * dstStride, 9);
        form(a.data(), x, y, dstStride);
        ref(b.data(), x, y, dstStride);
        ASSERT_EQ(a, b) << level;
      }
    });
}

TEST_F(RoutineForms, LineAveraging) {
  ForEachForm<average_lines_fn*>(
      &H264RoutineSlots::H264_averageLines,
      [&](const char* level, average_lines_fn* form, average_lines_fn* ref) {
        for (int t = 0; t < kTrials / 10; ++t) {
          // Widths that the SIMD form serves and widths it hands on.
          const int32_t width = (t % 2) ? 32 * int32_t(1 + rng_() % 6) : int32_t(1 + rng_() % 200);
          const int32_t rows = int32_t(1 + rng_() % 12);
          std::vector<uint8_t> src(size_t(width) * rows);
          for (uint8_t& s : src) s = Sample();
          std::vector<uint8_t> a(src.size() + 64, 5), b = a;
          form(src.data(), a.data(), width, rows);
          ref(src.data(), b.data(), width, rows);
          ASSERT_EQ(a, b) << level << " " << width << "x" << rows;
        }
      });
}

TEST_F(RoutineForms, InverseTransforms) {
  for (residual_add_fn* H264RoutineSlots::*slot :
       {&H264RoutineSlots::H264_idct4x4Add, &H264RoutineSlots::H264_idct4x4Add8x8,
        &H264RoutineSlots::H264_idct8x8Add, &H264RoutineSlots::H264_chromaResidual8x8})
    ForEachForm<residual_add_fn*>(
        slot, [&](const char* level, residual_add_fn* form, residual_add_fn* ref) {
          for (int t = 0; t < kTrials; ++t) {
            alignas(16) int16_t ca[96], cb[96];
            int16_t dequant[24];
            const int range = t % 3 == 0 ? 2048 : 64;
            for (int16_t& c : ca) c = (rng_() % 4) ? 0 : int16_t(int(rng_() % (2 * range)) - range);
            for (int16_t& d : dequant) d = int16_t(1 + rng_() % 200);
            std::memcpy(cb, ca, sizeof ca);
            uint8_t a[16 * 8], b[16 * 8];
            for (uint8_t& s : a) s = Sample();
            std::memcpy(b, a, sizeof a);
            form(a, ca, dequant, 16);
            ref(b, cb, dequant, 16);
            ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << level;
            ASSERT_EQ(0, std::memcmp(ca, cb, sizeof ca)) << level;
          }
        });
}

TEST_F(RoutineForms, Deblocking) {
  ForEachForm<deblock_mb_fn*>(
      &H264RoutineSlots::H264_deblockMacroblock,
      [&](const char* level, deblock_mb_fn* form, deblock_mb_fn* ref) {
        const int32_t stride = 48;
        for (int t = 0; t < kTrials; ++t) {
          std::vector<uint8_t> ya(stride * 24), ca(24 * 12 * 2);
          FillPlane(ya);
          FillPlane(ca);
          std::vector<uint8_t> yb = ya, cb = ca;
          EdgeStrengths s;
          for (auto& e : s.edge) {
            const uint32_t kind = rng_() % 4;
            for (uint8_t& v : e) v = kind == 0 ? 4 : uint8_t(rng_() % 4);
          }
          uint8_t tc0[5] = {0, uint8_t(rng_() % 14), uint8_t(rng_() % 18), uint8_t(rng_() % 26), 0};
          tc0[4] = tc0[3];
          const int32_t alpha = int32_t(rng_() % 256), beta = int32_t(rng_() % 19);
          uint8_t* cpa[2] = {ca.data() + 4 * 24 + 4, ca.data() + 12 * 24 + 4};
          uint8_t* cpb[2] = {cb.data() + 4 * 24 + 4, cb.data() + 12 * 24 + 4};
          form(ya.data() + 4 * stride + 16, cpa, &s, stride, alpha, beta, tc0, alpha, beta, tc0);
          ref(yb.data() + 4 * stride + 16, cpb, &s, stride, alpha, beta, tc0, alpha, beta, tc0);
          ASSERT_EQ(ya, yb) << level;
          ASSERT_EQ(ca, cb) << level;
        }
      });
}

TEST_F(RoutineForms, LegacyPictureDeblocking) {
  ForEachForm<deblock_picture_fn*>(
      &H264RoutineSlots::H264_deblockPictureLegacy,
      [&](const char* level, deblock_picture_fn* form, deblock_picture_fn* ref) {
        const int mbW = 3, mbH = 2, mbs = mbW * mbH;
        for (int t = 0; t < kTrials / 20; ++t) {
          std::vector<uint8_t> y(256 * mbs), c1(64 * mbs), c2(64 * mbs);
          FillPlane(y);
          FillPlane(c1);
          FillPlane(c2);
          std::vector<MbInfo> info(mbs);
          std::vector<MotionVector> mv(mbs);
          for (int i = 0; i < mbs; ++i) {
            info[i] = MbInfo{uint16_t(rng_() % 11), uint16_t(rng_())};
            mv[i] = MotionVector{int16_t(int(rng_() % 17) - 8), int16_t(int(rng_() % 17) - 8)};
          }
          std::vector<uint8_t> y2 = y, c12 = c1, c22 = c2;
          DeblockPicture pic{};
          pic.codedWidth = 16 * mbW;
          pic.codedHeight = 16 * mbH;
          pic.qp = int32_t(rng_() % 48) - 8;
          pic.syntaxVersion = 90;
          pic.mbInfo = info.data();
          pic.mv = mv.data();
          pic.y = y.data();
          pic.c1 = c1.data();
          pic.c2 = c2.data();
          form(&pic);
          pic.y = y2.data();
          pic.c1 = c12.data();
          pic.c2 = c22.data();
          ref(&pic);
          ASSERT_EQ(y, y2) << level;
          ASSERT_EQ(c1, c12) << level;
          ASSERT_EQ(c2, c22) << level;
        }
      });
}

TEST_F(RoutineForms, PostFilterBlock) {
  ForEachForm<post_filter_mb_fn*>(
      &H264RoutineSlots::H264_postFilterMacroblock,
      [&](const char* level, post_filter_mb_fn* form, post_filter_mb_fn* ref) {
        for (int t = 0; t < kTrials; ++t) {
          std::vector<uint8_t> cur(16 * 24), prev(16 * 24);
          FillPlane(cur);
          for (size_t i = 0; i < prev.size(); ++i) prev[i] = uint8_t(cur[i] + int(rng_() % 9) - 4);
          std::vector<uint16_t> map(6 * 6);
          for (uint16_t& m : map) m = uint16_t(rng_() % 3 ? rng_() % 400 : rng_());
          const uint16_t t1 = uint16_t(rng_() % 800);
          uint16_t th[12];
          for (int i = 0; i < 4; ++i) {
            th[i] = t1;
            th[4 + i] = uint16_t(2 * t1);
            th[8 + i] = uint16_t(4 * t1);
          }
          std::vector<uint8_t> cb = cur;
          std::vector<uint16_t> mb = map;
          form(cur.data(), prev.data(), 24, map.data() + 7, 6, th);
          ref(cb.data(), prev.data(), 24, mb.data() + 7, 6, th);
          ASSERT_EQ(cur, cb) << level;
          ASSERT_EQ(map, mb) << level;
        }
      });
}

}  // namespace
}  // namespace nqmvr::h264v
