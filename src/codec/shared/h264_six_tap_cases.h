// How the H.264 six-tap filter forms each of its sixteen quarter-sample
// positions from five passes (whole sample, horizontal, vertical and centre
// half samples): the rounded average of the one or two passes that the
// standard's interpolation names for the position. Shared by every form of
// both decoders' luma interpolation.
#pragma once
#include <cstdint>
#include <cstring>


namespace nqmvr::h264k {

enum class SixTapPassKind { kInteger, kHorizontal, kVertical, kCentre };

// A pass at a sample offset (dx, dy) from the integer position.
struct SixTapPass {
  SixTapPassKind kind;
  int8_t dx, dy;
};

struct SixTapCase {
  SixTapPass first;
  SixTapPass second;  // dx < 0: none, the first pass is the sample
};

namespace six_tap {
inline constexpr SixTapPass kG{SixTapPassKind::kInteger, 0, 0};
inline constexpr SixTapPass kNone{SixTapPassKind::kInteger, -1, -1};
inline constexpr SixTapPass kGRight{SixTapPassKind::kInteger, 1, 0};
inline constexpr SixTapPass kGBelow{SixTapPassKind::kInteger, 0, 1};
inline constexpr SixTapPass kB{SixTapPassKind::kHorizontal, 0, 0};  // half, right of G
inline constexpr SixTapPass kS{SixTapPassKind::kHorizontal, 0,
                               1};  // half, right of the sample below G
inline constexpr SixTapPass kH{SixTapPassKind::kVertical, 0, 0};  // half, below G
inline constexpr SixTapPass kM{SixTapPassKind::kVertical, 1,
                               0};  // half, below the sample right of G
inline constexpr SixTapPass kJ{SixTapPassKind::kCentre, 0, 0};
}  // namespace six_tap

// [fy][fx]
inline constexpr SixTapCase kSixTapCases[4][4] = {
    {{six_tap::kG, six_tap::kNone},
     {six_tap::kG, six_tap::kB},
     {six_tap::kB, six_tap::kNone},
     {six_tap::kB, six_tap::kGRight}},
    {{six_tap::kG, six_tap::kH},
     {six_tap::kB, six_tap::kH},
     {six_tap::kB, six_tap::kJ},
     {six_tap::kB, six_tap::kM}},
    {{six_tap::kH, six_tap::kNone},
     {six_tap::kH, six_tap::kJ},
     {six_tap::kJ, six_tap::kNone},
     {six_tap::kJ, six_tap::kM}},
    {{six_tap::kH, six_tap::kGBelow},
     {six_tap::kH, six_tap::kS},
     {six_tap::kJ, six_tap::kS},
     {six_tap::kM, six_tap::kS}},
};

// The six-tap prediction of one 16x16 block from a form's passes:
// Run(out, src, stride, kind, dx, dy) writes one pass into 16-byte rows,
// average(dst, a, b, dstStride) is the form's rounded average of two such
// blocks. Each form passes its own Run (with internal linkage), so every
// form gets its own instantiation, compiled with that form's instruction set.
template <auto Run>
void PredictSixTap(uint8_t* dst, const uint8_t* ref, int32_t mvx, int32_t mvy, int32_t refStride,
                   int32_t dstStride,
                   void (*average)(uint8_t*, const uint8_t*, const uint8_t*, int32_t)) {
  const uint8_t* src = ref + (mvy >> 2) * refStride + (mvx >> 2);
  const SixTapCase& c = kSixTapCases[mvy & 3][mvx & 3];
  if ((mvx & 3) == 0 && (mvy & 3) == 0) {  // the whole-sample block itself
    for (int y = 0; y < 16; ++y) std::memcpy(dst + y * dstStride, src + y * refStride, 16);
    return;
  }
  alignas(16) uint8_t first[256];
  alignas(16) uint8_t second[256];
  Run(first, src, refStride, c.first.kind, c.first.dx, c.first.dy);
  if (c.second.dx < 0) {
    for (int y = 0; y < 16; ++y) std::memcpy(dst + y * dstStride, first + 16 * y, 16);
    return;
  }
  Run(second, src, refStride, c.second.kind, c.second.dx, c.second.dy);
  average(dst, first, second, dstStride);
}

}  // namespace nqmvr::h264k
