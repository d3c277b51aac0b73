// build/strovex as users run it: every method on small generated clips,
// each output frame compared with a direct call of the library export;
// mixed and raw streams; and the failures, each with its message, its exit
// status and no output file left behind.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <math.h>
#include <poll.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "chroma/adaptive_chroma.h"
#include "cli/font.h"
#include "mocomp/mocomp.h"
#include "strovex.h"
#include "strovex_stream.h"
#include "support/temp_dir.h"
#include "support/y4m_clip.h"

extern char** environ;

namespace strovex_test {
namespace {

struct ToolResult {
  int status = -1;
  std::string out, err;
};

// The argument vector of `all` for posix_spawn and exec, ending in a null
// pointer; the strings stay owned by `all`.
std::vector<char*> ArgvOf(std::vector<std::string>& all) {
  std::vector<char*> argv;
  argv.reserve(all.size() + 1);
  for (std::string& a : all) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  return argv;
}

// Runs the tool with `args`; stdin from `stdin_path` (or /dev/null),
// stdout into `stdout_path` (or a capture file).
ToolResult RunTool(const TempDir& dir, const std::vector<std::string>& args, const std::string& stdin_path = "",
                   const std::string& stdout_path = "") {
  const std::string out_file = stdout_path.empty() ? dir.File(".stdout") : stdout_path;
  const std::string err_file = dir.File(".stderr");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, stdin_path.empty() ? "/dev/null" : stdin_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> all = {STROVEX_CLI_BINARY};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv = ArgvOf(all);
  ToolResult r;
  pid_t pid = 0;
  if (posix_spawn(&pid, STROVEX_CLI_BINARY, &fa, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    if (waitpid(pid, &status, 0) == pid) r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&fa);
  if (stdout_path.empty()) {
    r.out = ReadFile(out_file);
    unlink(out_file.c_str());
  }
  r.err = ReadFile(err_file);
  unlink(err_file.c_str());
  return r;
}

// Runs the tool as RunTool does (stdin /dev/null, stdout and stderr
// captured), in a forked child that calls `setup` just before it starts the
// tool; a `setup` that returns false ends the child with status 126.
ToolResult RunToolWith(const TempDir& dir, const std::vector<std::string>& args, const std::function<bool()>& setup) {
  const std::string out_file = dir.File(".stdout"), err_file = dir.File(".stderr");
  std::vector<std::string> all = {STROVEX_CLI_BINARY};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv = ArgvOf(all);
  const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  const int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  ToolResult r;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (!setup()) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(in);
  close(out);
  close(err);
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid)
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = ReadFile(out_file);
  r.err = ReadFile(err_file);
  unlink(out_file.c_str());
  unlink(err_file.c_str());
  return r;
}

// Writes all of `data` to `fd`; false when the reader has gone. SIGPIPE is
// held on the calling thread meanwhile (a write to a closed pipe then
// fails with EPIPE), and whatever of it is pending is taken off again.
bool WriteAll(int fd, const std::string& data) {
  sigset_t pipe_only, old;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_only, &old);
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  const timespec now = {0, 0};
  while (sigtimedwait(&pipe_only, nullptr, &now) == SIGPIPE) {
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return done == data.size();
}

// The tool running in a forked child: standard input from a pipe the test
// writes to (`feed`), standard output to /dev/null, standard error to
// `err_path`; `setup` runs in the child just before the tool starts.
struct RunningTool {
  pid_t pid = -1;
  int feed = -1;

