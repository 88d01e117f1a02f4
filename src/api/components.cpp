#include "api/components.h"

namespace nqmvr {
namespace {

const ComponentFactory kDefaultFactory = {MakeParserFor, MakeVideoDecoderFor, MakeAudioDecoderFor};
const ComponentFactory* g_factory = &kDefaultFactory;

}  // namespace

const ComponentFactory& DefaultComponentFactory() { return kDefaultFactory; }
void SetComponentFactoryForTesting(const ComponentFactory* factory) {
  g_factory = factory ? factory : &kDefaultFactory;
}
const ComponentFactory& CurrentComponentFactory() { return *g_factory; }

}  // namespace nqmvr
