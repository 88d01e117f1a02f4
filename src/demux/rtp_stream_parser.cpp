// Not built yet: the handle reports this format as unsupported.
#include "common/component_maker.h"
#include "demux/parser_factory.h"

namespace nqmvr {

DecodeResult MakeRtpStreamParser(std::unique_ptr<StreamParser>& out) { return MakeNotBuilt(out); }

}  // namespace nqmvr
