/*
 * Builds MPEG-1 Layer III frames bit by bit and measures how far decoded PCM lies from a
 * reference. Both makers go through Frame, which writes the header, the side information with one
 * PutGranule call per granule and channel, and then the payload. Lengths and table choices aren't
 * checked against the payload, so the caller must keep them in step.
 */
#include "mpa_test_frames.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace nqmvr::test {

uint32_t Layer3FrameBytes(uint32_t bitrateIndex) {
  static const uint32_t kKbps[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
  // The division drops the fraction: index 9 gives 128 * 144000 / 44100 = 417 bytes. The index
  // must not exceed 14.
  return kKbps[bitrateIndex] * 144000 / 44100;
}

namespace {

void PutGranule(BitWriter* w, const Layer3Granule& g) {
  w->Put(g.part2_3Length, 12);
  w->Put(g.bigValues, 9);
  w->Put(g.globalGain, 8);
  w->Put(0, 4);  // scalefac_compress: no scale factor bits
  w->Put(0, 1);  // no window switching
  w->PutRepeated(g.tableSelect, 5, 3);
  w->Put(g.region0Count, 4);
  w->Put(g.region1Count, 3);
  w->Put(0, 1);  // preflag
  w->Put(0, 1);  // scalefac_scale
  w->Put(g.count1Table, 1);
}

std::vector<uint8_t> Frame(uint32_t bitrateIndex, uint32_t mode, uint32_t modeExt, uint32_t mainDataBegin,
                           const std::vector<const Layer3Granule*>& granules, const std::vector<uint8_t>& payload) {
  BitWriter w;
  // Sync, MPEG-1, Layer III, no CRC; bit rate, 44.1 kHz, no padding.
  w.Put(0xFFF, 12);
  w.Put(1, 1);
  w.Put(1, 2);
  w.Put(1, 1);
  w.Put(bitrateIndex, 4);
  w.Put(0, 2);
  w.Put(0, 1);
  w.Put(0, 1);
  w.Put(mode, 2);
  w.Put(modeExt, 2);
  w.Put(0, 1);
  w.Put(1, 1);
  w.Put(0, 2);
  bool mono = mode == 3;
  w.Put(mainDataBegin, 9);
  w.Put(0, mono ? 5 : 3);      // private bits
  w.Put(0, mono ? 4 : 8);      // scfsi
  for (const Layer3Granule* g : granules) PutGranule(&w, *g);
  std::vector<uint8_t> frame = w.Bytes();
  // The side information ends on a byte: 18 + 2 * 59 bits are 17 bytes in mono, 20 + 4 * 59 are 32
  // in stereo. After the 4 header bytes the payload starts at 21 or 36.
  size_t start = frame.size();
  frame.resize(Layer3FrameBytes(bitrateIndex), 0);
  // Payload that doesn't fit in the frame is dropped without notice.
  for (size_t i = 0; i < payload.size() && start + i < frame.size(); ++i) frame[start + i] = payload[i];
  return frame;
}

}  // namespace

std::vector<uint8_t> MakeLayer3MonoFrame(uint32_t bitrateIndex, uint32_t mainDataBegin,
                                         const Layer3Granule& gr0, const Layer3Granule& gr1,
                                         const std::vector<uint8_t>& payload) {
  return Frame(bitrateIndex, 3, 0, mainDataBegin, {&gr0, &gr1}, payload);
}

std::vector<uint8_t> MakeLayer3StereoFrame(uint32_t bitrateIndex, uint32_t mode, uint32_t modeExt,
                                           const Layer3Granule& left, const Layer3Granule& right,
                                           const std::vector<uint8_t>& payload) {
  // Channels alternate within each granule, so the payload needs left, right, left, right main
  // data.
  return Frame(bitrateIndex, mode, modeExt, 0, {&left, &right, &left, &right}, payload);
}

PcmDifference ComparePcm(const uint8_t* ours, const uint8_t* ref, size_t bytes) {
  PcmDifference d;
  double sq = 0;
  size_t n = bytes / 2;
  for (size_t i = 0; i < n; ++i) {
    // The cast restores the sign: bytes FF FF give -1. An odd last byte is ignored.
    int a = int16_t(ours[2 * i] | (ours[2 * i + 1] << 8));
    int b = int16_t(ref[2 * i] | (ref[2 * i + 1] << 8));
    int diff = std::abs(a - b);
    if (diff > d.maxAbs) d.maxAbs = diff;
    sq += double(diff) * diff;
  }
  d.rms = n ? std::sqrt(sq / double(n)) : 0.0;
  return d;
}

void PutUnitPairs(BitWriter* w, int pairs) { w->PutRepeated(0b010, 3, pairs); }

}  // namespace nqmvr::test
