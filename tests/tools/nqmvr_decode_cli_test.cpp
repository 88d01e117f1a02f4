// nqmvr-decode as a command: standard output carries only what was asked
// for, the option forms, standard input, the exit status and its reasons.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "run_tool.h"
#include "support/group_stream_writer.h"

namespace nqmvr::test {
namespace {

using NqmvrDecodeCli = ToolTest;

const std::string kSample = std::string(NQMVR_TEST_DATA_DIR) + "/../../examples/sample-h264-g711.nqm";

// The lines of a text.
std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> out;
  for (size_t pos = 0, end; (end = s.find('\n', pos)) != std::string::npos; pos = end + 1)
    out.push_back(s.substr(pos, end - pos));
  return out;
}

TEST_F(NqmvrDecodeCli, Y4mOnStandardOutputAndNothingElse) {
  constexpr size_t kPicture = 352 * 288 * 3 / 2;
  const std::string header = "YUV4MPEG2 W352 H288 F25:1 Ip A1:1 C420jpeg\n";
  for (bool verbose : {false, true}) {
    SCOPED_TRACE(verbose);
    std::vector<std::string> args = {"-o", "-", kSample};
    if (verbose) args.insert(args.begin(), "--verbose");
    ToolRun r = RunTool("nqmvr-decode", args);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.out.size(), header.size() + 75 * (6 + kPicture));
    EXPECT_EQ(r.out.compare(0, header.size(), header), 0);
    for (size_t k = 0; k < 75; ++k)
      ASSERT_EQ(r.out.compare(header.size() + k * (6 + kPicture), 6, "FRAME\n"), 0) << k;
    // The decoders' own lines reach standard error with -v only.
    const bool decoderLines = r.err.find("SetBDecodeNum") != std::string::npos;
    EXPECT_EQ(decoderLines, verbose) << r.err;
    EXPECT_NE(r.err.find("75 pictures, 75 sound blocks"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("0 refused by the library"), std::string::npos) << r.err;
  }
}

TEST_F(NqmvrDecodeCli, OptionFormsAndStandardInput) {
  const std::string dir = ScratchDir("forms");
  const std::string stream = ReadFileBytes(kSample);
  WriteFileBytes(dir + "/-sample", stream);
  ToolRun reference = RunTool("nqmvr-decode", {"--framemd5", "-", kSample});
  ASSERT_EQ(reference.status, 0) << reference.err;
  ASSERT_EQ(Lines(reference.out).size(), 150u);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
  };
  const Case cases[] = {
      {"value after =", {"--framemd5=-", "--chunk=777", kSample}, "/dev/null"},
      {"options after INPUT", {kSample, "--framemd5", "-", "--chunk", "100"}, "/dev/null"},
      {"-- ends the options", {"--framemd5", "-", "--", dir + "/-sample"}, "/dev/null"},
      {"standard input", {"--framemd5", "-", "-"}, kSample},
      {"standard input in small pieces", {"--chunk=333", "--framemd5", "-", "-"}, kSample},
  };
  for (const Case& c : cases) {
    ToolRun r = RunTool("nqmvr-decode", c.args, c.input);
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, reference.out) << c.name;
  }

  ToolRun quiet = RunTool("nqmvr-decode", {"-q", "--framemd5", dir + "/md5", kSample});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(ReadFileBytes(dir + "/md5"), reference.out);

  ToolRun version = RunTool("nqmvr-decode", {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "nqmvr-decode 1.0.0\n");

  ToolRun missingValue = RunTool("nqmvr-decode", {kSample, "--chunk"});
  EXPECT_EQ(missingValue.status, 1);
  EXPECT_NE(missingValue.err.find("option --chunk needs a value"), std::string::npos) << missingValue.err;
  ToolRun unknownShort = RunTool("nqmvr-decode", {"-x", kSample});
  EXPECT_EQ(unknownShort.status, 1);
  EXPECT_NE(unknownShort.err.find("unknown option -x"), std::string::npos) << unknownShort.err;
}