  RunningTool(
      const std::vector<std::string>& args, const std::string& err_path,
      const std::function<bool()>& setup = [] { return true; }) {
    std::vector<std::string> all = {STROVEX_CLI_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv = ArgvOf(all);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    const int out = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    pid = fork();
    if (pid == 0) {
      dup2(fds[0], 0);
      dup2(out, 1);
      dup2(err, 2);
      if (!setup()) _exit(126);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(fds[0]);
    close(out);
    close(err);
    feed = fds[1];
  }
  ~RunningTool() {
    if (feed >= 0) close(feed);
    if (pid > 0) {
      kill(pid, SIGKILL);
      Wait();
    }
  }
  RunningTool(const RunningTool&) = delete;
  RunningTool& operator=(const RunningTool&) = delete;

  // Whether the tool has a file of `dir` open (its output, named or not),
  // waiting up to five seconds for it.
  bool WaitForOutputIn(const TempDir& dir) const {
    const std::string fd_dir = "/proc/" + std::to_string(pid) + "/fd";
    for (int i = 0; i < 500; ++i) {
      if (DIR* fds = opendir(fd_dir.c_str())) {
        bool found = false;
        while (const dirent* e = readdir(fds)) {
          char target[4096];
          const ssize_t n = readlink((fd_dir + "/" + e->d_name).c_str(), target, sizeof target - 1);
          if (n > 0 && std::string(target, static_cast<size_t>(n)).find(dir.path() + "/") == 0) found = true;
        }
        closedir(fds);
        if (found) return true;
      }
      usleep(10000);
    }
    return false;
  }
  void CloseInput() {
    close(feed);
    feed = -1;
  }
  // The exit status, or 128 + the signal that ended the tool.
  int Wait() {
    int status = 0;
    const pid_t waited = waitpid(pid, &status, 0);
    pid = -1;
    if (waited <= 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
};

// Runs the tool with `input` fed to its standard input through a pipe;
// its standard output is read through another pipe unless an OUTPUT is
// named in `args`.
ToolResult RunToolThroughPipes(const TempDir& logs, const std::vector<std::string>& args, const std::string& input) {
  const std::string err_file = logs.File("piped.stderr");
  int in[2], out[2];
  ToolResult r;
  if (pipe2(in, O_CLOEXEC) != 0) return r;
  if (pipe2(out, O_CLOEXEC) != 0) return r;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addopen(&fa, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> all = {STROVEX_CLI_BINARY};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv = ArgvOf(all);
  pid_t pid = 0;
  const bool started = posix_spawn(&pid, STROVEX_CLI_BINARY, &fa, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&fa);
  close(in[0]);
  close(out[1]);
  std::thread feeder([&] {
    if (started) WriteAll(in[1], input);
    close(in[1]);
  });
  char buf[65536];
  for (;;) {
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    r.out.append(buf, static_cast<size_t>(n));
  }
  feeder.join();
  close(out[0]);
  int status = 0;
  if (started && waitpid(pid, &status, 0) == pid)
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.err = ReadFile(err_file);
  unlink(err_file.c_str());
  return r;
}

// Tasks (threads) of `uid` now running.
int TasksOf(uid_t uid) {
  int tasks = 0;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return -1;
  while (const dirent* e = readdir(proc)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    const std::string status = ReadFile(std::string("/proc/") + e->d_name + "/status");
    const size_t u = status.find("\nUid:"), t = status.find("\nThreads:");
    if (u == std::string::npos || t == std::string::npos) continue;
    if (static_cast<uid_t>(strtoul(status.c_str() + u + 5, nullptr, 10)) == uid) tasks += atoi(status.c_str() + t + 9);
  }
  closedir(proc);
  return tasks;
}

// An unprivileged user to run the tool as when the tests run as root
// (whom permission bits do not stop); otherwise the user running them.
struct Unprivileged {
  uid_t uid = geteuid();
  gid_t gid = getegid();
  // No one else runs as this user.
  bool exclusive = false;
  Unprivileged() {
    if (geteuid() != 0) return;
    const passwd* pw = getpwnam("nobody");
    uid = pw ? pw->pw_uid : 65534;
    gid = pw ? pw->pw_gid : 65534;
  }
  // As root: a user of its own, whom no account names and no process
  // runs as, so that nothing else counts against its limits. (Other tests
  // run the tool as "nobody" at the same time.) Otherwise the user running
  // the tests, as above.
  static Unprivileged Idle() {
    Unprivileged user;
    if (geteuid() != 0) return user;
    for (uid_t candidate = 40000 + static_cast<uid_t>(getpid()) % 20000;; ++candidate) {
      if (getpwuid(candidate) == nullptr && TasksOf(candidate) == 0) {
        user.uid = candidate;
        user.gid = candidate;
        user.exclusive = true;
        return user;
      }
    }
  }
  // Gives `dir` to the user, so that the tool may write in it.
  void Own(const TempDir& dir) const {
    if (geteuid() == 0) {
      EXPECT_EQ(chown(dir.path().c_str(), uid, gid), 0);
    }
  }
  // In the child: becomes the user.
  bool Become() const {
    if (geteuid() != 0) return true;
    return setgroups(0, nullptr) == 0 && setgid(gid) == 0 && setuid(uid) == 0;
  }
};

// --- The expected output, from direct calls of the exports. ---

struct Geo {
  bool is422;
  int32_t width, height;
  // Of the stream's frames: chroma planes half the size, rounded up.
  int32_t ChromaWidth() const { return (width + 1) / 2; }
  int32_t ChromaHeight() const { return is422 ? height : (height + 1) / 2; }
  size_t Bytes() const {
    return static_cast<size_t>(width) * height + 2 * static_cast<size_t>(ChromaWidth()) * ChromaHeight();
  }
  // Of the library picture the tool makes: even width, and for 4:2:0 even
  // height.
  int32_t PictureWidth() const { return width + width % 2; }
  int32_t PictureHeight() const { return is422 ? height : height + height % 2; }
};

// Stream planes to the library's layout and back. A frame of odd size
// becomes the even picture with its last luma column and line repeated.
std::string ToLibrary(const Geo& g, const std::string& frame) {
  const size_t w = static_cast<size_t>(g.width), h = static_cast<size_t>(g.height), luma = w * h;
  const size_t pw = static_cast<size_t>(g.PictureWidth()), ph = static_cast<size_t>(g.PictureHeight());
  const size_t cw = static_cast<size_t>(g.ChromaWidth()), ch = static_cast<size_t>(g.ChromaHeight());
  // An added line below an odd height continues its own field: it repeats
  // the line two above it (the one line of a picture of height 1).
  auto y_at = [&](size_t x, size_t y) {
    const size_t line = y < h ? y : (h >= 3 ? h - 2 : h - 1);
    return frame[line * w + std::min(x, w - 1)];
  };
  std::string picture;
  if (!g.is422) {
    for (size_t y = 0; y < ph; ++y)
      for (size_t x = 0; x < pw; ++x) picture += y_at(x, y);
    return picture + frame.substr(luma);
  }
  for (size_t y = 0; y < ph; ++y)
    for (size_t x = 0; x < pw; ++x) {
      picture += y_at(x, y);
      picture += frame[luma + (x % 2) * cw * ch + y * cw + x / 2];
    }
  return picture;
}

std::string FromLibrary(const Geo& g, const std::string& picture) {
  const size_t w = static_cast<size_t>(g.width), h = static_cast<size_t>(g.height), luma = w * h;
  const size_t pw = static_cast<size_t>(g.PictureWidth()), ph = static_cast<size_t>(g.PictureHeight());
  const size_t cw = static_cast<size_t>(g.ChromaWidth()), ch = static_cast<size_t>(g.ChromaHeight());
  std::string frame(g.Bytes(), '\0');
  for (size_t y = 0; y < h; ++y)
    for (size_t x = 0; x < w; ++x) frame[y * w + x] = picture[(y * pw + x) * (g.is422 ? 2 : 1)];
  if (!g.is422) return frame.replace(luma, std::string::npos, picture.substr(pw * ph));
  for (size_t y = 0; y < h; ++y)
    for (size_t x = 0; x < pw; ++x) frame[luma + (x % 2) * cw * ch + y * cw + x / 2] = picture[(y * pw + x) * 2 + 1];
  return frame;
}

using Export = std::function<void(const uint8_t* prev, const uint8_t* src, uint8_t* dst, int32_t w, int32_t h,
                                  int32_t top, int32_t packed, int32_t comb, int32_t edge)>;

struct DirectMethod {
  const char* name;
  Export call;
};

const std::vector<DirectMethod>& DirectMethods() {
  static const std::vector<DirectMethod> methods = {
      {"double", [](const uint8_t*, const uint8_t* s, uint8_t* d, int32_t w, int32_t h, int32_t top, int32_t packed,
                    int32_t, int32_t) { DoubleLine_Deinterlace(s, d, w, h, w, top, packed); }},
      {"blend", [](const uint8_t*, const uint8_t* s, uint8_t* d, int32_t w, int32_t h, int32_t top, int32_t packed,
                   int32_t, int32_t) { Blending_Deinterlace(s, d, w, h, w, top, packed); }},
      {"sixtap", [](const uint8_t*, const uint8_t* s, uint8_t* d, int32_t w, int32_t h, int32_t top, int32_t packed,
                    int32_t, int32_t) { Simple_Deinterlace(s, d, w, h, w, top, packed); }},
      {"motion", [](const uint8_t* p, const uint8_t* s, uint8_t* d, int32_t w, int32_t h, int32_t top, int32_t packed,
                    int32_t, int32_t) { DeinterlaceBasedMotion(p, s, d, w, h, top, w, packed); }},
      {"area", [](const uint8_t*, const uint8_t* s, uint8_t* d, int32_t w, int32_t h, int32_t top, int32_t packed,
                  int32_t comb, int32_t edge) { AreaBasedDeinterlace(s, d, edge, w, h, comb, w, top, packed); }},
  };
  return methods;
}

struct Case {
  Geo geo;
  const char* tag;  // interlace tag of the stream, "" for none
  std::vector<std::string> options;
  std::vector<std::string> frame_lines;  // for mixed streams
};

struct Expectation {
  bool field_rate = false;
  int field = 0;       // 1 top, 2 bottom, 0 auto
  int chroma_fix = 0;  // 1 --chroma-fix, -1 --no-chroma-fix, 0 the default
  int32_t comb = strovex_stream_param(strovex_stream_find_param("comb-threshold"))->default_value;
  int32_t edge = strovex_stream_param(strovex_stream_find_param("edge-weight"))->default_value;
};

Expectation ReadOptions(const std::vector<std::string>& options) {
  Expectation e;
  for (size_t i = 0; i < options.size(); ++i) {
    const std::string& o = options[i];
    if (o == "--rate") e.field_rate = options[i + 1] == "field";
    if (o == "--field") e.field = options[i + 1] == "top" ? 1 : options[i + 1] == "bottom" ? 2 : 0;
    if (o == "--chroma-fix") e.chroma_fix = 1;
    if (o == "--no-chroma-fix") e.chroma_fix = -1;
    if (o == "--comb-threshold") e.comb = std::stoi(options[i + 1]);
    if (o == "--edge-weight") e.edge = std::stoi(options[i + 1]);
  }
  return e;
}

// What the tool promises, frame by frame.
std::vector<std::string> ExpectedFrames(const DirectMethod& m, const Case& c, const std::vector<std::string>& input) {
  const Expectation e = ReadOptions(c.options);
  const Geo& g = c.geo;
  const std::string tag = c.tag;
  std::vector<std::string> pictures;
  pictures.reserve(input.size());
  for (const std::string& f : input) pictures.push_back(ToLibrary(g, f));
  std::vector<std::string> out;
  for (size_t i = 0; i < input.size(); ++i) {
    bool interlaced = tag != "p" || e.field != 0;
    bool top_first = tag != "b";
    if (tag == "m") {
      const std::string& line = c.frame_lines[i];
      const size_t at = line.find(" I");
      interlaced = at == std::string::npos || line[at + 3] == 'i';
      top_first = at == std::string::npos || (line[at + 2] != 'b' && line[at + 2] != 'B');
    }
    if (e.field != 0) top_first = e.field == 1;
    const int copies = e.field_rate ? 2 : 1;
    if (!interlaced) {
      for (int k = 0; k < copies; ++k) out.push_back(input[i]);
      continue;
    }
    const std::string& prev = pictures[i > 0 ? i - 1 : (input.size() > 1 ? 1 : 0)];
    for (int k = 0; k < copies; ++k) {
      const int32_t top = ((k == 0) == top_first) ? 1 : 0;
      std::string dst = pictures[i];  // the tool starts each output from its input
      auto* d = reinterpret_cast<uint8_t*>(&dst[0]);
      const int32_t w = g.PictureWidth(), h = g.PictureHeight();
      m.call(reinterpret_cast<const uint8_t*>(prev.data()), reinterpret_cast<const uint8_t*>(pictures[i].data()), d, w,
             h, top, g.is422 ? 1 : 0, e.comb, e.edge);
      if (e.chroma_fix > 0) {
        ChromaCorrection(d, d, w, h, w, top, g.is422 ? 1 : 0);
      } else if (e.chroma_fix == 0 && !g.is422 && std::string(m.name) != "blend") {
        // By default 4:2:0 chroma takes the adaptive chroma step after
        // every method but blending (its bytes are checked by its own
        // tests). It compares with the frame before; the first frame with
        // the frame after, which it waits for (in a stream of one frame
        // with none: its chroma stays woven).
        using strovex_stream::NeighbourTime;
        const bool waits = input.size() > 1;
        const NeighbourTime near = i > 0 ? NeighbourTime::Before : (waits ? NeighbourTime::After : NeighbourTime::None);
        const std::string& neighbour = pictures[i > 0 ? i - 1 : (waits ? 1 : 0)];
        strovex_stream::AdaptiveChroma({reinterpret_cast<const uint8_t*>(pictures[i].data()),
                                        reinterpret_cast<const uint8_t*>(neighbour.data()), d, w, h, w, top == 1,
                                        k == 0, near});
      }
      out.push_back(FromLibrary(g, dst));
    }
  }
  return out;
}

std::string HeaderFor(const Case& c, int rate) {
  std::string h = "YUV4MPEG2 W" + std::to_string(c.geo.width) + " H" + std::to_string(c.geo.height) + " F" +
                  std::to_string(rate) + ":1";
  if (*c.tag) h += std::string(" I") + c.tag;
  return h + " A1:1" + (c.geo.is422 ? " C422" : " C420jpeg") + " Xtool=test";
}

std::vector<Case> Cases() {
  // 96 wide takes the SSE2 paths, 72 the MMX paths, 50 the portable paths.
  const Geo planar{false, 96, 64}, planar_mmx{false, 72, 48}, planar_odd{false, 50, 36};
  const Geo packed{true, 96, 64}, packed_mmx{true, 72, 48}, packed_odd{true, 34, 37};
  std::vector<Case> cases = {
      {planar, "t", {}, {}},
      {planar_mmx, "b", {}, {}},
      {planar_odd, "", {"-j", "1"}, {}},
      {packed, "t", {"-j", "3"}, {}},
      {packed_mmx, "b", {}, {}},
      {packed_odd, "?", {}, {}},
      // Odd sizes, extended to an even picture and cropped again.
      {Geo{false, 35, 23}, "t", {}, {}},
      {Geo{false, 33, 24}, "b", {"--rate", "field"}, {}},
      {Geo{false, 32, 17}, "t", {"-j", "2"}, {}},
      {Geo{true, 33, 10}, "t", {}, {}},
      {Geo{false, 1, 1}, "t", {}, {}},
      // Pictures below the sizes some paths are defined for.
      {Geo{false, 4, 2}, "t", {}, {}},
      {Geo{true, 2, 3}, "b", {"--rate", "field"}, {}},
      {planar, "t", {"--rate", "field"}, {}},
      {packed, "b", {"--rate", "field", "-j", "2"}, {}},
      {planar, "t", {"--field", "bottom"}, {}},
      {packed_mmx, "b", {"--field", "top", "--rate", "field"}, {}},
      {planar, "p", {}, {}},
      {packed, "p", {"--field", "top"}, {}},
      {planar, "m", {"--rate", "field"}, {"FRAME Itii", "FRAME Itpp Xa=1", "FRAME Ibii", "FRAME", "FRAME IBi?"}},
      {packed_mmx, "m", {"--field", "bottom"}, {"FRAME Ibii", "FRAME I1pp", "FRAME Itii", "FRAME Ttii", "FRAME Itii"}},
  };
  cases.push_back({planar, "t", {"--chroma-fix"}, {}});
  cases.push_back({packed, "b", {"--chroma-fix", "--rate", "field"}, {}});
  cases.push_back({planar_mmx, "b", {"--no-chroma-fix", "--rate", "field"}, {}});
  cases.push_back({packed, "t", {"--no-chroma-fix"}, {}});
  return cases;
}

TEST(CliBinary, EveryMethodGivesTheLibrarysFrames) {
  TempDir dir;
  ASSERT_FALSE(DirectMethods().empty());
  int index = 0;
  for (const DirectMethod& m : DirectMethods()) {
    std::vector<Case> cases = Cases();
    if (std::string(m.name) == "area") {
      cases.push_back({Geo{false, 96, 64}, "t", {"--comb-threshold", "0", "--edge-weight", "0"}, {}});
      cases.push_back({Geo{true, 72, 48}, "b", {"--comb-threshold", "300", "--edge-weight", "40000"}, {}});
    }
    for (const Case& c : cases) {
      const std::vector<std::string> frames =
          MakeStreamFrames(c.geo.is422, c.geo.width, c.geo.height, 5, static_cast<uint64_t>(++index));
      std::vector<std::string> lines = c.frame_lines;
      std::string description = std::string(m.name) + " on " + HeaderFor(c, 25) + " with";
      for (const std::string& o : c.options) description += " " + o;
      SCOPED_TRACE(description);
      // The tool's own frame lines: with the parameters that pass through.
      if (lines.empty()) lines.assign(frames.size(), "FRAME Xk=v");
      const std::string in = dir.File("in.y4m"), out = dir.File("out.y4m");
      WriteFile(in, MakeY4m(HeaderFor(c, 25), frames, lines));
      std::vector<std::string> args = {"-m", m.name};
      args.insert(args.end(), c.options.begin(), c.options.end());
      args.push_back(in);
      args.push_back(out);
      const ToolResult r = RunTool(dir, args);
      ASSERT_EQ(r.status, 0) << r.err;
      if (std::string(c.tag) != "p" || !c.options.empty()) {
        EXPECT_EQ(r.err, "") << "a run whose standard error is no terminal prints nothing";
      }
      const SplitStream s = SplitY4m(ReadFile(out), c.geo.Bytes());
      ASSERT_EQ(s.error, "");
      const Expectation e = ReadOptions(c.options);
      std::string header = HeaderFor(c, e.field_rate ? 50 : 25);
      if (*c.tag) {
        header.replace(header.find(std::string(" I") + c.tag), 3, " Ip");
      } else {
        header += " Ip";
      }
      EXPECT_EQ(s.header, header);
      const std::vector<std::string> expected = ExpectedFrames(m, c, frames);
      ASSERT_EQ(s.frames.size(), expected.size());
      for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(s.frames[i] == expected[i]) << "output frame " << i << " differs";
        std::string line = lines[i / (e.field_rate ? 2 : 1)];
        const size_t at = line.find(" I");
        if (at != std::string::npos) line.erase(at, 5);
        EXPECT_EQ(s.frame_lines[i], line) << "output frame " << i;
      }
    }
  }
}

// The tool's mocomp is the stream library's call on each frame and its
// neighbours (none before the first, none after the last): a pan, so that
// the vectors and the order of the frames matter, in 4:2:0 at frame rate
// and in packed 4:2:2 bottom first at field rate.
TEST(CliBinary, MocompGivesTheLibrarysFrames) {
  TempDir dir;
  struct MocompCase {
    Geo geo;
    const char* tag;
    bool field_rate;
  };
  for (const MocompCase& c : {MocompCase{Geo{false, 96, 64}, "t", false}, MocompCase{Geo{true, 96, 64}, "b", true}}) {
    SCOPED_TRACE(c.geo.is422 ? "4:2:2 bottom first, field rate" : "4:2:0 top first, frame rate");
    const size_t w = static_cast<size_t>(c.geo.width), h = static_cast<size_t>(c.geo.height);
    const size_t cw = static_cast<size_t>(c.geo.ChromaWidth()), ch = static_cast<size_t>(c.geo.ChromaHeight());
    std::vector<std::string> frames;
    for (size_t i = 0; i < 4; ++i) {
      // Texture moving 3 samples right and 1 line down per frame.
      std::string f(c.geo.Bytes(), '\0');
      auto texture = [&](size_t x, size_t y) {
        const size_t u = x + 64 - 3 * i, v = y + 16 - i;
        return static_cast<char>(((u * 37) ^ (v * 23) ^ ((u / 5) * (v / 3))) & 0xff);
      };
      for (size_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x) f[y * w + x] = texture(x, y);
      for (size_t p = 0; p < 2; ++p)
        for (size_t y = 0; y < ch; ++y)
          for (size_t x = 0; x < cw; ++x)
            f[w * h + p * cw * ch + y * cw + x] = static_cast<char>(texture(2 * x + p, y) / 2 + 64);
      frames.push_back(f);
    }
    const std::string header = HeaderFor(Case{c.geo, c.tag, {}, {}}, 25);
    WriteFile(dir.File("in.y4m"), MakeY4m(header, frames));
    std::vector<std::string> args = {"-m", "mocomp"};
    if (c.field_rate) args.insert(args.end(), {"--rate", "field"});
    args.insert(args.end(), {dir.File("in.y4m"), "-"});
    const ToolResult r = RunTool(dir, args);
    ASSERT_EQ(r.status, 0) << r.err;
    const SplitStream s = SplitY4m(r.out, c.geo.Bytes());
    ASSERT_EQ(s.error, "");
    const size_t copies = c.field_rate ? 2 : 1;
    ASSERT_EQ(s.frames.size(), frames.size() * copies);
    std::vector<std::string> pictures;
    pictures.reserve(frames.size());
    for (const std::string& f : frames) pictures.push_back(ToLibrary(c.geo, f));
    const bool top_first = std::string(c.tag) == "t";
    strovex_stream::MocompScratch scratch;
    for (size_t i = 0; i < frames.size(); ++i)
      for (size_t k = 0; k < copies; ++k) {
        std::string dst = pictures[i];
        const auto* prev = i > 0 ? reinterpret_cast<const uint8_t*>(pictures[i - 1].data()) : nullptr;
        const auto* next = i + 1 < frames.size() ? reinterpret_cast<const uint8_t*>(pictures[i + 1].data()) : nullptr;
        ASSERT_TRUE(strovex_stream::MocompPicture(prev, reinterpret_cast<const uint8_t*>(pictures[i].data()), next,
                                                  reinterpret_cast<uint8_t*>(&dst[0]), c.geo.width, c.geo.height,
                                                  c.geo.width, ((k == 0) == top_first) ? 1 : 0, k == 0 ? 1 : 0,
                                                  c.geo.is422 ? 1 : 0, &scratch));
        EXPECT_TRUE(s.frames[i * copies + k] == FromLibrary(c.geo, dst)) << "output frame " << i * copies + k;
        EXPECT_FALSE(s.frames[i * copies + k] == frames[i]) << "output frame " << i * copies + k << " is the input";
      }
  }
}

TEST(CliBinary, RawInputGivesWhatTheSameFramesGiveAsY4m) {
  TempDir dir;
  for (const char* format : {"i420", "yuy2"}) {
    SCOPED_TRACE(format);
    const bool is422 = std::string(format) == "yuy2";
    const Geo g{is422, 64, 32};
    const std::vector<std::string> frames = MakeStreamFrames(is422, g.width, g.height, 4, 3);
    std::string raw, y4m_frames;
    for (const std::string& f : frames) raw += is422 ? ToLibrary(g, f) : f;
    WriteFile(dir.File("in.raw"), raw);
    WriteFile(dir.File("in.y4m"),
              MakeY4m(std::string("YUV4MPEG2 W64 H32 F30:1 I? A1:1 ") + (is422 ? "C422" : "C420jpeg"), frames));
    // Raw input on standard input, output on standard output.
    const ToolResult raw_run = RunTool(
        dir, {"-m", "double", "--raw", "64x32", "--format", format, "--fps", "30:1", "-", "-"}, dir.File("in.raw"));
    ASSERT_EQ(raw_run.status, 0) << raw_run.err;
    const ToolResult y4m_run = RunTool(dir, {"-m", "double", dir.File("in.y4m"), "-"});
    ASSERT_EQ(y4m_run.status, 0) << y4m_run.err;
    EXPECT_EQ(raw_run.out.substr(0, raw_run.out.find('\n')),
              std::string("YUV4MPEG2 W64 H32 F30:1 Ip A1:1 ") + (is422 ? "C422" : "C420jpeg"));
    EXPECT_TRUE(raw_run.out == y4m_run.out);
    EXPECT_EQ(SplitY4m(raw_run.out, g.Bytes()).frames.size(), 4u);
  }
}

// 4:2:0 streams of odd width or height (chroma planes rounded up) come out
// in their own size, every kept line as it was: the luma lines of the kept
// field and, with the chroma correction, its chroma lines. Raw i420 input
// of odd size is read the same way.
TEST(CliBinary, OddSizesKeepTheirKeptLines) {
  TempDir dir;
  const Geo sizes[] = {{false, 352, 287}, {false, 351, 288}, {false, 719, 574}};
  for (const Geo& g : sizes) {
    const std::vector<std::string> frames = MakeStreamFrames(false, g.width, g.height, 2, 5);
    const std::string header = "YUV4MPEG2 W" + std::to_string(g.width) + " H" + std::to_string(g.height) + " F25:1";
    WriteFile(dir.File("in.y4m"), MakeY4m(header + " It", frames));
    std::string raw;
    for (const std::string& f : frames) raw += f;
    WriteFile(dir.File("in.yuv"), raw);
    for (const char* method : {"double", "sixtap", "motion", "area"}) {
      SCOPED_TRACE(header + " -m " + method);
      const ToolResult r = RunTool(dir, {"-m", method, dir.File("in.y4m"), "-"});
      ASSERT_EQ(r.status, 0) << r.err;
      const SplitStream s = SplitY4m(r.out, g.Bytes());
      ASSERT_EQ(s.error, "");
      EXPECT_EQ(s.header, header + " Ip");
      ASSERT_EQ(s.frames.size(), frames.size());
      const size_t w = static_cast<size_t>(g.width), luma = w * g.height;
      const size_t cw = static_cast<size_t>(g.ChromaWidth()), ch = static_cast<size_t>(g.ChromaHeight());
      for (size_t i = 0; i < frames.size(); ++i) {
        for (size_t y = 0; y < static_cast<size_t>(g.height); y += 2)
          ASSERT_EQ(s.frames[i].substr(y * w, w), frames[i].substr(y * w, w)) << "frame " << i << " luma line " << y;
        for (size_t plane = 0; plane < 2; ++plane)
          for (size_t y = 0; y < ch; y += 2) {
            const size_t at = luma + (plane * ch + y) * cw;
            ASSERT_EQ(s.frames[i].substr(at, cw), frames[i].substr(at, cw))
                << "frame " << i << " chroma plane " << plane << " line " << y;
          }
      }
      if (std::string(method) == "double") {
        const ToolResult from_raw = RunTool(
            dir,
            {"-m", method, "--raw", std::to_string(g.width) + "x" + std::to_string(g.height), dir.File("in.yuv"), "-"});
        ASSERT_EQ(from_raw.status, 0) << from_raw.err;
        EXPECT_TRUE(SplitY4m(from_raw.out, g.Bytes()).frames == s.frames);
      }
    }
  }
}

// Writing the output over the input would destroy it before it is read:
// the same file under any name, and standard output opened on it, are
// refused and leave the input as it was.
TEST(CliBinary, OutputThatIsTheInputIsRefused) {
  TempDir dir;
  const std::string in = dir.File("in.y4m");
  const std::string stream = MakeY4m("YUV4MPEG2 W32 H16 It", MakeStreamFrames(false, 32, 16, 2, 3));
  WriteFile(in, stream);
  ASSERT_EQ(symlink("in.y4m", dir.File("link.y4m").c_str()), 0);
  ASSERT_EQ(link(in.c_str(), dir.File("hard.y4m").c_str()), 0);
  const std::vector<std::string> files = {"hard.y4m", "in.y4m", "link.y4m"};
  auto stdout_on = [](const std::string& path) {
    return [path] {
      const int fd = open(path.c_str(), O_WRONLY);  // no O_TRUNC: a shell's 1<>in.y4m
      return fd >= 0 && dup2(fd, 1) == 1;
    };
  };
  auto stdin_from = [](const std::string& path) {
    return [path] {
      const int fd = open(path.c_str(), O_RDONLY);
      return fd >= 0 && dup2(fd, 0) == 0;
    };
  };
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::function<bool()> setup;
    std::string message;
  } cases[] = {
      {"the same name", {in, in}, [] { return true; }, "'" + in + "' is the input file"},
      {"a symbolic link to it",
       {in, dir.File("link.y4m")},
       [] { return true; },
       "'" + dir.File("link.y4m") + "' is the input file"},
      {"a hard link to it", {dir.File("hard.y4m"), in}, [] { return true; }, "'" + in + "' is the input file"},
      {"standard output on it", {in, "-"}, stdout_on(in), "standard output is the input file '" + in + "'"},
      {"standard input from it",
       {"-", dir.File("link.y4m")},
       stdin_from(in),
       "'" + dir.File("link.y4m") + "' is the file standard input reads"},
      {"standard input and output on it",
       {"-", "-"},
       [&] { return stdin_from(in)() && stdout_on(in)(); },
       "standard output is the file standard input reads"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"-m", "double"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolResult r = RunToolWith(dir, args, c.setup);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("would destroy the input"), std::string::npos) << r.err;
    EXPECT_TRUE(ReadFile(in) == stream);
    EXPECT_EQ(dir.List(), files);
  }
}

// An existing output is replaced as a careful tool replaces it: a symbolic
// link is written through to the file it names, the file keeps its
// permission bits and owner, and a name as long as the directory allows
// still leaves room for the temporary file.
TEST(CliBinary, ReplacingAnExistingOutput) {
  TempDir dir;
  const std::string in = dir.File("in.y4m");
  WriteFile(in, MakeY4m("YUV4MPEG2 W32 H16 It", MakeStreamFrames(false, 32, 16, 2, 3)));
  const ToolResult expected = RunTool(dir, {"-m", "double", in, "-"});
  ASSERT_EQ(expected.status, 0) << expected.err;
  auto run = [&](const std::string& out) {
    const ToolResult r = RunTool(dir, {"-m", "double", in, out});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
  };
  {
    SCOPED_TRACE("symbolic links, one to an existing file and one to a new one");
    WriteFile(dir.File("target.y4m"), "old");
    ASSERT_EQ(symlink("target.y4m", dir.File("link.y4m").c_str()), 0);
    ASSERT_EQ(symlink(dir.File("new.y4m").c_str(), dir.File("dangling.y4m").c_str()), 0);
    run(dir.File("link.y4m"));
    run(dir.File("dangling.y4m"));
    struct stat st;
    ASSERT_EQ(lstat(dir.File("link.y4m").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(lstat(dir.File("dangling.y4m").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_TRUE(ReadFile(dir.File("target.y4m")) == expected.out);
    EXPECT_TRUE(ReadFile(dir.File("new.y4m")) == expected.out);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"dangling.y4m", "in.y4m", "link.y4m", "new.y4m", "target.y4m"}));
  }
  for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0604}}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    const std::string out = dir.File("kept.y4m");
    WriteFile(out, "old");
    ASSERT_EQ(chmod(out.c_str(), mode), 0);
    const Unprivileged other;
    if (geteuid() == 0) {
      ASSERT_EQ(chown(out.c_str(), other.uid, other.gid), 0);
    }
    run(out);
    struct stat st;
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
    EXPECT_EQ(st.st_uid, other.uid);
    EXPECT_EQ(st.st_gid, other.gid);
    EXPECT_TRUE(ReadFile(out) == expected.out);
    unlink(out.c_str());
  }
  for (const size_t length : {size_t{240}, size_t{250}, size_t{255}}) {
    SCOPED_TRACE("a name of " + std::to_string(length) + " characters");
    const std::string name = std::string(length - 4, 'n') + ".y4m";
    run(dir.File(name));
    EXPECT_TRUE(ReadFile(dir.File(name)) == expected.out);
    unlink(dir.File(name).c_str());
  }
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"dangling.y4m", "in.y4m", "link.y4m", "new.y4m", "target.y4m"}));
}

