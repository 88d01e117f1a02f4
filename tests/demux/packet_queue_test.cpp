#include "demux/packet_queue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace nqmvr {
namespace {

TEST(PacketQueueTest, EmptyPoolHasListsButNoNodes) {
  PacketQueue q;
  EXPECT_EQ(q.TakeFree(), nullptr);  // no lists yet
  EXPECT_EQ(q.PutFree(nullptr), NQ_ERR_BAD_ARGUMENT);
  PacketNode loose;
  EXPECT_EQ(q.PutFilled(&loose), NQ_ERR_NOT_READY);
  EXPECT_EQ(q.PutFree(&loose), NQ_ERR_NOT_READY);

  ASSERT_EQ(q.Init(0, 8192), NQ_OK);
  EXPECT_TRUE(q.initialised());
  EXPECT_EQ(q.TakeFree(), nullptr);
  EXPECT_EQ(q.TakeFilled(), nullptr);
  EXPECT_EQ(q.PutFilled(nullptr), NQ_ERR_BAD_ARGUMENT);
}

TEST(PacketQueueTest, NodesMoveFreeToFilledInArrivalOrder) {
  PacketQueue q;
  ASSERT_EQ(q.Init(3, 16), NQ_OK);
  EXPECT_EQ(q.freeCount(), 3);

  std::vector<PacketNode*> taken;
  for (int i = 0; i < 3; ++i) {
    PacketNode* n = q.TakeFree();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->capacity, 16u);
    EXPECT_EQ(n->length, 0u);
    n->buffer[0] = uint8_t(i);
    n->length = 1;
    taken.push_back(n);
  }
  EXPECT_EQ(q.TakeFree(), nullptr);  // the pool never grows

  // Put them back out of order: the filled list keeps the order of arrival.
  ASSERT_EQ(q.PutFilled(taken[1]), NQ_OK);
  ASSERT_EQ(q.PutFilled(taken[0]), NQ_OK);
  ASSERT_EQ(q.PutFilled(taken[2]), NQ_OK);
  EXPECT_EQ(q.filledCount(), 3);
  for (int want : {1, 0, 2}) {
    PacketNode* n = q.TakeFilled();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->buffer[0], want);
    ASSERT_EQ(q.PutFree(n), NQ_OK);
  }
  EXPECT_EQ(q.TakeFilled(), nullptr);

  // The free list is FIFO too, and nodes cycle through both lists again.
  for (int want : {1, 0, 2}) {
    PacketNode* n = q.TakeFree();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->buffer[0], want);
    ASSERT_EQ(q.PutFilled(n), NQ_OK);
  }
  EXPECT_EQ(q.freeCount(), 0);
  EXPECT_EQ(q.filledCount(), 3);
}

TEST(PacketQueueTest, RegrowGivesANewBufferWithoutTheData) {
  PacketQueue q;
  ASSERT_EQ(q.Init(1, 8), NQ_OK);
  PacketNode* n = q.TakeFree();
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(PacketQueue::Regrow(nullptr, 10), NQ_ERR_BAD_ARGUMENT);
  ASSERT_EQ(PacketQueue::Regrow(n, 5000), NQ_OK);
  EXPECT_EQ(n->capacity, 5000u);
  std::memset(n->buffer.get(), 0xAB, 5000);  // the whole buffer is writable
  ASSERT_EQ(q.PutFilled(n), NQ_OK);
}

TEST(PacketQueueTest, InitAgainAndClearReleaseQueuedNodes) {
  PacketQueue q;
  ASSERT_EQ(q.Init(4, 32), NQ_OK);
  PacketNode* a = q.TakeFree();
  ASSERT_EQ(q.PutFilled(a), NQ_OK);
  PacketNode* held = q.TakeFree();  // stays the caller's across Init
  ASSERT_EQ(q.Init(2, 64), NQ_OK);
  EXPECT_EQ(q.freeCount(), 2);
  EXPECT_EQ(q.filledCount(), 0);
  PacketNode* b = q.TakeFree();
  EXPECT_EQ(b->capacity, 64u);
  ASSERT_EQ(q.PutFree(b), NQ_OK);
  EXPECT_EQ(q.Clear(), NQ_OK);
  EXPECT_FALSE(q.initialised());
  EXPECT_EQ(q.TakeFree(), nullptr);
  delete held;
}

}  // namespace
}  // namespace nqmvr
