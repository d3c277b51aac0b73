#include "io.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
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

// The signals whose default action ends the process and that a handler
// may catch, but for the faults (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP,
// SIGSYS) that a handler of a sanitizer build reports, and SIGPIPE, which
// the tool ignores while it writes (see cli.cpp). Real-time signals, which
// end the process too, are added by ForEachTerminatingSignal.
constexpr int kTerminatingSignals[] = {
    SIGHUP,    SIGINT, SIGQUIT, SIGABRT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

template <typename F>
void ForEachTerminatingSignal(F f) {
  for (int sig : kTerminatingSignals) f(sig);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) f(sig);
#endif
}

// Blocks the terminating signals while it exists, so that a step that
// names a file and the record of that name happen as one: a signal that
// arrives meanwhile is handled (or ends the process) afterwards.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    ForEachTerminatingSignal([&set](int sig) { sigaddset(&set, sig); });
    held_ = pthread_sigmask(SIG_BLOCK, &set, &old_) == 0;
  }
  ~SignalsHeld() {
    if (held_) pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
  bool held_ = false;
};

// The named temporary output file, removed by the signal handler when the
// run is interrupted. One output per process.
char g_temp_path[4096];
std::atomic<bool> g_temp_active{false};

void RemoveTempAndDie(int sig) {
  if (g_temp_active.load()) unlink(g_temp_path);
  signal(sig, SIG_DFL);
  raise(sig);
}

// Installs RemoveTempAndDie for every terminating signal whose action is
// the default. One the process was started with ignored (nohup's SIGHUP,
// the SIGINT a shell's background job ignores) stays ignored, and one a
// caller has given a handler of its own keeps it.
void InstallSignalHandlers() {
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = RemoveTempAndDie;
  sigemptyset(&sa.sa_mask);
  ForEachTerminatingSignal([&sa](int sig) {
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) != 0) return;
    if ((old.sa_flags & SA_SIGINFO) == 0 && old.sa_handler == SIG_DFL) sigaction(sig, &sa, nullptr);
  });
}

// Records `path` for the handler; call with the signals held.
void GuardTemp(const std::string& path) {
  if (path.size() >= sizeof(g_temp_path)) return;
  memcpy(g_temp_path, path.c_str(), path.size() + 1);
  g_temp_active.store(true);
}

void ReleaseTemp() { g_temp_active.store(false); }

// Random letters in place of the trailing X's of `name`.
std::string WithRandomSuffix(std::string name) {
  static std::atomic<uint64_t> counter{0};
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  uint64_t x = (static_cast<uint64_t>(ts.tv_nsec) << 20) ^ static_cast<uint64_t>(ts.tv_sec) ^
               (static_cast<uint64_t>(getpid()) << 40) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (size_t i = name.size(); i > 0 && name[i - 1] == 'X'; --i) {
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 29;
    name[i - 1] = kLetters[x % (sizeof kLetters - 1)];
  }
  return name;
}

// A file without a name in `dir` (O_TMPFILE), or -1 with errno set.
// EOPNOTSUPP where it cannot be linked into place later.
int OpenUnnamed(const std::string& dir) {
#ifdef O_TMPFILE
  const int fd = open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  // It is linked by its /proc/self/fd name (or, with the privilege for
  // it, by AT_EMPTY_PATH): without /proc, a named file is safer.
  char proc[64];
  snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  if (access(proc, F_OK) != 0 && geteuid() != 0) {
    close(fd);
    errno = EOPNOTSUPP;
    return -1;
  }
  return fd;
#else
  (void)dir;
  errno = EOPNOTSUPP;
  return -1;
#endif
}

