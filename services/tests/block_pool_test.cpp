/*
 * Tests a pool that hands out equal-sized elements from blocks, then a circular list and a queue
 * that take their nodes from such a pool. The pool tests follow elements from Alloc through Free
 * back to Alloc and watch the order of the free list, the number of blocks and what
 * FreeUnusedBlocks gives back. In the list and the queue, allocating a node and linking it are
 * separate steps, and a node taken out again belongs to the caller until it is freed.
 */
#include "services/block_pool.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

namespace {

// One pool setup and how far it should get: count elements in the first block, growth elements in
// each later one, size bytes asked per element.
struct PoolCase {
  const char* name;
  int32_t count, growth, size;
  int allocs;          // Alloc calls made in a row
  int expectServed;    // of those, how many return an element
  int expectBlocks;    // blocks afterwards
};
void PrintTo(const PoolCase& c, std::ostream* os) { *os << c.name; }

class BlockPoolCases : public ::testing::TestWithParam<PoolCase> {};

TEST_P(BlockPoolCases, ServesGrowsOrRefuses) {
  const PoolCase& c = GetParam();
  BlockPool pool(c.count, c.growth, c.size);
  std::vector<void*> got;
  int served = 0;
  for (int i = 0; i < c.allocs; ++i) {
    void* p = pool.Alloc();
    // The loop goes on after a refusal, so a pool that refused once and then served again would
    // show in the count.
    if (!p) continue;
    ++served;
    // Every element is writable over its full size and 16-byte aligned.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    // Fills the rounded size, not c.size: 4 bytes for tiny_elements, although 1 was asked.
    std::memset(p, 0xAB, static_cast<size_t>(pool.ElementSize()));
    got.push_back(p);
  }
  EXPECT_EQ(served, c.expectServed);
  EXPECT_EQ(pool.BlockCount(), c.expectBlocks);
  EXPECT_EQ(std::set<void*>(got.begin(), got.end()).size(), got.size()) << "an element was handed out twice";
}

// Blocks follow from count and growth: 0 and 5 with 11 allocations need 5 + 5 + 5, so 3 blocks; 20
// and 5 with 30 need 20 + 5 + 5, again 3. A count of 0 makes no block up front, and with a growth
// of 0 or less Alloc answers null once the first block is used up.
INSTANTIATE_TEST_SUITE_P(
    Pool, BlockPoolCases,
    ::testing::Values(PoolCase{"fixed50_refuses_51st", 50, 0, 24, 51, 50, 1},
                      PoolCase{"empty_fixed_serves_none", 0, 0, 8, 3, 0, 0},
                      PoolCase{"count0_growth5_first_alloc_adds_block", 0, 5, 12, 1, 1, 1},
                      PoolCase{"growth_adds_blocks_of_growth", 0, 5, 12, 11, 11, 3},
                      PoolCase{"first_block_then_growth", 20, 5, 40, 30, 30, 3},
                      PoolCase{"tiny_elements", 4, 4, 1, 9, 9, 3},
                      PoolCase{"negative_growth_never_grows", 2, -1, 8, 3, 2, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BlockPool, ElementSizeRoundsToFour) {
  EXPECT_EQ(BlockPool(0, 0, 1).ElementSize(), 4);
  EXPECT_EQ(BlockPool(0, 0, 4).ElementSize(), 4);
  EXPECT_EQ(BlockPool(0, 0, 13).ElementSize(), 16);
}

TEST(BlockPool, FixedPoolServesAgainAfterFreeWithSameElement) {
  BlockPool pool(50, 0, 16);
  std::vector<void*> got;
  for (int i = 0; i < 50; ++i) got.push_back(pool.Alloc());
  ASSERT_EQ(pool.Alloc(), nullptr);
  pool.Free(got[17]);
  // With all 50 handed out, the freed element is the only one on the free list, so this very
  // address must come back.
  EXPECT_EQ(pool.Alloc(), got[17]);
  EXPECT_EQ(pool.Alloc(), nullptr);
}

// The free list works as a stack: a, c, b go in, and b, c, a come out.
TEST(BlockPool, ReuseIsLastFreedFirst) {
  BlockPool pool(8, 0, 8);
  void* a = pool.Alloc();
  void* b = pool.Alloc();
  void* c = pool.Alloc();
  pool.Free(a);
  pool.Free(c);
  pool.Free(b);
  EXPECT_EQ(pool.Alloc(), b);
  EXPECT_EQ(pool.Alloc(), c);
  EXPECT_EQ(pool.Alloc(), a);
}

TEST(BlockPool, FreeReturnsTheOwningBlock) {
  BlockPool pool(2, 2, 8);
  void* a = pool.Alloc();
  void* b = pool.Alloc();
  void* c = pool.Alloc();  // second block
  // a and b fill the first block of 2, so c lies in a grown one. The returned block pointers are
  // compared, not followed.
  BlockPool::Block* ba = pool.Free(a);
  BlockPool::Block* bb = pool.Free(b);
  BlockPool::Block* bc = pool.Free(c);
  EXPECT_EQ(ba, bb);
  EXPECT_NE(ba, bc);
}

TEST(BlockPool, ElementsKeepTheirContentsAcrossGrowth) {
  // One element per block, so nearly every allocation grows the pool; growth must leave the
  // elements already handed out where they are.
  BlockPool pool(1, 1, sizeof(int64_t));
  std::vector<int64_t*> got;
  for (int i = 0; i < 100; ++i) {
    auto* p = static_cast<int64_t*>(pool.Alloc());
    *p = i * 7919;
    got.push_back(p);
  }
  for (int i = 0; i < 100; ++i) EXPECT_EQ(*got[i], i * 7919);
}

TEST(BlockPool, FreeUnusedBlocksKeepsFirstBlockAndOnlyBusyGrowthBlocks) {
  BlockPool pool(4, 2, 8);
  std::vector<void*> first, grown;
  for (int i = 0; i < 4; ++i) first.push_back(pool.Alloc());
  for (int i = 0; i < 4; ++i) grown.push_back(pool.Alloc());  // two blocks of 2
  ASSERT_EQ(pool.BlockCount(), 3);
  // Free all but one element of the grown blocks, and the whole first block.
  for (void* p : first) pool.Free(p);
  pool.Free(grown[0]);
  pool.Free(grown[1]);
  pool.Free(grown[2]);
  // grown[0] and grown[1] made up one block, which is now idle and released, so their addresses
  // must not be used again. grown[3] is still out and keeps the other block alive. That leaves 4 +
  // 2 = 6 elements, 5 of them free.
  pool.FreeUnusedBlocks();
  EXPECT_EQ(pool.BlockCount(), 2);   // the first block (size 4) and the busy growth block stay
  EXPECT_EQ(pool.Capacity(), 6);
  EXPECT_EQ(pool.FreeListLength(), 5);
  // The free list is reversed: the first element freed comes out first now.
  std::set<void*> kept;
  void* p0 = pool.Alloc();
  EXPECT_EQ(p0, first[0]);
  kept.insert(p0);
  // These four and p0 use up the 5 free elements, so grown[2] must be among them and no block is
  // added yet.
  for (int i = 0; i < 4; ++i) kept.insert(pool.Alloc());
  EXPECT_TRUE(kept.count(grown[2]));
  EXPECT_EQ(pool.BlockCount(), 2);
  EXPECT_NE(pool.Alloc(), nullptr);  // grows again
  EXPECT_EQ(pool.BlockCount(), 3);
}

// Elements start where the pool was asked, in the first block and in grown ones, stay
// whole (no two overlap, each writable over its size) and come back after a free.
TEST(BlockPool, ElementsStartOnTheAlignmentAsked) {
  struct Case {
    int32_t align, size, expectAlign;
  };
  // An alignment of 0 falls back to 16, and 48, not a power of two, is raised to 64.
  for (const Case c : {Case{16, 24, 16}, Case{64, 512, 64}, Case{64, 40, 64}, Case{64, 64, 64}, Case{128, 100, 128},
                       Case{0, 24, 16}, Case{48, 24, 64}}) {
    SCOPED_TRACE(testing::Message() << "align " << c.align << " size " << c.size);
    BlockPool pool(3, 2, c.size, c.align);
    std::vector<unsigned char*> got;
    for (int i = 0; i < 9; ++i) {
      auto* p = static_cast<unsigned char*>(pool.Alloc());
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % static_cast<uintptr_t>(c.expectAlign), 0u);
      // Each element gets its own byte value, so a write that spills into a neighbour shows once
      // all nine are filled.
      std::memset(p, i + 1, static_cast<size_t>(pool.ElementSize()));
      got.push_back(p);
    }
    // 3 elements from the first block and 2 from each grown one: 3 + 2 + 2 + 2 = 9, so 4 blocks.
    EXPECT_EQ(pool.BlockCount(), 4);
    for (int i = 0; i < 9; ++i)
      for (int32_t k = 0; k < pool.ElementSize(); ++k) ASSERT_EQ(got[i][k], i + 1) << "element " << i << " overwritten";
    pool.Free(got[4]);
    EXPECT_EQ(pool.Alloc(), got[4]);
  }
}

// ---- PoolList ----

TEST(PoolList, AddHeadOnEmptyMakesOneNodeCircle) {
  PoolList list(4, 4, 8);
  void* a = list.NewNode();
  ASSERT_NE(a, nullptr);
  // A new node isn't in the list yet; its links stay null until AddHead or InsertAfter is called.
  EXPECT_EQ(list.NextLink(a), nullptr);
  EXPECT_EQ(list.AddHead(a), 1);
  // NextLink shows the raw circle, where a single node points at itself, while Next answers null
  // at the tail.
  EXPECT_EQ(list.NextLink(a), a);
  EXPECT_EQ(list.PrevLink(a), a);
  EXPECT_EQ(list.Head(), a);
  EXPECT_EQ(list.Next(a), nullptr);
}

// Collects the nodes from head to tail. It ends because Next gives null at the tail; with NextLink
// it would go round for ever.
std::vector<void*> Walk(const PoolList& list) {
  std::vector<void*> out;
  for (void* e = list.Head(); e; e = list.Next(e)) out.push_back(e);
  return out;
}

TEST(PoolList, OrderOfAddHeadInsertAfterAndRemove) {
  PoolList list(8, 0, 4);
  void* a = list.NewNode();
  void* b = list.NewNode();
  void* c = list.NewNode();
  void* d = list.NewNode();
  list.AddHead(c);
  list.AddHead(a);              // a c
  // The calls that change the list return its new length: 3 here, 2 once the head is removed, 0
  // after the last node.
  EXPECT_EQ(list.InsertAfter(b, a), 3);  // a b c
  EXPECT_EQ(Walk(list), (std::vector<void*>{a, b, c}));
  EXPECT_EQ(list.Tail(), c);
  EXPECT_EQ(list.NextLink(c), a);
  EXPECT_EQ(list.PrevLink(a), c);
  // Removing the head makes the second node the head and leaves the third as tail.
  EXPECT_EQ(list.Remove(a), 2);
  EXPECT_EQ(list.Head(), b);
  EXPECT_EQ(list.Tail(), c);
  EXPECT_EQ(list.NextLink(a), nullptr);
  EXPECT_EQ(list.PrevLink(a), nullptr);
  list.InsertAfter(d, c);       // b c d
  EXPECT_EQ(Walk(list), (std::vector<void*>{b, c, d}));
  list.Remove(c);
  EXPECT_EQ(Walk(list), (std::vector<void*>{b, d}));
  list.Remove(b);
  EXPECT_EQ(list.Remove(d), 0);
  EXPECT_EQ(list.Head(), nullptr);
  // Remove only unlinks; it takes Free to bring a node back to the pool, even for nodes long out
  // of the list.
  list.Free(a);
  list.Free(b);
  list.Free(c);
  list.Free(d);
  EXPECT_EQ(list.Pool()->FreeListLength(), 8);
}

TEST(PoolList, ClearAndFreeUnusedBlocksAfterGrowth) {
  PoolList list(20, 5, 12);
  for (int i = 0; i < 30; ++i) {
    void* e = list.NewNode();
    ASSERT_NE(e, nullptr);
    list.AddHead(e);
  }
  BlockPool* pool = list.Pool();
  EXPECT_EQ(pool->BlockCount(), 3);
  // Must hand back all 30 nodes, or the two grown blocks of 5 would still count as busy and
  // FreeUnusedBlocks would keep them.
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Head(), nullptr);
  pool->FreeUnusedBlocks();
  EXPECT_EQ(pool->BlockCount(), 1);
  EXPECT_EQ(pool->Capacity(), 20);
  EXPECT_EQ(pool->FreeListLength(), 20);
}

TEST(PoolList, SharedPoolIsLeftToItsOwner) {
  // The list takes its nodes straight from this pool, so the pool is made with NodeSize of the
  // payload, not with the bare 8.
  BlockPool pool(3, 0, PoolList::NodeSize(8));
  {
    PoolList list(&pool);
    for (int i = 0; i < 3; ++i) list.AddHead(list.NewNode());
    EXPECT_EQ(list.NewNode(), nullptr);
  }  // destructor clears the nodes back into the shared pool
  EXPECT_EQ(pool.FreeListLength(), 3);
  // A null pool is accepted; NewNode then answers null.
  PoolList none(nullptr);
  EXPECT_EQ(none.NewNode(), nullptr);
}

// ---- PoolQueue ----

TEST(PoolQueue, FirstInFirstOutWithPeek) {
  PoolQueue q(2, 2, sizeof(int));
  EXPECT_EQ(q.Pop(), nullptr);
  EXPECT_EQ(q.Peek(), nullptr);
  for (int i = 0; i < 5; ++i) {
    auto* p = static_cast<int*>(q.Alloc());
    ASSERT_NE(p, nullptr);
    *p = i;
    q.Push(p);
  }
  EXPECT_EQ(*static_cast<int*>(q.Peek()), 0);
  for (int i = 0; i < 5; ++i) {
    auto* p = static_cast<int*>(q.Pop());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(*p, i);
    // Pop unlinks the item but doesn't free it, so its value can still be read above.
    q.Free(p);
  }
  EXPECT_TRUE(q.Empty());
  // The queue works again after it ran empty.
  void* x = q.Alloc();
  q.Push(x);
  EXPECT_EQ(q.Peek(), x);
  // Frees the items still queued, so x needs no Free of its own.
  q.Clear();
  EXPECT_TRUE(q.Empty());
  EXPECT_EQ(q.Pool()->FreeListLength(), q.Pool()->Capacity());
}

TEST(PoolQueue, FixedSharedPoolRunsDry) {
  BlockPool pool(2, 0, PoolQueue::ItemSize(8));
  PoolQueue q(&pool);
  void* a = q.Alloc();
  void* b = q.Alloc();
  EXPECT_EQ(q.Alloc(), nullptr);  // a lost event, not a crash
  // Alloc doesn't queue an item. Clear finds only what was pushed, so both need a Push to get back
  // to the pool.
  q.Push(a);
  q.Push(b);
  q.Clear();
  EXPECT_EQ(pool.FreeListLength(), 2);
}

}  // namespace
