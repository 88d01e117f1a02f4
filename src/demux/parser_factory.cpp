// Which parser serves which system (and, for elementary streams, video)
// format. Registering a parser is one row of kParsers.
#include "demux/parser_factory.h"

#include "common/media_header.h"

namespace nqmvr {
namespace {

// videoFormat kAnyVideo: the parser serves every video format of its system.
constexpr uint32_t kAnyVideo = UINT32_MAX;

struct ParserEntry {
  uint32_t systemFormat;
  uint32_t videoFormat;
  ParserMaker make;
};

constexpr ParserEntry kParsers[] = {
    {SYSTEM_ELEMENTARY, VIDEO_H264_VARIANT, MakeH264EsParser},
    {SYSTEM_ELEMENTARY, VIDEO_H264, MakeH264EsParser},
    {SYSTEM_ELEMENTARY, VIDEO_MPEG4, MakeMpeg4EsParser},
    {SYSTEM_GROUP, kAnyVideo, MakeGroupStreamParser},
    {SYSTEM_PROGRAM, kAnyVideo, MakePsStreamParser},
    {SYSTEM_TRANSPORT, kAnyVideo, MakeTsStreamParser},
    {SYSTEM_RTP, kAnyVideo, MakeRtpStreamParser},
};

}  // namespace

DecodeResult MakeParserFor(uint32_t systemFormat, uint32_t videoFormat,
                           std::unique_ptr<StreamParser>& out) {
  for (const ParserEntry& e : kParsers)
    if (e.systemFormat == systemFormat && (e.videoFormat == kAnyVideo || e.videoFormat == videoFormat))
      return e.make(out);
  out.reset();
  return NQ_ERR_UNSUPPORTED;
}

}  // namespace nqmvr