// A stream from which nothing comes out ends with exit 1 and one line that
// says why; a stream with no bytes past its header is no failure.
TEST_F(NqmvrDecodeCli, NothingDecodedIsAFailureWithItsReason) {
  const std::string dir = ScratchDir("nothing");
  NewMediaHeader header;
  header.systemFormat = SYSTEM_GROUP;
  header.videoFormat = VIDEO_H264_VARIANT;
  header.audioFormat = 0;
  static const uint8_t kKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  GroupStreamWriter enciphered(header);
  enciphered.SetKey(kKey);
  for (uint32_t n = 0; n < 4; ++n) {
    Block b = VideoBlock(FRAME_TYPE_I, Bytes(600, 0));
    b.encipher = true;
    enciphered.AddVideoGroup({.frameNumber = n, .pictureSize = PictureSize(352, 288)}, b);
  }
  // Clear sound beside the enciphered pictures: the sound comes out, and
  // the note on the missing pictures names the key.
  NewMediaHeader withSound = header;
  withSound.audioFormat = AUDIO_G711_ALAW;
  GroupStreamWriter mixed(withSound);
  mixed.SetKey(kKey);
  for (uint32_t n = 0; n < 4; ++n) {
    Block b = VideoBlock(FRAME_TYPE_I, Bytes(600, 0));
    b.encipher = true;
    mixed.AddVideoGroup({.frameNumber = n, .pictureSize = PictureSize(352, 288)}, b);
    mixed.AddAudioGroup({.timeStamp = 64 * n}, {AudioBlock(Bytes(320, 0xD5))});
  }
  GroupStreamWriter junk(header);
  junk.AddJunk(Bytes(5000, 0x33));
  GroupStreamWriter empty(header);
  auto write = [&](const char* name, const GroupStreamWriter& w) {
    WriteFileBytes(dir + "/" + name, std::string(w.bytes().begin(), w.bytes().end()));
    return dir + "/" + name;
  };
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {{write("enciphered", enciphered)}, 1,
       "nothing was decoded from 2672 stream bytes: the library refused its 4 video and 0 audio groups; "
       "4 of their blocks are enciphered: give their key with --key\n"},
      {{"--key", "000102030405060708090a0b0c0d0e0f", dir + "/enciphered"}, 1, "is the --key right?\n"},
      {{write("mixed", mixed)}, 0,
       "no pictures came out of 4 video groups; 4 blocks are enciphered: give their key with --key\n"},
      {{write("junk", junk)}, 1, "nothing was decoded from 5000 stream bytes\n"},
      {{write("empty", empty)}, 0, "holds no stream bytes\n"},
  };
  for (const Case& c : cases) {
    ToolRun r = RunTool("nqmvr-decode", c.args);
    EXPECT_EQ(r.status, c.status) << c.message << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // Quiet runs still say why they failed, in one line.
  ToolRun r = RunTool("nqmvr-decode", {"-q", dir + "/junk"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
}

TEST_F(NqmvrDecodeCli, RefusedHeaderNamesItsFormats) {
  const std::string dir = ScratchDir("header");
  std::string h(40, '\0');
  h.replace(0, 4, "QZVR");
  h[8] = 9;     // no such container
  h[10] = 1;    // variant H.264
  h[12] = 0x11;
  h[13] = 0x71;  // G.711 A-law
  WriteFileBytes(dir + "/in", h);
  ToolRun r = RunTool("nqmvr-decode", {dir + "/in"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("(system format 9, video format 0x0001, audio format 0x7111)"), std::string::npos) << r.err;
  EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
}

TEST_F(NqmvrDecodeCli, CodecCommandsRefuseBadFilesQuickly) {
  const std::string dir = ScratchDir("codec");
  // Shorter than one G.722.1 frame: an empty output.
  WriteFileBytes(dir + "/short.g7221", std::string(10, '\x55'));
  ToolRun g = RunTool("nqmvr-codec", {"g7221", "32000", dir + "/short.g7221", dir + "/short.pcm"});
  EXPECT_EQ(g.status, 0) << g.err;
  EXPECT_EQ(ReadFileBytes(dir + "/short.pcm"), "");

  // 23 bytes that claim a 65535 x 65535 picture.
  const std::string huge = std::string("\xFF\xD8\xFF\xC0\x00\x11\x08\xFF\xFF\xFF\xFF\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01\xFF\xD9", 23);
  WriteFileBytes(dir + "/huge.jpg", huge);
  const auto start = std::chrono::steady_clock::now();
  ToolRun j = RunTool("nqmvr-codec", {"jpeg", dir + "/huge.jpg", dir + "/huge.yuv"});
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(j.status, 1);
  EXPECT_NE(j.err.find("refuses the headers"), std::string::npos) << j.err;
  EXPECT_LT(seconds, 2.0);

  WriteFileBytes(dir + "/bad.grp", std::string("\x01\x10\x00\x00\xFF\xFF\x00\x00 too short", 18));
  ToolRun h = RunTool("nqmvr-codec", {"h264v", dir + "/bad.grp", dir + "/bad.yuv", "352", "288"});
  EXPECT_EQ(h.status, 1);
  EXPECT_NE(h.err.find("is no file of variant H.264 groups"), std::string::npos) << h.err;
  EXPECT_EQ(h.err.find("cannot read"), std::string::npos) << h.err;
}

}  // namespace
}  // namespace nqmvr::test
