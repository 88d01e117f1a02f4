#include "support/file_bytes.h"

#include "shared/file_bytes.h"

namespace nqmvr::test {

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::vector<uint8_t> data;
  tools::ReadFileBytes(path.c_str(), data);  // what could be read; nothing when missing
  return data;
}

}  // namespace nqmvr::test
