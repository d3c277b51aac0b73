/*
 * Maps whole pages with no access, opens all but the first and last, and places the buffer against
 * one of those two guards.
 */
#include "support/guarded_buffer.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

namespace strovex_test {

const char* GuardName(Guard g) {
  switch (g) {
    case Guard::After:
      return "guard after";
    case Guard::Before:
      return "guard before";
    case Guard::BeforeMisaligned:
      return "guard before, misaligned";
  }
  return "?";
}

GuardedBuffer::GuardedBuffer(size_t size, Guard guard) : size_(size) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t lead = guard == Guard::BeforeMisaligned ? 1 : 0;
  // Rounded up to whole pages: with 4096-byte pages, size 4096 and lead 1 give 8192.
  const size_t body = (size + lead + page - 1) / page * page;
  map_size_ = body + 2 * page;
  map_ = mmap(nullptr, map_size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map_ == MAP_FAILED) {
    perror("mmap");
    abort();
  }
  uint8_t* base = static_cast<uint8_t*>(map_) + page;
  if (body > 0 && mprotect(base, body, PROT_READ | PROT_WRITE) != 0) {
    perror("mprotect");
    abort();
  }
  // With Guard::After the start is aligned only as far as size allows: 100 bytes begin at offset
  // 3996 of a 4096-byte page.
  data_ = guard == Guard::After ? base + body - size : base + lead;
}

GuardedBuffer::~GuardedBuffer() { munmap(map_, map_size_); }

}  // namespace strovex_test
