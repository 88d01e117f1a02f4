// Helpers of the decoder's tests: a decoder in its own block, and the
// messages it prints.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "codec/h264v/h264dec.h"
#include "codec/h264v/h264dec_context.h"
#include "codec/h264v/h264v_log.h"
#include "common/aligned_buffer.h"
#include "common/frame_records.h"
#include "support/diagnostics_capture.h"
#include "support/md5.h"

namespace nqmvr::test {

// The messages the decoder prints, from the library's diagnostics sink.
using MessageCapture = DiagnosticsCapture;

// A decoder created in a block of exactly the size the query reports.
struct TestDecoder {
  H264DecParam param{};
  AlignedBuffer block;
  H264DecContext* ctx = nullptr;

  explicit TestDecoder(uint32_t width, uint32_t height, uint32_t interlaced = 0) {
    param.width = width;
    param.height = height;
    param.interlaced = interlaced;
    param.deblockB = 1;
    MessageCapture quiet;
    H264Dec_GetMemSize(&param);
    if (param.memSize == 0 || !block.reset(param.memSize)) return;
    param.memory = block.data();
    ctx = H264Dec_Create(&param);
  }
};

// Three output pictures, each plane in its own aligned buffer.
struct TestPictures {
  AlignedBuffer planes[3][3];
  PicturePlanes pictures[3];
  size_t lumaSize = 0;

  TestPictures(uint32_t width, uint32_t height) {
    lumaSize = size_t(width) * height;
    for (int k = 0; k < 3; ++k) {
      planes[k][0].reset(lumaSize);
      planes[k][1].reset(lumaSize / 4);
      planes[k][2].reset(lumaSize / 4);
      pictures[k] = {planes[k][0].data(), planes[k][1].data(), planes[k][2].data()};
    }
  }
  // MD5 over Y, Cb, Cr of picture k.
  std::string Md5Of(int k) const {
    Md5 md5;
    md5.Update(pictures[k].y, lumaSize);
    md5.Update(pictures[k].cb, lumaSize / 4);
    md5.Update(pictures[k].cr, lumaSize / 4);
    return md5.HexDigest();
  }
};

}  // namespace nqmvr::test
