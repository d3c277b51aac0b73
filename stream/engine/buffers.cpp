/*
 * Recycles aligned blocks through shared pointers whose deleter puts them back on a mutex-guarded
 * free list.
 */
#include "engine/buffers.h"

#include <new>

namespace strovex_stream {

Block::Block(size_t size)
    : data_(static_cast<uint8_t*>(::operator new (size == 0 ? 1 : size, std::align_val_t{64}))), size_(size) {}

Block::~Block() { ::operator delete (data_, std::align_val_t{64}); }

std::shared_ptr<BlockPool> BlockPool::Create(size_t size) { return std::shared_ptr<BlockPool>(new BlockPool(size)); }

std::shared_ptr<Block> BlockPool::Get() {
  std::unique_ptr<Block> block;
  {
    Lock lock(mutex_);
    if (!free_.empty()) {
      block = std::move(free_.back());
      free_.pop_back();
    }
  }
  // Allocates after the lock is released, so other threads need not wait for it.
  if (!block) block = std::make_unique<Block>(size_);
  std::shared_ptr<BlockPool> self = shared_from_this();
  // If allocating the control block throws, shared_ptr runs the deleter itself, so the released
  // block still reaches Put.
  return std::shared_ptr<Block>(block.release(), [self](Block* b) { self->Put(b); });
}

void BlockPool::Put(Block* block) {
  // Declared before the lock, so a block that push_back could not take is freed after the mutex is
  // released.
  std::unique_ptr<Block> owned(block);
  Lock lock(mutex_);
  // Keeping a freed block must not fail the caller; without room it goes.
  try {
    free_.push_back(std::move(owned));
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace strovex_stream
