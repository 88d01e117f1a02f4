// A file of variant H.264 groups as the decoder takes them: each group is
// a little-endian u32 group mode, a u32 length and that many bytes (the
// FrameHeader chain).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace nqmvr::tools {

struct H264vGroup {
  uint32_t mode = 0;
  std::vector<uint8_t> bytes;
};

// False when the file can't be read or is cut short.
bool ReadH264vGroupFile(const std::string& path, std::vector<H264vGroup>* groups);
bool ParseH264vGroups(const uint8_t* data, size_t size, std::vector<H264vGroup>* groups);
std::vector<uint8_t> SerializeH264vGroups(const std::vector<H264vGroup>& groups);

}  // namespace nqmvr::tools
