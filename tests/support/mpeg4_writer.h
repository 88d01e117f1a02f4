// Hand-built MPEG-4 visual streams for what ffmpeg does not write: chosen
// VOL tools (the refused ones included), VOP header fields, flat intra
// macroblocks (DC only, grey), not-coded macroblocks, macroblock stuffing
// and video packet headers with the header extension.
#pragma once
#include <cstdint>
#include <vector>

#include "support/bit_writer.h"

namespace nqmvr::test {

struct Mpeg4Vol {
  uint32_t width = 176, height = 144;
  uint32_t verid = 1;  // 1: no object layer identifier
  uint32_t shape = 0;
  uint32_t timeResolution = 25;
  uint32_t interlaced = 0;
  uint32_t obmcDisable = 1;
  uint32_t sprite = 0;
  uint32_t not8Bit = 0, quantPrecision = 5;
  uint32_t mpegQuant = 0;
  std::vector<uint8_t> intraMatrix, interMatrix;  // zigzag lists (loaded when not empty)
  uint32_t quarterSample = 0;
  uint32_t complexityDisable = 1;
  uint32_t dataPartitioned = 0;
  uint32_t newpred = 0, reducedResolution = 0;
  uint32_t scalability = 0;
};

struct Mpeg4Vop {
  uint32_t type = 0;  // 0 I, 1 P, 3 S
  uint32_t seconds = 0, increment = 0;
  uint32_t coded = 1;
  uint32_t rounding = 0;
  uint32_t dcThresholdCode = 0;
  uint32_t quant = 4;
  uint32_t fcode = 1;
};

// Visual object sequence and visual object (type `objectType`) headers,
// then the video object and VOL start codes and the VOL's fields, stuffed
// to a byte.
void PutMpeg4Vol(BitWriter* w, const Mpeg4Vol& vol, uint32_t objectType = 1);
void PutMpeg4VopHeader(BitWriter* w, const Mpeg4Vol& vol, const Mpeg4Vop& vop);
// A start code and its 8-bit value.
void PutMpeg4StartCode(BitWriter* w, uint32_t value);
// Stuffing to the next byte: a 0 then 1s (a whole byte when aligned).
void PutMpeg4Stuffing(BitWriter* w);
// An intra macroblock with cbp 0 and all six DC differences 0 (I-VOPs; in
// a P-VOP after not_coded 0). Without `dcSeparate` (the quantiser at or
// above the DC threshold) no DC is coded at all.
void PutFlatIntraMb(BitWriter* w, bool pVop, bool dcSeparate = true);
void PutNotCodedMb(BitWriter* w);
// An I-VOP intra macroblock like PutFlatIntraMb whose Cb and Cr DC
// differences are 0 or 1 each.
void PutChromaDcIntraMb(BitWriter* w, uint32_t cbDiff, uint32_t crDiff);
// Stuffing, resync marker (17 + fcode - 1 bits), macroblock number,
// quant_scale and, with `hec`, the header extension with `vop`'s fields.
void PutVideoPacketHeader(BitWriter* w, const Mpeg4Vol& vol, uint32_t mbs, uint32_t number,
                          uint32_t quant, const Mpeg4Vop* hec, uint32_t vopType, uint32_t fcode);

// A whole VOP payload: headers (VOL when `withVol`), then every
// macroblock flat intra (I) or not coded (P).
std::vector<uint8_t> MakeFlatVop(const Mpeg4Vol& vol, const Mpeg4Vop& vop, bool withVol);

}  // namespace nqmvr::test
