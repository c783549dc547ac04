/*
 * Hands out fixed-size elements cut from larger heap blocks, and builds a circular list and a
 * queue on top. Each slot has a small header just before its element, and the list and queue put a
 * link header of their own between that and the caller's data, so pointers are converted by
 * stepping back a fixed distance. Free slots from all blocks share one free list. Only raw memory
 * is managed: no element constructor or destructor runs.
 */
#include "services/block_pool.h"

#include <cstdlib>
#include <limits>
#include <new>

namespace {
constexpr size_t kAlign = 16;
// Works for any nonzero step, not just powers of two: RoundUp(20, 16) is 35 / 16 * 16 = 32.
constexpr size_t RoundUp(size_t v, size_t a) { return (v + a - 1) / a * a; }
}  // namespace

// freeCount equals count exactly when no element of the block is in use.
struct BlockPool::Block {
  int32_t count;
  int32_t freeCount;
  Block* next;
};
static_assert(sizeof(BlockPool::Block) == kAlign);

// The back pointer lets Free update the block's count without searching for it; nextFree matters
// only while the slot is free.
struct BlockPool::Slot {
  Block* block;
  Slot* nextFree;
};

BlockPool::BlockPool(int32_t count, int32_t growth, int32_t elementSize, int32_t elementAlign)
    : growth_(growth), elementSize_(static_cast<int32_t>(RoundUp(elementSize > 0 ? elementSize : 0, 4))) {
  static_assert(sizeof(Slot) == kAlign);
  // Doubles from 16 up to the wanted alignment, stopping at 4096. For size 20 and alignment 64 the
  // stride is 64 and the first slot header sits at 48, which puts elements at 64, 128 and so on.
  align_ = kAlign;
  while (align_ < static_cast<size_t>(elementAlign) && align_ < 4096) align_ *= 2;
  slotStride_ = RoundUp(sizeof(Slot) + RoundUp(static_cast<size_t>(elementSize_), kAlign), align_);
  // The block header and the first slot's header sit before the first aligned element.
  firstSlot_ = RoundUp(sizeof(Block) + sizeof(Slot), align_) - sizeof(Slot);
  if (count > 0) AddBlock(count);
}

BlockPool::~BlockPool() {
  for (Block* b = blocks_; b;) {
    Block* next = b->next;
    std::free(b);
    b = next;
  }
}

BlockPool::Slot* BlockPool::SlotAt(Block* block, int32_t i) const {
  auto* base = reinterpret_cast<unsigned char*>(block) + firstSlot_;
  return reinterpret_cast<Slot*>(base + static_cast<size_t>(i) * slotStride_);
}

// On failure returns false with the pool unchanged. The division keeps the byte count below from
// overflowing.
bool BlockPool::AddBlock(int32_t count) {
  if (count <= 0) return false;
  if (static_cast<size_t>(count) > (std::numeric_limits<size_t>::max() - firstSlot_ - align_) / slotStride_) return false;
  // aligned_alloc wants a size that is a multiple of the alignment.
  const size_t bytes = RoundUp(firstSlot_ + static_cast<size_t>(count) * slotStride_, align_);
  void* mem = align_ > kAlign ? std::aligned_alloc(align_, bytes) : std::malloc(bytes);
  if (!mem) return false;
  auto* block = new (mem) Block{count, count, blocks_};
  blocks_ = block;
  // Link the new slots in order in front of the free list, so the first Alloc takes slot 0.
  Slot* next = freeList_;
  for (int32_t i = count - 1; i >= 0; --i) {
    Slot* s = new (SlotAt(block, i)) Slot{block, next};
    next = s;
  }
  freeList_ = next;
  return true;
}

// Grows only when the free list is empty; with growth 0 or less, or when memory runs out, the
// result is null.
void* BlockPool::Alloc() {
  if (!freeList_ && growth_ > 0) AddBlock(growth_);
  if (!freeList_) return nullptr;
  Slot* s = freeList_;
  freeList_ = s->nextFree;
  s->nextFree = nullptr;
  s->block->freeCount--;
  return reinterpret_cast<unsigned char*>(s) + sizeof(Slot);
}

