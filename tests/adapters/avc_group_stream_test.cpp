// Real streams of video format 0x100 through the exported functions: x264
// fixtures in decoder A's subset, written as a packet-group stream, decoded
// by the packet-group parser, the H.264 adapter and decoder A. Every picture
// (B pictures deblocked, as the adapter asks) must equal ffmpeg's decode, and
// so must every anchor picture with the B frames thrown away.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "adapters/field_rebuild.h"
#include "codec/h264/avc_decoder.h"
#include "common/aligned_buffer.h"
#include "nqmvr.h"
#include "support/avc_test_stream.h"
#include "support/group_stream_writer.h"
#include "support/md5.h"

namespace nqmvr::test {
namespace {

const std::string kDir = std::string(NQMVR_TEST_DATA_DIR) + "/h264";

Bytes WriteStream(const AvcStream& s) {
  GroupStreamWriter w(NewMediaHeader{.systemFormat = SYSTEM_GROUP, .videoFormat = VIDEO_H264});
  AddAvcGroups(w, s);
  return w.bytes();
}

std::vector<std::string> DecodeThroughHandle(const Bytes& stream, size_t chunk, int throwB) {
  std::vector<std::string> out;
  MediaHeaderBytes header;
  std::copy(stream.begin(), stream.begin() + header.size(), header.begin());
  NQ_MVR_Handle* h = nullptr;
  EXPECT_EQ(NQ_MVR_CreateHandle(header.data(), 0, 0, &h), 1);
  if (!h) return out;
  EXPECT_EQ(NQ_MVR_SetThrowBFrameNum(h, throwB), 0);
  for (size_t at = header.size(); at < stream.size(); at += chunk) {
    const size_t n = std::min(chunk, stream.size() - at);
    EXPECT_EQ(NQ_MVR_InputData(h, stream.data() + at, uint32_t(n)), 1);
    DecodedFrame f{};
    while (NQ_MVR_GetOneFrame(h, &f) == 1) {
      if (f.kind != NQ_MVR_FRAME_VIDEO) continue;
      out.push_back(PictureMd5(f.data, f.format0, f.format1));
    }
  }
  NQ_MVR_DestroyHandle(h);
  return out;
}

TEST(AvcGroupStream, PicturesBitExactThroughTheHandle) {
  const std::vector<std::string> names = ListAvcFixtures(kDir);
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    AvcStream stream;
    std::vector<AvcReference> reference;
    std::string error;
    ASSERT_TRUE(LoadAvcFixture(kDir, name, &stream, &reference, &error)) << error;
    std::vector<std::string> all, anchors;
    for (const AvcReference& r : reference) {
      all.push_back(r.md5);
      if (r.type != 'B') anchors.push_back(r.md5);
    }
    const Bytes bytes = WriteStream(stream);
    for (size_t chunk : {size_t(997), bytes.size()}) {
      EXPECT_EQ(DecodeThroughHandle(bytes, chunk, 0), all) << "chunk " << chunk;
      EXPECT_EQ(DecodeThroughHandle(bytes, chunk, 2), anchors) << "chunk " << chunk;
    }
  }
}

// ---- Field pairs ----------------------------------------------------------

const std::string kPaffDir = kDir + "/paff";

// Each frame of a spliced field-pair stream as one group: its two fields in
// one block, the second at secondFieldOffset, the block's field bit set.
Bytes WriteFieldStream(const AvcStream& s, uint32_t frameHeight) {
  GroupStreamWriter w(NewMediaHeader{.systemFormat = SYSTEM_GROUP, .videoFormat = VIDEO_H264});
  for (size_t k = 0; k + 1 < s.pictures.size(); k += 2) {
    const AvcPicture& top = s.pictures[k];
    Bytes payload = top.payload;
    payload.insert(payload.end(), s.pictures[k + 1].payload.begin(), s.pictures[k + 1].payload.end());
    w.AddVideoGroup({.frameNumber = uint32_t(k / 2), .timeStamp = uint32_t(k / 2) * 64 / 25,
                     .pictureSize = PictureSize(s.width, frameHeight), .frameRate = 25,
                     .keyGroup = top.type == 'I'},
                    VideoBlock(top.type == 'I' ? FRAME_TYPE_I : FRAME_TYPE_P, payload, 0x15 | 0x20,
                               uint32_t(top.payload.size())),
                    {});
  }
  return w.bytes();
}

// Decoder A's stacked fields, then (`rebuild`) the adapter's field-to-frame
// rebuild of each: the pictures the handle must deliver.
std::vector<std::string> DirectFieldMd5s(const AvcStream& s, uint32_t h, bool rebuild) {
  std::vector<std::string> out;
  H264DecParam p{};
  p.width = s.width;
  p.height = h;
  p.interlaced = 1;
  p.deblockB = 1;
  AVC_GetMemSize(&p);
  AlignedBuffer block, pictures, rebuilt;
  const size_t bytes = size_t(s.width) * h * 3 / 2;
  if (!block.reset(p.memSize) || !pictures.reset(3 * bytes) || !rebuilt.reset(bytes)) return out;
  p.memory = block.data();
  AvcContext* ctx = AVC_Create(&p);
  if (!ctx) return out;
  AvcStream copy = s;
  for (size_t k = 0; k + 1 < copy.pictures.size(); k += 2) {
    const AvcPicture& top = copy.pictures[k];
    Bytes record = AvcFieldRecord(top, copy.pictures[k + 1]);
    if (AVC_DecodeGroupToBuffer(ctx, record.data(), uint32_t(record.size()),
                                top.type == 'I' ? GROUP_MODE_KEY : GROUP_MODE_ANCHOR,
                                pictures.data()) != 1)
      return out;
    const uint8_t* picture = pictures.data();
    if (rebuild) {
      EXPECT_EQ(DeinterlacePicture(rebuilt.data(), pictures.data(), s.width, h, 0, 0), 1);
      picture = rebuilt.data();
    }
    const size_t y = size_t(s.width) * h;
    Md5 md5;
    md5.Update(picture, y);
    md5.Update(picture + y + y / 4, y / 4);
    md5.Update(picture + y, y / 4);
    out.push_back(md5.HexDigest());
  }
  return out;
}

TEST(AvcGroupStream, FieldPairsRebuiltIntoFramesThroughTheHandle) {
  for (const char* name : {"d1_qp30", "ntsc_qp34", "pal720_qp38", "ntsc_gops_qp40"}) {
    SCOPED_TRACE(name);
    std::ifstream in(kPaffDir + "/" + name + ".264", std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), {});
    AvcStream stream;
    std::string error;
    ASSERT_TRUE(MakeAvcStream(bytes.data(), bytes.size(), &stream, &error)) << error;
    const uint32_t h = 2 * stream.height;  // the SPS gives field rows
    const Bytes groups = WriteFieldStream(stream, h);
    const std::vector<std::string> expected = DirectFieldMd5s(stream, h, true);
    ASSERT_FALSE(expected.empty());
    EXPECT_NE(expected, DirectFieldMd5s(stream, h, false));
    for (size_t chunk : {size_t(4093), groups.size()})
      EXPECT_EQ(DecodeThroughHandle(groups, chunk, 0), expected) << "chunk " << chunk;
  }
}

}  // namespace
}  // namespace nqmvr::test
