// The command line: `strovex [options] INPUT OUTPUT`, `strovex --analyze
// [options] INPUT` and `strovex demo`.
#ifndef STROVEX_TOOLS_OPTIONS_H
#define STROVEX_TOOLS_OPTIONS_H

#include <stdint.h>

#include <string>
#include <vector>

#include "pipeline.h"
#include "stream.h"
#include "y4m.h"

namespace strovex_cli {

enum class Command { kRun, kAnalyze, kDemo, kHelp, kVersion };

// The largest -j.
constexpr int kMaxThreads = 256;

struct CliOptions {
  Command command = Command::kRun;
  std::string input, output;
  // The method, its parameters and the chroma step.
  StrovexStreamConfig stream = DefaultStreamConfig();
  FieldChoice field = FieldChoice::kAuto;
  Rate rate = Rate::kFrame;
  Deint deint = Deint::kInterlaced;
  std::string analysis_log;  // --analyze-log FILE, empty without
  int threads = 0;           // 0: one per processor
  int64_t max_frames = -1;
  bool quiet = false;
  bool allow_truncated = false;  // a cut-off input is no failure
  bool raw = false;
  int32_t raw_width = 0, raw_height = 0;
  RawFormat raw_format = RawFormat::kI420;
  Rational raw_rate{25, 1};
  std::string demo_out = "demo-out";
};

// Parses the arguments after the program name. Throws UsageError with a
// one-line reason for anything it does not accept.
CliOptions ParseArguments(const std::vector<std::string>& args);

std::string HelpText();
std::string VersionText();

}  // namespace strovex_cli

#endif
