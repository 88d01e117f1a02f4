// nqmvr-mux: wraps elementary payloads into a packet-group stream file.
//
//   nqmvr-mux -o out.nqm [options] [--video [I:|P:|B:]FILE]... [--audio FILE]
//
// Each --video file is one frame's payload; its type comes from the prefix
// (default: I for the first, P after). B frames join the group of the anchor
// before them (two at most). --audio takes raw G.711 bytes and cuts them into
// blocks and groups. --video-groups takes the frames of a group file
// (h264-to-variant --groups) with their own frame headers. Groups are
// written in time-stamp order.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/group_stream_mux.h"
#include "shared/file_bytes.h"
#include "support/h264v_group_file.h"

using namespace nqmvr;
using namespace nqmvr::test;

namespace {

// ParseArgs puts most settings straight into mux; header, audioFormat, videoFormat and
// encoderFlags wait here until all options are read, because they are resolved together at the
// end.
struct Args {
  std::string output;
  std::string header = "4nqh";
  uint32_t audioFormat = AUDIO_G711_ALAW;
  uint32_t videoFormat = VIDEO_H264_VARIANT;  // of a "qzvr" header; 0 for sound alone
  long encoderFlags = -1;  // -1: 21 for H.264, 0 for MPEG-4
  MuxOptions mux;
  std::vector<MuxVideoFrame> video;
  Bytes audio;
};

void Usage() {
  std::fprintf(stderr,
               "usage: nqmvr-mux -o OUT [--header 4nqh|4nqm|qzvr] [--video-format N] [--size WxH] [--fps N]\n"
               "                 [--encoder-flags N] [--key HEX32] [--date Y-M-D-h-m-s]\n"
               "                 [--audio-format alaw|ulaw] [--block-bytes N] [--blocks-per-group 1..6]\n"
               "                 [--video [I:|P:|B:]FILE]... [--video-groups FILE] [--audio FILE]\n");
}

bool ReadFile(const std::string& path, Bytes& out) {
  out.clear();
  if (nqmvr::tools::ReadFileBytes(path.c_str(), out)) return true;
  std::fprintf(stderr, "nqmvr-mux: cannot open %s: %s\n", path.c_str(), std::strerror(errno));
  return false;
}

// The frames of a group file, in their order, each with its frame header.
bool ReadVideoGroups(const std::string& path, std::vector<MuxVideoFrame>& video) {
  std::vector<H264vGroup> groups;
  if (!ReadH264vGroupFile(path, &groups)) {
    std::fprintf(stderr, "nqmvr-mux: cannot read the groups of %s\n", path.c_str());
    return false;
  }
  for (const H264vGroup& g : groups) {
    // Walks the group's chain of frame headers and payloads; each pass starts on a header, and the
    // walk ends when fewer bytes than a header are left.
    for (size_t at = 0; at + FrameHeader::kSize <= g.bytes.size();) {
      const FrameHeader h = FrameHeader::Read(g.bytes.data() + at);
      const size_t start = at + FrameHeader::kSize;
      // The loop condition keeps start within the group, so the subtraction can't wrap, and
      // comparing with the bytes left avoids a sum that could overflow.
      if (h.payloadLength > g.bytes.size() - start) {
        std::fprintf(stderr, "nqmvr-mux: a frame of %s runs past its group\n", path.c_str());
        return false;
      }
      const auto payload = g.bytes.begin() + ptrdiff_t(start);
      // h goes along as the third member so that the frame keeps its own header; frames from
      // --video leave that member at its default.
      video.push_back({h.frameType, Bytes(payload, payload + h.payloadLength), h});
      at = start + h.payloadLength;
    }
  }
  return true;
}

// Takes exactly 32 characters, two to a byte, so "1f" becomes 31. On a false return key may be
// partly filled.
bool ParseHexKey(const char* s, std::vector<uint8_t>& key) {
  if (std::strlen(s) != 32) return false;
  key.assign(16, 0);
  for (int i = 0; i < 16; ++i) {
    char pair[3] = {s[2 * i], s[2 * i + 1], 0};
    char* end = nullptr;
    key[size_t(i)] = uint8_t(std::strtoul(pair, &end, 16));
    // strtoul stops at the first character it can't use, so for "1g" end points at the g and the
    // key is refused.
    if (*end) return false;
  }
  return true;
}

// Reads files as it meets their options, so a.video holds the frames in command-line order. A
// false return makes main print the usage, also after a file error that was already reported.
bool ParseArgs(int argc, char** argv, Args& a) {
  MuxOptions& m = a.mux;
  for (int i = 1; i < argc; ++i) {
    std::string opt = argv[i];
    // Every option takes a value, so the next argument is consumed here before the name is looked
    // at, and an option at the very end fails.
    const char* v = i + 1 < argc ? argv[++i] : nullptr;
    if (!v) return false;
    if (opt == "-o") {
      a.output = v;
    } else if (opt == "--header") {
      a.header = v;
      if (a.header != "4nqh" && a.header != "4nqm" && a.header != "qzvr") return false;
    } else if (opt == "--video-format") {
      // Base 0 accepts decimal, 0x and octal forms; the mask keeps the 16 bits that the header
      // field takes.
      a.videoFormat = uint32_t(std::strtoul(v, nullptr, 0) & 0xFFFF);
    } else if (opt == "--size") {
      if (std::sscanf(v, "%ux%u", &m.width, &m.height) != 2) return false;
    } else if (opt == "--fps") {
      m.fps = uint32_t(std::strtoul(v, nullptr, 0));
      if (m.fps == 0) return false;
    } else if (opt == "--encoder-flags") {
      a.encoderFlags = long(std::strtoul(v, nullptr, 0) & 0xFFFFFFFFu);
    } else if (opt == "--key") {
      std::vector<uint8_t> key;
      if (!ParseHexKey(v, key)) return false;
      m.key = key;
    } else if (opt == "--date") {
      unsigned y, mo, d, h, mi, s;
      if (std::sscanf(v, "%u-%u-%u-%u-%u-%u", &y, &mo, &d, &h, &mi, &s) != 6 || y < 2000) return false;
      m.packedDateTime = PackDateTime(y, mo, d, h, mi, s);
    } else if (opt == "--audio-format") {
      std::string f = v;
      if (f == "alaw") a.audioFormat = AUDIO_G711_ALAW;
      else if (f == "ulaw") a.audioFormat = AUDIO_G711_ULAW;
      else return false;
    } else if (opt == "--block-bytes") {
      m.audioBlockBytes = uint32_t(std::strtoul(v, nullptr, 0));
      if (m.audioBlockBytes == 0 || m.audioBlockBytes > 5120) return false;
    } else if (opt == "--blocks-per-group") {
      m.audioBlocksPerGroup = uint32_t(std::strtoul(v, nullptr, 0));
      if (m.audioBlocksPerGroup < 1 || m.audioBlocksPerGroup > 6) return false;
    } else if (opt == "--video") {
      std::string path = v;
      // The default type depends on the frames gathered so far, those of an earlier --video-groups
      // included, so the order of options matters.
      MuxVideoFrame f{a.video.empty() ? FRAME_TYPE_I : FRAME_TYPE_P, {}};
      // "B:x.264" gives a B frame read from x.264. A colon in second place after any character but
      // I, P or B refuses the option.
      if (path.size() > 2 && path[1] == ':') {
        if (path[0] == 'I') f.frameType = FRAME_TYPE_I;
        else if (path[0] == 'P') f.frameType = FRAME_TYPE_P;
        else if (path[0] == 'B') f.frameType = FRAME_TYPE_B;
        else return false;
        path = path.substr(2);
      }
      if (!ReadFile(path, f.payload)) return false;
      a.video.push_back(std::move(f));
    } else if (opt == "--video-groups") {
      if (!ReadVideoGroups(v, a.video)) return false;
    } else if (opt == "--audio") {
      if (!ReadFile(v, a.audio)) return false;
    } else {
      return false;
    }
  }
  // Built after the loop because --header and the format options may come in any order.
  if (a.header == "qzvr") {
    m.header = MakeMediaHeader(NewMediaHeader{.videoFormat = uint16_t(a.videoFormat),
                                              .audioFormat = uint16_t(a.audioFormat)});
  } else {
    m.header = MakeMediaHeader(
        OldMediaHeader{.magic = a.header == "4nqm" ? MAGIC_4NQM : MAGIC_4NQH, .audioFormat = a.audioFormat});
  }
  // A given value wins, 0 included, since -1 marks the option as absent.
  m.encoderFlags = a.encoderFlags >= 0 ? uint32_t(a.encoderFlags) : (a.header == "4nqm" ? 0u : 0x15u);
  return !a.output.empty() && (!a.video.empty() || !a.audio.empty());
}

}  // namespace

int main(int argc, char** argv) {
  Args a;
  if (!ParseArgs(argc, argv, a)) {
    Usage();
    return 2;
  }
  // The arguments are checked and the stream is built in memory before fopen empties an existing
  // output file.
  MuxResult r = MuxPayloads(a.mux, a.video, a.audio);
  FILE* out = std::fopen(a.output.c_str(), "wb");
  if (!out) {
    std::fprintf(stderr, "nqmvr-mux: cannot create %s: %s\n", a.output.c_str(), std::strerror(errno));
    return 1;
  }
  bool ok = std::fwrite(r.stream.data(), 1, r.stream.size(), out) == r.stream.size();
  // fclose comes first in the condition so that it runs even after a short write; it flushes
  // buffered bytes, so its own failure can also mean an incomplete file.
  ok = std::fclose(out) == 0 && ok;
  if (!ok) {
    std::fprintf(stderr, "nqmvr-mux: cannot write %s\n", a.output.c_str());
    return 1;
  }
  std::printf("%s: %zu video and %zu audio groups, %zu bytes\n", a.output.c_str(), r.videoGroups, r.audioGroups,
              r.stream.size());
  return 0;
}
