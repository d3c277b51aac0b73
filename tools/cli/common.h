// Shared pieces of the command-line tool: its error type and an aligned
// picture buffer.
#ifndef STROVEX_TOOLS_COMMON_H
#define STROVEX_TOOLS_COMMON_H

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace strovex_cli {

// A failure the tool reports to the user in one line and exits nonzero for.
class CliError : public std::runtime_error {
 public:
  explicit CliError(const std::string& message) : std::runtime_error(message) {}
};

// Wrong use of the command line (exit status 2 rather than 1).
class UsageError : public CliError {
 public:
  explicit UsageError(const std::string& message) : CliError(message) {}
};

// "what: strerror(errno)".
std::string SystemMessage(const std::string& what, int error_number);

// A heap buffer on a 64-byte boundary, so that every picture the tool hands
// to the library starts where the widest code path wants it.
class AlignedBuffer {
 public:
  AlignedBuffer() = default;
  explicit AlignedBuffer(size_t size);
  uint8_t* data() { return data_.get(); }
  const uint8_t* data() const { return data_.get(); }
  size_t size() const { return size_; }

 private:
  struct Free {
    void operator()(uint8_t* p) const;
  };
  std::unique_ptr<uint8_t, Free> data_;
  size_t size_ = 0;
};

}  // namespace strovex_cli

#endif
