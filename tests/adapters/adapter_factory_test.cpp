// The adapter tables: each format code finds its adapter; an unknown code
// answers success with no adapter (that kind of frame is not decoded).
#include "adapters/adapter_factory.h"

#include <gtest/gtest.h>

#include "common/media_header.h"

namespace nqmvr {
namespace {

TEST(AdapterFactory, FormatsFindTheirAdapters) {
  for (uint32_t video : {VIDEO_H264_VARIANT, VIDEO_H264, VIDEO_MPEG4, VIDEO_MJPEG}) {
    std::unique_ptr<VideoDecoder> d;
    EXPECT_EQ(MakeVideoDecoderFor(video, d), NQ_OK) << video;
    EXPECT_NE(d, nullptr) << video;
  }
  for (uint32_t audio : {AUDIO_G711_ULAW, AUDIO_G711_ALAW, AUDIO_G7221_1, AUDIO_G7221_2,
                         AUDIO_G7221_3, AUDIO_G7221, AUDIO_MPEG}) {
    std::unique_ptr<AudioDecoder> d;
    EXPECT_EQ(MakeAudioDecoderFor(audio, d), NQ_OK) << audio;
    EXPECT_NE(d, nullptr) << audio;
  }
  std::unique_ptr<VideoDecoder> v;
  MakeVideoDecoderFor(VIDEO_MJPEG, v);
  EXPECT_EQ(MakeVideoDecoderFor(0x7777, v), NQ_OK);
  EXPECT_EQ(v, nullptr);
  std::unique_ptr<AudioDecoder> a;
  MakeAudioDecoderFor(AUDIO_MPEG, a);
  EXPECT_EQ(MakeAudioDecoderFor(0x2001, a), NQ_OK);
  EXPECT_EQ(a, nullptr);
}

}  // namespace
}  // namespace nqmvr