// A file the user may not write is not replaced, even where the directory
// would allow it; one the user may write is.
TEST(CliBinary, ReadOnlyOutputIsRefused) {
  TempDir dir;
  const Unprivileged user;
  user.Own(dir);
  const std::string in = dir.File("in.y4m"), out = dir.File("out.y4m");
  WriteFile(in, MakeY4m("YUV4MPEG2 W32 H16 It", MakeStreamFrames(false, 32, 16, 2, 3)));
  WriteFile(out, "old");
  ASSERT_EQ(chmod(out.c_str(), 0444), 0);
  if (geteuid() == 0) {
    ASSERT_EQ(chown(out.c_str(), user.uid, user.gid), 0);
  }
  const ToolResult refused = RunToolWith(dir, {"-m", "double", in, out}, [&] { return user.Become(); });
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "strovex: cannot write '" + out + "': Permission denied\n");
  EXPECT_EQ(ReadFile(out), "old");
  ASSERT_EQ(chmod(out.c_str(), 0644), 0);
  const ToolResult replaced = RunToolWith(dir, {"-m", "double", in, out}, [&] { return user.Become(); });
  EXPECT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_NE(ReadFile(out), "old");
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"in.y4m", "out.y4m"}));
}

// A replaced output drops its setuid and setgid bits, whether it is a new
// file put in place or, in a directory that takes no new file, the old
// file written in place (which the tool says). Run as a user who is not
// root, who owns the file.
TEST(CliBinary, ReplacedOutputDropsSetIdBits) {
  TempDir dir, logs;
  const Unprivileged user;
  const std::string in = logs.File("in.y4m"), out = dir.File("out.y4m");
  WriteFile(in, MakeY4m("YUV4MPEG2 W32 H16 It", MakeStreamFrames(false, 32, 16, 2, 3)));
  ASSERT_EQ(chmod(logs.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(in.c_str(), 0644), 0);
  const ToolResult expected = RunTool(logs, {"-m", "double", in, "-"});
  ASSERT_EQ(expected.status, 0) << expected.err;
  for (const bool in_place : {false, true}) {
    for (const mode_t mode : {mode_t{04755}, mode_t{02755}, mode_t{06775}}) {
      SCOPED_TRACE(std::string(in_place ? "in place" : "a new file") + ", mode " + std::to_string(mode));
      ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
      WriteFile(out, "old");
      if (geteuid() == 0) {
        ASSERT_EQ(chown(out.c_str(), user.uid, user.gid), 0);
        ASSERT_EQ(chown(dir.path().c_str(), user.uid, user.gid), 0);
      }
      ASSERT_EQ(chmod(out.c_str(), mode), 0);
      if (in_place) {
        ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
      }
      const ToolResult r = RunToolWith(logs, {"-m", "double", in, out}, [&] { return user.Become(); });
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, in_place ? "strovex: note: the directory of '" + out +
                                      "' takes no new file: writing the file in place (a failed run leaves it "
                                      "partial)\n"
                                : "");
      struct stat st;
      ASSERT_EQ(stat(out.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, mode & 01777);
      EXPECT_EQ(st.st_uid, user.uid);
      EXPECT_TRUE(ReadFile(out) == expected.out);
      ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
      EXPECT_EQ(dir.List(), std::vector<std::string>{"out.y4m"});
      unlink(out.c_str());
    }
  }
}

// In a directory that takes no new file, a run that fails leaves the
// output it writes in place partial, as the manual says; one that cannot
// write the file is refused and leaves it as it was.
TEST(CliBinary, OutputInAReadOnlyDirectory) {
  TempDir dir, logs;
  const Unprivileged user;
  const std::string in = logs.File("in.y4m"), out = dir.File("out.y4m");
  ASSERT_EQ(chmod(logs.path().c_str(), 0755), 0);
  const std::string good = MakeY4m("YUV4MPEG2 W32 H16 It", MakeStreamFrames(false, 32, 16, 1, 3));
  WriteFile(in, good.substr(0, good.size() - 5));
  ASSERT_EQ(chmod(in.c_str(), 0644), 0);
  WriteFile(out, "old");
  ASSERT_EQ(chmod(out.c_str(), 0644), 0);
  if (geteuid() == 0) {
    ASSERT_EQ(chown(out.c_str(), user.uid, user.gid), 0);
    ASSERT_EQ(chown(dir.path().c_str(), user.uid, user.gid), 0);
  }
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  const ToolResult failed = RunToolWith(logs, {"-q", "-m", "double", in, out}, [&] { return user.Become(); });
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err, "strovex: truncated input: frame 1 has 763 of 768 bytes (5 missing)\n");
  EXPECT_NE(ReadFile(out), "old") << "not written in place";
  ASSERT_EQ(chmod(out.c_str(), 0444), 0);
  const ToolResult refused = RunToolWith(logs, {"-q", "-m", "double", in, out}, [&] { return user.Become(); });
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "strovex: cannot write '" + out + "': Permission denied\n");
  const ToolResult created =
      RunToolWith(logs, {"-q", "-m", "double", in, dir.File("new.y4m")}, [&] { return user.Become(); });
  EXPECT_EQ(created.status, 1);
  EXPECT_EQ(created.err, "strovex: cannot create '" + dir.File("new.y4m") + "': Permission denied\n");
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  EXPECT_EQ(dir.List(), std::vector<std::string>{"out.y4m"});
}