// Errors of OpenUnnamed after which a named temporary file may work: a
// file system without O_TMPFILE, a kernel that does not know the flag.
bool UnnamedUnsupported(int error_number) {
  return error_number == EOPNOTSUPP || error_number == EISDIR || error_number == EINVAL || error_number == ENOTSUP;
}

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
      throw MalformedInput(what + ": the input ends inside it");
    }
    const uint8_t* start = buffer_.data() + begin_;
    const void* nl = memchr(start, '\n', end_ - begin_);
    const size_t take = nl ? static_cast<size_t>(static_cast<const uint8_t*>(nl) - start) : end_ - begin_;
    if (taken + line->size() + take > max)
      throw MalformedInput(what + ": longer than " + std::to_string(max) + " bytes");
    line->append(reinterpret_cast<const char*>(start), take);
    begin_ += take;
    if (nl) {
      ++begin_;
      return true;
    }
  }
}

ByteSink::ByteSink(const std::string& path, const ByteSource* input, OutputTemporary temporary)
    : path_(path), buffer_(kBufferSize) {
  struct stat st;
  if (path == "-") {
    name_ = "standard output";
    fd_ = 1;
    if (fstat(fd_, &st) == 0 && input != nullptr && input->IsSameFile(st) && !S_ISCHR(st.st_mode))
      throw CliError(std::string("standard output is ") +
                     (input->IsStandardInput() ? "the file standard input reads" : "the input file " + input->name()) +
                     "; writing it would destroy the input (give another OUTPUT)");
    if (isatty(fd_)) throw CliError("not writing binary video to a terminal (redirect standard output or name a file)");
    return;
  }
  name_ = Quoted(path);
  path_ = FollowLinks(path, name_);
  const bool exists = stat(path_.c_str(), &st) == 0;
  if (exists && input != nullptr && input->IsSameFile(st) && !S_ISCHR(st.st_mode))
    throw CliError(name_ + (input->IsStandardInput() ? " is the file standard input reads" : " is the input file") +
                   "; writing it would destroy the input (give another OUTPUT)");
  if (exists && S_ISDIR(st.st_mode)) throw CliError(SystemMessage("cannot write " + name_, EISDIR));
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or a named pipe (/dev/null, a FIFO to an encoder) is written
    // as it is: a file put in its place would replace the node itself.
    fd_ = open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) throw CliError(SystemMessage("cannot write " + name_, errno));
    mode_ = Mode::kDevice;
    if (isatty(fd_)) throw CliError("not writing binary video to a terminal (" + name_ + ")");
    return;
  }
  if (exists) {
    // Replacing a file the user may not write would replace it all the
    // same (the directory allows it); refuse, as writing it would.
    if (faccessat(AT_FDCWD, path_.c_str(), W_OK, AT_EACCESS) != 0)
      throw CliError(SystemMessage("cannot write " + name_, errno));
    replaces_ = true;
    replaced_ = st;
  }
  int error = EOPNOTSUPP;
  if (temporary == OutputTemporary::kUnnamedWherePossible) {
    fd_ = OpenUnnamed(DirectoryOf(path_));
    if (fd_ >= 0) {
      mode_ = Mode::kUnnamed;
      return;
    }
    error = errno;
  }
  if (UnnamedUnsupported(error)) {
    InstallSignalHandlers();
    std::string temp = TempNameFor(path_);
    // The file and the handler's record of it come into being together.
    SignalsHeld held;
    fd_ = mkstemp(&temp[0]);
    if (fd_ >= 0) {
      temp_path_ = temp;
      mode_ = Mode::kNamed;
      GuardTemp(temp_path_);
      return;
    }
    error = errno;
  }
  if (exists && (error == EACCES || error == EPERM)) {
    // The directory takes no new file: the file itself is written, as
    // any tool that opens it for writing would.
    fd_ = open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd_ < 0) throw CliError(SystemMessage("cannot write " + name_, errno));
    mode_ = Mode::kInPlace;
    if ((st.st_mode & (S_ISUID | S_ISGID)) != 0 && fchmod(fd_, st.st_mode & 01777) != 0) {
      // Not the owner: the kernel clears the bits at the first write.
    }
    return;
  }
  throw CliError(SystemMessage((exists ? "cannot write " : "cannot create ") + name_, error));
}

