// The decoder's state record, laid out at the start of the caller's block,
// and the routines the frame layer, Layer II and Layer III share.
#pragma once
#include <cstddef>
#include <cstdint>

#include "codec/audio/mpa/mpadec.h"
#include "codec/audio/mpa/mpadec_routines.h"
#include "common/bit_reader.h"

namespace nqmvr {

inline constexpr int kMpadecNodeCount = 5;
inline constexpr uint32_t kMpadecLookBack = 512;    // reservoir area ahead of each frame
inline constexpr uint32_t kMpadecFrameSpace = 2880;  // frame bytes kept behind it
inline constexpr uint32_t kMpadecFrameBufferSize = kMpadecLookBack + kMpadecFrameSpace;
// The context area is a fixed size so that the memory figure does not depend
// on the pointer width; the record must fit in it.
inline constexpr uint32_t kMpadecContextArea = 20832;

// One queue slot. Links and the buffer are held as indexes and offsets into
// the working block, so the record is seven 32-bit words on every platform.
struct MpadecNode {
  uint32_t dataOffset;  // from the start of the working block
  uint32_t size;
  uint32_t readPos;
  int32_t inUse;
  int32_t next;  // newer neighbour, -1 for none
  int32_t prev;  // older neighbour, -1 for none
  int32_t index;
};
static_assert(sizeof(MpadecNode) == 28);

struct MpadecFrameHeader {
  int32_t channels;
  int32_t jsBound;
  int32_t single;
  int32_t lsf;
  int32_t mpeg25;
  int32_t headerChange;
  int32_t layer;
  int32_t errorProtection;
  int32_t bitrateIndex;
  int32_t samplingFrequency;
  int32_t padding;
  int32_t extension;
  int32_t mode;
  int32_t modeExt;
  int32_t copyFlag;
  int32_t homeFlag;
  int32_t emphasis;
  int32_t frameBytes;
  int32_t sbLimit;
  int32_t allocTable;
  int32_t downSampleLimit;
  int32_t downSample;
};

// Layer III side information of one granule of one channel.
struct MpadecGranuleInfo {
  uint16_t part2_3Length;
  uint16_t bigValues;
  uint16_t gainIndex;  // index into the global-gain power table
  uint16_t scalefacCompress;
  uint16_t region1Start;  // lines
  uint16_t region2Start;  // lines
  uint8_t blockType;
  uint8_t mixedBlock;
  uint8_t tableSelect[3];
  uint8_t subblockGain[3];  // in gain-table steps (8 per subblock-gain unit)
  uint8_t preflag;
  uint8_t scalefacScale;
  uint8_t count1TableSelect;
  uint8_t windowSwitching;
  uint8_t maxb;  // subbands that carry data after requantisation
  int8_t scfsi;  // granule 1 of MPEG-1 only; -1 elsewhere
};

struct MpadecSideInfo {
  uint16_t mainDataBegin;
  uint16_t privateBits;
  MpadecGranuleInfo gr[2][2];  // [granule][channel]
};

struct MpadecContext {
  uintptr_t selfAddress;
  uint32_t memSize;
  uint32_t recordSize;
  int32_t queueHead;  // newest node, -1 when empty
  int32_t queueTail;  // oldest node
  uint32_t nodeArrayOffset;
  int32_t nodeCount;
  int32_t unused[4];
  int32_t headerParsed;
  int32_t sideParsed;
  int32_t dataParsed;
  int32_t freeFormat;
  int32_t oldFreeFormat;
  uint32_t queuedBytes;
  int32_t frameSize;
  int32_t sideInfoSize;
  int32_t mainDataSize;
  int32_t oldFrameSize;
  int32_t oldFrameSizeNoPadding;
  int32_t oldSideInfoSize;
  int32_t prevDataEnd;  // end of what the other frame buffer holds
  uint32_t nodeBufferSize;
  MpadecFrameHeader frameHeader;
  uint8_t frameBuffers[2][kMpadecFrameBufferSize];
  // Main-data bytes each frame buffer holds ahead of its side information:
  // the reservoir as far back as it really reaches.
  int32_t reservoirHeld[2];
  // Per channel the overlap halves the last granule left (the two buffers
  // take turns), by [line][subband].
  float hybridBlocks[2][2][18][32];
  int32_t hybridBlockIndex[2];
  uint32_t headerWord;
  int32_t bufferIndex;
  // Per channel the matrixed vectors of the last 16 synthesis steps, kept as
  // the 32 values of the fast DCT from which each 64-value vector unfolds.
  float synthBuffers[2][16][32];
  int32_t synthOffset;
  int32_t needSync;
  uint32_t bitIndex;
  uint32_t wordPointer;  // offset into the current frame buffer
  MpadecSideInfo sideInfo;
  // The routine forms of the processor's features, chosen at creation.
  const MpadecRoutines* routines;
};
static_assert(sizeof(MpadecContext) <= kMpadecContextArea);

// Frame layer.
bool MPADEC_check_header(uint32_t word, int32_t wantedLayer);
int32_t MPADEC_parse_header(MpadecFrameHeader* h, uint32_t word);
int32_t MPADEC_bitrate_kbps(const MpadecFrameHeader& h);
int32_t MPADEC_sample_rate(int32_t samplingFrequency);
void MPADEC_init_context(MpadecContext* ctx);
int32_t MPADEC_decode_frame(MpadecContext* ctx, const uint8_t* input, uint32_t length,
                            uint8_t* output, uint32_t* outputBytes);
// Places the Layer III reservoir ahead of the current frame's main data;
// false when the bytes mainDataBegin reaches back to are not held.
bool MPADEC_set_backstep(MpadecContext* ctx, uint32_t mainDataBegin);

// Input queue.
uint8_t* MPADEC_node_data(MpadecContext* ctx, const MpadecNode& node);
MpadecNode* MPADEC_nodes(MpadecContext* ctx);
bool MPADEC_add_chunk(MpadecContext* ctx, const uint8_t* data, uint32_t length);
uint8_t MPADEC_read_byte(MpadecContext* ctx);
uint32_t MPADEC_copy_bytes(MpadecContext* ctx, uint32_t n, uint8_t* dst);
void MPADEC_skip_bytes(MpadecContext* ctx, uint32_t n);
void MPADEC_flush_queue(MpadecContext* ctx);
int32_t MPADEC_sync(MpadecContext* ctx, int32_t match);

// Synthesis: output is advanced past what was written.
void MPADEC_make_synth_tables();
// `steps` steps of each of `channels` channels (1 or 2): bands[ch] holds
// the steps' 32 subband samples row after row. The samples go out
// interleaved.
void MPADEC_synth_steps(MpadecContext* ctx, const float (*const bands[2])[32], int channels,
                        int steps, uint8_t* output, uint32_t* outputPos);
// Rounds half away from zero and clips to 16 bits.
int16_t MPADEC_round_sample(float v);

// Layer II.
void MPADEC_layer2_init();
void MPADEC_layer2_decode(MpadecContext* ctx, MsbBitReader* bits, uint8_t* output,
                          uint32_t* outputBytes);

// Layer III.
void MPADEC_layer3_init();
int32_t MPADEC_layer3_side_info(MpadecContext* ctx, MsbBitReader* bits);
void MPADEC_layer3_decode(MpadecContext* ctx, uint8_t* output, uint32_t* outputBytes);

}  // namespace nqmvr
