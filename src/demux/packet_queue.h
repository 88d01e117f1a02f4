// A fixed pool of reusable byte buffers with two first-in, first-out lists:
// free nodes, and nodes holding queued input chunks in arrival order. The
// pool never grows in number of nodes; a node too small for a chunk is given
// a larger buffer.
#pragma once
#include <cstdint>
#include <memory>

#include "common/result.h"

namespace nqmvr {

struct PacketNode {
  std::unique_ptr<uint8_t[]> buffer;
  uint32_t capacity = 0;  // bytes of buffer
  uint32_t length = 0;    // bytes of data, set by the user
  PacketNode* newer = nullptr;
  PacketNode* older = nullptr;
};

// A list of nodes from the oldest to the newest. The count alone says
// whether it is empty; a node's links mean something only while it sits in
// a list with other nodes.
class PacketList {
 public:
  PacketList() = default;
  ~PacketList() { Clear(); }
  PacketList(const PacketList&) = delete;
  PacketList& operator=(const PacketList&) = delete;

  // Appends the node as the newest; false for a null node.
  bool PushNewest(PacketNode* node);
  // The oldest node, removed; null when the list is empty.
  PacketNode* PopOldest();
  // Deletes every node in the list with its buffer.
  void Clear();

  int32_t count() const { return count_; }

 private:
  PacketNode* oldest_ = nullptr;
  PacketNode* newest_ = nullptr;
  int32_t count_ = 0;
};

class PacketQueue {
 public:
  PacketQueue() = default;
  virtual ~PacketQueue() { Clear(); }
  PacketQueue(const PacketQueue&) = delete;
  PacketQueue& operator=(const PacketQueue&) = delete;

  // Clears the pool, then creates count free nodes of size bytes each.
  // Any allocation failure leaves the queue empty: NQ_ERR_NO_MEMORY.
  DecodeResult Init(uint32_t count, uint32_t size);
  // The oldest free / filled node, removed; null when none (or no lists).
  PacketNode* TakeFree();
  PacketNode* TakeFilled();
  // Appends a node to the filled / free list: NQ_ERR_BAD_ARGUMENT for a
  // null node, NQ_ERR_NOT_READY when the lists do not exist.
  DecodeResult PutFilled(PacketNode* node);
  DecodeResult PutFree(PacketNode* node);
  // Replaces the node's buffer with one of size bytes; the data is not
  // kept. On failure the node has no buffer and capacity 0.
  static DecodeResult Regrow(PacketNode* node, uint32_t size);
  // Deletes both lists with the nodes they hold; taken nodes stay the
  // caller's.
  DecodeResult Clear();

  int32_t freeCount() const { return freeList_ ? freeList_->count() : 0; }
  int32_t filledCount() const { return filledList_ ? filledList_->count() : 0; }
  bool initialised() const { return freeList_ != nullptr; }

 private:
  std::unique_ptr<PacketList> filledList_;
  std::unique_ptr<PacketList> freeList_;
};

}  // namespace nqmvr
