#include "support/video_header_writer.h"

#include "support/h264v_jm20_writer.h"

namespace nqmvr::test {

std::vector<uint8_t> WriteSpsUnit(const SpsSpec& s) {
  Jm20BitWriter w;
  w.Put(1, 32);
  w.Put(0x67, 8);
  w.Put(s.profile, 8);
  w.Put(0, 4);
  w.Put(s.reservedZero4, 4);
  w.Put(s.level, 8);
  w.Ue(s.spsId);
  if (s.profile == 100 || s.profile == 110 || s.profile == 122 || s.profile == 144) {
    w.Ue(s.chromaFormat);
    w.Ue(s.bitDepthLuma);
    w.Ue(s.bitDepthChroma);
    w.Put(s.bypass, 1);
    w.Put(s.scaling, 1);
  }
  w.Ue(s.log2MaxFrameNumMinus4);
  w.Ue(s.pocType);
  if (s.pocType == 0) {
    w.Ue(s.log2MaxPocLsbMinus4);
  } else if (s.pocType == 1) {
    w.Put(0, 1);
    w.Se(1);
    w.Se(-1);
    w.Ue(s.pocCycle);
    for (uint32_t i = 0; i < s.pocCycle; ++i) w.Se(2);
  }
  w.Ue(s.numRefFrames);
  w.Put(0, 1);
  w.Ue(s.widthMbs - 1);
  w.Ue(s.heightMapUnits - 1);
  w.Put(s.frameMbsOnly, 1);
  if (!s.frameMbsOnly) w.Put(s.mbAdaptive, 1);
  w.Put(1, 1);  // direct_8x8_inference_flag
  w.Put(s.cropping, 1);
  if (s.cropping)
    for (int i = 0; i < 4; ++i) w.Ue(0);
  w.Put(s.vui, 1);
  if (s.vui) {
    w.Put(s.vuiLeadFlags, 4);
    w.Put(s.timing, 1);
    if (s.timing) {
      w.Put(s.numUnitsInTick, 32);
      w.Put(s.timeScale, 32);
      w.Put(s.fixedFrameRate, 1);
    }
    w.Put(s.vuiTailFlags, 4);
  }
  w.Put(1, 1);  // rbsp_stop_one_bit
  return w.Bytes();
}

std::vector<uint8_t> WriteVol(const VolSpec& v) {
  Jm20BitWriter w;
  w.Put(0x000001, 24);
  w.Put(v.startCodeByte, 8);
  w.Put(0, 1);  // random_accessible_vol
  w.Put(1, 8);  // simple object
  w.Put(v.objectLayerId, 1);
  if (v.objectLayerId) {
    w.Put(v.verid, 4);
    w.Put(1, 3);
  }
  w.Put(v.aspect, 4);
  if (v.aspect == 15) w.Put(0x0B0C, 16);
  w.Put(v.controlParameters, 1);
  if (v.controlParameters) {
    w.Put(1, 2);
    w.Put(v.lowDelay, 1);
    w.Put(v.vbv, 1);
    if (v.vbv) {
      const int widths[] = {15, 1, 15, 1, 15, 1, 3, 11, 1, 15, 1};
      for (int b : widths) w.Put(b == 1 ? 1 : 0x5, b);
    }
  }
  w.Put(v.shape, 2);
  if (v.shape == 3 && v.verid != 1) w.Put(0, 4);
  w.Put(1, 1);
  w.Put(v.resolution, 16);
  w.Put(1, 1);
  w.Put(v.fixedRate, 1);
  if (v.fixedRate) {
    uint32_t n = 0;
    while (v.resolution > 0 && ((v.resolution - 1) >> n) != 0) ++n;
    if (n < 2) n = 1;
    w.Put(v.increment, int32_t(n));
  }
  if (v.shape == 0) {
    w.Put(1, 1);
    w.Put(v.width, 13);
    w.Put(1, 1);
    w.Put(v.height, 13);
    w.Put(1, 1);
  }
  // interlaced 0, obmc_disable 1, sprite 0, not_8_bit 0, quant_type 0,
  // complexity_estimation_disable 1, resync_marker_disable 1,
  // data_partitioned 0, scalability 0; then stuffing.
  w.Put(0b010001100, 9);
  w.Put(0, 1);
  while (w.BitCount() % 8) w.Put(1, 1);
  return w.Bytes();
}

}  // namespace nqmvr::test