// Binary video is not written to a terminal.
TEST(CliBinary, OutputToATerminalIsRefused) {
  TempDir dir;
  WriteFile(dir.File("in.y4m"), MakeY4m("YUV4MPEG2 W32 H16 It", MakeStreamFrames(false, 32, 16, 2, 3)));
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slave = ptsname(master);
  for (const std::string& output : {std::string("-"), slave}) {
    SCOPED_TRACE(output);
    const ToolResult r = RunToolWith(dir, {"-m", "double", dir.File("in.y4m"), output}, [&] {
      const int fd = open(slave.c_str(), O_RDWR | O_NOCTTY);
      return fd >= 0 && dup2(fd, 1) == 1;
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.find("strovex: not writing binary video to a terminal"), 0u) << r.err;
  }
  // Once no one has the terminal open a read fails (EIO) unless something
  // was written to it.
  ASSERT_EQ(fcntl(master, F_SETFL, O_NONBLOCK), 0);
  char byte;
  EXPECT_LE(read(master, &byte, 1), 0) << "something was written to the terminal";
  close(master);
}

// Under a process limit the tool runs with the threads it is given, and
// without any on the calling thread; -j 1 needs no thread of its own. The
// output is the same every time and no temporary file is left.
TEST(CliBinary, ThreadLimitFallsBackToTheThreadsItGets) {
  TempDir dir;
  const Unprivileged user = Unprivileged::Idle();
  user.Own(dir);
  const std::string in = dir.File("in.y4m"), out = dir.File("out.y4m");
  WriteFile(in, MakeY4m("YUV4MPEG2 W64 H32 It", MakeStreamFrames(false, 64, 32, 12, 3)));
  const ToolResult expected = RunTool(dir, {"-m", "motion", "-j", "3", in, "-"});
  ASSERT_EQ(expected.status, 0) << expected.err;
  // A sanitizer build's leak checker needs a thread of its own at exit,
  // which the limit refuses too: it is left out of these runs.
  const char* asan = getenv("ASAN_OPTIONS");
  const std::string asan_options = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "detect_leaks=0";
  auto limited_to = [&user, &asan_options](rlim_t n) {
    return [&user, &asan_options, n] {
      const rlimit limit = {n, n};
      return setenv("ASAN_OPTIONS", asan_options.c_str(), 1) == 0 && setrlimit(RLIMIT_NPROC, &limit) == 0 &&
             user.Become();
    };
  };
  // Room for no thread at all: the tool is the one task the user may have
  // (a shared user has more already, the tests' own process at least).
  const struct {
    const char* threads;
    std::string err;
  } alone[] = {
      {"1", ""},
      {"100", "strovex: note: ran 1 of 100 threads (the system refused more)\n"},
  };
  for (const auto& c : alone) {
    SCOPED_TRACE(std::string("-j ") + c.threads);
    const ToolResult r = RunToolWith(dir, {"-m", "motion", "-j", c.threads, in, out}, limited_to(1));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_TRUE(ReadFile(out) == expected.out);
    unlink(out.c_str());
    EXPECT_EQ(dir.List(), std::vector<std::string>{"in.y4m"});
  }
  // Room for the writer and two workers of the hundred asked for, beside
  // the user's other tasks (the tool itself is one more).
  const int tasks = TasksOf(user.uid);
  ASSERT_GE(tasks, 0);
  const ToolResult some =
      RunToolWith(dir, {"-m", "motion", "-j", "100", in, out}, limited_to(static_cast<rlim_t>(tasks) + 1 + 3));
  // A shared user's other tasks may start or end meanwhile: a start can
  // leave the tool no room to run.
  if (!user.exclusive && (some.status == 126 || some.status == 127))
    GTEST_SKIP() << "the user's tasks changed while the limit was set: " << some.err;
  EXPECT_EQ(some.status, 0) << some.err;
  const std::string note = "strovex: note: ran ";
  ASSERT_EQ(some.err.substr(0, note.size()), note);
  const int ran = atoi(some.err.c_str() + note.size());
  // With the user's own tasks only the tool's, the count is exact; the
  // tasks of a shared user may end meanwhile and leave more room.
  EXPECT_TRUE(ran >= 1 && ran < 100) << some.err;
  if (user.exclusive) {
    EXPECT_LE(ran, 3) << some.err;
  }
  EXPECT_EQ(some.err.substr(some.err.find(" of ")), " of 100 threads (the system refused more)\n");
  EXPECT_TRUE(ReadFile(out) == expected.out);
  unlink(out.c_str());
  EXPECT_EQ(dir.List(), std::vector<std::string>{"in.y4m"});
}

// Reaching the file size limit (SIGXFSZ) ends the run like the other
// termination signals: by the signal, with no output left. A run started
// with SIGXFSZ ignored gets the write error instead and says so.
TEST(CliBinary, FileSizeLimitLeavesNoOutput) {
  TempDir dir;
  const std::string in = dir.File("in.y4m");
  WriteFile(in, MakeY4m("YUV4MPEG2 W64 H32 It", MakeStreamFrames(false, 64, 32, 40, 3)));
  for (const bool ignored : {false, true}) {
    SCOPED_TRACE(ignored ? "SIGXFSZ ignored" : "SIGXFSZ as it comes");
    const ToolResult r = RunToolWith(dir, {"-m", "double", in, dir.File("out.y4m")}, [ignored] {
      const rlimit limit = {20000, 20000};
      return setrlimit(RLIMIT_FSIZE, &limit) == 0 && signal(SIGXFSZ, ignored ? SIG_IGN : SIG_DFL) != SIG_ERR;
    });
    if (ignored) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "strovex: cannot write '" + dir.File("out.y4m") + "': File too large\n");
    } else {
      EXPECT_EQ(r.status, 128 + SIGXFSZ) << r.err;
    }
    EXPECT_EQ(dir.List(), std::vector<std::string>{"in.y4m"});
  }
}

