// The motion map's heap buffers, owned for the duration of one call.
#ifndef STROVEX_MOTION_SCRATCH_H
#define STROVEX_MOTION_SCRATCH_H

#include <stddef.h>
#include <stdint.h>

#include "motion/motion.h"

namespace strovex {

// width * height / 2, or 0 when that does not fit the address space.
static inline size_t MotionMapBytes(int32_t width, int32_t height) {
  const uint64_t n = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) / 2;
  return n > static_cast<uint64_t>(PTRDIFF_MAX) ? 0 : static_cast<size_t>(n);
}

// One heap block, released when the owner goes out of scope. get() is null
// when the block could not be had.
class ScratchBuffer {
 public:
  ScratchBuffer(const ScratchAllocator& alloc, size_t bytes, size_t alignment)
      : alloc_(alloc), alignment_(alignment),
        p_(bytes == 0 ? nullptr : static_cast<uint8_t*>(alloc.allocate(bytes, alignment))) {}
  ~ScratchBuffer() {
    if (p_ != nullptr) alloc_.release(p_, alignment_);
  }
  ScratchBuffer(const ScratchBuffer&) = delete;
  ScratchBuffer& operator=(const ScratchBuffer&) = delete;
  uint8_t* get() const { return p_; }

 private:
  const ScratchAllocator& alloc_;
  size_t alignment_;
  uint8_t* p_;
};

}  // namespace strovex

#endif
