// Entry points: memory figure, creation on the caller's block, decoding.
#include <cstring>
#include <mutex>

#include "codec/audio/mpa/mpadec_context.h"
#include "common/bytes.h"
#include "common/cpu_level.h"

namespace nqmvr {
namespace {

bool sample_rate_listed(int32_t rate) {
  for (int32_t i = 0; i < 6; ++i)
    if (MPADEC_sample_rate(i) == rate) return true;
  return false;
}

uint32_t max_frame_size(const MpadecParam& p) {
  return p.bitRateKbps * 144000u / uint32_t(p.sampleRate);
}

uint32_t node_buffer_size(uint32_t maxFrameSize) { return (maxFrameSize + 16) & ~15u; }

uint32_t memory_need(uint32_t maxFrameSize) {
  return kMpadecContextArea + uint32_t(kMpadecNodeCount) * (uint32_t(sizeof(MpadecNode)) + node_buffer_size(maxFrameSize));
}

int32_t check_param(const MpadecParam& p) {
  if (!sample_rate_listed(p.sampleRate)) return MPADEC_ERR_SAMPLE_RATE;
  if (p.bitRateKbps > 384) return MPADEC_ERR_BIT_RATE;
  return MPADEC_OK;
}

// The constant tables are the same for every decoder; building them once
// gives every creation the same values.
void build_tables() {
  static std::once_flag once;
  std::call_once(once, [] {
    MPADEC_make_synth_tables();
    MPADEC_layer2_init();
    MPADEC_layer3_init();
  });
}

}  // namespace

void MPADEC_init_context(MpadecContext* ctx) {
  ctx->queueHead = -1;
  ctx->queueTail = -1;
  ctx->unused[2] = -1;
  ctx->unused[3] = -1;
  ctx->headerParsed = ctx->sideParsed = ctx->dataParsed = 0;
  ctx->oldFrameSize = -1;
  ctx->synthOffset = 1;
  ctx->needSync = 1;
  ctx->bitIndex = 0;
  ctx->bufferIndex = 0;
  ctx->wordPointer = kMpadecLookBack;
  ctx->routines = &MPADEC_routinesFor(CpuFeatures());
  ctx->prevDataEnd = int32_t(kMpadecLookBack);
  for (auto& gr : ctx->sideInfo.gr)
    for (auto& g : gr) g.scfsi = -1;
}

int32_t MPADEC_GetMemSize(MpadecParam* param) {
  if (!param) return MPADEC_ERR_NULL_PARAM;
  int32_t r = check_param(*param);
  if (r != MPADEC_OK) return r;
  param->maxFrameSize = max_frame_size(*param);
  param->memSize = memory_need(param->maxFrameSize);
  return MPADEC_OK;
}

int32_t MPADEC_Create(MpadecParam* param, MpadecHandle* handle) {
  if (!param || !handle) return MPADEC_ERR_NULL_PARAM;
  int32_t r = check_param(*param);
  if (r != MPADEC_OK) return r;
  uint32_t limit = max_frame_size(*param);
  if (param->maxFrameSize == 0 || param->maxFrameSize > limit) return MPADEC_ERR_MEMORY;
  uint32_t need = memory_need(param->maxFrameSize);
  uintptr_t addr = reinterpret_cast<uintptr_t>(param->memory);
  if (!param->memory || (addr % alignof(MpadecContext)) != 0 || param->memSize < need)
    return MPADEC_ERR_MEMORY;
  std::memset(param->memory, 0, param->memSize);
  auto* ctx = static_cast<MpadecContext*>(param->memory);
  ctx->selfAddress = addr;
  ctx->memSize = param->memSize;
  ctx->recordSize = uint32_t(sizeof(MpadecContext));
  ctx->nodeCount = kMpadecNodeCount;
  ctx->nodeArrayOffset = kMpadecContextArea;
  ctx->nodeBufferSize = node_buffer_size(param->maxFrameSize);
  MpadecNode* nodes = MPADEC_nodes(ctx);
  uint32_t dataOffset = kMpadecContextArea + uint32_t(kMpadecNodeCount * sizeof(MpadecNode));
  for (int32_t i = 0; i < kMpadecNodeCount; ++i) {
    nodes[i].index = i;
    nodes[i].next = -1;
    nodes[i].prev = -1;
    nodes[i].dataOffset = dataOffset + uint32_t(i) * ctx->nodeBufferSize;
  }
  MPADEC_init_context(ctx);
  build_tables();
  *handle = ctx;
  return MPADEC_OK;
}

int32_t MPADEC_Decode(MpadecHandle handle, MpadecIo* io) {
  if (io) io->outputBytes = 0;
  if (!handle) return MPADEC_ERR_NULL_HANDLE;
  // With no place for the PCM the record is as good as missing.
  if (!io || !io->output) return MPADEC_ERR_NULL_PARAM;
  auto* ctx = static_cast<MpadecContext*>(handle);
  if (ctx->selfAddress != reinterpret_cast<uintptr_t>(handle)) return MPADEC_ERR_NULL_HANDLE;
  const uint8_t* input = io->input;
  uint32_t length = input ? io->inputLength : 0;
  return MPADEC_decode_frame(ctx, input, length, io->output, &io->outputBytes);
}

uint32_t MPADEC_FrameLength(const uint8_t* data, uint32_t length) {
  if (!data || length < 4) return 0;
  const uint32_t word = load_be32(data);
  MpadecFrameHeader h{};
  if (!MPADEC_check_header(word, 0) || !MPADEC_parse_header(&h, word) || h.frameBytes <= 0) return 0;
  return 4u + uint32_t(h.frameBytes);
}

int32_t MPADEC_GetStreamInfo(MpadecParam* param, const uint8_t* data, uint32_t length) {
  if (!param || !data) return 0;
  for (uint32_t i = 0; i + 4 <= length; ++i) {
    uint32_t word = load_be32(data + i);
    MpadecFrameHeader h{};
    if (!MPADEC_check_header(word, 0) || !MPADEC_parse_header(&h, word)) continue;
    param->bitRateKbps = uint32_t(MPADEC_bitrate_kbps(h));
    param->sampleRate = MPADEC_sample_rate(h.samplingFrequency);
    param->channels = h.channels;
    return MPADEC_OK;
  }
  return 0;
}

}  // namespace nqmvr