// A reader that stops early (| head -c 1000) ends the run quietly, by
// SIGPIPE as other filters end; started with SIGPIPE ignored, the tool
// reports the write error instead.
TEST(CliBinary, ClosedPipeDownstreamEndsQuietly) {
  TempDir dir;
  WriteFile(dir.File("in.y4m"), MakeY4m("YUV4MPEG2 W64 H32 It", MakeStreamFrames(false, 64, 32, 300, 3)));
  for (const bool ignored : {false, true}) {
    SCOPED_TRACE(ignored ? "SIGPIPE ignored" : "SIGPIPE as it comes");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_addopen(&fa, 2, dir.File("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> all = {STROVEX_CLI_BINARY, "-m", "double", "-j", "3", dir.File("in.y4m"), "-"};
    std::vector<char*> argv = ArgvOf(all);
    pid_t pid = 0;
    // The tool inherits an ignored disposition; this process writes to no
    // pipe meanwhile.
    const sighandler_t before = signal(SIGPIPE, ignored ? SIG_IGN : SIG_DFL);
    const int spawned = posix_spawn(&pid, STROVEX_CLI_BINARY, &fa, nullptr, argv.data(), environ);
    signal(SIGPIPE, before);
    ASSERT_EQ(spawned, 0);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    char buf[1000];
    size_t got = 0;
    while (got < sizeof buf) {
      const ssize_t n = read(fds[0], buf + got, sizeof buf - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    close(fds[0]);
    EXPECT_EQ(got, sizeof buf);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (ignored) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
      EXPECT_EQ(ReadFile(dir.File("err")), "strovex: cannot write standard output: Broken pipe\n");
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << "status " << status;
      EXPECT_EQ(ReadFile(dir.File("err")), "");
    }
  }
}

struct Failure {
  const char* what;
  std::string input_bytes;  // written to in.y4m unless empty
  std::vector<std::string> args;
  int status;
  std::string message;  // the whole first line of standard error
};

TEST(CliBinary, FailuresSayWhyExitNonzeroAndLeaveNoOutput) {
  TempDir dir;
  const std::string in = dir.File("in.y4m"), out = dir.File("out.y4m");
  const std::string good = MakeY4m("YUV4MPEG2 W32 H16 F25:1 It", MakeStreamFrames(false, 32, 16, 3, 9));
  const std::string good422 = MakeY4m("YUV4MPEG2 W32 H15 It C422", MakeStreamFrames(true, 32, 15, 2, 9));
  const std::vector<Failure> failures = {
      // Input that breaks off before its first whole frame holds nothing
      // to keep, whatever --allow-truncated says.
      {"truncated first frame",
       good.substr(0, good.size() - size_t{2} * (768 + 6) - 1),
       {"-m", "double", "--allow-truncated", in, out},
       1,
       "strovex: truncated input: frame 1 has 767 of 768 bytes (1 missing)"},
      {"truncated 4:2:2 frame",
       good422.substr(0, good422.size() - 960 - 6 - 500),
       {"-m", "double", in, out},
       1,
       "strovex: truncated input: frame 1 has 460 of 960 bytes (500 missing)"},
      {"input ends in the first frame line",
       good.substr(0, good.size() - size_t{3} * (768 + 6) + 3),
       {"-m", "double", in, out},
       1,
       "strovex: frame 1 header: the input ends inside it (all 768 bytes of the frame missing)"},
      {"unsupported colourspace",
       "YUV4MPEG2 W32 H16 C444\nFRAME\n" + std::string(size_t{32} * 16 * 3, 'x'),
       {"-m", "double", in, out},
       1,
       "strovex: unsupported colourspace C444 (supported: 8-bit 4:2:0 as C420, C420jpeg, C420mpeg2, C420paldv or no "
       "tag, and 8-bit C422); convert it first, e.g. with ffmpeg's -pix_fmt yuv420p or yuv422p"},
      {"NTSC DV's 4:1:1",
       "YUV4MPEG2 W720 H480 F30000:1001 Ib A10:11 C411\n",
       {"-m", "double", in, out},
       1,
       "strovex: unsupported colourspace C411 (4:1:1, as NTSC DV decodes to): convert it to 4:2:2 first, e.g. "
       "ffmpeg -i in.dv -pix_fmt yuv422p -f yuv4mpegpipe - | strovex - out.y4m"},
      {"a frame rate with a zero denominator",
       "YUV4MPEG2 W32 H16 F1:0 C420jpeg\n",
       {"-m", "double", in, out},
       1,
       "strovex: malformed stream header: frame rate '1:0' has a zero denominator (F0:0 says the rate is unknown)"},
      {"a frame rate out of range",
       "YUV4MPEG2 W32 H16 F4294967295:1 C420jpeg\n",
       {"-m", "double", in, out},
       1,
       "strovex: malformed stream header: frame rate '4294967295:1' is out of range (each term up to 2147483647)"},
      {"high bit depth",
       "YUV4MPEG2 W32 H16 C420p10\n",
       {"-m", "double", in, out},
       1,
       "strovex: unsupported colourspace C420p10 (supported: 8-bit 4:2:0 as C420, C420jpeg, C420mpeg2, C420paldv or "
       "no tag, and 8-bit C422)"},
      {"malformed header",
       "YUV4MPEG2 W32 Hx16\n",
       {"-m", "double", in, out},
       1,
       "strovex: malformed stream header: height 'x16' is not a number from 1 to 16384"},
      {"not a stream",
       "P6\n32 16\n255\n",
       {"-m", "double", in, out},
       1,
       "strovex: not a YUV4MPEG2 stream (the input does not start with \"YUV4MPEG2 \")"},
      {"garbage for the first frame",
       good.substr(0, good.find("FRAME")) + "GARBAGE\n",
       {"-m", "double", in, out},
       1,
       "strovex: frame 1: expected a FRAME line, found 'GARBAGE'"},
      {"header without end",
       "YUV4MPEG2 W32 H16" + std::string(9000, ' '),
       {"-m", "double", in, out},
       1,
       "strovex: stream header: longer than 8192 bytes"},
      {"a field rate the format cannot hold",
       MakeY4m("YUV4MPEG2 W32 H16 F2147483647:1 It", MakeStreamFrames(false, 32, 16, 1, 9)),
       {"-m", "double", "--rate", "field", in, out},
       1,
       "strovex: the frame rate 2147483647:1 cannot be doubled for --rate field"},
      {"an output header longer than a reader takes",
       MakeY4m("YUV4MPEG2 W32 H16 X" + std::string(8192 - 19, 'x'), MakeStreamFrames(false, 32, 16, 1, 9)),
       {"-m", "double", in, out},
       1,
       "strovex: the output stream header would be 8195 bytes, longer than the 8192 a stream header may have"},
      {"CR LF line ends",
       "YUV4MPEG2 W32 H16 C420jpeg\r\nFRAME\r\n" + std::string(768, 'x'),
       {"-m", "double", in, out},
       1,
       "strovex: malformed stream header: it ends in CR LF (a carriage return before the newline, as a text "
       "conversion leaves); YUV4MPEG2 lines end in a newline alone"},
      {"CR LF after FRAME",
       "YUV4MPEG2 W32 H16 C420jpeg\nFRAME\r\n" + std::string(768, 'x'),
       {"-m", "double", in, out},
       1,
       "strovex: frame 1: the FRAME line ends in CR LF"},
      {"endless zero bytes", "", {"-m", "double", "/dev/zero", out}, 1, "strovex: not a YUV4MPEG2 stream"},
      {"a stream cut inside its magic word",
       "YUV4M",
       {"-m", "double", in, out},
       1,
       "strovex: stream header: the input ends inside it"},
      {"empty y4m input",
       "",
       {"-m", "double", "/dev/null", out},
       1,
       "strovex: empty input: '/dev/null' holds no YUV4MPEG2 stream header"},
      {"empty raw input",
       "",
       {"-m", "double", "--raw", "32x16", "/dev/null", out},
       1,
       "strovex: empty input: '/dev/null' holds no frame"},
      {"a colourspace given twice",
       "YUV4MPEG2 W32 H16 C420jpeg C422\n",
       {"-m", "double", in, out},
       1,
       "strovex: malformed stream header: field C given twice"},
      {"missing file",
       "",
       {"-m", "double", dir.File("missing.y4m"), out},
       1,
       "strovex: cannot open '" + dir.File("missing.y4m") + "': No such file or directory"},
      {"directory as input",
       "",
       {"-m", "double", dir.path(), out},
       1,
       "strovex: cannot read '" + dir.path() + "': Is a directory"},
      {"output directory missing",
       good,
       {"-m", "double", in, dir.File("no/such/out.y4m")},
       1,
       "strovex: cannot create '" + dir.File("no/such/out.y4m") + "': No such file or directory"},
      {"raw input shorter than a frame",
       std::string(5, 'x'),
       {"-m", "double", "--raw", "32x16", in, out},
       1,
       "strovex: truncated input: frame 1 has 5 of 768 bytes (763 missing)"},
      {"unknown method", good, {"-m", "bob", in, out}, 2, "strovex: unknown method 'bob' (methods: "},
      {"unknown option", good, {"--speed", in, out}, 2, "strovex: unknown option '--speed' (see strovex --help)"},
      {"-m without its value before INPUT",
       good,
       {"-m", in, out},
       2,
       "strovex: -m needs a method name before INPUT (methods: "},
      {"--method without its value before INPUT",
       good,
       {"--method", in, out},
       2,
       "strovex: --method needs a method name before INPUT (methods: "},
      {"one file only",
       good,
       {"-m", "double", in},
       2,
       "strovex: needs an INPUT and an OUTPUT (a file or - for each) (see strovex --help)"},
      {"bad thread count",
       good,
       {"-m", "double", "-j", "0", in, out},
       2,
       "strovex: -j needs a whole number from 1 to 256, not '0' (see strovex --help)"},
      {"area setting for another method",
       good,
       {"-m", "double", "--comb-threshold", "5", in, out},
       2,
       "strovex: --comb-threshold applies to -m area only (see strovex --help)"},
      {"edge weight out of range",
       good,
       {"-m", "area", "--edge-weight", "65536", in, out},
       2,
       "strovex: --edge-weight needs a whole number from 0 to 65535, not '65536' (see strovex --help)"},
      {"odd raw yuy2 width",
       std::string(100, 'x'),
       {"-m", "double", "--raw", "33x2", "--format", "yuy2", in, out},
       2,
       "strovex: --format yuy2 needs an even width, not --raw 33x2 (see strovex --help)"},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.what);
    unlink(in.c_str());
    if (!f.input_bytes.empty()) WriteFile(in, f.input_bytes);
    const ToolResult r = RunTool(dir, f.args);
    EXPECT_EQ(r.status, f.status);
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.back(), '\n');
    const std::string first = r.err.substr(0, r.err.find('\n'));
    EXPECT_EQ(first.substr(0, f.message.size()), f.message);
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "more than one line: " << r.err;
    std::vector<std::string> expected_files;
    if (!f.input_bytes.empty()) expected_files.push_back("in.y4m");
    EXPECT_EQ(dir.List(), expected_files) << "a file was left behind";
  }
}

TEST(CliBinary, FailedRunKeepsAnExistingOutputFile) {
  TempDir dir;
  const std::string good = MakeY4m("YUV4MPEG2 W32 H16 It", MakeStreamFrames(false, 32, 16, 1, 4));
  WriteFile(dir.File("in.y4m"), good.substr(0, good.size() - 100));
  WriteFile(dir.File("out.y4m"), "earlier result");
  const ToolResult r = RunTool(dir, {"-m", "double", dir.File("in.y4m"), dir.File("out.y4m")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(ReadFile(dir.File("out.y4m")), "earlier result");
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"in.y4m", "out.y4m"}));
}

