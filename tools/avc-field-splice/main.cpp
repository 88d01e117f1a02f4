// avc-field-splice: one stream of field pairs from a top-field and a
// bottom-field x264 stream (see tests/support/avc_field_splice.h).
//
//   avc-field-splice TOP.264 BOTTOM.264 OUT.264
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/avc_field_splice.h"
#include "support/file_bytes.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: avc-field-splice TOP.264 BOTTOM.264 OUT.264\n");
    return 2;
  }
  std::vector<uint8_t> out;
  std::string error;
  using nqmvr::test::ReadWholeFile;
  if (!nqmvr::test::SpliceAvcFields(ReadWholeFile(argv[1]), ReadWholeFile(argv[2]), &out, &error)) {
    std::fprintf(stderr, "avc-field-splice: %s\n", error.c_str());
    return 1;
  }
  std::ofstream f(argv[3], std::ios::binary);
  f.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
  return f ? 0 : 1;
}
