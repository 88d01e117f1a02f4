// Shared between the Layer III stages of one call.
#pragma once
#include <cstdint>

#include "codec/audio/mpa/mpadec_layer3_tables.h"

namespace nqmvr {

// Scale factors of one channel (for the intensity-coded right channel, the
// intensity positions).
struct Layer3ScaleFactors {
  uint8_t l[22];
  uint8_t s[13][3];
};

// The process-wide tables built by MPADEC_layer3_init.
extern float gLayer3GainPow[378];

// Reads the scale factors of granule gr, channel ch; answers the bits read.
int32_t MPADEC_layer3_scale_factors_1(MsbBitReader* bits, const MpadecGranuleInfo& gi, int gr,
                                      Layer3ScaleFactors* sf);
int32_t MPADEC_layer3_scale_factors_2(MsbBitReader* bits, MpadecGranuleInfo* gi,
                                      bool intensityRight, Layer3ScaleFactors* sf);
// Huffman decoding and requantisation into xr (short blocks reordered so that
// window w of frequency f lies at 3 f + w); false on an overrun.
bool MPADEC_layer3_dequantize(MsbBitReader* bits, const MpadecGranuleInfo& gi, int32_t part2Bits,
                              int samplingFrequency, const Layer3ScaleFactors& sf, float* xr,
                              int32_t* lastNonzero);
void MPADEC_layer3_intensity(float (*xr)[576], const MpadecGranuleInfo& gi,
                             const Layer3ScaleFactors& sfRight, int samplingFrequency, bool lsf,
                             bool midSide, bool* isLine);
void MPADEC_layer3_antialias(float* xr, const MpadecGranuleInfo& gi, int maxb);
void MPADEC_layer3_hybrid(MpadecContext* ctx, const float* xr, int ch, const MpadecGranuleInfo& gi,
                          int maxb, float (*out)[32]);
void MPADEC_layer3_init_hybrid();
void MPADEC_layer3_init_stereo();

}  // namespace nqmvr
