/*
 * Writes MPEG-4 visual headers and the simplest macroblocks as raw bits, from a VOL description
 * and a VOP description. The same Mpeg4Vol must go to the VOL, VOP and packet writers, because its
 * time resolution and quantiser precision set the width of later fields. MakeFlatVop shows the
 * order: optional VOL, VOP header, macroblocks, closing stuffing.
 */
#include "support/mpeg4_writer.h"

namespace nqmvr::test {

namespace {

uint32_t BitLength(uint32_t x) {
  uint32_t n = 0;
  while (x) ++n, x >>= 1;
  return n;
}

uint32_t IncrementBits(uint32_t resolution) {
  // The field must hold 0 to resolution - 1: 25 gives BitLength(24) = 5 bits. Resolution 1 would
  // give 0 bits, so the result is raised to 1.
  uint32_t n = resolution ? BitLength(resolution - 1) : 1;
  return n < 1 ? 1 : n;
}

void PutMatrix(BitWriter* w, const std::vector<uint8_t>& list) {
  // No end mark is added, so a list shorter than 64 values must bring its own closing zero.
  for (uint8_t v : list) w->Put(v, 8);
}

}  // namespace

void PutMpeg4StartCode(BitWriter* w, uint32_t value) {
  // Doesn't align by itself; the writer must already stand on a byte boundary.
  w->Put(0x000001, 24);
  w->Put(value, 8);
}

void PutMpeg4Stuffing(BitWriter* w) {
  // n runs from 1 to 8: with 6 bits used in the last byte it is 2 and writes 01; when aligned it
  // is 8 and writes 0x7F.
  const int n = int(8 - w->BitCount() % 8);
  w->Put(0, 1);
  if (n > 1) w->Put((1u << (n - 1)) - 1, n - 1);
}

void PutMpeg4Vol(BitWriter* w, const Mpeg4Vol& vol, uint32_t objectType) {
  PutMpeg4StartCode(w, 0xB0);
  w->Put(1, 8);  // profile and level
  PutMpeg4StartCode(w, 0xB5);
  w->Put(0, 1);  // no identifier
  w->Put(objectType, 4);
  w->Put(0, 1);  // no video signal type
  PutMpeg4Stuffing(w);
  PutMpeg4StartCode(w, 0x00);  // video object
  PutMpeg4StartCode(w, 0x20);
  w->Put(0, 1);  // random accessible
  w->Put(1, 8);  // simple object type
  // verid also shapes the rest of the VOL: other than 1, it widens the sprite field to 2 bits and
  // adds the quarter sample, newpred and reduced resolution bits. With verid 1 those three
  // settings are ignored.
  if (vol.verid != 1) {
    w->Put(1, 1);
    w->Put(vol.verid, 4);
    w->Put(1, 3);
  } else {
    w->Put(0, 1);
  }
  w->Put(1, 4);  // square pixels
  w->Put(0, 1);  // no control parameters
  w->Put(vol.shape, 2);
  // The single 1 bits around the time resolution, width and height are markers, which keep long
  // runs of zeros from looking like a start code.
  w->Put(1, 1);
  w->Put(vol.timeResolution, 16);
  w->Put(1, 1);
  w->Put(0, 1);  // no fixed rate
  w->Put(1, 1);
  w->Put(vol.width, 13);
  w->Put(1, 1);
  w->Put(vol.height, 13);
  w->Put(1, 1);
  w->Put(vol.interlaced, 1);
  w->Put(vol.obmcDisable, 1);
  w->Put(vol.sprite, vol.verid == 1 ? 1 : 2);
  w->Put(vol.not8Bit, 1);
  if (vol.not8Bit) {
    w->Put(vol.quantPrecision, 4);
    w->Put(8, 4);
  }
  w->Put(vol.mpegQuant, 1);
  if (vol.mpegQuant) {
    w->Put(!vol.intraMatrix.empty(), 1);
    PutMatrix(w, vol.intraMatrix);
    w->Put(!vol.interMatrix.empty(), 1);
    PutMatrix(w, vol.interMatrix);
  }
  if (vol.verid != 1) w->Put(vol.quarterSample, 1);
  w->Put(vol.complexityDisable, 1);
  w->Put(1, 1);  // resync_marker_disable (packets are looked for anyway)
  w->Put(vol.dataPartitioned, 1);
  if (vol.dataPartitioned) w->Put(0, 1);
  if (vol.verid != 1) {
    w->Put(vol.newpred, 1);
    w->Put(vol.reducedResolution, 1);
  }
  w->Put(vol.scalability, 1);
  PutMpeg4Stuffing(w);
}

void PutMpeg4VopHeader(BitWriter* w, const Mpeg4Vol& vol, const Mpeg4Vop& vop) {
  PutMpeg4StartCode(w, 0xB6);
  w->Put(vop.type, 2);
  // Whole seconds are counted in unary and closed by a 0, so 2 seconds are written as 110.
  for (uint32_t i = 0; i < vop.seconds; ++i) w->Put(1, 1);
  w->Put(0, 1);
  w->Put(1, 1);
  w->Put(vop.increment, int(IncrementBits(vol.timeResolution)));
  w->Put(1, 1);
  w->Put(vop.coded, 1);
  // A VOP that isn't coded ends here, with no quantiser or fcode; stuffing is left to the caller.
  if (!vop.coded) return;
  if (vop.type == 1) w->Put(vop.rounding, 1);
  w->Put(vop.dcThresholdCode, 3);
  if (vol.interlaced) w->Put(0, 2);
  w->Put(vop.quant, int(vol.not8Bit ? vol.quantPrecision : 5));
  if (vop.type != 0) w->Put(vop.fcode, 3);
}

// In an I-VOP this takes 22 bits with DC codes and 6 without; in a P-VOP 27 and 11.
void PutFlatIntraMb(BitWriter* w, bool pVop, bool dcSeparate) {
  if (pVop) {
    w->Put(0, 1);       // coded
    w->Put(0x3, 5);     // MCBPC: intra, cbpc 0
  } else {
    w->Put(1, 1);       // MCBPC: intra, cbpc 0
  }
  w->Put(0, 1);         // ac_pred_flag
  w->Put(0x3, 4);       // CBPY 0
  if (!dcSeparate) return;
  for (int b = 0; b < 4; ++b) w->Put(0x3, 3);  // luma DC size 0
  for (int b = 0; b < 2; ++b) w->Put(0x3, 2);  // chroma DC size 0
}

void PutNotCodedMb(BitWriter* w) { w->Put(1, 1); }

void PutChromaDcIntraMb(BitWriter* w, uint32_t cbDiff, uint32_t crDiff) {
  w->Put(1, 1);    // MCBPC: intra, cbpc 0
  w->Put(0, 1);    // ac_pred_flag
  w->Put(0x3, 4);  // CBPY 0
  for (int b = 0; b < 4; ++b) w->Put(0x3, 3);
  for (uint32_t diff : {cbDiff, crDiff}) {
    // Any nonzero difference is written as +1.
    if (diff)
      w->Put(0x5, 3);  // size 1 ("10"), value 1
    else
      w->Put(0x3, 2);  // size 0
  }
}

void PutVideoPacketHeader(BitWriter* w, const Mpeg4Vol& vol, uint32_t mbs, uint32_t number,
                          uint32_t quant, const Mpeg4Vop* hec, uint32_t vopType, uint32_t fcode) {
  PutMpeg4Stuffing(w);
  // Outside I-VOPs the marker grows with fcode: fcode 3 gives 18 zeros and a 1. vopType and the
  // fcode argument decide this, not the fields of hec.
  const int extra = vopType == 0 ? 0 : int(fcode) - 1;
  w->Put(0, 16 + extra);
  w->Put(1, 1);
  // The width comes from the highest macroblock number: 99 macroblocks give BitLength(98) = 7
  // bits.
  w->Put(number, int(BitLength(mbs - 1)));
  w->Put(quant, int(vol.not8Bit ? vol.quantPrecision : 5));
  w->Put(hec != nullptr, 1);
  if (!hec) return;
  for (uint32_t i = 0; i < hec->seconds; ++i) w->Put(1, 1);
  w->Put(0, 1);
  w->Put(1, 1);
  w->Put(hec->increment, int(IncrementBits(vol.timeResolution)));
  w->Put(1, 1);
  w->Put(hec->type, 2);
  w->Put(hec->dcThresholdCode, 3);
  if (hec->type != 0) w->Put(hec->fcode, 3);
}

std::vector<uint8_t> MakeFlatVop(const Mpeg4Vol& vol, const Mpeg4Vop& vop, bool withVol) {
  BitWriter w;
  if (withVol) PutMpeg4Vol(&w, vol);
  PutMpeg4VopHeader(&w, vol, vop);
  // Partial macroblocks count as whole ones: 176 x 144 gives 11 * 9 = 99.
  const uint32_t mbs = ((vol.width + 15) / 16) * ((vol.height + 15) / 16);
  for (uint32_t n = 0; n < mbs; ++n) {
    // The intra macroblocks carry DC codes here, so the quantiser must stay below the threshold
    // that dcThresholdCode selects; code 0 keeps them for the whole VOP.
    if (vop.type == 0)
      PutFlatIntraMb(&w, false);
    else
      PutNotCodedMb(&w);
  }
  PutMpeg4Stuffing(&w);
  return w.Bytes();
}

}  // namespace nqmvr::test
