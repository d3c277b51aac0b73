// Shared pieces of the command-line tool: its error type and an aligned
// picture buffer.
#ifndef STROVEX_TOOLS_COMMON_H
#define STROVEX_TOOLS_COMMON_H

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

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

// The input breaks off, or is malformed, at some point (a frame cut off,
// a frame header that is not one): what came before that point is good.
// The frame pipeline ends the stream there when it has read good frames.
class MalformedInput : public CliError {
 public:
  explicit MalformedInput(const std::string& message) : CliError(message) {}
};

// The reader of the output has gone (EPIPE): the run ends quietly, as a
// filter in a pipe does.
// `message` says so for a run that ignores SIGPIPE (and reports it as an
// error).
class OutputClosed : public CliError {
 public:
  explicit OutputClosed(const std::string& message) : CliError(message) {}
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

// Buffers of one size, reused: a buffer Get() hands out goes back to the
// pool when its last reference is dropped, so a stream of pictures does not
// allocate (and fault in) fresh memory for every frame. The pool keeps as
// many buffers as were in use at the same time; it lives as long as any of
// them. Safe to use from several threads.
class BufferPool : public std::enable_shared_from_this<BufferPool> {
 public:
  static std::shared_ptr<BufferPool> Create(size_t size);
  std::shared_ptr<AlignedBuffer> Get();
  size_t size() const { return size_; }

 private:
  explicit BufferPool(size_t size) : size_(size) {}
  void Put(AlignedBuffer* buffer);

  const size_t size_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<AlignedBuffer>> free_;
};

}  // namespace strovex_cli

#endif
