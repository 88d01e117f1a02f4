// rtp-seeds: writes the seeds of fuzz_rtp_stream, small RTP sessions of
// every payload the parser takes: H.264 (parameter sets alone and in a
// STAP-A, an IDR slice in FU-A fragments, P and B slices, the information
// packet) with G.711 packets, MPEG-4 frames ended by the marker bit with
// MPEG audio packets.
//
//   rtp-seeds OUTDIR
//
// A seed is the byte that picks the formats (fuzz_rtp_stream), then the
// packets, each behind its 16-bit big-endian length.
#include <cstdio>
#include <string>

#include "shared/file_bytes.h"
#include "support/rtp_writer.h"
#include "support/video_header_writer.h"

using namespace nqmvr::test;

namespace {

Bytes Body(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i * 7);
  return b;
}

Bytes WithHeader(uint8_t nal, Bytes body) {
  body.insert(body.begin(), nal);
  return body;
}

bool WriteSeed(const std::string& path, uint8_t pick, const std::vector<Bytes>& packets) {
  Bytes seed{pick};
  const Bytes body = LengthPrefixed(packets);
  seed.insert(seed.end(), body.begin(), body.end());
  return nqmvr::tools::WriteFileBytes(path.c_str(), seed.data(), seed.size());
}

std::vector<Bytes> H264Session() {
  RtpSender video(96, 65530), audio(0), info(112);
  SpsSpec s;
  s.vui = 1;
  s.timing = 1;
  s.numUnitsInTick = 1;
  s.timeScale = 50;
  Bytes sps = WriteSpsUnit(s);
  sps.erase(sps.begin(), sps.begin() + 4);
  const Bytes pps = {0x68, 0xCE, 0x38, 0x80};
  std::vector<Bytes> p = {info.Packet(InformationHeader(DateTimeDescriptor({})), {}), video.Packet(sps, 0),
                          video.Packet(pps, 0)};
  for (const Bytes& f : FuA(WithHeader(0x65, Body(300, 1)), 120)) p.push_back(video.Packet(f, 0));
  // P slice with a POC lsb of 6 (B frames follow), then a B slice.
  p.push_back(video.Packet({0x41, 0xE0, 0x00, 0x00, 0x68, 1, 2, 3, 4}, 10800));
  p.push_back(video.Packet({0x01, 0xE0, 0x00, 0x00, 0x28, 5, 6, 7}, 3600));
  p.push_back(audio.Packet(Body(160, 2), 800));
  RtpHeader padded;
  padded.padding = 4;
  padded.csrc = {7};
  p.push_back(video.Packet(padded, StapA({sps, pps, WithHeader(0x65, Body(40, 3))})));
  return p;
}

std::vector<Bytes> Mpeg4Session() {
  RtpSender video(96), audio(14);
  VolSpec v;
  Bytes first = {0, 0, 1, 0xB0, 1};
  const Bytes vol = WriteVol(v);
  first.insert(first.end(), vol.begin(), vol.end());
  first.insert(first.end(), {0, 0, 1, 0xB6, 0x00, 9, 8, 7});
  std::vector<Bytes> p = {video.Packet(Bytes(first.begin(), first.begin() + 10), 0),
                          video.Packet(Bytes(first.begin() + 10, first.end()), 0, true)};
  p.push_back(video.Packet({0, 0, 1, 0xB6, 0x40, 1, 2, 3}, 3600, true));
  Bytes mpa = {0, 0, 0, 0, 0xFF, 0xFD, 0x18, 0xC4};
  const Bytes rest = Body(140, 4);
  mpa.insert(mpa.end(), rest.begin(), rest.end());
  p.push_back(audio.Packet(mpa, 3240));
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: rtp-seeds OUTDIR\n");
    return 2;
  }
  const std::string out = argv[1];
  // Picks: low two bits the video format (1, 0x100, 3, none), the next two
  // the audio format (u-law, A-law, MPEG, none), 0x10 the small buffer.
  bool ok = WriteSeed(out + "/h264_g711", 0x00, H264Session()) &&
            WriteSeed(out + "/h264_small_buffer", 0x11, H264Session()) &&
            WriteSeed(out + "/mpeg4_mpa", 0x0A, Mpeg4Session());
  if (!ok) std::fprintf(stderr, "rtp-seeds: cannot write the seeds in '%s'\n", out.c_str());
  return ok ? 0 : 1;
}
