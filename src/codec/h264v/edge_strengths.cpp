// Boundary strengths of one macroblock for the deblocking filter: internal
// edges from the coded 4x4 blocks, the left and top edges against the
// neighbouring macroblock's type, coefficients and vectors.
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "codec/h264v/routine_slots.h"

namespace nqmvr::h264v {
namespace {

inline bool IsIntra(const MbInfo& m) {
  return m.mbType == MB_TYPE_INTRA4X4 || m.mbType == MB_TYPE_INTRA16X16;
}


// Edge words by four flags: byte i is 2 where bit i is set, else 0.
struct TwosTable {
  uint8_t word[16][4];
};
constexpr TwosTable MakeTwos() {
  TwosTable t{};
  for (int n = 0; n < 16; ++n)
    for (int i = 0; i < 4; ++i) t.word[n][i] = uint8_t((n >> i) & 1 ? 2 : 0);
  return t;
}
constexpr TwosTable kTwos = MakeTwos();

inline void PutTwos(uint8_t* word, uint32_t nibble) { std::memcpy(word, kTwos.word[nibble], 4); }

inline bool FarApart(MotionVector a, MotionVector b, int32_t limitY) {
  return std::abs(a.y - b.y) >= limitY || std::abs(a.x - b.x) >= 4;
}

inline bool Syntax90Interlaced(const DeblockPicture& pic) {
  return pic.syntaxVersion == 90 && pic.interlaced != 0;
}

// The vector flag of an edge between macroblocks c and n (indices).
bool VectorFlag(const DeblockPicture& pic, int32_t c, int32_t n) {
  const int32_t limitY = Syntax90Interlaced(pic) ? 2 : 4;
  if (pic.picType != 1) return FarApart(pic.mv[c], pic.mv[n], limitY);
  if (pic.syntaxVersion == 90) {
    return FarApart(pic.mvFwd[c], pic.mvFwd[n], limitY) ||
           FarApart(pic.mvBwd[c], pic.mvBwd[n], limitY) || pic.refIdxFwd[c] != pic.refIdxFwd[n] ||
           pic.refIdxBwd[c] != pic.refIdxBwd[n];
  }
  const bool direct = pic.mbInfo[c].mbType == 0;
  const MotionVector* fwd = direct ? pic.directMvFwd : pic.mvFwd;
  const MotionVector* bwd = direct ? pic.directMvBwd : pic.mvBwd;
  return FarApart(fwd[c], fwd[n], 4) || FarApart(bwd[c], bwd[n], 4);
}

// Left (vertical) or top (horizontal) edge word against neighbour n.
void MbEdgeStrength(const DeblockPicture& pic, uint8_t* word, int32_t c, int32_t n, bool top) {
  const MbInfo& nb = pic.mbInfo[n];
  if (IsIntra(nb)) {
    std::memset(word, top && Syntax90Interlaced(pic) ? 3 : 4, 4);
    return;
  }
  // Bit i: C's block along the edge or N's block across it has coefficients
  // (top: C's blocks 0..3 against N's 12..15; left: C's 0, 4, 8, 12 against
  // N's 3, 7, 11, 15). Those segments take 2, the others the vector flag.
  const uint32_t cb = pic.mbInfo[c].codedBlocks, nbBlocks = nb.codedBlocks;
  uint32_t coded;
  if (top) {
    coded = (cb | (nbBlocks >> 12)) & 15u;
  } else {
    const uint32_t column = (cb | (nbBlocks >> 3)) & 0x1111u;
    coded = (column | (column >> 3) | (column >> 6) | (column >> 9)) & 15u;
  }
  if (coded == 15u || !VectorFlag(pic, c, n)) {
    PutTwos(word, coded);
    return;
  }
  for (int i = 0; i < 4; ++i) word[i] = (coded >> i) & 1 ? 2 : 1;
}

}  // namespace

void H264_edgeStrengths(const DeblockPicture* pic, EdgeStrengths* s, int32_t mbX, int32_t mbY) {
  const int32_t mbWidth = pic->codedWidth / 16;
  const int32_t c = mbY * mbWidth + mbX;
  const MbInfo& cur = pic->mbInfo[c];
  const bool transform8x8 = (pic->encoderFlags & 8) != 0;
  std::memset(s, 0, sizeof(*s));
  if (IsIntra(cur)) {
    std::memset(s->edge[0], 4, 4);
    std::memset(s->edge[4], Syntax90Interlaced(*pic) ? 3 : 4, 4);
    for (int e = 1; e < 4; ++e) {
      std::memset(s->edge[e], 3, 4);
      std::memset(s->edge[4 + e], 3, 4);
    }
  } else {
    // Internal edges: 2 where the block on either side has coefficients.
    // Bit 4i + e of `across` says so for vertical edge e, row i; bit 4e + i
    // of `down` for horizontal edge e, column i.
    const uint32_t cb = cur.codedBlocks;
    if (cb != 0) {
      const uint32_t across = cb | (cb << 1), down = cb | (cb << 4);
      for (int e = 1; e < 4; ++e) {
        const uint32_t column = (across >> e) & 0x1111u;
        PutTwos(s->edge[e], (column | (column >> 3) | (column >> 6) | (column >> 9)) & 15u);
        PutTwos(s->edge[4 + e], (down >> (4 * e)) & 15u);
      }
    }
    if (mbX > 0) MbEdgeStrength(*pic, s->edge[0], c, c - 1, false);
    if (mbY > 0) MbEdgeStrength(*pic, s->edge[4], c, c - mbWidth, true);
  }
  if (transform8x8)
    for (int e : {1, 3, 5, 7}) std::memset(s->edge[e], 0, 4);
  // Picture edges are never filtered.
  if (mbX == 0) std::memset(s->edge[0], 0, 4);
  if (mbY == 0) std::memset(s->edge[4], 0, 4);
}

}  // namespace nqmvr::h264v
