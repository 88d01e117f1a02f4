// The entry points: size query and creation in the caller's block, the
// setters, group modes, output records and the walk over a group's records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codec/h264v/h264dec_internal.h"
#include "common/cpu_level.h"
#include "h264v_test_support.h"
#include "support/h264_variant_converter.h"

namespace nqmvr::h264v {
namespace {

const std::string kDir = std::string(NQMVR_TEST_DATA_DIR) + "/h264v";

H264DecParam Param(uint32_t w, uint32_t h, uint32_t interlaced = 0) {
  H264DecParam p{};
  p.width = w;
  p.height = h;
  p.interlaced = interlaced;
  return p;
}

TEST(H264vApi, SizeQueryServesCreationAtAnyAlignment) {
  test::MessageCapture messages;
  H264DecParam p = Param(352, 288);
  H264Dec_GetMemSize(&p);
  ASSERT_GT(p.memSize, 0u);
  EXPECT_NE(messages.Text().find("H264Dec need " + std::to_string(p.memSize) + " memory\n"),
            std::string::npos);
  const uint32_t size = p.memSize;
  AlignedBuffer block(size + 64);
  for (uint32_t skew : {0u, 1u, 8u, 63u}) {
    H264DecParam c = p;
    c.memory = block.data() + skew;
    c.memSize = size;
    H264DecContext* ctx = H264Dec_Create(&c);
    ASSERT_NE(ctx, nullptr) << skew;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(ctx) % 64, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(ctx->refSet[0].newerY) % 64, 0u);
    EXPECT_LE(ctx->memUsed, size);
  }
  // 1024 bytes short: the carving runs out.
  messages.Clear();
  H264DecParam s = p;
  s.memory = block.data();
  s.memSize = size - 1024;
  EXPECT_EQ(H264Dec_Create(&s), nullptr);
  EXPECT_NE(messages.Text().find("ERROR: init buffers failed!\n"), std::string::npos);
  // Too small for the record itself.
  s.memSize = 100;
  EXPECT_EQ(H264Dec_Create(&s), nullptr);
}

// A block the layout does not fit is refused before a byte of it is written;
// the smallest block that fits is one byte more than the carving ends at.
TEST(H264vApi, TooSmallBlockIsLeftUntouched) {
  test::MessageCapture messages;
  H264DecParam p = Param(176, 144);
  H264Dec_GetMemSize(&p);
  ASSERT_GT(p.memSize, 0u);
  AlignedBuffer block(p.memSize);
  H264DecParam c = p;
  c.memory = block.data();
  H264DecContext* ctx = H264Dec_Create(&c);
  ASSERT_NE(ctx, nullptr);
  const uint32_t used = ctx->memUsed;
  for (uint32_t size : {used, used / 2, 700u}) {
    std::memset(block.data(), 0xAB, p.memSize);
    c.memSize = size;
    EXPECT_EQ(H264Dec_Create(&c), nullptr) << size;
    for (uint32_t i = 0; i < p.memSize; ++i) ASSERT_EQ(block.data()[i], 0xAB) << size << " " << i;
  }
  c.memSize = used + 1;
  EXPECT_NE(H264Dec_Create(&c), nullptr);
}

// Each instance keeps the routine table of the features at its creation;
// creating another under other features changes nothing for the first.
TEST(H264vApi, InstancesKeepTheirRoutineTables) {
  test::MessageCapture messages;
  struct Restore {
    ~Restore() { ForceCpuFeatures(-1); }
  } restore;
  H264DecParam p = Param(176, 144);
  H264Dec_GetMemSize(&p);
  AlignedBuffer a(p.memSize), b(p.memSize);
  ForceCpuFeatures(0);
  H264DecParam pa = p;
  pa.memory = a.data();
  H264DecContext* first = H264Dec_Create(&pa);
  ASSERT_NE(first, nullptr);
  ForceCpuFeatures(int32_t(CPU_FEATURES_ALL));
  H264DecParam pb = p;
  pb.memory = b.data();
  H264DecContext* second = H264Dec_Create(&pb);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->routines, &H264_routinesFor(0));
  EXPECT_EQ(second->routines, &H264_routinesFor(CPU_FEATURES_ALL));
}

TEST(H264vApi, CreationRefusals) {
  test::MessageCapture messages;
  EXPECT_EQ(H264Dec_Create(nullptr), nullptr);
  EXPECT_EQ(messages.Text(), "ERROR! param is NULL\n");
  messages.Clear();
  H264DecParam p = Param(352, 288);
  EXPECT_EQ(H264Dec_Create(&p), nullptr);  // no memory: no message
  EXPECT_EQ(messages.Text(), "");
  AlignedBuffer block(4096);
  H264DecParam i = Param(720, 240, 1);
  i.memory = block.data();
  i.memSize = 4096;
  EXPECT_EQ(H264Dec_Create(&i), nullptr);
  EXPECT_EQ(messages.Text(), "ERROR! image height 240 don't support interlace mode\n");
  // A size whose arrays can't fit the notional block: the query answers 0.
  H264DecParam huge = Param(65535, 65535);
  H264Dec_GetMemSize(&huge);
  EXPECT_EQ(huge.memSize, 0u);
}

