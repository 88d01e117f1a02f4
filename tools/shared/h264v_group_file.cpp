/*
 * Turns group files into lists of H264vGroup and back. ReadH264vGroupFile loads the whole file and
 * leaves the checking to ParseH264vGroups, which reads the layout that SerializeH264vGroups
 * writes.
 */
#include "shared/h264v_group_file.h"

#include <fstream>
#include <iterator>

#include "common/bytes.h"

namespace nqmvr::tools {

// Empty input is valid and gives no groups. On a false return the groups before the cut stay in
// the list.
bool ParseH264vGroups(const uint8_t* data, size_t size, std::vector<H264vGroup>* groups) {
  groups->clear();
  size_t p = 0;
  while (p < size) {
    if (size - p < 8) return false;
    H264vGroup g;
    g.mode = load_le32(data + p);
    uint32_t len = load_le32(data + p + 4);
    p += 8;
    // Compared with the bytes left, because p + len could wrap where size_t has 32 bits.
    if (size - p < len) return false;
    g.bytes.assign(data + p, data + p + len);
    p += len;
    groups->push_back(std::move(g));
  }
  return true;
}

bool ReadH264vGroupFile(const std::string& path, std::vector<H264vGroup>* groups) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  return ParseH264vGroups(data.data(), data.size(), groups);
}

std::vector<uint8_t> SerializeH264vGroups(const std::vector<H264vGroup>& groups) {
  std::vector<uint8_t> out;
  for (const H264vGroup& g : groups) {
    uint8_t h[8];
    store_le32(h, g.mode);
    store_le32(h + 4, uint32_t(g.bytes.size()));
    out.insert(out.end(), h, h + 8);
    out.insert(out.end(), g.bytes.begin(), g.bytes.end());
  }
  return out;
}

}  // namespace nqmvr::tools
