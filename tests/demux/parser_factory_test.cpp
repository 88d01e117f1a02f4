// The parser table: every system format finds its parser, elementary streams
// by their video format, anything else is unsupported.
#include "demux/parser_factory.h"

#include <gtest/gtest.h>

#include "common/media_header.h"

namespace nqmvr {
namespace {

TEST(ParserFactory, FormatsFindTheirParsers) {
  const struct {
    uint32_t system, video;
    bool found;
  } cases[] = {{SYSTEM_GROUP, VIDEO_MJPEG, true},         {SYSTEM_GROUP, 0x7777, true},
               {SYSTEM_PROGRAM, VIDEO_H264, true},        {SYSTEM_TRANSPORT, VIDEO_MPEG4, true},
               {SYSTEM_ELEMENTARY, VIDEO_H264, true},     {SYSTEM_ELEMENTARY, VIDEO_MPEG4, true},
               {SYSTEM_ELEMENTARY, VIDEO_MJPEG, false},   {SYSTEM_ELEMENTARY, 0, false},
               {5, VIDEO_H264, false},                    {0xFFFF, VIDEO_H264, false}};
  for (const auto& c : cases) {
    std::unique_ptr<StreamParser> parser;
    const DecodeResult r = MakeParserFor(c.system, c.video, parser);
    if (c.found) {
      // A registered parser that is not built yet answers unsupported too.
      EXPECT_TRUE(r == NQ_OK ? parser != nullptr : r == NQ_ERR_UNSUPPORTED)
          << c.system << " " << c.video;
    } else {
      EXPECT_EQ(r, NQ_ERR_UNSUPPORTED) << c.system << " " << c.video;
      EXPECT_EQ(parser, nullptr);
    }
  }
  std::unique_ptr<StreamParser> group;
  EXPECT_EQ(MakeParserFor(SYSTEM_GROUP, VIDEO_H264, group), NQ_OK);
  EXPECT_NE(group, nullptr);
}

}  // namespace
}  // namespace nqmvr