// A run stopped by a signal, mid-run, leaves no output file: none named
// yet where the file system has unnamed files (nothing then survives even
// SIGKILL), and otherwise a hidden temporary file that every catchable
// signal removes (the in-process tests cover that one).
TEST(CliBinary, InterruptedRunLeavesNoOutput) {
  TempDir dir, logs;
  const std::string start = MakeY4m("YUV4MPEG2 W32 H16 It", MakeStreamFrames(false, 32, 16, 1, 1));
  for (const int sig : {SIGTERM, SIGXCPU, SIGUSR1, SIGALRM, SIGKILL}) {
    SCOPED_TRACE(strsignal(sig));
    // Without unnamed files here, SIGKILL leaves the hidden temporary file,
    // as the manual says.
    if (sig == SIGKILL && !UnnamedFilesIn(dir)) continue;
    RunningTool tool({"-m", "double", "-", dir.File("out.y4m")}, logs.File("err"));
    ASSERT_GT(tool.pid, 0);
    // A header and one frame; the stream stays open, so the run is still
    // going when it is stopped.
    ASSERT_TRUE(WriteAll(tool.feed, start));
    ASSERT_TRUE(tool.WaitForOutputIn(dir)) << "the tool opened no output";
    kill(tool.pid, sig);
    EXPECT_EQ(tool.Wait(), 128 + sig);
    EXPECT_EQ(dir.List(), std::vector<std::string>{});
  }
}

