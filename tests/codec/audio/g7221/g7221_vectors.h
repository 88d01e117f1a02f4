// The G.722.1 reference vectors: bitstreams and the standard decoder's
// output, read from the shared test data.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "support/file_bytes.h"

namespace nqmvr::test {

struct G7221Vector {
  const char* name;
  int32_t bitRate;
};

inline const G7221Vector kG7221Vectors[] = {
    {"silence-16000", 16000}, {"square-16000", 16000}, {"speech-16000", 16000},
    {"speech-24000", 24000},  {"sweep-24000", 24000},  {"speech-32000", 32000},
    {"noise-32000", 32000},
};

std::string G7221VectorPath(const char* name, const char* extension);
std::vector<int16_t> LittleEndianSamples(const std::vector<uint8_t>& bytes);

}  // namespace nqmvr::test
