// Streams of the constrained H.264 decoder (video format 0x100) for tests:
// an x264 Annex B stream cut into pictures, each picture's NAL units behind
// four-byte start codes (the parameter sets go with the picture they
// precede), grouped as an anchor and the B pictures that follow it in
// decoding order, with each record's FrameHeader.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "support/group_stream_writer.h"

namespace nqmvr::test {

struct AvcPicture {
  char type = 0;  // 'I', 'P' or 'B'
  bool idr = false;
  std::vector<uint8_t> payload;  // NAL units, each behind 00 00 00 01
};

struct AvcGroup {
  uint32_t groupMode = 0;  // 0x1001 I alone, 0x1003 P alone, 0x1004, 0x1005
  uint32_t bFrames = 0;
  std::vector<uint8_t> records;  // FrameHeader + payload, the anchor first
};

struct AvcStream {
  uint32_t width = 0, height = 0;  // display size from the SPS (after its cropping)
  std::vector<AvcPicture> pictures;  // decoding order
  std::vector<AvcGroup> groups;
};

// Cuts and groups `size` bytes of Annex B; false with a reason on a stream
// these helpers can't cut (no slices, a B picture before any anchor, more
// than two B pictures per anchor).
bool MakeAvcStream(const uint8_t* data, size_t size, AvcStream* out, std::string* error);

// The FrameHeader record of one picture (version 7, flags 0x15, qp 15, lfIdc 2).
std::vector<uint8_t> AvcRecord(const AvcPicture& p);
// The record of a field pair (flags 0x35: the field bit set), typed by the
// first field, the second field at secondFieldOffset.
std::vector<uint8_t> AvcFieldRecord(const AvcPicture& first, const AvcPicture& second);

// Writes the pictures as video groups (an anchor and the B pictures after
// it), numbered by the display number of their first picture at 25 frames
// per second, into a packet-group stream of video format 0x100.
void AddAvcGroups(GroupStreamWriter& w, const AvcStream& s);

struct AvcReference {
  char type;
  std::string md5;  // over Y, Cb, Cr
};

// dir/<name>.264 cut into groups, and dir/<name>.md5: the reference
// decoder's "type md5" lines in display order.
bool LoadAvcFixture(const std::string& dir, const std::string& name, AvcStream* stream,
                    std::vector<AvcReference>* reference, std::string* error);
// The names of the .264 streams of a directory, sorted, without extension.
std::vector<std::string> ListAvcFixtures(const std::string& dir);

}  // namespace nqmvr::test
