/*
 * Formats system errors and recycles aligned buffers. Get hands out a buffer whose deleter calls
 * Put, which returns it to the free list under the same mutex.
 */
#include "common.h"

#include <stdlib.h>
#include <string.h>

#include <new>

namespace strovex_cli {

std::string SystemMessage(const std::string& what, int error_number) { return what + ": " + strerror(error_number); }

AlignedBuffer::AlignedBuffer(size_t size) : size_(size) {
  void* p = nullptr;
  // posix_memalign rejects a zero size on some systems; keep one byte.
  if (posix_memalign(&p, 64, size == 0 ? 1 : size) != 0) throw CliError("out of memory");
  data_.reset(static_cast<uint8_t*>(p));
}

void AlignedBuffer::Free::operator()(uint8_t* p) const { free(p); }

std::shared_ptr<BufferPool> BufferPool::Create(size_t size) {
  // The constructor is private, so make_shared cannot reach it.
  return std::shared_ptr<BufferPool>(new BufferPool(size));
}

std::shared_ptr<AlignedBuffer> BufferPool::Get() {
  std::unique_ptr<AlignedBuffer> buffer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!free_.empty()) {
      buffer = std::move(free_.back());
      free_.pop_back();
    }
  }
  // Allocation happens outside the lock, so other threads need not wait for it.
  if (!buffer) buffer.reset(new AlignedBuffer(size_));
  // The deleter's reference keeps the pool alive until the buffer is back.
  std::shared_ptr<BufferPool> self = shared_from_this();
  return std::shared_ptr<AlignedBuffer>(buffer.release(), [self](AlignedBuffer* b) { self->Put(b); });
}

void BufferPool::Put(AlignedBuffer* buffer) {
  std::unique_ptr<AlignedBuffer> owned(buffer);
  std::lock_guard<std::mutex> lock(mutex_);
  free_.push_back(std::move(owned));
}

}  // namespace strovex_cli