// A signal the tool was started with ignored stays ignored: the run under
// nohup (SIGHUP) or in a shell's background (SIGINT) that gets it goes on
// to the end and writes the whole output.
TEST(CliBinary, SignalsStartedIgnoredStayIgnored) {
  TempDir dir, logs;
  const std::vector<std::string> frames = MakeStreamFrames(false, 32, 16, 3, 5);
  const std::string whole = MakeY4m("YUV4MPEG2 W32 H16 It", frames);
  const std::string first = MakeY4m("YUV4MPEG2 W32 H16 It", {frames[0]});
  WriteFile(logs.File("in.y4m"), whole);
  const ToolResult expected = RunTool(logs, {"-m", "motion", logs.File("in.y4m"), "-"});
  ASSERT_EQ(expected.status, 0) << expected.err;
  for (const int sig : {SIGHUP, SIGINT}) {
    for (const char* threads : {"1", "4"}) {
      SCOPED_TRACE(std::string(strsignal(sig)) + ", -j " + threads);
      const std::string out = dir.File("out.y4m");
      RunningTool tool({"-m", "motion", "-j", threads, "-", out}, logs.File("err"),
                       [sig] { return signal(sig, SIG_IGN) != SIG_ERR; });
      ASSERT_GT(tool.pid, 0);
      ASSERT_TRUE(WriteAll(tool.feed, first));
      ASSERT_TRUE(tool.WaitForOutputIn(dir)) << "the tool opened no output";
      // The tool waits for input: the signal reaches it before the rest.
      ASSERT_EQ(kill(tool.pid, sig), 0);
      ASSERT_TRUE(WriteAll(tool.feed, whole.substr(first.size()))) << "the tool has gone";
      tool.CloseInput();
      EXPECT_EQ(tool.Wait(), 0) << ReadFile(logs.File("err"));
      EXPECT_TRUE(ReadFile(out) == expected.out);
      unlink(out.c_str());
      EXPECT_EQ(dir.List(), std::vector<std::string>{});
    }
  }
}

// Input that breaks off after good frames (a capture cut off in its last
// frame, a frame header that is not one) gives every complete frame, in
// order, whatever the threads and whether input and output are files or
// pipes; a warning names the frame and what is missing; the status is 1,
// or 0 with --allow-truncated.
TEST(CliBinary, InputThatBreaksOffKeepsEveryCompleteFrame) {
  TempDir dir, logs;
  const std::vector<std::string> frames = MakeStreamFrames(false, 32, 16, 4, 8);
  const std::string header = "YUV4MPEG2 W32 H16 F25:1 It";
  const std::string three = MakeY4m(header, {frames[0], frames[1], frames[2]});
  WriteFile(logs.File("three.y4m"), three);
  const ToolResult expected = RunTool(logs, {"-m", "motion", logs.File("three.y4m"), "-"});
  ASSERT_EQ(expected.status, 0) << expected.err;
  ASSERT_EQ(SplitY4m(expected.out, 768).frames.size(), 3u);
  const struct {
    const char* what;
    std::string input;
    std::string warning;
  } inputs[] = {
      {"a cut-off fourth frame", three + "FRAME\n" + frames[3].substr(0, 500),
       "truncated input: frame 4 has 500 of 768 bytes (268 missing)"},
      {"a cut-off fourth frame header", three + "FRA",
       "frame 4 header: the input ends inside it (all 768 bytes of the frame missing)"},
      {"garbage after the third frame", three + "GARBAGE\n" + frames[3],
       "frame 4: expected a FRAME line, found 'GARBAGE'"},
  };
  const std::string in = dir.File("in.y4m"), out = dir.File("out.y4m");
  for (const auto& input : inputs) {
    WriteFile(in, input.input);
    for (const bool piped_in : {false, true}) {
      for (const bool piped_out : {false, true}) {
        for (const char* threads : {"1", "8"}) {
          for (const bool allowed : {false, true}) {
            SCOPED_TRACE(std::string(input.what) + (piped_in ? ", piped in" : ", from a file") +
                         (piped_out ? ", piped out" : ", to a file") + ", -j " + threads +
                         (allowed ? ", --allow-truncated" : ""));
            std::vector<std::string> args = {"-m", "motion", "-j", threads};
            if (allowed) args.push_back("--allow-truncated");
            args.push_back(piped_in ? "-" : in);
            args.push_back(piped_out ? "-" : out);
            const ToolResult r = piped_in ? RunToolThroughPipes(logs, args, input.input) : RunTool(logs, args);
            EXPECT_EQ(r.status, allowed ? 0 : 1);
            EXPECT_EQ(r.err, "strovex: warning: " + input.warning + "; wrote the 3 complete frames before it" +
                                 (allowed ? "" : " (--allow-truncated accepts this)") + "\n");
            const std::string written = piped_out ? r.out : ReadFile(out);
            EXPECT_TRUE(written == expected.out) << written.size() << " bytes, expected " << expected.out.size();
            unlink(out.c_str());
            EXPECT_EQ(dir.List(), std::vector<std::string>{"in.y4m"});
          }
        }
      }
    }
  }
  // Raw input cut off in its third frame.
  std::string raw = frames[0] + frames[1] + frames[2].substr(0, 5);
  WriteFile(in, raw);
  const ToolResult r = RunTool(logs, {"-m", "double", "--raw", "32x16", in, out});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "strovex: warning: truncated input: frame 3 has 5 of 768 bytes (763 missing); wrote the 2 complete "
            "frames before it (--allow-truncated accepts this)\n");
  EXPECT_EQ(SplitY4m(ReadFile(out), 768).frames.size(), 2u);
  // With -q and --allow-truncated the user expects it: nothing is said.
  const ToolResult quiet = RunTool(logs, {"-q", "--allow-truncated", "-m", "double", "--raw", "32x16", in, out});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
}

