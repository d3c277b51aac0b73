#include "cli.h"

#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "common.h"
#include "demo.h"
#include "io.h"
#include "options.h"
#include "pipeline.h"
#include "progress.h"
#include "stream.h"

namespace strovex_cli {

namespace {

// SIGPIPE was ignored when the tool started: a closed pipe downstream is
// then reported as the write error it is, as the caller asked for.
bool g_pipe_ignored = false;

// The exit status of a run whose input broke off (`cut_off`: what broke
// it, empty for none) after `frames` complete frames, which the run
// `did` (wrote, analysed): it fails unless the user expects input that
// breaks off (an interrupted capture, --allow-truncated).
int CutOffStatus(const CliOptions& o, const std::string& cut_off, int64_t frames, const char* did) {
  if (cut_off.empty()) return 0;
  if (!o.quiet || !o.allow_truncated)
    fprintf(stderr, "strovex: warning: %s; %s the %lld complete frame%s before it%s\n", cut_off.c_str(), did,
            static_cast<long long>(frames), frames == 1 ? "" : "s",
            o.allow_truncated ? "" : " (--allow-truncated accepts this)");
  return o.allow_truncated ? 0 : 1;
}

int RunStream(const CliOptions& o) {
  // A closed pipe downstream becomes a write error (EPIPE), so that the
  // run stops in order (threads joined, a temporary file removed) before
  // it ends on SIGPIPE (see Main).
  struct sigaction pipe_action;
  g_pipe_ignored = sigaction(SIGPIPE, nullptr, &pipe_action) == 0 && (pipe_action.sa_flags & SA_SIGINFO) == 0 &&
                   pipe_action.sa_handler == SIG_IGN;
  signal(SIGPIPE, SIG_IGN);
  ByteSource source(o.input);
  std::unique_ptr<FrameReader> reader =
      o.raw ? OpenRawReader(source, o.raw_format, o.raw_width, o.raw_height, o.raw_rate) : OpenY4mReader(source);
  if (!o.quiet && reader->header().interlace == 'p' &&
      (o.field == FieldChoice::kAuto || o.field == FieldChoice::kDetect) && o.deint == Deint::kInterlaced)
    fprintf(stderr,
            "strovex: note: the stream is marked progressive (Ip); its frames pass through unchanged "
            "(--field top or bottom deinterlaces them)\n");
  RunOptions run;
  run.stream = o.stream;
  run.field = o.field;
  run.rate = o.rate;
  run.deint = o.deint;
  // (at most what -j accepts)
  run.threads = o.threads > 0 ? o.threads : std::min(AvailableProcessors(), kMaxThreads);
  run.max_frames = o.max_frames;

  ByteSink sink(o.output, &source);
  std::unique_ptr<ByteSink> log;
  if (!o.analysis_log.empty()) log = std::make_unique<ByteSink>(o.analysis_log, &source);
  run.analysis_log = log.get();
  if (sink.InPlace() && !o.quiet)
    fprintf(stderr,
            "strovex: note: the directory of '%s' takes no new file: writing the file in place (a failed run "
            "leaves it partial)\n",
            o.output.c_str());
  int64_t total = reader->EstimatedFrames();
  if (o.max_frames >= 0 && (total < 0 || total > o.max_frames)) total = o.max_frames;
  const bool show = !o.quiet && isatty(2);
  Progress progress(total);
  ProgressFn on_frame;
  if (show) on_frame = [&progress](int64_t done) { progress.Update(done); };
  const RunStats stats = RunPipeline(*reader, sink, run, on_frame);
  sink.Commit();
  if (log) log->Commit();
  if (show) progress.Finish(stats.frames_in);
  if (!o.quiet && stats.threads < run.threads)
    fprintf(stderr, "strovex: note: ran %d of %d threads (the system refused more)\n", stats.threads, run.threads);
  // The frames before a break are written.
  return CutOffStatus(o, stats.cut_off, stats.frames_in, "wrote");
}

// The summary of strovex --analyze.
std::string SummaryText(const AnalysisRun& run) {
  const strovex_analysis_summary& s = run.summary;
  char text[1024];
  std::string cadence = strovex_cadence_name(s.cadence);
  if (s.cadence == STROVEX_CADENCE_32)
    cadence += " (the frames " + std::to_string(s.cadence_phase) + " mod 5 repeat a field of the frame before)";
  if (s.cadence == STROVEX_CADENCE_22)
    cadence += std::string(s.cadence_phase == 1 ? " (each picture: a frame's top field with the next frame's bottom)"
                                                : " (each picture: a frame's bottom field with the next frame's top)");
  snprintf(text, sizeof(text),
           "frames: %lld\n"
           "  progressive: %lld\n"
           "  top field first: %lld\n"
           "  bottom field first: %lld\n"
           "  undetermined: %lld\n"
           "combed: %lld\n"
           "repeated fields: %lld top, %lld bottom\n"
           "field order: %s (confidence %.2f)\n"
           "cadence: %s\n",
           static_cast<long long>(s.frames), static_cast<long long>(s.progressive), static_cast<long long>(s.tff),
           static_cast<long long>(s.bff), static_cast<long long>(s.undetermined), static_cast<long long>(s.combed),
           static_cast<long long>(s.repeated_top), static_cast<long long>(s.repeated_bottom),
           strovex_field_order_name(s.order), s.order_confidence, cadence.c_str());
  return text;
}

int RunAnalyze(const CliOptions& o) {
  ByteSource source(o.input);
  std::unique_ptr<FrameReader> reader =
      o.raw ? OpenRawReader(source, o.raw_format, o.raw_width, o.raw_height, o.raw_rate) : OpenY4mReader(source);
  std::unique_ptr<ByteSink> log;
  if (!o.analysis_log.empty()) log = std::make_unique<ByteSink>(o.analysis_log, &source);
  const AnalysisRun run = AnalyzeStream(*reader, log.get(), o.max_frames);
  if (log) log->Commit();
  // With the log on standard output the summary goes to standard error.
  fputs(SummaryText(run).c_str(), o.analysis_log == "-" ? stderr : stdout);
  return CutOffStatus(o, run.cut_off, run.frames, "analysed");
}

}  // namespace

int Main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    const CliOptions o = ParseArguments(args);
    switch (o.command) {
      case Command::kHelp:
        fputs(HelpText().c_str(), stdout);
        return 0;
      case Command::kVersion:
        fputs(VersionText().c_str(), stdout);
        return 0;
      case Command::kDemo: {
        DemoOptions d;
        d.out_dir = o.demo_out;
        d.quiet = o.quiet;
        return RunDemo(d);
      }
      case Command::kRun:
        return RunStream(o);
      case Command::kAnalyze:
        return RunAnalyze(o);
    }
  } catch (const OutputClosed& e) {
    if (g_pipe_ignored) {
      fprintf(stderr, "strovex: %s\n", e.what());
      return 1;
    }
    // Quietly, by the signal, as other filters end when their reader goes
    // (a shell shows status 141).
    fflush(stderr);
    signal(SIGPIPE, SIG_DFL);
    raise(SIGPIPE);
    return 128 + SIGPIPE;
  } catch (const UsageError& e) {
    fprintf(stderr, "strovex: %s (see strovex --help)\n", e.what());
    return 2;
  } catch (const CliError& e) {
    fprintf(stderr, "strovex: %s\n", e.what());
    return 1;
  } catch (const std::bad_alloc&) {
    fprintf(stderr, "strovex: out of memory\n");
    return 1;
  } catch (const std::exception& e) {
    fprintf(stderr, "strovex: %s\n", e.what());
    return 1;
  }
  return 1;
}

}  // namespace strovex_cli
