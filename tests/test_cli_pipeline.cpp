// The tool's frame pipeline in process: output order and content do not
// depend on the number of threads, memory stays bounded, --frames stops
// reading, input that breaks off ends the stream after its good frames, a
// failure stops the run, and output files appear only when complete.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "cli/common.h"
#include "cli/io.h"
#include "cli/pipeline.h"
#include "cli/stream.h"
#include "support/temp_dir.h"
#include "support/y4m_clip.h"

namespace strovex_cli {
namespace {

using strovex_test::TempDir;

int FirstAvailableMethod() { return 0; }

struct RunResult {
  RunStats stats;
  std::string output;
};

// If RunPipeline throws, Commit is never reached and the sink is destroyed uncommitted; the
// truncation test depends on that.
RunResult RunFile(const std::string& input, const std::string& output, const RunOptions& opt) {
  ByteSource source(input);
  auto reader = OpenY4mReader(source);
  RunResult r;
  {
    ByteSink sink(output);
    r.stats = RunPipeline(*reader, sink, opt, nullptr);
    sink.Commit();
  }
  r.output = strovex_test::ReadFile(output);
  return r;
}

TEST(CliPipeline, ThreadsChangeNeitherOrderNorContentAndMemoryStaysBounded) {
  TempDir dir;
  const int kFrames = 23;
  for (bool is422 : {false, true}) {
    SCOPED_TRACE(is422 ? "4:2:2" : "4:2:0");
    const std::string input = dir.File(is422 ? "in422.y4m" : "in420.y4m");
    // Frame parameters pass through, so each output frame says which input
    // frame it came from.
    std::vector<std::string> lines;
    lines.reserve(kFrames);
    for (int i = 0; i < kFrames; ++i) lines.push_back("FRAME Xn=" + std::to_string(i));
    strovex_test::WriteFile(input,
                            strovex_test::MakeY4m(std::string("YUV4MPEG2 W64 H32 F25:1 It") + (is422 ? " C422" : ""),
                                                  strovex_test::MakeStreamFrames(is422, 64, 32, kFrames, 5), lines));
    // With the field analysis (here --field detect; --deint all keeps the
    // count of frames deinterlaced) frames are read ahead, their pictures
    // by loader threads, several at a time.
    for (const bool analysed : {false, true})
      for (Rate rate : {Rate::kFrame, Rate::kField}) {
        SCOPED_TRACE(analysed ? "analysed" : "tagged");
        RunOptions opt;
        opt.stream.method = FirstAvailableMethod();
        opt.rate = rate;
        opt.threads = 1;
        if (analysed) {
          opt.deint = Deint::kAll;
          opt.field = FieldChoice::kDetect;
        }
        const RunResult one = RunFile(input, dir.File("one.y4m"), opt);
        const int per_frame = rate == Rate::kField ? 2 : 1;
        EXPECT_EQ(one.stats.frames_in, kFrames);
        EXPECT_EQ(one.stats.frames_out, kFrames * per_frame);
        EXPECT_EQ(one.stats.deinterlaced, kFrames);
        const auto split = strovex_test::SplitY4m(one.output, is422 ? 64 * 32 * 2 : 64 * 32 * 3 / 2);
        ASSERT_EQ(split.error, "");
        ASSERT_EQ(split.frame_lines.size(), static_cast<size_t>(kFrames * per_frame));
        for (size_t i = 0; i < split.frame_lines.size(); ++i)
          EXPECT_EQ(split.frame_lines[i], "FRAME Xn=" + std::to_string(i / per_frame));
        for (int threads : {2, 7}) {
          SCOPED_TRACE(threads);
          opt.threads = threads;
          const RunResult many = RunFile(input, dir.File("many.y4m"), opt);
          EXPECT_TRUE(many.output == one.output) << "output differs from the one-thread run";
          EXPECT_LE(many.stats.peak_in_flight, FrameLimit(threads));
          EXPECT_GE(many.stats.peak_in_flight, 1u);
        }
      }
  }
}

TEST(CliPipeline, FramesOptionStopsAfterThatManyInputFrames) {
  TempDir dir;
  const std::string input = dir.File("in.y4m");
  strovex_test::WriteFile(
      input, strovex_test::MakeY4m("YUV4MPEG2 W32 H16 It", strovex_test::MakeStreamFrames(false, 32, 16, 6, 1)));
  RunOptions opt;
  opt.stream.method = FirstAvailableMethod();
  opt.threads = 3;
  for (int64_t limit : {0, 1, 4, 6, 100}) {
    opt.max_frames = limit;
    const RunResult r = RunFile(input, dir.File("out.y4m"), opt);
    EXPECT_EQ(r.stats.frames_in, std::min<int64_t>(limit, 6)) << limit;
    EXPECT_EQ(strovex_test::SplitY4m(r.output, 32 * 16 * 3 / 2).frames.size(),
              static_cast<size_t>(std::min<int64_t>(limit, 6)));
  }
}

// A stream cut off in its last frame ends after the frames before it,
// the same ones whatever the threads; cut off in its first frame it is an
// error.
TEST(CliPipeline, TruncatedStreamEndsAfterItsGoodFramesWhateverTheThreads) {
  TempDir dir;
  const std::string input = dir.File("in.y4m");
  const std::string whole =
      strovex_test::MakeY4m("YUV4MPEG2 W32 H16 It", strovex_test::MakeStreamFrames(false, 32, 16, 12, 2));
  strovex_test::WriteFile(input, whole.substr(0, whole.size() - 10));
  std::string first_output;
  for (const bool analysed : {false, true})
    for (int threads : {1, 4, 16}) {
      SCOPED_TRACE(threads);
      RunOptions opt;
      opt.stream.method = FirstAvailableMethod();
      opt.threads = threads;
      if (analysed) opt.deint = Deint::kAll;  // read ahead (it is the same output)
      if (analysed) opt.field = FieldChoice::kDetect;
      const RunResult r = RunFile(input, dir.File("out.y4m"), opt);
      EXPECT_EQ(r.stats.cut_off, "truncated input: frame 12 has 758 of 768 bytes (10 missing)");
      EXPECT_EQ(r.stats.frames_in, 11);
      EXPECT_EQ(strovex_test::SplitY4m(r.output, 768).frames.size(), 11u);
      if (first_output.empty()) first_output = r.output;
      EXPECT_TRUE(r.output == first_output);
    }
  unlink(dir.File("out.y4m").c_str());
  strovex_test::WriteFile(input, whole.substr(0, 100));
  for (const bool analysed : {false, true})
    for (int threads : {1, 4}) {
      SCOPED_TRACE(threads);
      RunOptions opt;
      opt.stream.method = FirstAvailableMethod();
      opt.threads = threads;
      if (analysed) opt.deint = Deint::kCombed;
      try {
        RunFile(input, dir.File("out.y4m"), opt);
        ADD_FAILURE() << "a stream without a whole frame accepted";
      } catch (const MalformedInput& e) {
        EXPECT_EQ(std::string(e.what()), "truncated input: frame 1 has 73 of 768 bytes (695 missing)");
      }
      EXPECT_EQ(dir.List(), std::vector<std::string>{"in.y4m"}) << "output left behind";
    }
}

// The output appears only on Commit(): until then it has no name, or a
// hidden one beside the output.
TEST(CliPipeline, OutputFileAppearsOnlyOnCommit) {
  TempDir dir;
  const std::string path = dir.File("out.y4m");
  for (const OutputTemporary temporary : {OutputTemporary::kUnnamedWherePossible, OutputTemporary::kNamed}) {
    const bool named = temporary == OutputTemporary::kNamed || !UnnamedFilesIn(dir);
    SCOPED_TRACE(named ? "a named temporary file" : "an unnamed file");
    strovex_test::WriteFile(path, "old content");
    {
      ByteSink sink(path, nullptr, temporary);
      sink.Write(std::string(3 << 20, 'x'));  // more than the sink's buffer
      const std::vector<std::string> names = dir.List();
      ASSERT_EQ(names.size(), named ? 2u : 1u);
      if (named) {
        EXPECT_EQ(names[0].find(".out.y4m.strovex-"), 0u) << names[0];
      }
      EXPECT_EQ(strovex_test::ReadFile(path), "old content");
    }
    EXPECT_EQ(dir.List(), std::vector<std::string>{"out.y4m"});
    EXPECT_EQ(strovex_test::ReadFile(path), "old content");
    {
      ByteSink sink(path, nullptr, temporary);
      sink.Write("new content");
      sink.Commit();
    }
    EXPECT_EQ(dir.List(), std::vector<std::string>{"out.y4m"});
    EXPECT_EQ(strovex_test::ReadFile(path), "new content");
    // And a new file, with no file of its name before.
    unlink(path.c_str());
    {
      ByteSink sink(path, nullptr, temporary);
      sink.Write("fresh");
      EXPECT_EQ(dir.List().size(), named ? 1u : 0u);
      sink.Commit();
    }
    EXPECT_EQ(dir.List(), std::vector<std::string>{"out.y4m"});
    EXPECT_EQ(strovex_test::ReadFile(path), "fresh");
    unlink(path.c_str());
  }
}

// A named temporary file is removed by every catchable signal that ends
// the process, and a signal the process ignores stays ignored (it goes on
// writing). Each case in a child process of its own.
TEST(CliPipeline, SignalsRemoveTheNamedTemporaryFile) {
  TempDir dir;
  const std::string path = dir.File("out.y4m");
  struct Case {
    int sig;
    bool ignored;
  };
  const Case cases[] = {{SIGTERM, false}, {SIGINT, false},       {SIGHUP, false},  {SIGQUIT, false},   {SIGUSR1, false},
                        {SIGUSR2, false}, {SIGALRM, false},      {SIGXCPU, false}, {SIGVTALRM, false}, {SIGPROF, false},
                        {SIGABRT, false}, {SIGRTMIN + 2, false}, {SIGHUP, true},   {SIGINT, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.sig)) + (c.ignored ? ", ignored" : ""));
    const pid_t pid = fork();
    if (pid == 0) {
      // No core dumps of SIGQUIT and SIGABRT.
      const rlimit no_core = {0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      signal(c.sig, c.ignored ? SIG_IGN : SIG_DFL);
      try {
        ByteSink sink(path, nullptr, OutputTemporary::kNamed);
        sink.Write("partial");
        if (dir.List().size() != 1) _exit(3);
        raise(c.sig);
        sink.Write(" and the rest");
        sink.Commit();
      } catch (...) {
        _exit(4);
      }
      _exit(0);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (c.ignored) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      EXPECT_EQ(strovex_test::ReadFile(path), "partial and the rest");
      unlink(path.c_str());
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;
    }
    EXPECT_EQ(dir.List(), std::vector<std::string>{});
  }
}

// The default worker count follows the processors the thread may run on
// (taskset, a container's limit), not every processor of the machine.
TEST(CliPipeline, DefaultThreadsFollowTheAffinityMask) {
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  // Holds processor numbers, which need not start at 0 or be consecutive; the masks below are
  // built from these entries.
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &allowed)) cpus.push_back(c);
  ASSERT_FALSE(cpus.empty());
  EXPECT_EQ(AvailableProcessors(), static_cast<int>(cpus.size()));
  // On a thread of its own, whose mask is its own to change.
  for (size_t n : {size_t{1}, size_t{2}}) {
    if (n > cpus.size()) continue;
    SCOPED_TRACE(n);
    // Stays -1 if sched_setaffinity fails, so the comparison after the join fails too and cannot
    // pass by accident.
    int seen = -1;
    std::thread t([&] {
      cpu_set_t some;
      CPU_ZERO(&some);
      for (size_t i = 0; i < n; ++i) CPU_SET(cpus[i], &some);
      if (sched_setaffinity(0, sizeof some, &some) == 0) seen = AvailableProcessors();
    });
    // The thread writes seen by reference; the join makes that write visible before it is read.
    t.join();
    EXPECT_EQ(seen, static_cast<int>(n));
  }
}

}  // namespace
}  // namespace strovex_cli
