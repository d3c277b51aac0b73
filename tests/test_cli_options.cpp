// The tool's command line: the spellings of each option and what they set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/common.h"
#include "cli/options.h"

namespace strovex_cli {
namespace {

// The list starts with the first word after the program name, which is why "demo" can be checked
// as element 0 below. A refused command line comes out as a UsageError exception, so a line that
// should parse fails its test by throwing.
CliOptions Parse(const std::vector<std::string>& args) { return ParseArguments(args); }

TEST(CliOptions, SpellingsOfOptionsWithValues) {
  // Mixes the ways to attach a value: glued to a short option (-j4), after an equals sign
  // (--rate=field), or as the next argument (--field bottom).
  const CliOptions a = Parse({"-j4", "-mdouble", "--rate=field", "--field", "bottom", "--frames=7", "in", "out"});
  EXPECT_EQ(a.threads, 4);
  // The method is looked up and compared by name, so the test doesn't depend on the value stored
  // in stream.method.
  EXPECT_STREQ(strovex_stream_method(a.stream.method)->name, "double");
  EXPECT_EQ(a.rate, Rate::kField);
  EXPECT_EQ(a.field, FieldChoice::kBottom);
  EXPECT_EQ(a.max_frames, 7);
  EXPECT_EQ(a.input, "in");
  EXPECT_EQ(a.output, "out");

  // A lone "-" counts as a file name, not an option, and may stand for both input and output. Rate
  // and field aren't given here, so the checks on them pin the defaults.
  const CliOptions b = Parse({"--threads", "2", "--method=double", "-q", "-", "-"});
  EXPECT_EQ(b.threads, 2);
  EXPECT_TRUE(b.quiet);
  EXPECT_EQ(b.input, "-");
  EXPECT_EQ(b.output, "-");
  EXPECT_EQ(b.rate, Rate::kFrame);
  EXPECT_EQ(b.field, FieldChoice::kAuto);

  // After "--" a name starting with "-" is a file.
  const CliOptions c = Parse({"-m", "double", "--", "-in.y4m", "--out.y4m"});
  EXPECT_EQ(c.input, "-in.y4m");
  EXPECT_EQ(c.output, "--out.y4m");

  // The size splits at the "x" into width 720 and height 576, and the rate at the colon into 30000
  // over 1001.
  const CliOptions raw =
      Parse({"-m", "double", "--raw", "720x576", "--format", "yuy2", "--fps", "30000:1001", "a", "b"});
  EXPECT_TRUE(raw.raw);
  EXPECT_EQ(raw.raw_width, 720);
  EXPECT_EQ(raw.raw_height, 576);
  EXPECT_EQ(raw.raw_format, RawFormat::kYuy2);
  EXPECT_EQ(raw.raw_rate.num, 30000);
  EXPECT_EQ(raw.raw_rate.den, 1001);

  // The setting has three states: giving neither switch must stay distinct from turning the fix
  // off.
  EXPECT_EQ(Parse({"a", "b"}).stream.chroma, STROVEX_STREAM_CHROMA_AUTO);
  EXPECT_EQ(Parse({"--chroma-fix", "a", "b"}).stream.chroma, STROVEX_STREAM_CHROMA_ON);
  EXPECT_EQ(Parse({"--no-chroma-fix", "a", "b"}).stream.chroma, STROVEX_STREAM_CHROMA_OFF);
}

// Which frames are deinterlaced, the detected order, and the analysis
// alone (one INPUT, no OUTPUT) with its log.
TEST(CliOptions, DeintFieldDetectAndAnalyze) {
  // One command line and what it must set; an empty log means no analysis log was asked for. Each
  // row needs at least one argument, because args[0] labels the failures.
  struct Row {
    std::vector<std::string> args;
    Command command;
    Deint deint;
    FieldChoice field;
    const char* log;
  };
  // The last row puts options after the input, so file names needn't come last.
  const Row rows[] = {
      {{"a", "b"}, Command::kRun, Deint::kInterlaced, FieldChoice::kAuto, ""},
      {{"--deint", "all", "a", "b"}, Command::kRun, Deint::kAll, FieldChoice::kAuto, ""},
      {{"--deint=combed", "--field", "detect", "a", "b"}, Command::kRun, Deint::kCombed, FieldChoice::kDetect, ""},
      {{"--deint", "interlaced", "--analyze-log", "f.csv", "a", "b"},
       Command::kRun,
       Deint::kInterlaced,
       FieldChoice::kAuto,
       "f.csv"},
      {{"--analyze", "a"}, Command::kAnalyze, Deint::kInterlaced, FieldChoice::kAuto, ""},
      {{"a", "--analyze-log=-", "--analyze"}, Command::kAnalyze, Deint::kInterlaced, FieldChoice::kAuto, "-"},
  };
  for (const Row& r : rows) {
    const CliOptions o = Parse(r.args);
    EXPECT_EQ(o.command, r.command) << r.args[0];
    EXPECT_EQ(o.deint, r.deint) << r.args[0];
    EXPECT_EQ(o.field, r.field) << r.args[0];
    EXPECT_EQ(o.analysis_log, r.log) << r.args[0];
    EXPECT_EQ(o.input, "a");
    // Analysis takes no output name, so the field must stay empty.
    EXPECT_EQ(o.output, o.command == Command::kAnalyze ? "" : "b");
  }
}

TEST(CliOptions, DemoHelpAndVersion) {
  const CliOptions d = Parse({"demo", "--out", "some/dir"});
  EXPECT_EQ(d.command, Command::kDemo);
  EXPECT_EQ(d.demo_out, "some/dir");
  // Without --out the demo falls back to a default directory.
  EXPECT_EQ(Parse({"demo"}).demo_out, "demo-out");
  EXPECT_EQ(Parse({"-h"}).command, Command::kHelp);
  // Help wins even after the demo command has been chosen.
  EXPECT_EQ(Parse({"demo", "--help"}).command, Command::kHelp);
  EXPECT_EQ(Parse({"--version"}).command, Command::kVersion);
  // "demo" is a file name anywhere but first.
  EXPECT_EQ(Parse({"-m", "double", "demo", "out"}).input, "demo");
}

TEST(CliOptions, RejectedCommandLines) {
  // Some rows fail for less visible reasons. In "--deint a b" the "a" is taken as the option's
  // value and isn't a valid mode. With the log and the output both "-", or both "b", two streams
  // would share one destination. Switches such as -q refuse a value, even "=1".
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"in"},
      {"a", "b", "c"},
      {"-m"},
      {"-m", "weave", "a", "b"},
      {"--field", "left", "a", "b"},
      {"--deint", "some", "a", "b"},
      {"--deint", "a", "b"},
      {"--analyze"},
      {"--analyze", "a", "b"},
      {"--analyze=1", "a"},
      {"--analyze-log", "", "a", "b"},
      {"--analyze-log", "-", "a", "-"},
      {"--analyze-log", "b", "a", "b"},
      {"demo", "--analyze"},
      {"--rate", "double", "a", "b"},
      {"-j", "x", "a", "b"},
      {"-j", "257", "a", "b"},
      {"--frames", "-1", "a", "b"},
      {"-q=1", "a", "b"},
      {"--chroma-fix=yes", "a", "b"},
      {"--no-chroma-fix=yes", "a", "b"},
      {"--format", "i420", "a", "b"},
      {"--fps", "25:1", "a", "b"},
      {"--raw", "720", "a", "b"},
      {"--format", "nv12", "--raw", "8x8", "a", "b"},
      {"--comb-threshold", "32768", "-m", "area", "a", "b"},
      {"--comb-threshold", "-1", "-m", "area", "a", "b"},
      {"--edge-weight", "10", "-m", "double", "a", "b"},
      {"demo", "dir"},
      {"demo", "-m", "double"},
      {"demo", "--out"},
  };
  for (const auto& args : bad) {
    // Joins the arguments so that a failure shows which command line was accepted; the empty first
    // row gives an empty label.
    std::string line;
    for (const std::string& a : args) line += a + " ";
    // Another exception type fails too, and the loop still goes on to the remaining rows.
    EXPECT_THROW(Parse(args), UsageError) << line;
  }
}

}  // namespace
}  // namespace strovex_cli