TEST(H264vApi, LayoutByPictureSize) {
  struct Case {
    uint32_t w, h, interlaced;
    int32_t codedHeight;
    bool secondSet, crop;
  };
  for (const Case& c : {Case{720, 576, 1, 288, true, false}, Case{720, 480, 1, 240, true, false},
                        Case{1280, 720, 0, 720, false, false}, Case{1920, 1080, 0, 1088, false, true},
                        Case{1920, 1080, 1, 544, true, true}}) {
    test::TestDecoder dec(c.w, c.h, c.interlaced);
    ASSERT_NE(dec.ctx, nullptr) << c.w << "x" << c.h;
    EXPECT_EQ(dec.ctx->codedHeight, c.codedHeight);
    EXPECT_EQ(dec.ctx->refSet[1].newerY != nullptr, c.secondSet);
    EXPECT_EQ(dec.ctx->cropY != nullptr, c.crop);
    EXPECT_EQ(dec.ctx->picType, PIC_I);
    EXPECT_EQ(dec.ctx->syntaxVersion, 20u);
    EXPECT_EQ(dec.ctx->bDecodeNum, 2);
    // The left-edge marks in front of both rows of non-zero counts.
    for (int i = 1; i <= NNZ_PER_MB; ++i) {
      EXPECT_EQ(dec.ctx->nnzAbove[-i], NNZ_OUTSIDE);
      EXPECT_EQ(dec.ctx->nnzCur[-i], NNZ_OUTSIDE);
    }
  }
}

TEST(H264vApi, NullContextAndSetters) {
  test::MessageCapture messages;
  const std::string nullMsg = "\nERROR! video decoder has not be initialized!\n";
  EXPECT_EQ(SetBDecodeNum(nullptr, 1), 0);
  EXPECT_EQ(H264Dec_SetBDeblock(nullptr, 1), 0);
  EXPECT_EQ(H264Dec_GetWatermark(nullptr, nullptr), 0);
  EXPECT_EQ(H264Dec_DecodeGroupToBuffer(nullptr, nullptr, 0, GROUP_MODE_KEY, nullptr), 0);
  EXPECT_EQ(messages.Text(), nullMsg + nullMsg + nullMsg + nullMsg);

  test::TestDecoder dec(176, 144);
  ASSERT_NE(dec.ctx, nullptr);
  messages.Clear();
  EXPECT_EQ(SetBDecodeNum(dec.ctx, -3), 1);
  EXPECT_EQ(messages.Text(), "SetBDecodeNum set num = -3\n");
  EXPECT_EQ(dec.ctx->bDecodeNum, 0);
  EXPECT_EQ(H264Dec_SetKeepSingleField(dec.ctx, 1), 1);
  EXPECT_EQ(dec.ctx->keepSingleField, 1u);
  EXPECT_EQ(H264Dec_SetPostFilter(dec.ctx, 1), 1);
  EXPECT_EQ(dec.ctx->postFilter, 1u);
  messages.Clear();
  const uint8_t* data = nullptr;
  EXPECT_EQ(H264Dec_GetWatermark(dec.ctx, &data), 0);
  EXPECT_EQ(messages.Text(), "\nWarning! There has not set to detect watermark!\n");
  H264Dec_SetWatermarkDetect(dec.ctx, 1);
  messages.Clear();
  EXPECT_EQ(H264Dec_GetWatermark(dec.ctx, &data), 0);
  EXPECT_EQ(messages.Text(), "\nWarning! cann't detect watermark!\n");
  std::memcpy(dec.ctx->watermarkBuf, "OWMI\x05\x00", 6);
  dec.ctx->watermarkLen = 396;  // as if every macroblock had carried its bytes
  EXPECT_EQ(H264Dec_GetWatermark(dec.ctx, &data), 5);
  EXPECT_EQ(data, dec.ctx->watermarkBuf + 6);
  // 99 macroblocks hold 396 bytes: at most 388 of data.
  std::memcpy(dec.ctx->watermarkBuf, "UWMI\x85\x01", 6);
  messages.Clear();
  EXPECT_EQ(H264Dec_GetWatermark(dec.ctx, &data), 0);
  EXPECT_EQ(messages.Text(), "\nWarning! The length of watermark is over(389)!\n");
}

