// Loop-filter modes 1 and 2: the H.264 deblocking filter with one QP for the
// whole picture, run macroblock by macroblock through the macroblock slot.
#include <cstring>

#include "codec/h264v/deblock_tables.h"
#include "codec/h264v/routine_slots.h"

namespace nqmvr::h264v {

void H264_deblockPicture(const DeblockPicture* pic) {
  const DeblockTables& tables = pic->lfFullRange ? kDeblockTables52 : kDeblockTables40;
  int32_t index = pic->qp;
  if (pic->lfFullRange && pic->syntaxVersion == 20) index += 12;
  index = tables.Clamp(index);
  const int32_t chromaIndex = tables.Clamp(tables.chromaQp[index]);
  const int32_t alpha = tables.alpha[index], beta = tables.beta[index];
  const int32_t chromaAlpha = tables.alpha[chromaIndex], chromaBeta = tables.beta[chromaIndex];
  const uint8_t* tc0 = tables.tc0[index];
  const uint8_t* chromaTc0 = tables.tc0[chromaIndex];

  H264_forEachDeblockMacroblock(
      pic, [&](uint8_t* luma, size_t chromaOffset, const EdgeStrengths& s) {
        // A macroblock without a non-zero strength filters nothing.
        uint64_t any = 0;
        for (int k = 0; k < 4; ++k) {
          uint64_t w;
          std::memcpy(&w, s.edge[2 * k], 8);
          any |= w;
        }
        if (any == 0) return;
        uint8_t* const chroma[2] = {pic->c1 + chromaOffset, pic->c2 + chromaOffset};
        pic->deblockMacroblock(luma, chroma, &s, pic->codedWidth, alpha, beta, tc0, chromaAlpha,
                               chromaBeta, chromaTc0);
      });
}

}  // namespace nqmvr::h264v
