/*
 * Renders a synthetic clip, weaves it into interlaced frames, and scores and times each library
 * method on it, with ffmpeg's yadif and bwdif beside them when ffmpeg is on the PATH. Results
 * travel through files: the clip is written once, each method reads it and writes its own file,
 * and that file is read back and compared with the progressive truth. One Row per contender
 * collects its score, speeds and a picture, and the contact sheet and printed table are built from
 * the rows at the end. The clip must be on disk before any method runs, and the rows must be
 * complete before the sheet takes pointers into them.
 */
#include "demo.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <vector>

#include "clip.h"
#include "common.h"
#include "font.h"
#include "io.h"
#include "pipeline.h"
#include "png.h"
#include "stream.h"
#include "strovex_stream.h"

namespace strovex_cli {

namespace {

// The clip: CIF, so that every method takes its SSE2 path where the
// processor has one, and short enough for the demo to take seconds.
constexpr int kWidth = 352;
// Both dimensions stay even, as MakeDemoClip requires and as the half-size chroma indexing below
// assumes.
constexpr int kHeight = 288;
// Must stay above kSheetFrame, because Score picks that frame out of every complete result.
constexpr int kFrames = 24;
constexpr int kTimingRuns = 3;
constexpr int kTimingLoops = 5;
// Contact sheet: the same crop of one frame, shown at twice its size.
constexpr int kSheetFrame = 12;
constexpr int kCropX = 84, kCropY = 40, kCropW = 144, kCropH = 104;
constexpr int kZoom = 2;
constexpr int kColumns = 3;
constexpr int kLabelHeight = 12;
constexpr int kGap = 4;

using Frames = std::vector<std::vector<uint8_t>>;

// One line of the results table. A row starts as not ok and becomes ok only at the end of Score;
// until then `failure` holds the reason, which the table prints in place of the numbers.
struct Row {
  std::string name;
  std::string file;
  bool ok = false;
  std::string failure;
  double psnr = 0;
  double chroma_psnr = 0;
  double fps = -1;        // file to file; -1: not timed
  double calls_fps = -1;  // the library calls alone; -1: not timed
  // A full copy of the chosen frame, not just the crop, so the sheet can be drawn after the
  // decoded frames are gone.
  std::vector<uint8_t> sheet_picture;
};

// The output directory: an existing one, or one made in an existing parent
// (a mistyped path should fail, not grow a tree of directories).
void MakeDirectory(const std::string& path) {
  // EEXIST is let through here because the path may already be the wanted directory; the stat
  // below then rejects a plain file of that name.
  if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
    throw CliError(SystemMessage("cannot create directory '" + path + "'", errno));
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) throw CliError("'" + path + "' is not a directory");
}

// The stream header as written, keeping the interlace tag (the demo's
// input is interlaced).
std::string HeaderLine(char interlace, int rate) {
  // For 't' and 25 this gives "YUV4MPEG2 W352 H288 F25:1 It A1:1 C420jpeg" and the newline that
  // ends a stream header.
  return "YUV4MPEG2 W" + std::to_string(kWidth) + " H" + std::to_string(kHeight) + " F" + std::to_string(rate) +
         ":1 I" + interlace + " A1:1 C420jpeg\n";
}

// `header_line` must bring its own newline, and each frame must already be laid out as Y, U, V.
// Commit comes after the last write, so an exception on the way skips it.
void WriteClip(const std::string& path, const std::string& header_line, const Frames& frames) {
  ByteSink sink(path);
  sink.Write(header_line);
  for (const auto& f : frames) {
    sink.Write("FRAME\n");
    sink.Write(f.data(), f.size());
  }
  sink.Commit();
}

Frames ReadFrames(const std::string& path) {
  ByteSource source(path);
  auto reader = OpenY4mReader(source);
  // Score reads a fixed 352x288 4:2:0 layout from every frame without looking at its size, so any
  // other geometry has to be refused here.
  if (reader->header().width != kWidth || reader->header().height != kHeight || reader->header().chroma != Chroma::k420)
    throw CliError("'" + path + "' is not a " + std::to_string(kWidth) + "x" + std::to_string(kHeight) + " 4:2:0 clip");
  Frames frames;
  InputFrame f;
  while (reader->Next(&f)) frames.emplace_back(f.picture->data(), f.picture->data() + f.picture->size());
  return frames;
}

// Compares output frame i with the truth at the time of frame i's first field, truth picture 2i.
// Sets either `failure` or the scores and `ok`, never both.
void Score(const Clip& clip, const Frames& frames, Row* row) {
  // The count is checked first because the loop and the sheet picture index `frames` by the clip's
  // own frame count.
  if (frames.size() != static_cast<size_t>(clip.frames)) {
    row->failure = "gave " + std::to_string(frames.size()) + " frames, not " + std::to_string(clip.frames);
    return;
  }
  double sum = 0, chroma_sum = 0;
  for (int i = 0; i < clip.frames; ++i) {
    sum += LumaSquaredError(frames[static_cast<size_t>(i)].data(), clip.TruthOf(i).data(), kWidth, kHeight);
    chroma_sum += ChromaSquaredError(frames[static_cast<size_t>(i)].data(), clip.TruthOf(i).data(), kWidth, kHeight);
  }
  // The squared errors are averaged before the step to decibels, so a bad frame weighs by its
  // error: frames with errors 1 and 3 average 2, which gives 45.12 dB.
  row->psnr = Psnr(sum / clip.frames);
  row->chroma_psnr = Psnr(chroma_sum / clip.frames);
  row->sheet_picture = frames[kSheetFrame];
  row->ok = true;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Where the timing runs read and write: the clip repeated kTimingLoops
// times, so that each run lasts long enough for the clocks.
struct TimingFiles {
  std::string input, output;
};

// The tool's own read-deinterlace-write loop on one thread: once on the
// clip into the row's file, then timed on the long clip, best of a few runs.
void RunMethod(int method, const std::string& input, const std::string& output, const TimingFiles& timing, Row* row) {
  RunOptions opt;
  opt.stream.method = method;
  opt.threads = 1;
  // Source, reader and sink are opened afresh for each run, so the timed runs include opening,
  // header parsing and the commit. A failure throws and ends the demo rather than marking the row.
  auto run = [&](const std::string& in, const std::string& out) {
    ByteSource source(in);
    auto reader = OpenY4mReader(source);
    ByteSink sink(out);
    RunPipeline(*reader, sink, opt, nullptr);
    sink.Commit();
  };
  run(input, output);
  double best = 1e30;
  for (int i = 0; i < kTimingRuns; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run(timing.input, timing.output);
    best = std::min(best, Seconds(start));
  }
  // Each timed run covers 24 * 5 = 120 frames, so a best time of 0.5 s is reported as 240 frames
  // per second.
  row->fps = kFrames * kTimingLoops / best;
}

// Frames per second of the method through the stream library alone, on
// frames in memory (read in place), repeated for a moment so that the
// clock can resolve them.
double MeasureCalls(int method, const Frames& woven) {
  const FrameGeometry g = GeometryFor(Chroma::k420, kWidth, kHeight);
  StrovexStreamConfig c = DefaultStreamConfig();
  c.method = method;
  c.width = kWidth;
  c.height = kHeight;
  c.fields = STROVEX_STREAM_FIELDS_FIRST;
  StrovexStream* stream = nullptr;
  // A method whose stream cannot be created yields 0, which the table prints as a number; only
  // negative values are left blank.
  if (strovex_stream_create(&c, &stream, nullptr, 0) != STROVEX_STREAM_OK) return 0;
  AlignedBuffer dst(g.frame_bytes);
  uint8_t* planes[3] = {dst.data() + g.offsets[0], dst.data() + g.offsets[1], dst.data() + g.offsets[2]};
  int64_t calls = 0;
  const auto start = std::chrono::steady_clock::now();
  double elapsed = 0;
  do {
    for (const auto& f : woven) {
      StrovexStreamFrame fr{};
      fr.size = sizeof(fr);
      for (int p = 0; p < 3; ++p) {
        fr.planes[p] = f.data() + g.offsets[p];
        fr.strides[p] = g.strides[p];
      }
      fr.flags = STROVEX_STREAM_FRAME_INTERLACED | STROVEX_STREAM_FRAME_TFF;
      fr.pts = fr.duration = STROVEX_STREAM_NO_TIME;
      // The planes belong to `woven`, which outlives the stream, so there is nothing to free when
      // the library lets go of a frame.
      fr.release = [](void*) {};
      strovex_stream_push(stream, &fr);
      StrovexStreamOutput* o = nullptr;
      // A push may make no output ready or several, so the stream is drained until pull stops
      // returning OK. What counts is the outputs rendered, not the frames pushed.
      while (strovex_stream_pull(stream, &o) == STROVEX_STREAM_OK) {
        strovex_stream_render(o, planes, g.strides);
        strovex_stream_output_free(o);
        ++calls;
      }
    }
    // The clock is read only between whole passes over the clip, so at least one pass runs. Flush
    // and destroy come after the last reading and stay out of the figure.
    elapsed = Seconds(start);
  } while (elapsed < 0.15);
  strovex_stream_flush(stream);
  strovex_stream_destroy(stream);  // (outputs left after the flush are dropped)
  return static_cast<double>(calls) / elapsed;
}

bool FindOnPath(const std::string& program) {
  const char* path = getenv("PATH");
  if (path == nullptr) return false;
  std::stringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty PATH entry stands for the current directory.
    if (dir.empty()) dir = ".";
    const std::string candidate = dir.append("/").append(program);
    struct stat st;
    // The regular-file test is needed because directories usually carry the execute bit too.
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0) return true;
  }
  return false;
}

