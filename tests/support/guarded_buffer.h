// Buffers placed against inaccessible pages, so that any access beyond the
// buffer (or before it) faults at once.
#ifndef STROVEX_TESTS_GUARDED_BUFFER_H
#define STROVEX_TESTS_GUARDED_BUFFER_H

#include <stddef.h>
#include <stdint.h>

namespace strovex_test {

enum class Guard {
  After,            // the last byte touches an inaccessible page
  Before,           // the first byte follows an inaccessible page (16-byte aligned)
  BeforeMisaligned  // like Before, but the buffer starts 1 byte into the page (unaligned)
};

const char* GuardName(Guard g);

class GuardedBuffer {
 public:
  explicit GuardedBuffer(size_t size, Guard guard = Guard::After);
  ~GuardedBuffer();
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  void* map_ = nullptr;
  size_t map_size_ = 0;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace strovex_test

#endif
