// Writes the seed inputs of fuzz_ps_stream (program streams from the test
// writer: a marked and a plain stream of variant H.264 pictures with G.711
// and MPEG audio) into the directory given. Not part of the build; made with
//   g++ -std=c++20 -Isrc -Itests -Iinclude -DNQMVR_TEST_DATA_DIR='"tests/data"' \
//       fuzz/seeds/make_ps_stream_seeds.cpp \
//       build/release/tests/support/libnqmvr_testsupport.a build/release/libnqmvr_static.a
//   ./a.out fuzz/seeds/fuzz_ps_stream
#include <cstdio>
#include <string>
#include <vector>

#include "support/mpa_test_frames.h"
#include "support/ps_variant_stream.h"

using namespace nqmvr::test;

namespace {

void Write(const std::string& path, uint8_t pick, uint8_t piece, const Bytes& stream) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fputc(pick, f);
  std::fputc(piece, f);
  std::fwrite(stream.data(), 1, stream.size(), f);
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  VariantStream s;
  std::vector<std::string> md5s;
  std::string error;
  if (!LoadVariantFixture("tests/data/h264v", "qcif_b2_qp14", &s, &md5s, &error)) return 1;

  std::vector<Bytes> g711;
  for (size_t i = 0; i < s.groups.size(); ++i) g711.push_back(Bytes(160, uint8_t(0x55 + i)));
  PsStreamOptions marked;
  marked.video.bFramesPerGroup = 2;
  marked.audio.blockLength = 160;
  marked.maxPesPayload = 900;
  Write(dir + "/marked_h264_g711", 0x00, 40, WritePsStream(PsVariantFrames(s, g711, kPsFrameTicks), marked));

  const Bytes mp2 = ReadMpaFixture("l2_mono_64_48k.mp2");
  std::vector<Bytes> frames;
  for (size_t at = 0; at + 192 <= mp2.size(); at += 192) frames.emplace_back(mp2.begin() + at, mp2.begin() + at + 192);
  PsStreamOptions plain;
  plain.marked = false;
  plain.audioStreamType = 0x03;
  plain.maxPesPayload = 600;
  Write(dir + "/plain_h264_mp2", 0x18, 3, WritePsStream(PsVariantFrames(s, frames, 2160), plain));
  return 0;
}
