/*
 * Turns the argument list into one command and that command's outcome into an exit status. Main
 * parses the arguments, prints the help or version text, or hands over to RunDemo or RunStream.
 * RunStream connects source, reader, sink and progress display around one RunPipeline call and
 * commits the sink after it. Failures travel as exceptions: they first unwind RunStream's objects,
 * and Main's handlers then choose the message and the status.
 */
#include "cli.h"

#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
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

int RunStream(const CliOptions& o) {
  // A closed pipe downstream becomes a write error (EPIPE), so that the
  // run stops in order (threads joined, a temporary file removed) before
  // it ends on SIGPIPE (see Main).
  signal(SIGPIPE, SIG_IGN);
  // Declared before the reader and the sink, which are both given it, so it is destroyed after
  // them.
  ByteSource source(o.input);
  std::unique_ptr<FrameReader> reader =
      o.raw ? OpenRawReader(source, o.raw_format, o.raw_width, o.raw_height, o.raw_rate) : OpenY4mReader(source);
  if (!o.quiet && reader->header().interlace == 'p' && o.field == FieldChoice::kAuto)
    fprintf(stderr,
            "strovex: note: the stream is marked progressive (Ip); its frames pass through unchanged "
            "(--field top or bottom deinterlaces them)\n");
  RunOptions run;
  run.method = o.method;
  run.settings = o.settings;
  run.field = o.field;
  run.rate = o.rate;
  // (at most what -j accepts)
  run.threads = o.threads > 0 ? o.threads : std::min(AvailableProcessors(), kMaxThreads);
  run.max_frames = o.max_frames;

  ByteSink sink(o.output, &source);
  int64_t total = reader->EstimatedFrames();
  // A negative estimate counts as unknown. With max_frames at 100, estimates of -1 and 250 both
  // become 100, while 40 stays 40.
  if (o.max_frames >= 0 && (total < 0 || total > o.max_frames)) total = o.max_frames;
  const bool show = !o.quiet && isatty(2);
  Progress progress(total);
  ProgressFn on_frame;
  if (show) on_frame = [&progress](int64_t done) { progress.Update(done); };
  const RunStats stats = RunPipeline(*reader, sink, run, on_frame);
  // Reached only when the pipeline returned normally; an exception destroys the sink uncommitted.
  sink.Commit();
  if (show) progress.Finish(stats.frames_in);
  if (!o.quiet && stats.threads < run.threads)
    fprintf(stderr, "strovex: note: ran %d of %d threads (the system refused more)\n", stats.threads, run.threads);
  return 0;
}

}  // namespace

int Main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // The handlers go from derived to base: OutputClosed and UsageError are CliErrors too, so a
  // CliError handler placed first would catch them.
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
    }
  } catch (const OutputClosed&) {
    // Quietly, by the signal, as other filters end when their reader goes
    // (a shell shows status 141).
    fflush(stderr);
    // RunStream left SIGPIPE ignored; unless the default action is restored first, raise has no
    // effect.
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