// Runs a program with stdin and stdout on /dev/null and stderr into `log`;
// returns its exit status (-1 when it could not run).
int Spawn(const std::vector<std::string>& args, const std::string& log) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    const int null_fd = open("/dev/null", O_RDWR);
    const int log_fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The child leaves through _exit so that it neither runs the parent's exit handlers nor writes
    // out its buffered output a second time. The parent sees 127 both here and when execvp fails.
    if (null_fd < 0 || log_fd < 0) _exit(127);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(log_fd, 2);
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    // execvp finds the end of the arguments by this null pointer. The other pointers refer to
    // strings in `args`, which must stay alive until the call.
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  // A signal can interrupt the wait while the child still runs, so only errors other than EINTR
  // give up.
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  // A child killed by a signal has no exit status and is reported as -1, which callers treat like
  // any other failure.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Returns the last non-empty line of the log, or an empty string when the log cannot be read or
// holds none.
std::string FirstErrorLine(const std::string& log) {
  std::ifstream in(log);
  std::string line, last;
  while (std::getline(in, line))
    if (!line.empty()) last = line;
  return last;
}

// ffmpeg's filter the same way: once on the clip, then timed on the long
// clip by its own -benchmark clock (its transcoding loop: read, filter,
// write), best of a few runs.
void RunFfmpeg(const std::string& filter, const std::string& input, const std::string& output,
               const TimingFiles& timing, const std::string& log, Row* row) {
  // Returns the seconds one run took, or -1 after storing the reason in the row. Spawn truncates
  // the log each time, so the text parsed below belongs to this run alone.
  auto run = [&](const std::string& in, const std::string& out) {
    const auto start = std::chrono::steady_clock::now();
    const int status =
        Spawn({"ffmpeg", "-hide_banner", "-nostdin", "-y", "-benchmark", "-threads", "1", "-filter_threads", "1", "-i",
               in, "-vf", filter, "-pix_fmt", "yuv420p", "-f", "yuv4mpegpipe", out},
              log);
    const double wall = Seconds(start);
    if (status != 0) {
      row->failure = "ffmpeg failed: " + FirstErrorLine(log);
      return -1.0;
    }
    std::ifstream in_log(log);
    const std::string text((std::istreambuf_iterator<char>(in_log)), std::istreambuf_iterator<char>());
    // The last "rtime=" is taken and its six characters skipped, so atof starts at the digits. If
    // it is absent or not positive, the wall time measured around the process, start-up included,
    // is used.
    const size_t at = text.rfind("rtime=");
    const double rtime = at == std::string::npos ? 0 : atof(text.c_str() + at + 6);
    return rtime > 0 ? rtime : wall;
  };
  if (run(input, output) < 0) return;
  double best = 1e30;
  for (int i = 0; i < kTimingRuns; ++i) {
    const double seconds = run(timing.input, timing.output);
    if (seconds < 0) return;
    best = std::min(best, seconds);
  }
  // Reached only when every run succeeded; after a failure the log stays in the output directory.
  unlink(log.c_str());
  row->fps = kFrames * kTimingLoops / best;
}