// The element must come from Alloc and be in use. Its slot goes to the front, so the next Alloc
// returns it again.
BlockPool::Block* BlockPool::Free(void* element) {
  if (!element) return nullptr;
  auto* s = reinterpret_cast<Slot*>(static_cast<unsigned char*>(element) - sizeof(Slot));
  s->block->freeCount++;
  s->nextFree = freeList_;
  freeList_ = s;
  return s->block;
}

void BlockPool::FreeUnusedBlocks() {
  // Only blocks of the growth size can go; a first block of another size stays even when empty.
  auto unused = [this](const Block* b) { return b->freeCount == b->count && b->count == growth_; };
  // Rebuild the free list from the slots of the blocks that stay; pushing each in turn
  // reverses their previous order.
  Slot* kept = nullptr;
  // Slots of doomed blocks must leave the free list before their memory is released, or the list
  // would point into freed blocks.
  for (Slot* s = freeList_; s;) {
    Slot* next = s->nextFree;
    if (!unused(s->block)) {
      s->nextFree = kept;
      kept = s;
    }
    s = next;
  }
  freeList_ = kept;
  // Walking by the address of the link removes the first block and later ones the same way.
  Block** link = &blocks_;
  while (Block* b = *link) {
    if (unused(b)) {
      *link = b->next;
      std::free(b);
    } else {
      link = &b->next;
    }
  }
}

int32_t BlockPool::BlockCount() const {
  int32_t n = 0;
  for (Block* b = blocks_; b; b = b->next) ++n;
  return n;
}

int32_t BlockPool::FreeListLength() const {
  int32_t n = 0;
  for (Slot* s = freeList_; s; s = s->nextFree) ++n;
  return n;
}

int32_t BlockPool::Capacity() const {
  int32_t n = 0;
  for (Block* b = blocks_; b; b = b->next) n += b->count;
  return n;
}

// ---- PoolList ----

struct PoolList::Node {
  // The links form a ring: the head's prev is the tail, and a lone node points to itself. Null
  // links mean the node is in no list.
  Node* next;
  Node* prev;
};

PoolList::Node* PoolList::NodeOf(void* element) {
  static_assert(sizeof(Node) == kLinkSize);
  return reinterpret_cast<Node*>(static_cast<unsigned char*>(element) - kLinkSize);
}
void* PoolList::ElementOf(Node* node) { return reinterpret_cast<unsigned char*>(node) + kLinkSize; }

PoolList::PoolList(int32_t count, int32_t growth, int32_t elementSize)
    : pool_(new BlockPool(count, growth, NodeSize(elementSize))), ownsPool_(1) {}

PoolList::PoolList(BlockPool* pool) : pool_(pool), ownsPool_(0) {}

// Deleting an owned pool releases every node, linked or not. With a borrowed pool only the nodes
// still linked are given back.
PoolList::~PoolList() {
  if (ownsPool_)
    delete pool_;
  else
    Clear();
}

// The node comes back unlinked; AddHead or InsertAfter puts it in the list.
void* PoolList::NewNode() {
  if (!pool_) return nullptr;
  void* mem = pool_->Alloc();
  if (!mem) return nullptr;
  auto* node = new (mem) Node{nullptr, nullptr};
  return ElementOf(node);
}

// Doesn't unlink: a linked element must go through Remove first.
void PoolList::Free(void* element) {
  if (element && pool_) pool_->Free(NodeOf(element));
}

int32_t PoolList::AddHead(void* element) {
  Node* n = NodeOf(element);
  if (!head_) {
    n->next = n->prev = n;
  } else {
    Node* tail = head_->prev;
    n->next = head_;
    n->prev = tail;
    tail->next = n;
    head_->prev = n;
  }
  head_ = n;
  return ++count_;
}

