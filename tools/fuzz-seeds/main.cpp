// fuzz-seeds: writes the seeds of fuzz_handle, one small stream for every
// header form a handle opens (packet-group streams with G.711 u-law and
// A-law, G.722.1, MPEG audio and motion-JPEG; the old "4NQH" and "4NQM"
// forms at each header version), so that fuzzing starts deep inside every
// adapter.
//
//   fuzz-seeds OUTDIR TESTDATA G7221SEED MP2
//
// TESTDATA is tests/data (JPEG and variant H.264 fixtures), G7221SEED a
// file of G.722.1 bytes at 16000 bit/s behind one mode byte (the seed of
// fuzz_g7221), MP2 an MPEG audio Layer II stream of 144-byte frames (32 kHz,
// 32 kbit/s, mono: what the parser announces). A seed is the 40-byte
// header, the byte that picks the piece size (n * 37 + 1 bytes), then the
// stream.
#include <cstdio>
#include <string>

#include "shared/file_bytes.h"
#include "support/file_bytes.h"
#include "support/group_stream_writer.h"
#include "support/h264_variant_converter.h"
#include "support/variant_group_stream.h"

using namespace nqmvr;
using namespace nqmvr::test;

namespace {

// The key fuzz_handle sets on every handle.
const uint8_t kFuzzKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const uint32_t kDate = PackDateTime(2013, 2, 28, 23, 59, 58);

bool WriteSeed(const std::string& path, const GroupStreamWriter& w, uint8_t pieceByte) {
  Bytes seed(w.bytes().begin(), w.bytes().begin() + kMediaFileHeaderSize);
  seed.push_back(pieceByte);
  Bytes body = w.body();
  seed.insert(seed.end(), body.begin(), body.end());
  return tools::WriteFileBytes(path.c_str(), seed.data(), seed.size());
}

Bytes Pattern(size_t n, uint32_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed * 131 + i * 29 + (i >> 3));
  return b;
}

// Two G.711 groups: two blocks of 160 bytes, then one enciphered block.
void AddG711Groups(GroupStreamWriter& w, uint32_t firstStamp) {
  w.AddAudioGroup({.timeStamp = firstStamp, .packedDateTime = kDate},
                  {AudioBlock(Pattern(160, 1)), AudioBlock(Pattern(160, 2))});
  Block enciphered = AudioBlock(Pattern(160, 3));
  enciphered.encipher = true;
  w.AddAudioGroup({.timeStamp = firstStamp + 20, .packedDateTime = kDate}, {enciphered});
}

