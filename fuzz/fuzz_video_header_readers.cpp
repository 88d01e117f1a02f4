// Arbitrary bytes through every video header reader of every form: the
// classifiers, the VOL and SPS readers, the slice-header readers. The data
// is an exact-size copy, so a look past its end shows under the sanitizers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "demux/h264_es_parser.h"
#include "demux/mpeg4_es_parser.h"
#include "demux/video_header_readers.h"

using namespace nqmvr;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::unique_ptr<uint8_t[]> copy(new uint8_t[size ? size : 1]);
  if (size) std::memcpy(copy.get(), data, size);
  const uint8_t* d = copy.get();
  const uint32_t n = uint32_t(size);
  VideoHeaderInfo info;
  uint32_t got = 0, w = 0, h = 0, il = 0, rate = 0;
  Mpeg4HeaderReader m4;
  H264HeaderReader h4;
  HeaderReaderHolder tm4(std::make_unique<TsMpeg4HeaderReader>());
  HeaderReaderHolder th4(std::make_unique<TsH264HeaderReader>());
  m4.Classify(d, n, &info);
  h4.Classify(d, n, &info);
  tm4.Classify(d, n, &info, &got);
  th4.Classify(d, n, &info, &got);
  for (uint32_t interlaced = 0; interlaced < 2; ++interlaced) {
    h4.ParseSliceHeader(d, n, interlaced);
    ParseSliceHeaderTs(d, n, interlaced);
  }
  GetH264SliceType(d, n);
  H264SpsSize sps;
  ParseH264Sps(&sps, d, n);
  Mpeg4VolSize vol;
  ParseMpeg4Vol(&vol, d, n);
  Mpeg4EsParser::ReadVol(d, n, &w, &h, &rate);
  H264EsParser::ReadSps(d, n, &w, &h, &il, &rate);
  return 0;
}
