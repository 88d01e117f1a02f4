// A look at a packet-group stream as it is read, for the messages of a run
// that decodes nothing: how many groups of each kind it holds and how many
// of their blocks are enciphered. It follows the groups' own lengths and
// skips bytes that begin no group; it decodes and checks nothing else.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace nqmvr::decode {

class GroupScan {
 public:
  void Add(const uint8_t* p, size_t n);

  uint64_t videoGroups() const { return videoGroups_; }
  uint64_t audioGroups() const { return audioGroups_; }
  uint64_t encipheredBlocks() const { return enciphered_; }

 private:
  enum class State { kGroupHeader, kBlockHeader, kPayload };
  State state_ = State::kGroupHeader;
  std::vector<uint8_t> carry_;  // a header's bytes read so far
  uint32_t blocksLeft_ = 0;
  uint64_t skip_ = 0;
  uint64_t videoGroups_ = 0, audioGroups_ = 0, enciphered_ = 0;
};

}  // namespace nqmvr::decode