// With standard error on a terminal the tool shows its progress: frames
// done of the total (known from the file size), frames per second and the
// time left, on one line rewritten in place.
TEST(CliBinary, ProgressOnATerminal) {
  TempDir dir;
  WriteFile(dir.File("in.y4m"), MakeY4m("YUV4MPEG2 W32 H16 It", MakeStreamFrames(false, 32, 16, 12, 4)));
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slave = ptsname(master);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, slave.c_str(), O_RDWR | O_NOCTTY, 0);
  posix_spawn_file_actions_addclose(&fa, master);
  std::vector<std::string> all = {STROVEX_CLI_BINARY, "-m", "double", dir.File("in.y4m"), dir.File("out.y4m")};
  std::vector<char*> argv = ArgvOf(all);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, STROVEX_CLI_BINARY, &fa, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&fa);
  std::string text;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;  // EIO once the tool has closed the terminal
    text.append(buf, static_cast<size_t>(n));
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
  EXPECT_NE(text.find("\rstrovex: 12/12 frames "), std::string::npos) << text;
  EXPECT_NE(text.find(" fps"), std::string::npos) << text;
  EXPECT_NE(text.find(" left"), std::string::npos) << text;
  EXPECT_EQ(text.back(), '\n');
}

TEST(CliBinary, FullDiskIsAnError) {
  if (!FileExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TempDir dir;
  WriteFile(dir.File("in.y4m"), MakeY4m("YUV4MPEG2 W32 H16 It", MakeStreamFrames(false, 32, 16, 2, 4)));
  const ToolResult r = RunTool(dir, {"-m", "double", dir.File("in.y4m"), "-"}, "", "/dev/full");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "strovex: cannot write standard output: No space left on device\n");
}

// An output path that is a named pipe (or a device such as /dev/null) is
// written through; renaming a finished file over it would replace the node.
TEST(CliBinary, OutputToANamedPipeWritesThroughIt) {
  TempDir dir;
  WriteFile(dir.File("in.y4m"), MakeY4m("YUV4MPEG2 W32 H16 It", MakeStreamFrames(false, 32, 16, 5, 7)));
  const std::string fifo = dir.File("out.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opened read-write so that the open does not wait for the tool and the
  // reader can stop once the tool has exited and the pipe is drained.
  const int fd = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  std::atomic<bool> tool_done{false};
  std::string piped;
  std::thread reader([&] {
    char buf[4096];
    for (;;) {
      pollfd p = {fd, POLLIN, 0};
      const int ready = poll(&p, 1, 50);
      if (ready > 0) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) piped.append(buf, static_cast<size_t>(n));
      } else if (ready == 0 && tool_done.load()) {
        return;
      }
    }
  });
  const ToolResult to_pipe = RunTool(dir, {"-m", "motion", "-j", "3", dir.File("in.y4m"), fifo});
  tool_done.store(true);
  reader.join();
  close(fd);
  const ToolResult to_stdout = RunTool(dir, {"-m", "motion", dir.File("in.y4m"), "-"});
  EXPECT_EQ(to_pipe.status, 0) << to_pipe.err;
  EXPECT_EQ(to_stdout.status, 0) << to_stdout.err;
  EXPECT_FALSE(to_stdout.out.empty());
  EXPECT_TRUE(piped == to_stdout.out) << piped.size() << " bytes through the pipe, " << to_stdout.out.size()
                                      << " to standard output";
  struct stat st;
  ASSERT_EQ(stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"in.y4m", "out.fifo"}));
}

// PSNR of bytes [begin, end) of each frame against the truth of its
// first field.
double Psnr(const std::vector<std::string>& frames, const std::vector<std::string>& truth, size_t begin, size_t end) {
  double sum = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    double sq = 0;
    for (size_t p = begin; p < end; ++p) {
      const double d = static_cast<double>(static_cast<uint8_t>(frames[i][p])) - static_cast<uint8_t>(truth[2 * i][p]);
      sq += d * d;
    }
    sum += sq / static_cast<double>(end - begin);
  }
  const double mse = sum / static_cast<double>(frames.size());
  return mse == 0 ? 99.0 : 10 * log10(255.0 * 255.0 / mse);
}

// The demo's files and table: every built method has a clip and a row
// whose luma and chroma PSNR are what its clip gives against the ground
// truth; with the default chroma handling no method leaves the chroma
// worse than the woven input's.
TEST(CliBinary, DemoWritesClipsSheetAndMeasuredTable) {
  TempDir dir;
  // Only the last component of --out is created.
  const ToolResult refused = RunTool(dir, {"demo", "-q", "--out", dir.File("demo/out")});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "strovex: cannot create directory '" + dir.File("demo/out") + "': No such file or directory\n");
  EXPECT_EQ(dir.List(), std::vector<std::string>{});
  ASSERT_EQ(mkdir(dir.File("demo").c_str(), 0755), 0);
  const ToolResult r = RunTool(dir, {"demo", "-q", "--out", dir.File("demo/out")});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string out_dir = dir.File("demo/out");
  const std::string png = ReadFile(out_dir + "/contact-sheet.png");
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  const int w = 352, h = 288;
  const size_t bytes = static_cast<size_t>(w) * h * 3 / 2;
  const SplitStream truth = SplitY4m(ReadFile(out_dir + "/truth.y4m"), bytes);
  ASSERT_EQ(truth.error, "");
  EXPECT_EQ(truth.header.find("YUV4MPEG2 W352 H288 F50:1 Ip"), 0u);
  const SplitStream input = SplitY4m(ReadFile(out_dir + "/input.y4m"), bytes);
  ASSERT_EQ(input.error, "");
  EXPECT_EQ(input.header.find("YUV4MPEG2 W352 H288 F25:1 It"), 0u);
  ASSERT_EQ(truth.frames.size(), 2 * input.frames.size());
  // The woven input: even lines from one truth picture, odd from the next.
  for (size_t i = 0; i < input.frames.size(); ++i)
    for (int y = 0; y < h; ++y)
      ASSERT_EQ(input.frames[i].substr(static_cast<size_t>(y) * w, w),
                truth.frames[2 * i + y % 2].substr(static_cast<size_t>(y) * w, w))
          << "frame " << i << " line " << y;
  std::vector<std::pair<std::string, std::string>> rows = {{"woven input", "input.y4m"}};
  for (int m = 0; m < strovex_stream_method_count(); ++m)
    rows.emplace_back(strovex_stream_method(m)->name, std::string(strovex_stream_method(m)->name) + ".y4m");
  double woven_chroma = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.first);
    const SplitStream clip = SplitY4m(ReadFile(out_dir + "/" + row.second), bytes);
    ASSERT_EQ(clip.error, "");
    ASSERT_EQ(clip.frames.size(), input.frames.size());
    const std::string prefix = "| " + row.first + " | ";
    const size_t at = r.out.find(prefix);
    ASSERT_NE(at, std::string::npos) << r.out;
    const char* cell = r.out.c_str() + at + prefix.size();
    const double printed = atof(cell);
    const size_t luma = static_cast<size_t>(w) * h;
    EXPECT_NEAR(printed, Psnr(clip.frames, truth.frames, 0, luma), 0.006);
    const char* next = strstr(cell, " | ");
    ASSERT_NE(next, nullptr);
    const double chroma = Psnr(clip.frames, truth.frames, luma, bytes);
    EXPECT_NEAR(atof(next + 3), chroma, 0.006);
    if (row.first == "woven input") {
      woven_chroma = chroma;
    } else {
      EXPECT_GE(chroma, woven_chroma) << "chroma left combed";
    }
  }
}

// The sheet's labels say dB: the font draws upper case as lower case, but
// not B.
TEST(CliBinary, DemoFontKeepsTheBOfDecibel) {
  ASSERT_NE(strovex_cli::Glyph('B'), nullptr);
  ASSERT_NE(strovex_cli::Glyph('b'), nullptr);
  EXPECT_NE(memcmp(strovex_cli::Glyph('B'), strovex_cli::Glyph('b'), strovex_cli::kGlyphHeight), 0);
  EXPECT_EQ(strovex_cli::Glyph('D'), strovex_cli::Glyph('d'));
}

TEST(CliBinary, HelpAndVersion) {
  TempDir dir;
  const ToolResult help = RunTool(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: strovex [options] INPUT OUTPUT"), std::string::npos);
  for (int m = 0; m < strovex_stream_method_count(); ++m)
    EXPECT_NE(help.out.find(std::string("    ") + strovex_stream_method(m)->name + " "), std::string::npos)
        << strovex_stream_method(m)->name;
  EXPECT_NE(help.out.find("       strovex demo [--out DIR] [-q]\n"), std::string::npos);
  // Fits a terminal of 80 columns.
  size_t start = 0;
  while (start < help.out.size()) {
    const size_t end = help.out.find('\n', start);
    ASSERT_NE(end, std::string::npos) << "the last line has no newline";
    EXPECT_LT(end - start, 80u) << help.out.substr(start, end - start);
    start = end + 1;
  }
  // The examples users look for: field rate, a bottom-first file, NTSC
  // DV, raw input, the audio kept, and the progress line.
  for (const char* example : {"strovex --rate field in.y4m out.y4m", "strovex --field bottom dv.y4m out.y4m",
                              "-pix_fmt yuv422p", "strovex --raw 720x576 --format yuy2 --fps 25 capture.yuv out.y4m",
                              "ffmpeg -i - -i in.dv -map 0:v -map 1:a -c:a copy out.mkv",
                              "strovex: 1200/4500 frames  48.3 fps  1:08 left", "--allow-truncated"})
    EXPECT_NE(help.out.find(example), std::string::npos) << example;
  const ToolResult version = RunTool(dir, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.substr(0, 8), "strovex ");
}

}  // namespace
}  // namespace strovex_test
