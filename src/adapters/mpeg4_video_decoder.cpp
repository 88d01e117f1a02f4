// Not built yet: the handle reports this format as unsupported.
#include "adapters/adapter_factory.h"
#include "common/component_maker.h"

namespace nqmvr {

DecodeResult MakeMpeg4VideoDecoder(std::unique_ptr<VideoDecoder>& out) { return MakeNotBuilt(out); }

}  // namespace nqmvr
