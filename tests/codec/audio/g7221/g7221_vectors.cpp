#include "g7221_vectors.h"

namespace nqmvr::test {

std::string G7221VectorPath(const char* name, const char* extension) {
  return std::string(NQMVR_TEST_DATA_DIR) + "/g7221/" + name + extension;
}

std::vector<int16_t> LittleEndianSamples(const std::vector<uint8_t>& bytes) {
  std::vector<int16_t> s(bytes.size() / 2);
  for (size_t i = 0; i < s.size(); i++) s[i] = int16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return s;
}

}  // namespace nqmvr::test
