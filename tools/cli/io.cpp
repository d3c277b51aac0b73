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
  // SIGXFSZ: the output has reached the file size limit.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) sigaction(sig, &sa, nullptr);
}

void ReleaseTemp() { g_temp_active.store(false); }

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// `path` with every symbolic link at its end followed: the file a write to
// `path` would reach (which need not exist yet).
std::string FollowLinks(const std::string& path, const std::string& name) {
  std::string at = path;
  for (int hops = 0;; ++hops) {
    struct stat st;
    if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    if (hops == 40) throw CliError(SystemMessage("cannot write " + name, ELOOP));
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = readlink(at.c_str(), &target[0], target.size());
    if (n < 0) throw CliError(SystemMessage("cannot write " + name, errno));
    target.resize(static_cast<size_t>(n));
    if (target.empty() || target[0] != '/') target.insert(0, DirectoryOf(at));
    at = target;
  }
}

// The temporary file beside `path`: ".NAME.strovex-XXXXXX", NAME shortened
// where the whole would be longer than the directory allows.
std::string TempNameFor(const std::string& path) {
  const std::string dir = DirectoryOf(path);
  std::string base = path.substr(dir.size());
  const char kSuffix[] = ".strovex-XXXXXX";
  long name_max = pathconf(dir.empty() ? "." : dir.c_str(), _PC_NAME_MAX);
  if (name_max <= 0) name_max = 255;
  const size_t room = static_cast<size_t>(name_max) - (sizeof kSuffix - 1) - 1;
  if (base.size() > room) base.resize(room);
  return dir + "." + base + kSuffix;
}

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
    have_id_ = true;
    device_ = static_cast<uint64_t>(st.st_dev);
    inode_ = static_cast<uint64_t>(st.st_ino);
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

bool ByteSource::IsSameFile(const struct stat& st) const {
  return have_id_ && static_cast<uint64_t>(st.st_dev) == device_ && static_cast<uint64_t>(st.st_ino) == inode_;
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

bool ByteSource::ReadLine(std::string* line, size_t max, const std::string& what, size_t taken) {
  line->clear();
  for (;;) {
    if (begin_ == end_ && !Fill(kLineChunk)) {
      if (line->empty()) return false;
      throw CliError(what + ": the input ends inside it");
    }
    const uint8_t* start = buffer_.data() + begin_;
    const void* nl = memchr(start, '\n', end_ - begin_);
    const size_t take = nl ? static_cast<size_t>(static_cast<const uint8_t*>(nl) - start) : end_ - begin_;
    if (taken + line->size() + take > max) throw CliError(what + ": longer than " + std::to_string(max) + " bytes");
    line->append(reinterpret_cast<const char*>(start), take);
    begin_ += take;
    if (nl) {
      ++begin_;
      return true;
    }
  }
}

ByteSink::ByteSink(const std::string& path, const ByteSource* input) : path_(path), buffer_(kBufferSize) {
  struct stat st;
  if (path == "-") {
    name_ = "standard output";
    fd_ = 1;
    if (fstat(fd_, &st) == 0 && input != nullptr && input->IsSameFile(st) && !S_ISCHR(st.st_mode))
      throw CliError("standard output is the input file " + input->name() +
                     "; writing it would destroy the input (give another OUTPUT)");
    if (isatty(fd_)) throw CliError("not writing binary video to a terminal (redirect standard output or name a file)");
    return;
  }
  name_ = Quoted(path);
  path_ = FollowLinks(path, name_);
  const bool exists = stat(path_.c_str(), &st) == 0;
  if (exists && input != nullptr && input->IsSameFile(st) && !S_ISCHR(st.st_mode))
    throw CliError(name_ + " is the input file; writing it would destroy the input (give another OUTPUT)");
  if (exists && S_ISDIR(st.st_mode)) throw CliError(SystemMessage("cannot write " + name_, EISDIR));
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or a named pipe (/dev/null, a FIFO to an encoder) is written
    // as it is: a file renamed over it would replace the node itself.
    fd_ = open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) throw CliError(SystemMessage("cannot write " + name_, errno));
    owns_fd_ = true;
    if (isatty(fd_)) throw CliError("not writing binary video to a terminal (" + name_ + ")");
    return;
  }
  if (exists) {
    // Renaming over a file the user may not write would replace it all
    // the same (the directory allows it); refuse, as writing it would.
    if (faccessat(AT_FDCWD, path_.c_str(), W_OK, AT_EACCESS) != 0)
      throw CliError(SystemMessage("cannot write " + name_, errno));
    replaces_ = true;
    replaced_ = st;
  }
  std::string temp = TempNameFor(path_);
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
      if (errno == EPIPE) throw OutputClosed();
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
  if (replaces_) {
    // The file keeps its owner (where this process may give it) and its
    // permission bits; the owner first, as a change of owner clears the
    // set-id bits.
    if (fchown(fd_, replaced_.st_uid, replaced_.st_gid) != 0 &&
        fchown(fd_, static_cast<uid_t>(-1), replaced_.st_gid) != 0) {
      // Neither is ours to give: the file becomes the user's, as when any
      // tool writes a new file in its place.
    }
    fchmod(fd_, replaced_.st_mode & 07777);
  } else {
    // mkstemp creates the file for its owner only; give it the mode any
    // new file gets.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd_, 0666 & ~mask);
  }
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) throw CliError(SystemMessage("cannot write " + name_, errno));
  if (rename(temp_path_.c_str(), path_.c_str()) != 0) throw CliError(SystemMessage("cannot write " + name_, errno));
  committed_ = true;
  ReleaseTemp();
}

}  // namespace strovex_cli