// Adding 0.5 before the truncating cast rounds to nearest: 254.9 becomes 255, and anything below
// zero ends at 0.
uint8_t Clamp(double v) { return static_cast<uint8_t>(std::min(255.0, std::max(0.0, v + 0.5))); }

// Studio-range BT.601 to RGB.
void ToRgb(int y, int u, int v, uint8_t* rgb) {
  // Luma 16 maps to 0 and 235 to 1.164 * 219 = 254.9, so studio black and white fill the RGB
  // range.
  const double c = 1.164 * (y - 16), d = u - 128, e = v - 128;
  rgb[0] = Clamp(c + 1.596 * e);
  rgb[1] = Clamp(c - 0.392 * d - 0.813 * e);
  rgb[2] = Clamp(c + 2.017 * d);
}

// Lays the tiles out row by row, each a label strip above the enlarged crop. Every tile pointer
// must refer to a whole kWidth x kHeight 4:2:0 picture.
void WriteSheet(const std::string& path, const std::vector<std::pair<std::string, const uint8_t*>>& tiles) {
  const int tile_w = kCropW * kZoom, tile_h = kCropH * kZoom + kLabelHeight;
  // Rounds up so that a partly filled last row still gets space: 4 tiles in 3 columns need 2 rows.
  const int rows = static_cast<int>((tiles.size() + kColumns - 1) / kColumns);
  // A gap goes before the first tile and after each one: 4 + 3 * (288 + 4) = 880 pixels wide, and
  // two rows are 4 + 2 * (220 + 4) = 452 high.
  const int width = kGap + kColumns * (tile_w + kGap), height = kGap + rows * (tile_h + kGap);
  const int stride = width * 3;
  std::vector<uint8_t> rgb(static_cast<size_t>(stride) * height, 24);
  const uint8_t white[3] = {235, 235, 235};
  const size_t luma = static_cast<size_t>(kWidth) * kHeight;
  for (size_t i = 0; i < tiles.size(); ++i) {
    const int ox = kGap + static_cast<int>(i % kColumns) * (tile_w + kGap);
    const int oy = kGap + static_cast<int>(i / kColumns) * (tile_h + kGap);
    DrawText(rgb.data(), width, height, stride, ox + 2, oy + 2, tiles[i].first, white);
    const uint8_t* pic = tiles[i].second;
    for (int y = 0; y < kCropH * kZoom; ++y)
      for (int x = 0; x < kCropW * kZoom; ++x) {
        // Integer division repeats each source pixel kZoom times each way, so single lines and
        // combing stay visible instead of being smoothed.
        const int sx = kCropX + x / kZoom, sy = kCropY + y / kZoom;
        const size_t c = luma + static_cast<size_t>(sy / 2) * (kWidth / 2) + sx / 2;
        ToRgb(pic[static_cast<size_t>(sy) * kWidth + sx], pic[c], pic[c + luma / 4],
              rgb.data() + static_cast<size_t>(oy + kLabelHeight + y) * stride + static_cast<size_t>(ox + x) * 3);
      }
  }
  WritePng(path, rgb.data(), width, height);
}