// Three groups of G.722.1 blocks (each the two frames of one call).
void AddG7221Groups(GroupStreamWriter& w, const Bytes& calls) {
  constexpr size_t kCall = 80;
  uint32_t stamp = 0;
  for (size_t pos = 0, group = 0; pos + kCall <= calls.size(); ++group, stamp += 5) {
    std::vector<Block> blocks;
    for (size_t k = 0; k <= group && pos + kCall <= calls.size(); ++k, pos += kCall)
      blocks.push_back(AudioBlock(Bytes(calls.begin() + ptrdiff_t(pos), calls.begin() + ptrdiff_t(pos + kCall))));
    w.AddAudioGroup({.timeStamp = stamp, .packedDateTime = kDate}, blocks);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: fuzz-seeds OUTDIR TESTDATA G7221SEED MP2\n");
    return 1;
  }
  const std::string out = argv[1], data = argv[2];
  const Bytes g7221Seed = ReadWholeFile(argv[3]);
  const Bytes jpeg = ReadWholeFile(data + "/jpeg/decoded/cjpeg_q10_96x64.jpg");
  const Bytes mp2 = ReadWholeFile(argv[4]);
  VariantStream variant;
  std::vector<std::string> md5s;
  std::string error;
  if (g7221Seed.size() < 81 || jpeg.empty() || mp2.size() < 3 * 144 ||
      !LoadVariantFixture(data + "/h264v", "qcif_b1_qp32", &variant, &md5s, &error)) {
    std::fprintf(stderr, "fuzz-seeds: missing inputs %s\n", error.c_str());
    return 1;
  }
  const Bytes g7221(g7221Seed.begin() + 1, g7221Seed.end());
  bool ok = true;
  auto write = [&](const std::string& name, const GroupStreamWriter& w, uint8_t pieceByte) {
    if (!WriteSeed(out + "/" + name, w, pieceByte)) {
      std::fprintf(stderr, "fuzz-seeds: cannot write %s\n", name.c_str());
      ok = false;
    }
  };

  // Sound alone in the current form.
  for (uint32_t law : {AUDIO_G711_ULAW, AUDIO_G711_ALAW}) {
    GroupStreamWriter w(NewMediaHeader{.videoFormat = 0, .audioFormat = uint16_t(law)});
    w.SetKey(kFuzzKey);
    AddG711Groups(w, 0);
    write(law == AUDIO_G711_ULAW ? "qzvr_g711_ulaw" : "qzvr_g711_alaw", w, 3);
  }
  for (uint32_t format : {AUDIO_G7221, AUDIO_G7221_1, AUDIO_G7221_2, AUDIO_G7221_3}) {
    GroupStreamWriter w(NewMediaHeader{.videoFormat = 0, .audioFormat = uint16_t(format)});
    AddG7221Groups(w, g7221);
    char name[32];
    std::snprintf(name, sizeof name, "qzvr_g7221_%04x", format);
    write(name, w, 1);
  }

  // MPEG audio alone: groups of one, two and three frames.
  {
    constexpr size_t kFrame = 144;
    GroupStreamWriter w(NewMediaHeader{.videoFormat = 0, .audioFormat = uint16_t(AUDIO_MPEG)});
    size_t pos = 0;
    for (uint32_t group = 0; group < 3; ++group) {
      std::vector<Block> blocks;
      for (uint32_t k = 0; k <= group && pos + kFrame <= mp2.size(); ++k, pos += kFrame)
        blocks.push_back(AudioBlock(Bytes(mp2.begin() + ptrdiff_t(pos), mp2.begin() + ptrdiff_t(pos + kFrame))));
      if (!blocks.empty()) w.AddAudioGroup({.timeStamp = 9 * group, .packedDateTime = kDate}, blocks);
    }
    write("qzvr_mpeg_audio", w, 5);
  }

  // Motion JPEG with G.722.1 sound, a key group then an anchor.
  {
    GroupStreamWriter w(NewMediaHeader{.videoFormat = VIDEO_MJPEG, .audioFormat = uint16_t(AUDIO_G7221)});
    for (uint32_t n = 0; n < 2; ++n) {
      w.AddVideoGroup({.frameNumber = n, .timeStamp = 3 * n, .pictureSize = PictureSize(96, 64),
                       .frameRate = 20, .packedDateTime = kDate, .keyGroup = n == 0},
                      VideoBlock(FRAME_TYPE_I, jpeg, 0));
    }
    AddG7221Groups(w, Bytes(g7221.begin(), g7221.begin() + 80));
    write("qzvr_mjpeg_g7221", w, 40);
  }

  // Variant H.264 in the old form at each header version (the 0x20020302
  // form takes the picture size from its size code), with G.711 A-law.
  struct OldForm {
    const char* name;
    uint32_t magic;
    uint32_t version;
    uint32_t sizeCode;
  } forms[] = {{"4nqh_v0", MAGIC_4NQH, 0, 0},
               {"4nqh_20020302", MAGIC_4NQH, HEADER_VERSION_20020302, 0x1002},
               {"4nqh_20040309", MAGIC_4NQH, HEADER_VERSION_20040309, 0},
               {"4nqm_v0", MAGIC_4NQM, 0, 0}};
  for (const OldForm& f : forms) {
    GroupStreamWriter w(OldMediaHeader{.magic = f.magic, .version = f.version, .sizeCode = f.sizeCode,
                                       .audioFormat = AUDIO_G711_ALAW});
    w.SetKey(kFuzzKey);
    AddVariantGroups(w, variant, {.encipher = f.version == HEADER_VERSION_20040309, .lastGroup = 3});
    write(f.name, w, 20);
  }

  // Variant H.264 in the current form, with G.711 u-law.
  {
    GroupStreamWriter w(NewMediaHeader{.videoFormat = VIDEO_H264_VARIANT, .audioFormat = uint16_t(AUDIO_G711_ULAW)});
    AddVariantGroups(w, variant, {.lastGroup = 2});
    write("qzvr_h264v_g711_ulaw", w, 7);
  }
  return ok ? 0 : 1;
}
