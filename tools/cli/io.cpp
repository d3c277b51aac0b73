#include "io.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "common.h"

namespace strovex_cli {

namespace {

constexpr size_t kBufferSize = 1 << 20;
// Reads and writes at least this large bypass the buffer: a picture goes
// straight between the file and its own memory, copied once.
constexpr size_t kDirectSize = 64 << 10;
// A line is read in pieces this large, so that the picture after a frame
// header is mostly left for a direct read.
constexpr size_t kLineChunk = 4096;

// The temporary output file, removed by the signal handler when the run is
// interrupted. One output per process.
char g_temp_path[4096];
std::atomic<bool> g_temp_active{false};

void RemoveTempAndDie(int sig) {
  if (g_temp_active.load()) unlink(g_temp_path);
  signal(sig, SIG_DFL);
  raise(sig);
}

void GuardTemp(const std::string& path) {
  if (path.size() >= sizeof(g_temp_path)) return;
  memcpy(g_temp_path, path.c_str(), path.size() + 1);
  g_temp_active.store(true);
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = RemoveTempAndDie;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
}

void ReleaseTemp() { g_temp_active.store(false); }

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

}  // namespace

ByteSource::ByteSource(const std::string& path) : buffer_(kBufferSize) {
  if (path == "-") {
    name_ = "standard input";
    fd_ = 0;
  } else {
    name_ = Quoted(path);
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw CliError(SystemMessage("cannot open " + name_, errno));
    owns_fd_ = true;
  }
  struct stat st;
  if (fstat(fd_, &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      if (owns_fd_) close(fd_);
      throw CliError(SystemMessage("cannot read " + name_, EISDIR));
    }
    if (S_ISREG(st.st_mode)) {
      file_size_ = st.st_size;
      // Standard input may be a file opened further on.
      const off_t at = lseek(fd_, 0, SEEK_CUR);
      position_ = at > 0 ? static_cast<int64_t>(at) : 0;
    }
  }
}

ByteSource::~ByteSource() {
  if (owns_fd_) close(fd_);
}

bool ByteSource::Fill(size_t size) {
  if (eof_) return false;
  begin_ = 0;
  end_ = 0;
  for (;;) {
    const ssize_t n = read(fd_, buffer_.data(), std::min(size, buffer_.size()));
    if (n > 0) {
      end_ = static_cast<size_t>(n);
      position_ += n;
      return true;
    }
    if (n == 0) {
      eof_ = true;
      return false;
    }
    if (errno != EINTR) throw CliError(SystemMessage("cannot read " + name_, errno));
  }
}

size_t ByteSource::Read(uint8_t* out, size_t n) {
  size_t done = 0;
  while (done < n) {
    if (begin_ == end_) {
      // Large reads go straight to the caller's buffer.
      if (n - done >= kDirectSize && !eof_) {
        const ssize_t r = read(fd_, out + done, n - done);
        if (r > 0) {
          done += static_cast<size_t>(r);
          position_ += r;
          continue;
        }
        if (r == 0) {
          eof_ = true;
          break;
        }
        if (errno == EINTR) continue;
        throw CliError(SystemMessage("cannot read " + name_, errno));
      }
      if (!Fill(buffer_.size())) break;
    }
    const size_t take = std::min(n - done, end_ - begin_);
    memcpy(out + done, buffer_.data() + begin_, take);
    begin_ += take;
    done += take;
  }
  return done;
}

size_t ByteSource::Skip(size_t n) {
  const size_t buffered = std::min(n, end_ - begin_);
  begin_ += buffered;
  size_t rest = n - buffered;
  if (rest == 0 || eof_) return buffered;
  // The file may have grown since it was opened.
  struct stat st;
  if (fstat(fd_, &st) != 0) throw CliError(SystemMessage("cannot read " + name_, errno));
  const int64_t left = st.st_size > position_ ? st.st_size - position_ : 0;
  if (static_cast<uint64_t>(left) < rest) rest = static_cast<size_t>(left);
  if (rest > 0 && lseek(fd_, static_cast<off_t>(rest), SEEK_CUR) < 0)
    throw CliError(SystemMessage("cannot read " + name_, errno));
  position_ += static_cast<int64_t>(rest);
  return buffered + rest;
}

size_t ByteSource::ReadAt(int64_t offset, uint8_t* out, size_t n) const {
  size_t done = 0;
  while (done < n) {
    const ssize_t r = pread(fd_, out + done, n - done, static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (r > 0) {
      done += static_cast<size_t>(r);
    } else if (r == 0) {
      break;
    } else if (errno != EINTR) {
      throw CliError(SystemMessage("cannot read " + name_, errno));
    }
  }
  return done;
}

bool ByteSource::ReadLine(std::string* line, size_t max, const std::string& what) {
  line->clear();
  for (;;) {
    if (begin_ == end_ && !Fill(kLineChunk)) {
      if (line->empty()) return false;
      throw CliError(what + ": the input ends inside it");
    }
    const uint8_t* start = buffer_.data() + begin_;
    const void* nl = memchr(start, '\n', end_ - begin_);
    const size_t take = nl ? static_cast<size_t>(static_cast<const uint8_t*>(nl) - start) : end_ - begin_;
    if (line->size() + take > max) throw CliError(what + ": longer than " + std::to_string(max) + " bytes");
    line->append(reinterpret_cast<const char*>(start), take);
    begin_ += take;
    if (nl) {
      ++begin_;
      return true;
    }
  }
}

ByteSink::ByteSink(const std::string& path) : path_(path), buffer_(kBufferSize) {
  if (path == "-") {
    name_ = "standard output";
    fd_ = 1;
    return;
  }
  name_ = Quoted(path);
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    throw CliError(SystemMessage("cannot write " + name_, EISDIR));
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    // A device or a named pipe (/dev/null, a FIFO to an encoder) is written
    // as it is: a file renamed over it would replace the node itself.
    fd_ = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) throw CliError(SystemMessage("cannot write " + name_, errno));
    owns_fd_ = true;
    return;
  }
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temp = dir + "." + base + ".strovex-XXXXXX";
  fd_ = mkstemp(&temp[0]);
  if (fd_ < 0) throw CliError(SystemMessage("cannot create " + name_, errno));
  temp_path_ = temp;
  is_file_ = true;
  GuardTemp(temp_path_);
}

