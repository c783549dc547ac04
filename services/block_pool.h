// Fixed-size element pools carved from blocks, and the two intrusive containers built on them.
//
// Slot layout (64-bit): every slot starts with a 16-byte header (owning block, next free slot),
// and the element follows it 16-byte aligned, or on the alignment the pool was given (a cache
// line, for elements whose first lines are read together). Elements keep their addresses for
// the pool's life.
#pragma once
#include <cstddef>
#include <cstdint>

class BlockPool {
 public:
  struct Block;

  // Adds a first block of `count` elements (none for 0); `growth` elements per later block
  // (0 = never grow). The element size is raised to the next multiple of 4. `elementAlign`
  // (a power of two, 16 or more; smaller values mean 16) is where every element starts.
  BlockPool(int32_t count, int32_t growth, int32_t elementSize, int32_t elementAlign = 16);
  ~BlockPool();
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;

  // An element, or null when the free list is dry and no block can be added.
  void* Alloc();
  // Puts the element at the front of the free list; returns its block.
  Block* Free(void* element);
  // Frees every block whose elements are all free and whose size is the growth count.
  void FreeUnusedBlocks();

  int32_t GrowthCount() const { return growth_; }
  int32_t ElementSize() const { return elementSize_; }
  int32_t BlockCount() const;
  int32_t FreeListLength() const;
  // Elements in all blocks, used or free.
  int32_t Capacity() const;

 private:
  struct Slot;
  bool AddBlock(int32_t count);
  Slot* SlotAt(Block* block, int32_t i) const;

  int32_t growth_;
  int32_t elementSize_;
  size_t slotStride_;
  size_t align_;
  size_t firstSlot_;
  Block* blocks_ = nullptr;
  Slot* freeList_ = nullptr;
};

// A circular doubly linked list whose nodes come from a BlockPool. Callers hold element
// pointers; the links live in a 16-byte header just before each element.
class PoolList {
 public:
  static constexpr int32_t kLinkSize = 16;
  // Pool element size a shared pool needs for list elements of `elementSize` bytes.
  static constexpr int32_t NodeSize(int32_t elementSize) { return elementSize + kLinkSize; }

  PoolList(int32_t count, int32_t growth, int32_t elementSize);
  explicit PoolList(BlockPool* pool);
  ~PoolList();
  PoolList(const PoolList&) = delete;
  PoolList& operator=(const PoolList&) = delete;

  // An unlinked node with cleared links; null when there is no pool or no element.
  void* NewNode();
  void Free(void* element);
  int32_t AddHead(void* element);
  int32_t InsertAfter(void* element, void* existing);
  int32_t Remove(void* element);
  void Clear();

  int32_t Count() const { return count_; }
  void* Head() const;
  void* Tail() const;
  // Iteration from the head: null once the walk is back at the head.
  void* Next(void* element) const;
  // The raw links, for checks of the circle.
  void* NextLink(void* element) const;
  void* PrevLink(void* element) const;
  BlockPool* Pool() const { return pool_; }

 private:
  struct Node;
  static Node* NodeOf(void* element);
  static void* ElementOf(Node* node);

  Node* head_ = nullptr;
  BlockPool* pool_;
  int32_t count_ = 0;
  int32_t ownsPool_;
};

// A singly linked first-in first-out queue whose items come from a BlockPool.
class PoolQueue {
 public:
  static constexpr int32_t kLinkSize = 16;
  static constexpr int32_t ItemSize(int32_t elementSize) { return elementSize + kLinkSize; }

  PoolQueue(int32_t count, int32_t growth, int32_t elementSize);
  // A queue on a shared pool whose element size includes kLinkSize.
  explicit PoolQueue(BlockPool* pool);
  ~PoolQueue();
  PoolQueue(const PoolQueue&) = delete;
  PoolQueue& operator=(const PoolQueue&) = delete;

  void* Alloc();
  void Free(void* element);
  void Push(void* element);
  void* Pop();
  void* Peek() const;
  void Clear();
  bool Empty() const { return head_ == nullptr; }
  BlockPool* Pool() const { return pool_; }

 private:
  struct Item;
  static Item* ItemOf(void* element);
  static void* ElementOf(Item* item);

  BlockPool* pool_;
  Item* tail_ = nullptr;
  Item* head_ = nullptr;
  int32_t ownsPool_;
};
