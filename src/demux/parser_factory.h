// The container parsers a decoding handle chooses from its header's system
// and video format codes. Each factory answers NQ_OK with a new parser, or
// the code of its failure (NQ_ERR_NO_MEMORY when construction fails,
// NQ_ERR_UNSUPPORTED for a parser not built yet).
#pragma once
#include <cstdint>
#include <memory>

#include "common/result.h"
#include "demux/stream_parser.h"

namespace nqmvr {

using ParserMaker = DecodeResult (*)(std::unique_ptr<StreamParser>& out);

DecodeResult MakeH264EsParser(std::unique_ptr<StreamParser>& out);
DecodeResult MakeMpeg4EsParser(std::unique_ptr<StreamParser>& out);
DecodeResult MakeGroupStreamParser(std::unique_ptr<StreamParser>& out);
DecodeResult MakePsStreamParser(std::unique_ptr<StreamParser>& out);
DecodeResult MakeTsStreamParser(std::unique_ptr<StreamParser>& out);
DecodeResult MakeRtpStreamParser(std::unique_ptr<StreamParser>& out);

// The parser registered for the pair of format codes (table in
// parser_factory.cpp); NQ_ERR_UNSUPPORTED when none is.
DecodeResult MakeParserFor(uint32_t systemFormat, uint32_t videoFormat,
                           std::unique_ptr<StreamParser>& out);

}  // namespace nqmvr
