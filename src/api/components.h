// The factories a decoding handle takes its parser and adapters from: the
// registered ones (demux/parser_factory.h, adapters/adapter_factory.h), or
// fakes that a test puts in their place.
#pragma once
#include <memory>

#include "adapters/adapter_factory.h"
#include "common/result.h"
#include "demux/parser_factory.h"

namespace nqmvr {

struct ComponentFactory {
  DecodeResult (*makeParser)(uint32_t systemFormat, uint32_t videoFormat,
                             std::unique_ptr<StreamParser>& out);
  // NQ_OK with a null adapter when the format has no adapter.
  DecodeResult (*makeVideoDecoder)(uint32_t videoFormat, std::unique_ptr<VideoDecoder>& out);
  DecodeResult (*makeAudioDecoder)(uint32_t audioFormat, std::unique_ptr<AudioDecoder>& out);
};

const ComponentFactory& DefaultComponentFactory();
// Test hook: null restores the default factory.
void SetComponentFactoryForTesting(const ComponentFactory* factory);
const ComponentFactory& CurrentComponentFactory();

}  // namespace nqmvr
