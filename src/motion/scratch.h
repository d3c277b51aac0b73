// The motion map's heap buffers, owned for the duration of one call.
#ifndef STROVEX_MOTION_SCRATCH_H
#define STROVEX_MOTION_SCRATCH_H

#include <stddef.h>
#include <stdint.h>

#include "motion/motion.h"

namespace strovex {

// The map (width * height / 2 bytes), then at the next 16-byte boundary the
// filter scratch of the same size when some row is filtered. One block: two
// blocks of this size would each be mapped and unmapped on every call by a
// typical allocator, and the page faults would cost more than the work.
// 0 when there are no map rows or the block does not fit the address space.
struct MotionScratchLayout {
  size_t bytes;
  size_t scratch_offset;
};
static inline MotionScratchLayout MotionScratchBytes(int32_t width, int32_t height) {
  const ptrdiff_t rows = MotionMapRows(height);
  if (rows <= 0) return MotionScratchLayout{0, 0};
  const uint64_t map = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) / 2;
  const uint64_t offset = (map + 15) / 16 * 16;
  const uint64_t total = rows >= 3 ? offset + map : map;
  if (total > static_cast<uint64_t>(PTRDIFF_MAX)) return MotionScratchLayout{0, 0};
  return MotionScratchLayout{static_cast<size_t>(total), static_cast<size_t>(offset)};
}

// One heap block, released when the owner goes out of scope. get() is null
// when the block could not be had.
class ScratchBuffer {
 public:
  ScratchBuffer(const ScratchAllocator& alloc, size_t bytes, size_t alignment)
      : alloc_(alloc),
        alignment_(alignment),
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
