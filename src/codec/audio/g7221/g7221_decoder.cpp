// G.722.1 state lifecycle and the two-frames-per-call entry point.
#include "codec/audio/g7221/g7221_decoder.h"

#include <cstdlib>

#include "codec/audio/g7221/g7221_imlt.h"
#include "common/cpu_level.h"

namespace nqmvr {

using namespace g7221;

G7221DecState* G7221_Create(int32_t bitRate) {
  auto* s = static_cast<G7221DecState*>(std::calloc(1, sizeof(G7221DecState)));
  if (!s) return nullptr;
  if (bitRate != 16000 && bitRate != 24000 && bitRate != 32000) {
    std::free(s);
    return nullptr;
  }
  s->bitsPerFrame = int16_t(bitRate / 50);
  s->wordsPerFrame = int16_t(s->bitsPerFrame / 16);
  s->oldMagShift = 0;
  for (int16_t& seed : s->randomSeeds) seed = 1;
  s->routines = &G7221_routinesFor(CpuFeatures());
  return s;
}

void G7221_Destroy(G7221DecState* state) { std::free(state); }

int32_t G7221_Decode(G7221DecState* state, const uint8_t* in, int16_t* out) {
  if (!state) return 0;
  for (int frame = 0; frame < 2; frame++) {
    G7221BitReader bits{in, state->wordsPerFrame, 0, 0, 0, state->bitsPerFrame};
    int16_t coefs[kFrameLength];
    int16_t magShift = 0;
    G7221_decode_frame(state, &bits, coefs, &magShift);
    state->routines->G7221_imlt(coefs, state->oldSamples, out, magShift);
    for (int i = 0; i < kFrameLength; i++) out[i] = int16_t(out[i] & ~3);
    in += 2 * state->wordsPerFrame;
    out += kFrameLength;
  }
  return 1;
}

}  // namespace nqmvr
