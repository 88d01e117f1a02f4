// Decoder B's sample routines with inputs a stream controls: vectors of any
// size at any macroblock (the prediction must stay inside its exactly sized
// reference plane), coefficients and dequantisation factors of any value,
// and boundary strengths, thresholds and QPs of any value.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "codec/h264v/routine_slots.h"
#include "common/cpu_level.h"

using namespace nqmvr::h264v;

namespace {

struct Input {
  const uint8_t* p;
  size_t n;
  uint32_t Take(int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) {
      v = (v << 8) | (n ? *p : 0);
      if (n) ++p, --n;
    }
    return v;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const H264RoutineSlots& slots = H264_routinesFor(nqmvr::CpuFeatures());
  Input in{data, size};
  const int32_t mbW = 1 + int32_t(in.Take(1) % 4), mbH = 1 + int32_t(in.Take(1) % 3);
  const int32_t w = 16 * mbW, h = 16 * mbH;

  // Bordered reference planes of exactly their size.
  std::vector<uint8_t> luma(size_t(w + 64) * size_t(h + 64)),
      chroma(size_t(w / 2 + 32) * size_t(h / 2 + 32));
  for (size_t i = 0; i < luma.size(); ++i) luma[i] = uint8_t(i * 7 + (i >> 9));
  for (size_t i = 0; i < chroma.size(); ++i) chroma[i] = uint8_t(i * 5);
  alignas(16) uint8_t dst[16 * 16];
  luma_mc_fn* const filters[3] = {slots.H264_lumaBilinear16x16, slots.H264_lumaSixTap16x16,
                                  slots.H264_lumaFourTap16x16};
  for (int k = 0; k < 4; ++k) {
    const int32_t mbX = int32_t(in.Take(1)) % mbW, mbY = int32_t(in.Take(1)) % mbH;
    const MotionVector mv{int16_t(in.Take(2)), int16_t(in.Take(2))};
    H264_predictLuma16x16(filters[in.Take(1) % 3], dst, 16, luma.data(), w, h, 16 * mbX, 16 * mbY,
                          mv);
    H264_predictChroma8x8(slots.H264_chromaPred8x8, dst, 8, chroma.data(), w / 2, h / 2, 8 * mbX,
                          8 * mbY, mv);
  }

  // Inverse transforms.
  alignas(16) int16_t coeffs[384];
  int16_t dequant[24];
  for (int16_t& c : coeffs) c = int16_t(in.Take(2));
  for (int16_t& d : dequant) d = int16_t(in.Take(2));
  uint8_t block[16 * 16];
  std::memset(block, 128, sizeof block);
  slots.H264_idct4x4Add(block, coeffs, dequant, 16);
  slots.H264_idct4x4Add8x8(block, coeffs + 32, dequant, 16);
  slots.H264_idct8x8Add(block + 8, coeffs + 128, dequant, 16);
  slots.H264_chromaResidual8x8(block + 128, coeffs + 256, dequant, 16);

  // Deblocking of the whole picture with arbitrary types, blocks and vectors.
  std::vector<uint8_t> y(size_t(w) * h), c1(size_t(w / 2) * (h / 2)), c2(c1.size());
  for (size_t i = 0; i < y.size(); ++i) y[i] = uint8_t(in.Take(1) + i);
  const size_t mbs = size_t(mbW) * mbH;
  std::vector<MbInfo> info(mbs);
  std::vector<MotionVector> mv(mbs), fwd(mbs), bwd(mbs);
  std::vector<int8_t> refF(mbs), refB(mbs);
  for (size_t i = 0; i < mbs; ++i) {
    info[i] = MbInfo{uint16_t(in.Take(1) % 11), uint16_t(in.Take(2))};
    mv[i] = fwd[i] = MotionVector{int16_t(in.Take(2)), int16_t(in.Take(2))};
    bwd[i] = MotionVector{int16_t(in.Take(2)), int16_t(in.Take(2))};
    refF[i] = int8_t(in.Take(1) & 1) - 1;
    refB[i] = int8_t(in.Take(1) & 1) - 1;
  }
  DeblockPicture pic{};
  pic.y = y.data();
  pic.c1 = c1.data();
  pic.c2 = c2.data();
  pic.codedWidth = w;
  pic.codedHeight = h;
  pic.qp = int32_t(int8_t(in.Take(1)));
  pic.picType = int32_t(in.Take(1) % 3);
  pic.lfFullRange = in.Take(1) & 1;
  pic.syntaxVersion = (in.Take(1) & 1) ? 90 : 20;
  pic.interlaced = in.Take(1) & 1;
  pic.encoderFlags = in.Take(1);
  pic.mbInfo = info.data();
  pic.mv = mv.data();
  pic.mvFwd = fwd.data();
  pic.mvBwd = bwd.data();
  pic.directMvFwd = fwd.data();
  pic.directMvBwd = bwd.data();
  pic.refIdxFwd = refF.data();
  pic.refIdxBwd = refB.data();
  pic.deblockMacroblock = slots.H264_deblockMacroblock;
  if (in.Take(1) & 1)
    H264_deblockPicture(&pic);
  else
    slots.H264_deblockPictureLegacy(&pic);

  // Line averaging and the post-filter block.
  std::vector<uint8_t> field(y.size());
  slots.H264_averageLines(y.data(), field.data(), w, h);
  std::vector<uint16_t> map(size_t(w / 4 + 2) * (h / 4 + 2));
  for (uint16_t& m : map) m = uint16_t(in.Take(2));
  uint16_t thresholds[12];
  for (uint16_t& t : thresholds) t = uint16_t(in.Take(2));
  slots.H264_postFilterMacroblock(y.data(), field.data(), w, map.data() + (w / 4 + 2) + 1,
                                  w / 4 + 2, thresholds);
  return 0;
}
