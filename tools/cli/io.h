// Byte input and output for streams: files or the standard streams, with
// errors reported as one-line CliErrors naming the file. An output file is
// written as a new file and put in place when complete, so that a failed or
// interrupted run leaves no partial output.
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
  // Whether the input has ended and every byte of it has been read.
  bool Ended() const { return eof_ && begin_ == end_; }
  // Size of the input when it is a regular file, else -1.
  int64_t FileSize() const { return file_size_; }
  // Whether `st` describes the file this source reads.
  bool IsSameFile(const struct stat& st) const;
  const std::string& name() const { return name_; }
  bool IsStandardInput() const { return !owns_fd_; }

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

// How a new output file is made before Commit() puts it in place.
enum class OutputTemporary {
  // Where the system can (Linux, a file system with O_TMPFILE): a file
  // without a name, linked into place by Commit(), so that nothing is left
  // behind by any end of the process, SIGKILL included. Elsewhere as
  // kNamed.
  kUnnamedWherePossible,
  // A hidden file beside the output, ".NAME.strovex-XXXXXX", renamed over
  // it by Commit() and removed by every catchable signal that ends the
  // process (not by SIGKILL, nor by a fault such as SIGSEGV).
  kNamed,
};

class ByteSink {
 public:
  // `path` "-" is standard output; an existing path that is not a regular
  // file (a device, a named pipe) is written directly; otherwise a new
  // file is made now (see OutputTemporary) and put in place of `path` by
  // Commit(). A symbolic link is followed: the file it names is the one
  // written. A replaced file is a new file under the old name: other hard
  // links to the old one keep its content. The new file keeps the old one's
  // permission bits but setuid and setgid (and, where the process may set
  // them, its owner and group). Where the directory cannot take a new file
  // (no write permission) an existing file the user may write is written in
  // place instead: truncated now, so that a failed or interrupted run leaves
  // it partial (InPlace() tells). A file the user may not write is refused,
  // as is the file `input` reads (the same file by any name, or standard
  // output opened on it) and a terminal. Throws CliError.
  //
  // A signal the process ignores stays ignored: only those whose action is
  // the default get the handler that removes a named temporary file.
  explicit ByteSink(const std::string& path, const ByteSource* input = nullptr,
                    OutputTemporary temporary = OutputTemporary::kUnnamedWherePossible);
  // Removes the new file unless Commit() succeeded.
  ~ByteSink();
  ByteSink(const ByteSink&) = delete;
  ByteSink& operator=(const ByteSink&) = delete;

  void Write(const void* data, size_t n);
  void Write(const std::string& s) { Write(s.data(), s.size()); }
  // Flushes everything and, for a file, puts it in place.
  void Commit();
  // Whether an existing file is being written in place (see above).
  bool InPlace() const { return mode_ == Mode::kInPlace; }

 private:
  enum class Mode {
    kStream,   // standard output
    kDevice,   // a device or pipe opened by path
    kUnnamed,  // a file without a name yet
    kNamed,    // the hidden temporary temp_path_
    kInPlace,  // the existing file itself
  };
  void Flush();
  void Discard();
  void WriteOut(const uint8_t* a, size_t a_size, const uint8_t* b, size_t b_size);
  void SetOwnerAndMode();
  void LinkIntoPlace();
  [[noreturn]] void Fail(int error_number);

  std::string name_;
  std::string path_;  // the file replaced: `path` with links followed
  std::string temp_path_;
  int fd_ = -1;
  Mode mode_ = Mode::kStream;
  bool replaces_ = false;  // an existing file: keep its mode and owner
  struct stat replaced_ {};
  bool committed_ = false;
  std::vector<uint8_t> buffer_;
  size_t used_ = 0;
};

}  // namespace strovex_cli

#endif