// The existing element must be linked. After the tail, the new node becomes the tail, because
// e->next is then the head.
int32_t PoolList::InsertAfter(void* element, void* existing) {
  Node* n = NodeOf(element);
  Node* e = NodeOf(existing);
  n->prev = e;
  n->next = e->next;
  e->next->prev = n;
  e->next = n;
  return ++count_;
}

// Only unlinks; the memory stays with the caller until Free.
int32_t PoolList::Remove(void* element) {
  Node* n = NodeOf(element);
  if (n->next == n) {
    head_ = nullptr;
  } else {
    n->prev->next = n->next;
    n->next->prev = n->prev;
    if (head_ == n) head_ = n->next;
  }
  n->next = n->prev = nullptr;
  return --count_;
}

void PoolList::Clear() {
  if (head_ && pool_) {
    Node* n = head_;
    do {
      Node* next = n->next;
      // The node's address is what the pool handed out, so it is passed without NodeOf.
      pool_->Free(n);
      n = next;
    } while (n != head_);
  }
  head_ = nullptr;
  count_ = 0;
}

void* PoolList::Head() const { return head_ ? ElementOf(head_) : nullptr; }
void* PoolList::Tail() const { return head_ ? ElementOf(head_->prev) : nullptr; }
// Returns null after the tail, so a loop from Head ends.
void* PoolList::Next(void* element) const {
  Node* next = NodeOf(element)->next;
  return next == head_ ? nullptr : ElementOf(next);
}
// Follows the raw link: from the tail it wraps to the head, and it is null only for an unlinked
// element.
void* PoolList::NextLink(void* element) const {
  Node* n = NodeOf(element)->next;
  return n ? ElementOf(n) : nullptr;
}
void* PoolList::PrevLink(void* element) const {
  Node* n = NodeOf(element)->prev;
  return n ? ElementOf(n) : nullptr;
}

// ---- PoolQueue ----

struct PoolQueue::Item {
  // The padding brings the header to the size of two pointers, 16 bytes, so the data after it
  // keeps that alignment.
  Item* next;
  void* pad;
};

PoolQueue::Item* PoolQueue::ItemOf(void* element) {
  static_assert(sizeof(Item) == kLinkSize);
  return reinterpret_cast<Item*>(static_cast<unsigned char*>(element) - kLinkSize);
}
void* PoolQueue::ElementOf(Item* item) { return reinterpret_cast<unsigned char*>(item) + kLinkSize; }

PoolQueue::PoolQueue(int32_t count, int32_t growth, int32_t elementSize)
    : pool_(new BlockPool(count, growth, ItemSize(elementSize))), ownsPool_(1) {}

PoolQueue::PoolQueue(BlockPool* pool) : pool_(pool), ownsPool_(0) {}

PoolQueue::~PoolQueue() {
  if (ownsPool_) delete pool_;
}

void* PoolQueue::Alloc() {
  if (!pool_) return nullptr;
  void* mem = pool_->Alloc();
  if (!mem) return nullptr;
  return ElementOf(new (mem) Item{nullptr, nullptr});
}

void PoolQueue::Free(void* element) {
  if (element && pool_) pool_->Free(ItemOf(element));
}

// The element must not be queued already, since its link is overwritten.
void PoolQueue::Push(void* element) {
  Item* it = ItemOf(element);
  it->next = nullptr;
  if (tail_)
    tail_->next = it;
  else
    head_ = it;
  tail_ = it;
}

// The caller now holds the element and gives it back with Free or pushes it again.
void* PoolQueue::Pop() {
  Item* it = head_;
  if (!it) return nullptr;
  head_ = it->next;
  // Without this the next Push would link onto an item that has left the queue.
  if (!head_) tail_ = nullptr;
  it->next = nullptr;
  return ElementOf(it);
}

void* PoolQueue::Peek() const { return head_ ? ElementOf(head_) : nullptr; }

void PoolQueue::Clear() {
  while (void* e = Pop()) Free(e);
}
