// Which adapter serves which video or audio format. Registering an adapter
// is one row of kVideoDecoders or kAudioDecoders.
#include "adapters/adapter_factory.h"

#include "common/media_header.h"

namespace nqmvr {
namespace {

template <class Maker>
struct AdapterEntry {
  uint32_t format;
  Maker make;
};

constexpr AdapterEntry<VideoDecoderMaker> kVideoDecoders[] = {
    {VIDEO_H264_VARIANT, MakeH264VideoDecoder},
    {VIDEO_H264, MakeH264VideoDecoder},
    {VIDEO_MPEG4, MakeMpeg4VideoDecoder},
    {VIDEO_MJPEG, MakeMjpegVideoDecoder},
};

constexpr AdapterEntry<AudioDecoderMaker> kAudioDecoders[] = {
    {AUDIO_G711_ULAW, MakeG711AudioDecoder}, {AUDIO_G711_ALAW, MakeG711AudioDecoder},
    {AUDIO_G7221_1, MakeG7221AudioDecoder},  {AUDIO_G7221_2, MakeG7221AudioDecoder},
    {AUDIO_G7221_3, MakeG7221AudioDecoder},  {AUDIO_G7221, MakeG7221AudioDecoder},
    {AUDIO_MPEG, MakeMpegAudioDecoder},
};

template <class Interface, class Maker, size_t N>
DecodeResult MakeFromTable(const AdapterEntry<Maker> (&table)[N], uint32_t format,
                           std::unique_ptr<Interface>& out) {
  out.reset();
  for (const AdapterEntry<Maker>& e : table)
    if (e.format == format) return e.make(out);
  return NQ_OK;
}

}  // namespace

DecodeResult MakeVideoDecoderFor(uint32_t videoFormat, std::unique_ptr<VideoDecoder>& out) {
  return MakeFromTable(kVideoDecoders, videoFormat, out);
}

DecodeResult MakeAudioDecoderFor(uint32_t audioFormat, std::unique_ptr<AudioDecoder>& out) {
  return MakeFromTable(kAudioDecoders, audioFormat, out);
}

}  // namespace nqmvr