std::string Fixed(double v, int decimals) {
  char buf[32];
  snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

}  // namespace

// Failed ffmpeg rows are shown in the table and the result is still 0; errors in the demo's own
// files or methods leave as exceptions for the caller.
int RunDemo(const DemoOptions& options) {
  const std::string dir = options.out_dir;
  MakeDirectory(dir);
  const std::string input = dir + "/input.y4m";
  const auto started = std::chrono::steady_clock::now();

  const Clip clip = MakeDemoClip(kWidth, kHeight, kFrames);
  Frames woven;
  for (int i = 0; i < kFrames; ++i) woven.push_back(clip.Woven(i));
  WriteClip(input, HeaderLine('t', 25), woven);
  // The truth holds one picture per field, twice as many as the woven frames, so it is tagged
  // progressive at 50 to play for the same time as the input at 25.
  WriteClip(dir + "/truth.y4m", HeaderLine('p', 50), clip.truth);
  const TimingFiles timing{dir + "/.timing-input.y4m", dir + "/.timing-output.y4m"};
  {
    // The long clip takes about 18 MB, so it lives in its own block and is released before any
    // timing starts.
    Frames looped;
    for (int i = 0; i < kTimingLoops; ++i) looped.insert(looped.end(), woven.begin(), woven.end());
    WriteClip(timing.input, HeaderLine('t', 25), looped);
  }

  std::vector<Row> rows;
  {
    Row r;
    r.name = "woven input";
    r.file = "input.y4m";
    // Even lines come straight from the truth picture being compared, so this baseline's error
    // lies entirely in the odd lines, the ones a deinterlacer has to rebuild.
    Score(clip, woven, &r);
    rows.push_back(r);
  }
  for (int m = 0; m < strovex_stream_method_count(); ++m) {
    Row r;
    r.name = strovex_stream_method(m)->name;
    r.file = r.name + ".y4m";
    RunMethod(m, input, dir + "/" + r.file, timing, &r);
    r.calls_fps = MeasureCalls(m, woven);
    Score(clip, ReadFrames(dir + "/" + r.file), &r);
    rows.push_back(r);
  }
  const bool have_ffmpeg = FindOnPath("ffmpeg");
  if (have_ffmpeg) {
    const std::pair<const char*, const char*> filters[] = {
        {"yadif", "yadif=mode=send_frame:parity=tff:deint=all"},
        {"bwdif", "bwdif=mode=send_frame:parity=tff:deint=all"},
    };
    for (const auto& f : filters) {
      Row r;
      r.name = std::string("ffmpeg ") + f.first;
      r.file = std::string("ffmpeg-") + f.first + ".y4m";
      RunFfmpeg(f.second, input, dir + "/" + r.file, timing, dir + "/ffmpeg.log", &r);
      // After a failed run the output may be missing or partial, so it is not read and the row
      // keeps ffmpeg's message.
      if (r.failure.empty()) Score(clip, ReadFrames(dir + "/" + r.file), &r);
      rows.push_back(r);
    }
  }

  unlink(timing.input.c_str());
  unlink(timing.output.c_str());

  // The tiles borrow pictures from `clip` and `rows`; adding a row after this point could move or
  // free what they point to.
  std::vector<std::pair<std::string, const uint8_t*>> tiles;
  tiles.emplace_back("ground truth", clip.TruthOf(kSheetFrame).data());
  for (const Row& r : rows)
    if (r.ok) tiles.emplace_back(r.name + " " + Fixed(r.psnr, 2) + " dB", r.sheet_picture.data());
  std::string sheet_note;
  if (PngAvailable()) {
    WriteSheet(dir + "/contact-sheet.png", tiles);
  } else {
    sheet_note = "contact sheet not written: this build has no PNG support";
  }

  printf("Test clip: %dx%d, %d interlaced frames (top field first) woven from %d progressive pictures.\n", kWidth,
         kHeight, kFrames, 2 * kFrames);
  printf(
      "Luma and chroma PSNR against the progressive picture of each frame's first field\n"
      "(the methods with their default chroma handling). Frames per second on one\n"
      "thread: of the whole read-deinterlace-write loop, file to file (the clip %d times\n"
      "over, best of %d runs), and of the library calls alone on pictures in memory.\n\n",
      kTimingLoops, kTimingRuns);
  printf(
      "| method | luma PSNR (dB) | chroma PSNR (dB) | fps, file to file | fps, library calls |\n"
      "|---|---:|---:|---:|---:|\n");
  for (const Row& r : rows) {
    if (!r.ok) {
      printf("| %s | %s | | | |\n", r.name.c_str(), r.failure.c_str());
      continue;
    }
    printf("| %s | %s | %s | %s | %s |\n", r.name.c_str(), Fixed(r.psnr, 2).c_str(), Fixed(r.chroma_psnr, 2).c_str(),
           r.fps < 0 ? "" : Fixed(r.fps, 0).c_str(), r.calls_fps < 0 ? "" : Fixed(r.calls_fps, 0).c_str());
  }
  if (!have_ffmpeg) printf("\n(ffmpeg is not on the PATH: no yadif and bwdif rows.)\n");
  printf("\nWritten to %s/: input.y4m, truth.y4m, one .y4m per row, %s\n", dir.c_str(),
         sheet_note.empty() ? "contact-sheet.png" : sheet_note.c_str());
  // The closing note goes to standard error, so standard output carries just the report and can be
  // redirected.
  if (!options.quiet) fprintf(stderr, "strovex demo: done in %.1f s\n", Seconds(started));
  return 0;
}

}  // namespace strovex_cli
