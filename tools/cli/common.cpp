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

}  // namespace strovex_cli
