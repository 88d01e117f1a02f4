#include "shared/file_bytes.h"

#include <cstdio>

namespace nqmvr::tools {

bool ReadFileBytes(const char* path, std::vector<uint8_t>& out, size_t extraCapacity) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  // A regular file's length sizes the vector once and its bytes are read
  // straight into it; pipes and other streams without one (and a file that
  // grew meanwhile) go on chunk by chunk.
  if (std::fseek(f, 0, SEEK_END) == 0) {
    const long length = std::ftell(f);
    std::rewind(f);
    if (length > 0) {
      const size_t at = out.size();
      out.reserve(at + size_t(length) + extraCapacity);
      out.resize(at + size_t(length));
      out.resize(at + std::fread(out.data() + at, 1, size_t(length), f));
    }
  }
  uint8_t chunk[1 << 16];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0) out.insert(out.end(), chunk, chunk + n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

bool WriteFileBytes(const char* path, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

}  // namespace nqmvr::tools
