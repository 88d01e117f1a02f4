// Carving of a caller's memory block into aligned parts.
//
// A decoder lays out its context, tables and pictures in one block the caller
// owns. The same carving code serves both the size query and the real
// layout: an Arena without a base only measures, and an Arena over a block
// hands out pointers while the parts fit. Nothing is written through the
// pointers here, so a decoder first carves everything, checks fits(), and
// only then touches the memory: a block that is too small is reported before
// a byte of it is written.
#pragma once
#include <cstddef>
#include <cstdint>

namespace nqmvr {

class Arena {
 public:
  static constexpr uint64_t kAlign = 64;

  // Measuring arena: carve() answers nullptr, used() grows.
  Arena() = default;
  // Arena over [base, base + size); the first part starts at the first
  // 64-byte boundary at or after base.
  Arena(void* base, uint64_t size) : base_(static_cast<uint8_t*>(base)), size_(base ? size : 0) {
    uintptr_t a = reinterpret_cast<uintptr_t>(base_);
    used_ = base_ ? (kAlign - (a & (kAlign - 1))) & (kAlign - 1) : 0;
  }

  // Arena over a block whose parts must end strictly before its last byte:
  // the H.264 decoders' size queries answer more than their carving uses,
  // and a layout that would end exactly at the block's end is refused.
  static Arena EndingBelow(void* base, uint32_t size) { return Arena(base, size ? size - 1 : 0); }

  // A part of `bytes`, rounded up to the alignment. nullptr once the block
  // is exhausted (and for every part after that) or when only measuring.
  template <typename T = uint8_t>
  T* carve(uint64_t bytes) {
    uint64_t rounded = (bytes + kAlign - 1) & ~(kAlign - 1);
    if (rounded < bytes || used_ > UINT64_MAX - rounded) {  // wrapped
      overflow_ = true;
      return nullptr;
    }
    uint64_t start = used_;
    used_ += rounded;
    if (!base_ || overflow_ || used_ > size_) {
      if (base_) overflow_ = true;
      return nullptr;
    }
    return reinterpret_cast<T*>(base_ + start);
  }

  // Bytes the carving needs so far, counted from the block's start
  // (including the lead-in to the first boundary).
  uint64_t used() const { return used_; }
  // Size a caller must pass so that the same carving fits whatever the
  // block's alignment: the measured need plus one alignment step.
  uint64_t required_block_size() const { return used_ + kAlign; }
  // True while every part so far has fitted the block.
  bool fits() const { return base_ && !overflow_; }

 private:
  uint8_t* base_ = nullptr;
  uint64_t size_ = 0;
  uint64_t used_ = 0;
  bool overflow_ = false;
};

}  // namespace nqmvr
