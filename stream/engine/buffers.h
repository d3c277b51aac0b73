// Picture memory of the stream library: 64-byte aligned blocks, reused
// through a pool so that a stream does not fault in fresh memory for every
// picture.
#ifndef STROVEX_STREAM_ENGINE_BUFFERS_H
#define STROVEX_STREAM_ENGINE_BUFFERS_H

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "core/lock.h"

namespace strovex_stream {

class Block {
 public:
  // Throws std::bad_alloc.
  explicit Block(size_t size);
  ~Block();
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  uint8_t* data_;
  size_t size_;
};

// Blocks of one size. A block Get() hands out goes back to the pool when
// its last reference goes; the pool lives as long as any of them. Safe to
// use from several threads.
class BlockPool : public std::enable_shared_from_this<BlockPool> {
 public:
  static std::shared_ptr<BlockPool> Create(size_t size);
  // Throws std::bad_alloc.
  std::shared_ptr<Block> Get();
  size_t size() const { return size_; }

 private:
  explicit BlockPool(size_t size) : size_(size) {}
  void Put(Block* block);

  const size_t size_;
  Mutex mutex_;
  std::vector<std::unique_ptr<Block>> free_;
};

}  // namespace strovex_stream

#endif
