// build/strovex with the field analysis: --deint combed passes progressive
// clips (pans and still pictures included) through byte for byte and
// deinterlaces interlaced ones; --field detect takes the pictures' order
// against a wrong tag; --deint all; --analyze's summary and --analyze-log's
// CSV, one line per input frame. On small generated clips.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "support/analysis_clips.h"
#include "support/temp_dir.h"
#include "support/y4m_clip.h"

extern char** environ;

namespace strovex_test {
namespace {

constexpr int kW = 160, kH = 120, kFrames = 20;
constexpr size_t kFrameBytes = size_t{kW} * kH * 3 / 2;

struct ToolRun {
  int status = -1;
  std::string out, err;
};

ToolRun Tool(const TempDir& dir, std::vector<std::string> args) {
  const std::string out_file = dir.File(".out"), err_file = dir.File(".err");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  args.insert(args.begin(), STROVEX_CLI_BINARY);
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  ToolRun r;
  pid_t pid = 0;
  if (posix_spawn(&pid, STROVEX_CLI_BINARY, &fa, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    if (waitpid(pid, &status, 0) == pid) r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&fa);
  r.out = ReadFile(out_file);
  r.err = ReadFile(err_file);
  return r;
}

// An I420 clip (chroma 128) with stream tag `tag` (the letter after I).
std::string Clip(Content c, Build b, char tag) {
  std::vector<std::string> frames;
  for (const LumaPicture& luma : MakeLumaClip(c, b, kFrames, kW, kH)) {
    std::string f(reinterpret_cast<const char*>(luma.data()), luma.size());
    f.append(kFrameBytes - luma.size(), '\x80');
    frames.push_back(f);
  }
  return MakeY4m(std::string("YUV4MPEG2 W160 H120 F25:1 I") + tag + " A1:1 C420jpeg", frames);
}

std::vector<std::string> Frames(const std::string& y4m) {
  const SplitStream s = SplitY4m(y4m, kFrameBytes);
  EXPECT_EQ(s.error, "");
  return s.frames;
}

// Per output frame: '=' the input frame's bytes, 'D' another picture.
std::string Compare(const std::vector<std::string>& in, const std::vector<std::string>& out) {
  std::string r;
  for (size_t k = 0; k < out.size(); ++k) r += k < in.size() && in[k] == out[k] ? '=' : 'D';
  return r;
}

TEST(CliAnalysis, DeintCombedAndFieldDetect) {
  TempDir dir;
  struct Row {
    const char* name;
    Content content;
    Build build;
    char tag;
    std::vector<std::string> options;
    const char* expected;  // per output frame, see Compare
  };
  const std::string all_same(kFrames, '='), all_new(kFrames, 'D');
  const Row rows[] = {
      {"progressive It", Content::Moving, Build::Progressive, 't', {"--deint", "combed"}, all_same.c_str()},
      {"pan 2 It",
       Content::VerticalPan2,
       Build::Progressive,
       't',
       {"--deint", "combed", "--field", "detect"},
       all_same.c_str()},
      {"pan 4 Ib", Content::VerticalPan4, Build::Progressive, 'b', {"--deint", "combed"}, all_same.c_str()},
      {"still It", Content::Still, Build::Tff, 't', {"--deint", "combed", "--field", "detect"}, all_same.c_str()},
      {"fine lines It", Content::FineLines, Build::Tff, 't', {"--deint", "combed"}, all_same.c_str()},
      {"tff Ip", Content::Moving, Build::Tff, 'p', {"--deint", "combed"}, all_new.c_str()},
      {"progressive Ip, all", Content::Moving, Build::Progressive, 'p', {"--deint", "all"}, all_new.c_str()},
      {"tff It, interlaced", Content::Moving, Build::Tff, 't', {"--deint", "interlaced"}, all_new.c_str()},
      {"progressive Ip, default", Content::Moving, Build::Progressive, 'p', {}, all_same.c_str()},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string in = Clip(r.content, r.build, r.tag);
    WriteFile(dir.File("in.y4m"), in);
    std::vector<std::string> args = r.options;
    args.insert(args.end(), {"-m", "double", "-q", dir.File("in.y4m"), dir.File("out.y4m")});
    const ToolRun run = Tool(dir, args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Compare(Frames(in), Frames(ReadFile(dir.File("out.y4m")))), r.expected);
  }
}

// A bottom-first clip: with --field detect every frame comes out as with
// --field bottom, without an order in the header (I?) and against a wrong
// It from the first frame on (each frame's own evidence decides for it
// until the stream's order is sure).
TEST(CliAnalysis, FieldDetectFindsBottomFirst) {
  TempDir dir;
  for (const char tag : {'?', 't'}) {
    SCOPED_TRACE(std::string("I") + tag);
    WriteFile(dir.File("in.y4m"), Clip(Content::Moving, Build::Bff, tag));
    for (const char* rate : {"frame", "field"}) {
      ASSERT_EQ(
          Tool(dir, {"-q", "--rate", rate, "--field", "bottom", dir.File("in.y4m"), dir.File("bottom.y4m")}).status, 0);
      ASSERT_EQ(
          Tool(dir, {"-q", "--rate", rate, "--field", "detect", dir.File("in.y4m"), dir.File("detect.y4m")}).status, 0);
      const std::vector<std::string> bottom = Frames(ReadFile(dir.File("bottom.y4m")));
      const std::vector<std::string> detect = Frames(ReadFile(dir.File("detect.y4m")));
      ASSERT_EQ(detect.size(), bottom.size());
      for (size_t k = 0; k < detect.size(); ++k) EXPECT_EQ(detect[k] == bottom[k], true) << "output " << k;
    }
  }
}

// With threads the pictures are read ahead by loader threads, several at
// a time: the outputs are the one-thread run's, byte for byte, in order
// (a clip with combed and progressive frames, repeated fields, both rates).
TEST(CliAnalysis, ThreadsGiveTheSameOutput) {
  TempDir dir;
  for (const Build build : {Build::Telecine, Build::Bff}) {
    WriteFile(dir.File("in.y4m"), Clip(Content::Moving, build, 't'));
    for (const char* rate : {"frame", "field"}) {
      SCOPED_TRACE(std::string(rate) + (build == Build::Telecine ? " telecine" : " bff"));
      std::string one;
      for (const char* threads : {"1", "2", "5"}) {
        const std::string out = dir.File(std::string("out") + threads + ".y4m");
        ASSERT_EQ(Tool(dir, {"-q", "-j", threads, "--rate", rate, "--deint", "combed", "--field", "detect",
                             dir.File("in.y4m"), out})
                      .status,
                  0);
        const std::string got = ReadFile(out);
        if (one.empty()) {
          one = got;
          EXPECT_EQ(Frames(one).size(), static_cast<size_t>(kFrames) * (rate[1] == 'i' ? 2 : 1));
        } else {
          EXPECT_TRUE(got == one) << "-j " << threads;
        }
      }
    }
  }
}

TEST(CliAnalysis, AnalyzeSummaryAndLog) {
  TempDir dir;
  struct Row {
    const char* name;
    Content content;
    Build build;
    std::vector<std::string> lines;  // in the summary
    const char* scan;                // of every log line, or "" for any
    int combed;                      // log lines with combed 1
  };
  const Row rows[] = {
      {"bff",
       Content::Moving,
       Build::Bff,
       {"frames: 20", "combed: 20", "field order: bff (confidence 1.00)"},
       "bff",
       20},
      {"progressive",
       Content::Moving,
       Build::Progressive,
       {"progressive: 20", "combed: 0", "field order: unknown"},
       "progressive",
       0},
      {"still", Content::Still, Build::Tff, {"undetermined: 20", "combed: 0", "cadence: none"}, "undetermined", 0},
      {"telecine",
       Content::Moving,
       Build::Telecine,
       {"combed: 8", "repeated fields: 4 top, 4 bottom", "cadence: 3:2"},
       "",
       8},
      {"2:2 shifted", Content::Moving, Build::Shift22, {"cadence: 2:2"}, "", 20},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    WriteFile(dir.File("in.y4m"), Clip(r.content, r.build, 't'));
    const ToolRun run = Tool(dir, {"--analyze", "--analyze-log", dir.File("log.csv"), dir.File("in.y4m")});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const std::string& line : r.lines) EXPECT_NE(run.out.find(line), std::string::npos) << run.out;
    std::istringstream log(ReadFile(dir.File("log.csv")));
    std::string line;
    ASSERT_TRUE(std::getline(log, line));
    EXPECT_EQ(line.rfind("frame,scan,repeated,combed,", 0), 0u) << line;
    int n = 0, combed = 0;
    while (std::getline(log, line)) {
      std::vector<std::string> cells;
      std::istringstream row(line);
      for (std::string cell; std::getline(row, cell, ',');) cells.push_back(cell);
      ASSERT_EQ(cells.size(), 13u) << line;
      EXPECT_EQ(cells[0], std::to_string(n));
      if (r.scan[0] != '\0') {
        EXPECT_EQ(cells[1], r.scan) << line;
      }
      EXPECT_TRUE(cells[2] == "none" || cells[2] == "top" || cells[2] == "bottom") << line;
      EXPECT_TRUE(cells[3] == "0" || cells[3] == "1") << line;
      combed += cells[3] == "1" ? 1 : 0;
      ++n;
    }
    EXPECT_EQ(n, kFrames);
    EXPECT_EQ(combed, r.combed);
  }
  // The log of a run that deinterlaces is the same; --frames stops both;
  // the log on standard output moves the summary to standard error.
  WriteFile(dir.File("in.y4m"), Clip(Content::Moving, Build::Bff, 't'));
  ASSERT_EQ(Tool(dir, {"--analyze", "--analyze-log", dir.File("a.csv"), dir.File("in.y4m")}).status, 0);
  ASSERT_EQ(Tool(dir, {"-q", "-j3", "--deint", "combed", "--field", "detect", "--analyze-log", dir.File("b.csv"),
                       dir.File("in.y4m"), dir.File("out.y4m")})
                .status,
            0);
  EXPECT_EQ(ReadFile(dir.File("a.csv")), ReadFile(dir.File("b.csv")));
  // The frames read ahead on a thread of their own give what one thread
  // gives.
  ASSERT_EQ(Tool(dir, {"-q", "-j1", "--deint", "combed", "--field", "detect", dir.File("in.y4m"), dir.File("one.y4m")})
                .status,
            0);
  EXPECT_EQ(ReadFile(dir.File("out.y4m")), ReadFile(dir.File("one.y4m")));
  const ToolRun to_stdout = Tool(dir, {"--analyze", "--frames", "5", "--analyze-log", "-", dir.File("in.y4m")});
  ASSERT_EQ(to_stdout.status, 0);
  EXPECT_EQ(std::count(to_stdout.out.begin(), to_stdout.out.end(), '\n'), 6);
  EXPECT_NE(to_stdout.err.find("frames: 5"), std::string::npos) << to_stdout.err;
}

// A stream cut off in a frame: the frames before it are analysed, the
// status says so unless --allow-truncated.
TEST(CliAnalysis, AnalyzeTruncatedInput) {
  TempDir dir;
  std::string in = Clip(Content::Moving, Build::Tff, 't');
  in.resize(in.size() - 100);
  WriteFile(dir.File("in.y4m"), in);
  const ToolRun cut = Tool(dir, {"--analyze", dir.File("in.y4m")});
  EXPECT_EQ(cut.status, 1);
  EXPECT_NE(cut.out.find("frames: 19"), std::string::npos) << cut.out;
  EXPECT_NE(cut.err.find("warning"), std::string::npos) << cut.err;
  EXPECT_EQ(Tool(dir, {"--analyze", "--allow-truncated", dir.File("in.y4m")}).status, 0);
  EXPECT_EQ(Tool(dir, {"--analyze", dir.File("missing.y4m")}).status, 1);
}

}  // namespace
}  // namespace strovex_test
