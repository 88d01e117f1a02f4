#include "common/result.h"

#include <gtest/gtest.h>

#include <set>

namespace nqmvr {
namespace {

// Every failure result maps to its own public number; the results that count
// as success map to none, so they leave the handle's last error alone.
TEST(ResultCodes, EachFailureHasItsOwnPublicNumber) {
  const DecodeResult failures[] = {NQ_ERR_NEED_MORE_DATA, NQ_ERR_NOT_READY, NQ_ERR_BAD_ARGUMENT,
                                   NQ_ERR_NO_MEMORY,      NQ_ERR_BUFFER_FULL, NQ_ERR_UNSUPPORTED};
  std::set<uint32_t> numbers;
  for (DecodeResult r : failures) {
    const uint32_t n = ErrorNumberFor(r);
    EXPECT_NE(n, uint32_t(NQ_MVR_ERROR_NONE)) << std::hex << r;
    EXPECT_NE(n, uint32_t(NQ_MVR_ERROR_INVALID_HANDLE)) << std::hex << r;
    EXPECT_TRUE(numbers.insert(n).second) << std::hex << r;
  }
  for (DecodeResult r : {NQ_OK, NQ_ERR_TABLE, DecodeResult(0x12345678u)})
    EXPECT_EQ(ErrorNumberFor(r), uint32_t(NQ_MVR_ERROR_NONE)) << std::hex << r;
}

}  // namespace
}  // namespace nqmvr