TEST(H264vApi, GroupModesAndOutputRecords) {
  test::TestDecoder dec(176, 144);
  ASSERT_NE(dec.ctx, nullptr);
  test::TestPictures out(176, 144);
  test::MessageCapture messages;
  uint8_t byte = 0;
  EXPECT_EQ(H264Dec_DecodeGroup(dec.ctx, &byte, 1, 0x1002, out.pictures), 0);
  EXPECT_EQ(messages.Text(), "error! video group mode 1002 \xb2\xbb\xd6\xa7\xb3\xd6!\n");
  messages.Clear();
  PicturePlanes bad[3] = {out.pictures[0], out.pictures[1], out.pictures[2]};
  bad[1].cb += 8;  // only 8-byte aligned
  EXPECT_EQ(H264Dec_DecodeGroup(dec.ctx, &byte, 1, GROUP_MODE_ANCHOR_1B, bad), 0);
  EXPECT_EQ(H264Dec_DecodeGroup(dec.ctx, &byte, 1, GROUP_MODE_ANCHOR, bad), 0);
  EXPECT_NE(messages.Text(), "");  // the anchor alone passes the check, then fails to decode
  messages.Clear();
  bad[0].y = nullptr;
  EXPECT_EQ(H264Dec_DecodeGroup(dec.ctx, &byte, 1, GROUP_MODE_KEY, bad), 0);
  EXPECT_EQ(messages.Text(), "");
}

// The fixture with two B frames per anchor, and its reference MD5s.
struct Fixture {
  test::VariantStream stream;
  std::vector<std::string> md5s;
  Fixture() {
    std::string error;
    EXPECT_TRUE(test::LoadVariantFixture(kDir, "qcif_b2_qp20", &stream, &md5s, &error)) << error;
  }
};

TEST(H264vApi, BDecodeNumAndRecordsPresentBoundTheBPictures) {
  Fixture f;
  ASSERT_GE(f.stream.groups.size(), 2u);
  ASSERT_EQ(f.stream.groups[1].groupMode, GROUP_MODE_ANCHOR_2B);
  const size_t anchorDisplay = 3;  // I0, then P3 with B1 B2
  test::MessageCapture messages;
  test::TestPictures out(176, 144);
  struct Case {
    int bDecodeNum;
    bool cutAfterAnchor;
    int pictures;
  };
  for (const Case& c : {Case{0, false, 1}, Case{1, false, 2}, Case{2, false, 3}, Case{2, true, 1}}) {
    test::TestDecoder dec(176, 144);
    ASSERT_NE(dec.ctx, nullptr);
    test::VariantGroup g0 = f.stream.groups[0];
    ASSERT_EQ(H264Dec_DecodeGroup(dec.ctx, g0.records.data(), uint32_t(g0.records.size()),
                                  g0.groupMode, out.pictures),
              1);
    SetBDecodeNum(dec.ctx, c.bDecodeNum);
    std::vector<uint8_t> g = f.stream.groups[1].records;
    uint32_t length = uint32_t(g.size());
    if (c.cutAfterAnchor) {
      length = FrameHeader::kSize + FrameHeader::Read(g.data()).payloadLength;
      length += 10;  // part of the next header only
    }
    int n = H264Dec_DecodeGroup(dec.ctx, g.data(), length, GROUP_MODE_ANCHOR_2B, out.pictures);
    EXPECT_EQ(n, c.pictures);
    // The anchor lands behind the B pictures decoded.
    EXPECT_EQ(out.Md5Of(n - 1), f.md5s[anchorDisplay]);
    if (n == 3) {
      EXPECT_EQ(out.Md5Of(0), f.md5s[1]);
    }
  }
}

TEST(H264vApi, RecordsOutsideTheGroupAreNotRead) {
  Fixture f;
  test::TestDecoder dec(176, 144);
  ASSERT_NE(dec.ctx, nullptr);
  test::TestPictures out(176, 144);
  test::MessageCapture messages;
  std::vector<uint8_t> g = f.stream.groups[0].records;
  // The payload runs past the group: nothing is decoded.
  EXPECT_EQ(H264Dec_DecodeGroup(dec.ctx, g.data(), uint32_t(g.size() - 1), GROUP_MODE_KEY,
                                out.pictures),
            0);
  EXPECT_EQ(messages.Text(), "Error! decode I/P frame failed!\n");
  EXPECT_EQ(H264Dec_DecodeGroup(dec.ctx, g.data(), 19, GROUP_MODE_KEY, out.pictures), 0);
  // A payload length near 2^32 doesn't wrap the walk.
  store_le32(g.data() + 16, 0xFFFFFFF0u);
  EXPECT_EQ(H264Dec_DecodeGroup(dec.ctx, g.data(), uint32_t(g.size()), GROUP_MODE_KEY, out.pictures),
            0);
}

}  // namespace
}  // namespace nqmvr::h264v
