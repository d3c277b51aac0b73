// The frame pipeline: frames are read in order, deinterlaced on a pool of
// worker threads (or, with one, on the calling thread) and written in
// their input order. At most
// FrameLimit(threads) frames are between reading and writing at any time,
// so memory stays bounded whatever the length of the stream.
#ifndef STROVEX_TOOLS_PIPELINE_H
#define STROVEX_TOOLS_PIPELINE_H

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>

#include "io.h"
#include "stream.h"
#include "strovex_analysis.h"
#include "strovex_stream.h"
#include "y4m.h"

namespace strovex_cli {

enum class Rate {
  kFrame,  // one output frame per input frame, the first field in time kept
  kField   // one per field, in temporal order; the frame rate doubles
};

// The stream library's defaults (strovex_stream_config_init).
StrovexStreamConfig DefaultStreamConfig();

// Which frames are deinterlaced: all, those the stream tags interlaced,
// those the stream library's analysis finds combed.
enum class Deint { kAll, kInterlaced, kCombed };

// One CSV line per input frame of the field analysis, after its header
// line (AnalysisLogHeader).
std::string AnalysisLogHeader();
std::string AnalysisLogLine(const strovex_frame_analysis& r);

struct RunOptions {
  // The method, its parameters and the chroma step (the other fields are
  // set by the run from the stream and the options below).
  StrovexStreamConfig stream = DefaultStreamConfig();
  FieldChoice field = FieldChoice::kAuto;
  Rate rate = Rate::kFrame;
  Deint deint = Deint::kInterlaced;
  int threads = 1;
  int64_t max_frames = -1;           // -1: all
  ByteSink* analysis_log = nullptr;  // the analysis's CSV lines, when given
};

struct RunStats {
  int64_t frames_in = 0;
  int64_t frames_out = 0;
  int64_t deinterlaced = 0;  // input frames that went through the method
  size_t peak_in_flight = 0;
  // Threads that processed frames: fewer than asked for when the system
  // refused more; 1 for a run on the calling thread alone.
  int threads = 0;
  // Empty when the input ended as a stream ends; else why it ended early
  // (a frame cut off, a malformed frame header after good frames): every
  // frame before that point was written.
  std::string cut_off;
};

size_t FrameLimit(int threads);

// strovex --analyze: every frame (up to max_frames) through the field
// analysis, the CSV lines into `log` when given; no video.
struct AnalysisRun {
  int64_t frames = 0;
  strovex_analysis_summary summary{};
  std::string cut_off;  // as RunStats::cut_off
};
AnalysisRun AnalyzeStream(FrameReader& reader, ByteSink* log, int64_t max_frames);

// The processors the calling thread may run on (its affinity mask, as set
// by taskset or a container), at least 1: the default number of workers.
int AvailableProcessors();

// Called after each written input frame with the number written so far.
using ProgressFn = std::function<void(int64_t frames_done)>;

// Writes the output stream header and every frame to `sink` (without
// committing it). Rethrows the first error of any thread. Input that
// breaks off after at least one good frame (MalformedInput) ends the
// stream there, whatever the threads: the frames before it are written
// and RunStats::cut_off says why; at the first frame it is an error.
// With one thread (or when the system starts none) the calling thread
// does all the work.
RunStats RunPipeline(FrameReader& reader, ByteSink& sink, const RunOptions& options, const ProgressFn& progress);

}  // namespace strovex_cli

#endif