ByteSink::~ByteSink() {
  if (!committed_) Discard();
  if (mode_ == Mode::kDevice && fd_ >= 0) close(fd_);
}

void ByteSink::Discard() {
  if (mode_ != Mode::kUnnamed && mode_ != Mode::kNamed && mode_ != Mode::kInPlace) return;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (mode_ == Mode::kNamed) {
    unlink(temp_path_.c_str());
    ReleaseTemp();
  }
  mode_ = Mode::kStream;
}

void ByteSink::Fail(int error_number) { throw CliError(SystemMessage("cannot write " + name_, error_number)); }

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
      if (errno == EPIPE) throw OutputClosed(SystemMessage("cannot write " + name_, errno));
      Fail(errno);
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

void ByteSink::SetOwnerAndMode() {
  if (replaces_) {
    // The file keeps its owner (where this process may give it) and its
    // permission bits but the set-id ones: a rewritten program is not
    // trusted as the old one was (the kernel clears them for any writer
    // but root). The owner first, as a change of owner clears them too.
    if (fchown(fd_, replaced_.st_uid, replaced_.st_gid) != 0 &&
        fchown(fd_, static_cast<uid_t>(-1), replaced_.st_gid) != 0) {
      // Neither is ours to give: the file becomes the user's, as when any
      // tool writes a new file in its place.
    }
    fchmod(fd_, replaced_.st_mode & 01777);
  } else if (mode_ == Mode::kNamed) {
    // mkstemp creates the file for its owner only; give it the mode any
    // new file gets (an unnamed file got it when it was opened).
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd_, 0666 & ~mask);
  }
}

// Gives the unnamed file the name path_: directly where no file has it,
// else under a hidden name renamed over the old file, with the signals
// held so that no end of the process between the two leaves the hidden
// name behind.
void ByteSink::LinkIntoPlace() {
  char proc[64];
  snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd_);
  const bool by_proc = access(proc, F_OK) == 0;
  const auto link_as = [&](const std::string& target) {
    return by_proc ? linkat(AT_FDCWD, proc, AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW)
#ifdef AT_EMPTY_PATH
                   : linkat(fd_, "", AT_FDCWD, target.c_str(), AT_EMPTY_PATH);
#else
                   : (errno = EOPNOTSUPP, -1);
#endif
  };
  SignalsHeld held;
  if (!replaces_) {
    if (link_as(path_) == 0) return;
    if (errno != EEXIST) Fail(errno);
    // Another file has taken the name meanwhile: replaced as any would be.
  }
  for (int attempt = 0;; ++attempt) {
    const std::string temp = WithRandomSuffix(TempNameFor(path_));
    if (link_as(temp) == 0) {
      if (rename(temp.c_str(), path_.c_str()) != 0) {
        const int error = errno;
        unlink(temp.c_str());
        Fail(error);
      }
      return;
    }
    if (errno != EEXIST || attempt == 100) Fail(errno);
  }
}

void ByteSink::Commit() {
  Flush();
  if (mode_ == Mode::kStream || mode_ == Mode::kDevice) {
    if (mode_ == Mode::kDevice) {
      const int fd = fd_;
      fd_ = -1;
      if (close(fd) != 0) Fail(errno);
    }
    committed_ = true;
    return;
  }
  if (fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) Fail(errno);
  if (mode_ != Mode::kInPlace) SetOwnerAndMode();
  if (mode_ == Mode::kUnnamed) LinkIntoPlace();
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) Fail(errno);
  if (mode_ == Mode::kNamed) {
    if (rename(temp_path_.c_str(), path_.c_str()) != 0) Fail(errno);
    ReleaseTemp();
  }
  committed_ = true;
}

}  // namespace strovex_cli
