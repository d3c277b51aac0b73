// Byte input and output for streams: files or the standard streams, with
// errors reported as one-line CliErrors naming the file. An output file is
// written to a temporary file beside it and renamed when complete, so that
// a failed or interrupted run leaves no partial output.
#ifndef STROVEX_TOOLS_IO_H
#define STROVEX_TOOLS_IO_H

#include <stddef.h>
#include <stdint.h>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace strovex_cli {

class ByteSource {
 public:
  // `path` "-" is standard input. Throws CliError when it cannot be opened.
  explicit ByteSource(const std::string& path);
  ~ByteSource();
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;

  // Reads up to `n` bytes; fewer only at the end of the input.
  size_t Read(uint8_t* out, size_t n);
  // Reads a line without its newline. Returns false when the input has
  // ended before the first byte. Throws CliError (`what` plus the reason)
  // when the line is longer than `max` or the input ends inside it.
  // `taken`: bytes of the line the caller has read already.
  bool ReadLine(std::string* line, size_t max, const std::string& what, size_t taken = 0);
  // Size of the input when it is a regular file, else -1.
  int64_t FileSize() const { return file_size_; }
  // Whether `st` describes the file this source reads.
  bool IsSameFile(const struct stat& st) const;
  const std::string& name() const { return name_; }

  // A regular file can also be read at any offset (ReadAt) and skipped
  // over (Skip).
  bool IsFile() const { return file_size_ >= 0; }
  // Offset in the file of the next byte Read or ReadLine returns.
  int64_t Position() const { return position_ - static_cast<int64_t>(end_ - begin_); }
  // Passes over up to `n` bytes of a regular file without reading them;
  // fewer only at the end of the file. Returns how many.
  size_t Skip(size_t n);
  // Reads up to `n` bytes at `offset` of a regular file, fewer only at its
  // end, without moving the position. Safe to call from several threads.
  size_t ReadAt(int64_t offset, uint8_t* out, size_t n) const;

 private:
  bool Fill(size_t size);

  std::string name_;
  int fd_ = -1;
  bool owns_fd_ = false;
  bool have_id_ = false;
  uint64_t device_ = 0, inode_ = 0;
  int64_t file_size_ = -1;
  int64_t position_ = 0;  // file offset of fd_
  std::vector<uint8_t> buffer_;
  size_t begin_ = 0, end_ = 0;
  bool eof_ = false;
};

class ByteSink {
 public:
  // `path` "-" is standard output; an existing path that is not a regular
  // file (a device, a named pipe) is written directly; otherwise a
  // temporary file is created beside `path` now and renamed to it by
  // Commit(). A symbolic link is followed: the file it names is the one
  // written. An existing file keeps its permission bits (and, where the
  // process may set them, its owner and group); one the user may not write
  // is refused, as is the file `input` reads (the same file by any name, or
  // standard output opened on it) and a terminal. Throws CliError.
  explicit ByteSink(const std::string& path, const ByteSource* input = nullptr);
  // Removes the temporary file unless Commit() succeeded.
  ~ByteSink();
  ByteSink(const ByteSink&) = delete;
  ByteSink& operator=(const ByteSink&) = delete;

  void Write(const void* data, size_t n);
  void Write(const std::string& s) { Write(s.data(), s.size()); }
  // Flushes everything and, for a file, moves it into place.
  void Commit();

 private:
  void Flush();
  void Discard();
  void WriteOut(const uint8_t* a, size_t a_size, const uint8_t* b, size_t b_size);

  std::string name_;
  std::string path_;  // the file renamed over: `path` with links followed
  std::string temp_path_;
  int fd_ = -1;
  bool is_file_ = false;
  bool replaces_ = false;  // an existing file: keep its mode and owner
  struct stat replaced_ {};
  bool owns_fd_ = false;  // a device or pipe opened by path
  bool committed_ = false;
  std::vector<uint8_t> buffer_;
  size_t used_ = 0;
};

}  // namespace strovex_cli

#endif
