/*
 * Recycles packet buffers by moving nodes between a free and a filled list. Init stocks the free
 * list; a caller takes a free node, fills it and queues it with PutFilled, then later gets it from
 * TakeFilled and returns it with PutFree. A node belongs to the list that holds it, and to the
 * caller while taken.
 */
#include "demux/packet_queue.h"

#include <new>

namespace nqmvr {

bool PacketList::PushNewest(PacketNode* node) {
  if (!node) return false;
  if (count_ == 0) {
    oldest_ = newest_ = node;
    count_ = 1;
    return true;
  }
  // node->newer is not set here: it must arrive null, as construction and PopOldest leave it, or
  // PopOldest would later write through it.
  node->older = newest_;
  newest_->newer = node;
  newest_ = node;
  ++count_;
  return true;
}

PacketNode* PacketList::PopOldest() {
  if (count_ == 0) return nullptr;
  PacketNode* node = oldest_;
  oldest_ = node->newer;
  if (oldest_) oldest_->older = nullptr;
  --count_;
  // The popped node's links are stale; clear them so that a node pushed
  // into an empty list never points at a node of another list.
  node->newer = nullptr;
  node->older = nullptr;
  // After the last pop newest_ still points at the node just given away.
  if (count_ == 0) oldest_ = newest_ = nullptr;
  return node;
}

void PacketList::Clear() {
  while (count_ > 0) delete PopOldest();
}

DecodeResult PacketQueue::Init(uint32_t count, uint32_t size) {
  Clear();
  std::unique_ptr<PacketList> filled(new (std::nothrow) PacketList);
  std::unique_ptr<PacketList> freeNodes(new (std::nothrow) PacketList);
  if (!filled || !freeNodes) return NQ_ERR_NO_MEMORY;
  for (uint32_t i = 0; i < count; ++i) {
    std::unique_ptr<PacketNode> node(new (std::nothrow) PacketNode);
    if (!node) return NQ_ERR_NO_MEMORY;
    node->buffer.reset(new (std::nothrow) uint8_t[size]);
    if (!node->buffer) return NQ_ERR_NO_MEMORY;
    node->capacity = size;
    // Ownership passes to the list only once the buffer exists; the early returns above free the
    // node and the unfinished lists.
    freeNodes->PushNewest(node.release());
  }
  filledList_ = std::move(filled);
  freeList_ = std::move(freeNodes);
  return NQ_OK;
}

PacketNode* PacketQueue::TakeFree() { return freeList_ ? freeList_->PopOldest() : nullptr; }

PacketNode* PacketQueue::TakeFilled() { return filledList_ ? filledList_->PopOldest() : nullptr; }

DecodeResult PacketQueue::PutFilled(PacketNode* node) {
  if (!node) return NQ_ERR_BAD_ARGUMENT;
  if (!filledList_) return NQ_ERR_NOT_READY;
  filledList_->PushNewest(node);
  return NQ_OK;
}

DecodeResult PacketQueue::PutFree(PacketNode* node) {
  if (!node) return NQ_ERR_BAD_ARGUMENT;
  if (!freeList_) return NQ_ERR_NOT_READY;
  freeList_->PushNewest(node);
  return NQ_OK;
}

DecodeResult PacketQueue::Regrow(PacketNode* node, uint32_t size) {
  if (!node) return NQ_ERR_BAD_ARGUMENT;
  // The old buffer is freed before the new one is allocated, so the two never take up memory
  // together.
  node->buffer.reset();
  node->capacity = 0;
  node->buffer.reset(new (std::nothrow) uint8_t[size]);
  if (!node->buffer) return NQ_ERR_NO_MEMORY;
  node->capacity = size;
  return NQ_OK;
}

DecodeResult PacketQueue::Clear() {
  filledList_.reset();
  freeList_.reset();
  return NQ_OK;
}

}  // namespace nqmvr