ByteSink::~ByteSink() {
  if (!committed_) Discard();
  if (owns_fd_ && fd_ >= 0) close(fd_);
}

void ByteSink::Discard() {
  if (!is_file_) return;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  unlink(temp_path_.c_str());
  ReleaseTemp();
  is_file_ = false;
}

void ByteSink::Write(const void* data, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  if (n >= kDirectSize) {
    // Whatever is buffered and this block leave in one call.
    WriteOut(buffer_.data(), used_, p, n);
    used_ = 0;
    return;
  }
  while (n > 0) {
    if (used_ == buffer_.size()) Flush();
    const size_t take = std::min(n, buffer_.size() - used_);
    memcpy(buffer_.data() + used_, p, take);
    used_ += take;
    p += take;
    n -= take;
  }
}

void ByteSink::WriteOut(const uint8_t* a, size_t a_size, const uint8_t* b, size_t b_size) {
  while (a_size + b_size > 0) {
    struct iovec iov[2];
    int count = 0;
    if (a_size > 0) iov[count++] = {const_cast<uint8_t*>(a), a_size};
    if (b_size > 0) iov[count++] = {const_cast<uint8_t*>(b), b_size};
    const ssize_t n = writev(fd_, iov, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw CliError(SystemMessage("cannot write " + name_, errno));
    }
    size_t done = static_cast<size_t>(n);
    const size_t from_a = std::min(done, a_size);
    a += from_a;
    a_size -= from_a;
    done -= from_a;
    b += done;
    b_size -= done;
  }
}

void ByteSink::Flush() {
  WriteOut(buffer_.data(), used_, nullptr, 0);
  used_ = 0;
}

void ByteSink::Commit() {
  Flush();
  if (!is_file_) {
    if (owns_fd_) {
      const int fd = fd_;
      fd_ = -1;
      if (close(fd) != 0) throw CliError(SystemMessage("cannot write " + name_, errno));
    }
    committed_ = true;
    return;
  }
  if (fsync(fd_) != 0 && errno != EINVAL && errno != EROFS)
    throw CliError(SystemMessage("cannot write " + name_, errno));
  // mkstemp creates the file for its owner only; give it the mode any new
  // file gets.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd_, 0666 & ~mask);
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) throw CliError(SystemMessage("cannot write " + name_, errno));
  if (rename(temp_path_.c_str(), path_.c_str()) != 0) throw CliError(SystemMessage("cannot write " + name_, errno));
  committed_ = true;
  ReleaseTemp();
}

}  // namespace strovex_cli
