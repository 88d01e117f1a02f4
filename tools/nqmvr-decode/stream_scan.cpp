/*
 * Counts groups and enciphered blocks in a byte stream that may arrive in pieces of any size. Add
 * gathers each header in carry_ and acts on it once it is whole, so a header may straddle calls. A
 * group header sets how many block headers follow, and each block header sets how many payload
 * bytes are skipped without being stored.
 */
#include "stream_scan.h"

#include <algorithm>

#include "shared/byte_order.h"

namespace nqmvr::decode {
namespace {

constexpr size_t kGroupHeaderBytes = 48;
constexpr size_t kBlockHeaderBytes = 20;
constexpr uint32_t kVideoGroup = 0x1000, kAudioGroup = 0x1001;
constexpr uint32_t kCountBase = 0x1000;
constexpr uint32_t kEncipheredFlag = 0x100;

using tools::Le32;

}  // namespace

void GroupScan::Add(const uint8_t* p, size_t n) {
  while (n > 0) {
    if (state_ == State::kPayload) {
      const size_t step = size_t(std::min<uint64_t>(skip_, n));
      p += step;
      n -= step;
      skip_ -= step;
      if (skip_ == 0) state_ = blocksLeft_ ? State::kBlockHeader : State::kGroupHeader;
      continue;
    }
    const size_t want = state_ == State::kGroupHeader ? kGroupHeaderBytes : kBlockHeaderBytes;
    const size_t take = std::min(want - carry_.size(), n);
    carry_.insert(carry_.end(), p, p + take);
    p += take;
    n -= take;
    if (carry_.size() < want) return;
    const uint8_t* h = carry_.data();
    if (state_ == State::kGroupHeader) {
      const uint32_t type = Le32(h + 12);
      // A count field below 0x1000 wraps to a huge value and fails the limit below, while 0x1003
      // gives 3 blocks.
      const uint32_t blocks = Le32(h + 16) - kCountBase;
      const bool group = Le32(h) == 1 && (type == kVideoGroup || type == kAudioGroup) &&
                         blocks <= (type == kVideoGroup ? 3u : 6u);
      if (!group) {
        // Not a group here: look one byte further.
        carry_.erase(carry_.begin());
        // carry_ keeps 47 bytes, so the next pass adds one and tests the window again.
        continue;
      }
      (type == kVideoGroup ? videoGroups_ : audioGroups_)++;
      blocksLeft_ = blocks;
      state_ = blocks ? State::kBlockHeader : State::kGroupHeader;
    } else {
      if (Le32(h + 8) & kEncipheredFlag) ++enciphered_;
      --blocksLeft_;
      skip_ = Le32(h + 16);
      state_ = skip_ ? State::kPayload : (blocksLeft_ ? State::kBlockHeader : State::kGroupHeader);
    }
    carry_.clear();
  }
}

}  // namespace nqmvr::decode
