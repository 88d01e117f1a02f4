// Writes the sequence headers the video header readers read: an H.264 SPS
// unit (4-byte start code, NAL header 0x67, the fields, a stop bit) and an
// MPEG-4 VOL (start code 00 00 01 2x, the fields, stuffing), each field set
// by the test so that every branch of the readers can be reached.
#pragma once
#include <cstdint>
#include <vector>

namespace nqmvr::test {

struct SpsSpec {
  uint32_t profile = 66;
  uint32_t reservedZero4 = 0;
  uint32_t level = 30;
  uint32_t spsId = 0;
  // High profiles (100, 110, 122, 144) only.
  uint32_t chromaFormat = 1, bitDepthLuma = 0, bitDepthChroma = 0, bypass = 0, scaling = 0;
  uint32_t log2MaxFrameNumMinus4 = 0;
  uint32_t pocType = 0;
  uint32_t log2MaxPocLsbMinus4 = 2;  // type 0
  uint32_t pocCycle = 0;             // type 1: that many offsets follow
  uint32_t numRefFrames = 1;
  uint32_t widthMbs = 11, heightMapUnits = 9;
  uint32_t frameMbsOnly = 1, mbAdaptive = 0;
  uint32_t cropping = 0;
  uint32_t vui = 0;
  uint32_t vuiLeadFlags = 0;  // aspect, overscan, signal type, chroma location (4 bits)
  uint32_t timing = 0, numUnitsInTick = 0, timeScale = 0, fixedFrameRate = 1;
  uint32_t vuiTailFlags = 0;  // nal hrd, vcl hrd, pic struct, bitstream restriction (4 bits)
};
std::vector<uint8_t> WriteSpsUnit(const SpsSpec& s);

struct VolSpec {
  uint32_t startCodeByte = 0x20;
  uint32_t objectLayerId = 0, verid = 1;
  uint32_t aspect = 1;  // 15: par width and height follow
  uint32_t controlParameters = 0, lowDelay = 1, vbv = 0;
  uint32_t shape = 0;
  uint32_t resolution = 25;
  uint32_t fixedRate = 0, increment = 1;
  uint32_t width = 176, height = 144;
};
std::vector<uint8_t> WriteVol(const VolSpec& v);

}  // namespace nqmvr::test
