// G.722.1 decoder (16 kHz sampling, 20 ms frames of 320 samples) at 16000,
// 24000 and 32000 bit/s. One call decodes two consecutive frames.
#pragma once
#include <cstdint>

#include "codec/audio/g7221/g7221_tables.h"

namespace nqmvr {

struct G7221Routines;

struct G7221DecState {
  int16_t bitsPerFrame;
  int16_t wordsPerFrame;
  int16_t oldMagShift;
  int16_t oldMltCoefs[g7221::kFrameLength];
  int16_t oldSamples[g7221::kHalfFrame];
  int16_t randomSeeds[4];
  const G7221Routines* routines;  // the inverse MLT's forms, chosen at creation
};

inline constexpr int G7221_SAMPLES_PER_CALL = 2 * g7221::kFrameLength;

// A new state, or null for a rate other than 16000, 24000 or 32000 or when
// memory runs out.
G7221DecState* G7221_Create(int32_t bitRate);
void G7221_Destroy(G7221DecState* state);

// Decodes two frames: `in` holds 2 * wordsPerFrame 16-bit little-endian
// words (80, 120 or 160 bytes), `out` receives 640 samples. Answers 1, or 0
// with nothing touched for a null state.
int32_t G7221_Decode(G7221DecState* state, const uint8_t* in, int16_t* out);

// Reads one frame's bits, MSB of the first word first; reads past the
// frame's end give 0 bits.
struct G7221BitReader {
  const uint8_t* words;
  int wordCount;
  int nextWord;
  uint16_t current;
  int bitsBuffered;
  int16_t bitsLeft;

  int next_bit() {
    if (bitsBuffered == 0) {
      current = nextWord < wordCount
                    ? uint16_t(words[2 * nextWord] | (words[2 * nextWord + 1] << 8))
                    : uint16_t(0);
      nextWord++;
      bitsBuffered = 16;
    }
    bitsBuffered--;
    return (current >> bitsBuffered) & 1;
  }
};

// One frame's bits to 320 MLT coefficients (280 to 319 zero) and the
// frame's magnitude shift; updates the noise-fill seeds and the store of
// the last coefficients.
void G7221_decode_frame(G7221DecState* state, G7221BitReader* bits, int16_t* coefs,
                        int16_t* magShift);

}  // namespace nqmvr
