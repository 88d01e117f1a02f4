// The video and audio decoder adapters a decoding handle chooses from its
// header's format codes. Each factory answers NQ_OK with a new adapter, or
// the code of its failure (NQ_ERR_NO_MEMORY when construction fails,
// NQ_ERR_UNSUPPORTED for an adapter not built yet).
#pragma once
#include <cstdint>
#include <memory>

#include "adapters/audio_decoder.h"
#include "adapters/video_decoder.h"
#include "common/result.h"

namespace nqmvr {

using VideoDecoderMaker = DecodeResult (*)(std::unique_ptr<VideoDecoder>& out);
using AudioDecoderMaker = DecodeResult (*)(std::unique_ptr<AudioDecoder>& out);

DecodeResult MakeH264VideoDecoder(std::unique_ptr<VideoDecoder>& out);
DecodeResult MakeMpeg4VideoDecoder(std::unique_ptr<VideoDecoder>& out);
DecodeResult MakeMjpegVideoDecoder(std::unique_ptr<VideoDecoder>& out);

DecodeResult MakeG711AudioDecoder(std::unique_ptr<AudioDecoder>& out);
DecodeResult MakeG7221AudioDecoder(std::unique_ptr<AudioDecoder>& out);
DecodeResult MakeMpegAudioDecoder(std::unique_ptr<AudioDecoder>& out);

// The adapter registered for the format code (tables in
// adapter_factory.cpp); NQ_OK with a null adapter when none is: the stream
// is then parsed without decoding that kind of frame.
DecodeResult MakeVideoDecoderFor(uint32_t videoFormat, std::unique_ptr<VideoDecoder>& out);
DecodeResult MakeAudioDecoderFor(uint32_t audioFormat, std::unique_ptr<AudioDecoder>& out);

}  // namespace nqmvr
