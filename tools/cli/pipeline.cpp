#include "pipeline.h"

#include <errno.h>
#include <sched.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "strovex_stream.h"

namespace strovex_cli {

namespace {

// What the stream library keeps of an input frame while its outputs (or
// the next frame's, as a neighbour) need it: the bytes, read already or
// deferred, and the frame's FRAME line. Freed by the library's release.
struct Held {
  std::shared_ptr<const AlignedBuffer> ready;
  std::shared_ptr<DeferredPicture> deferred;
  std::string header;
  std::exception_ptr load_error;  // why a deferred read failed
  const uint8_t* data = nullptr;
};

void ReleaseHeld(void* user) { delete static_cast<Held*>(user); }

// Reads a deferred frame on the thread that first needs its bytes.
int LoadHeld(void* user) {
  Held* h = static_cast<Held*>(user);
  try {
    h->ready = h->deferred->Get();
  } catch (...) {
    h->load_error = std::current_exception();
    return 1;
  }
  return 0;
}

struct OutputDeleter {
  void operator()(StrovexStreamOutput* o) const { strovex_stream_output_free(o); }
};
using Output = std::unique_ptr<StrovexStreamOutput, OutputDeleter>;

// The outputs of one input frame, in order.
struct Job {
  std::vector<Output> outputs;
};

struct OutputFrame {
  std::string header;
  std::shared_ptr<const AlignedBuffer> data;  // stream frame bytes
};

struct Result {
  std::vector<OutputFrame> frames;
  bool deinterlaced = false;
};

// Renders every output of `job` into a frame of the stream's layout. May
// run on any thread.
Result Process(const Job& job, const FrameGeometry& g, BufferPool& pool) {
  Result r;
  for (const Output& o : job.outputs) {
    const StrovexStreamOutputInfo* info = strovex_stream_output_info(o.get());
    const Held* held = static_cast<const Held*>(info->user);
    r.deinterlaced = info->deinterlaced != 0;
    std::shared_ptr<AlignedBuffer> frame = pool.Get();
    uint8_t* planes[3] = {frame->data() + g.offsets[0], frame->data() + g.offsets[1], frame->data() + g.offsets[2]};
    const int status = strovex_stream_render(o.get(), planes, g.strides);
    if (status == STROVEX_STREAM_ERROR_LOAD && held->load_error) std::rethrow_exception(held->load_error);
    if (status != STROVEX_STREAM_OK) throw CliError(strovex_stream_output_error(o.get()));
    r.frames.push_back({held->header, std::move(frame)});
  }
  return r;
}

// The stream library's configuration for the run: the method and its
// settings as the options give them, the stream's size, the fields kept
// (--rate field: both, progressive frames written twice since YUV4MPEG2
// has one rate; --rate frame: the first in time) and a forced order.
StrovexStreamConfig StreamConfig(const RunOptions& opt, const FrameGeometry& g) {
  StrovexStreamConfig c = opt.stream;
  c.format = g.format;
  c.width = g.width;
  c.height = g.height;
  c.fields = opt.rate == Rate::kField ? STROVEX_STREAM_FIELDS_ALL : STROVEX_STREAM_FIELDS_FIRST;
  c.repeat_progressive = 1;
  c.mode = opt.deint == Deint::kAll      ? STROVEX_STREAM_MODE_ALL
           : opt.deint == Deint::kCombed ? STROVEX_STREAM_MODE_COMBED
                                         : STROVEX_STREAM_MODE_INTERLACED;
  c.order = opt.field == FieldChoice::kTop      ? STROVEX_STREAM_ORDER_TFF
            : opt.field == FieldChoice::kBottom ? STROVEX_STREAM_ORDER_BFF
            : opt.field == FieldChoice::kDetect ? STROVEX_STREAM_ORDER_DETECT
                                                : STROVEX_STREAM_ORDER_AUTO;
  return c;
}

struct StreamDeleter {
  void operator()(StrovexStream* s) const { strovex_stream_destroy(s); }
};
struct AnalyzerDeleter {
  void operator()(strovex_analyzer* a) const { strovex_analyzer_destroy(a); }
};

std::unique_ptr<strovex_analyzer, AnalyzerDeleter> MakeAnalyzer(const FrameGeometry& g) {
  strovex_analyzer* a = nullptr;
  const int format = g.format == STROVEX_STREAM_FORMAT_I422 ? STROVEX_ANALYZER_I422 : STROVEX_ANALYZER_I420;
  if (strovex_analyzer_create(format, g.width, g.height, &a) != STROVEX_ANALYZER_OK)
    throw CliError("cannot analyse frames of " + std::to_string(g.width) + "x" + std::to_string(g.height));
  return std::unique_ptr<strovex_analyzer, AnalyzerDeleter>(a);
}

void WriteResults(strovex_analyzer* a, ByteSink* log) {
  strovex_frame_analysis r{};
  r.size = sizeof(r);
  while (strovex_analyzer_next_result(a, &r) == 1)
    if (log != nullptr) log->Write(AnalysisLogLine(r));
}

// Gives the luma plane of a frame (in the stream's layout at `base`) to
// the analyzer, and writes the results it has ready.
void AnalyzeFrame(strovex_analyzer* a, const FrameGeometry& g, const uint8_t* base, ByteSink* log) {
  const uint8_t* planes[3] = {base + g.offsets[0], base + g.offsets[1], base + g.offsets[2]};
  const ptrdiff_t pitches[3] = {g.strides[0], g.strides[1], g.strides[2]};
  if (strovex_analyzer_push(a, planes, pitches) != STROVEX_ANALYZER_OK) throw std::bad_alloc();
  WriteResults(a, log);
}

void FlushAnalysis(strovex_analyzer* a, ByteSink* log) {
  strovex_analyzer_flush(a);
  WriteResults(a, log);
}

// Reads frames with `read` on a thread of its own, at most `depth` ahead
// of the caller of Next(), so that reading overlaps the work on each frame
// read. Deferred pictures (a regular file) are read by `loaders` threads
// of their own, several at a time, and handed out read. The reader's and
// the loaders' exceptions come out of Next() in their frame's place.
class ReadAhead {
 public:
  // Throws std::system_error when no reading thread can be started (the
  // loaders it cannot start it does without, reading the pictures itself
  // with none).
  ReadAhead(std::function<bool(InputFrame*)> read, int loaders, size_t depth)
      : read_(std::move(read)), depth_(std::max<size_t>(depth, 1)) {
    thread_ = std::thread([this] { Run(); });
    for (int i = 0; i < loaders; ++i) {
      try {
        loaders_.emplace_back([this] { Load(); });
      } catch (const std::system_error&) {
        break;
      }
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      loading_ = !loaders_.empty();
    }
    changed_.notify_all();
  }
  ~ReadAhead() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
    for (std::thread& t : loaders_) t.join();
  }
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // As `read`: the next frame, or false at the end; its picture is read.
  bool Next(InputFrame* f) {
    std::shared_ptr<Item> item;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return !items_.empty() && items_.front()->loaded; });
      item = std::move(items_.front());
      items_.pop_front();
    }
    changed_.notify_all();
    if (item->error) std::rethrow_exception(item->error);
    *f = std::move(item->frame);
    return item->more;
  }

 private:
  struct Item {
    InputFrame frame;
    bool more = false;
    std::exception_ptr error;
    bool loaded = false;  // nothing left to read for it
    bool taken = false;   // a loader reads its picture
  };

  // Reads the deferred picture of `item` into it (or the reason it could
  // not be read).
  static void Fill(Item* item) {
    try {
      item->frame.picture = item->frame.deferred->Get();
      item->frame.deferred.reset();
    } catch (...) {
      item->error = std::current_exception();
    }
  }

  void Run() {
    {
      // The loaders are started (or given up) after this thread.
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return stop_ || loading_.has_value(); });
      if (stop_) return;
    }
    for (;;) {
      auto item = std::make_shared<Item>();
      try {
        item->more = read_(&item->frame);
      } catch (...) {
        item->error = std::current_exception();
      }
      const bool last = !item->more || item->error;
      const bool deferred = !last && item->frame.deferred != nullptr;
      if (deferred && !*loading_) Fill(item.get());
      item->loaded = !deferred || !*loading_;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return stop_ || items_.size() < depth_; });
        if (stop_) return;
        items_.push_back(item);
        if (last) reading_done_ = true;
      }
      changed_.notify_all();
      if (last) return;
    }
  }

  void Load() {
    for (;;) {
      std::shared_ptr<Item> item;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] {
          if (stop_) return true;
          for (const std::shared_ptr<Item>& i : items_)
            if (!i->loaded && !i->taken) {
              item = i;
              return true;
            }
          return reading_done_;
        });
        if (item == nullptr) return;
        item->taken = true;
      }
      Fill(item.get());
      {
        std::lock_guard<std::mutex> lock(mutex_);
        item->loaded = true;
      }
      changed_.notify_all();
    }
  }

  std::function<bool(InputFrame*)> read_;
  const size_t depth_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::shared_ptr<Item>> items_;
  std::optional<bool> loading_;  // whether loaders read the pictures, once they are started
  bool reading_done_ = false;
  bool stop_ = false;
  std::thread thread_;
  std::vector<std::thread> loaders_;
};

// One reader (the calling thread), `threads` workers and one writer. Each
// waits on its own condition: the reader for room, the workers for jobs,
// the writer for the result it writes next; each change wakes only a
// thread that waits for it. With one thread, or when the system starts
// none, the calling thread reads, processes and writes each frame in turn.
class Pipeline {
 public:
  Pipeline(FrameReader& reader, ByteSink& sink, const RunOptions& opt, const ProgressFn& progress)
      : reader_(reader),
        sink_(sink),
        opt_(opt),
        progress_(progress),
        limit_(FrameLimit(opt.threads)),
        pool_(BufferPool::Create(reader.geometry().frame_bytes)) {
    const StrovexStreamConfig config = StreamConfig(opt, reader.geometry());
    StrovexStream* stream = nullptr;
    char message[256] = "";
    if (strovex_stream_create(&config, &stream, message, sizeof(message)) != STROVEX_STREAM_OK) throw CliError(message);
    stream_.reset(stream);
    if (opt.analysis_log != nullptr) analyzer_ = MakeAnalyzer(reader.geometry());
  }

  RunStats Run() {
    sink_.Write(FormatStreamHeader(reader_.header(), opt_.rate == Rate::kField));
    if (opt_.threads == 1 || !StartThreads()) {
      serial_ = true;
      stats_.threads = 1;
      Read();
      return stats_;
    }
    Guarded([this] { Read(); });
    {
      std::lock_guard<std::mutex> lock(mutex_);
      reading_done_ = true;
    }
    job_ready_.notify_all();
    result_ready_.notify_one();
    for (std::thread& t : workers_) t.join();
    writer_.join();
    if (error_) std::rethrow_exception(error_);
    return stats_;
  }

 private:
  // Starts the writer and up to opt_.threads workers. A process limit may
  // refuse threads: the run goes on with the workers it got. Returns false,
  // with no thread left running, without a writer or a single worker.
  bool StartThreads() {
    workers_.reserve(static_cast<size_t>(opt_.threads));
    try {
      writer_ = std::thread([this] { Guarded([this] { Write(); }); });
    } catch (const std::system_error&) {
      return false;
    }
    for (int i = 0; i < opt_.threads; ++i) {
      try {
        workers_.emplace_back([this] { Guarded([this] { Work(); }); });
      } catch (const std::system_error&) {
        break;
      }
    }
    if (workers_.empty()) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        reading_done_ = true;
      }
      result_ready_.notify_one();
      writer_.join();
      reading_done_ = false;
      return false;
    }
    stats_.threads = static_cast<int>(workers_.size());
    return true;
  }

  template <typename F>
  void Guarded(F f) {
    try {
      f();
    } catch (...) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!error_) error_ = std::current_exception();
        abort_ = true;
      }
      room_.notify_all();
      job_ready_.notify_all();
      result_ready_.notify_all();
    }
  }

  // The next frame, or false at the end of the stream, or where the input
  // breaks off after good frames (the reason kept in stats_.cut_off). The
  // reader is read in order on one thread, so where the stream ends does
  // not depend on the threads.
  bool ReadFrame(InputFrame* f) {
    if (opt_.max_frames >= 0 && read_ >= opt_.max_frames) return false;
    try {
      if (!reader_.Next(f)) return false;
    } catch (const MalformedInput& e) {
      if (read_ == 0) throw;
      std::lock_guard<std::mutex> lock(mutex_);
      stats_.cut_off = e.what();
      return false;
    }
    ++read_;
    return true;
  }

  // Pushes every frame into the stream library and submits the outputs
  // of each input frame as one job, as the library hands them out (it may
  // hold a frame until the next one is in: strovex_stream_latency).
  void Read() {
    // The analysis reads each frame as it is pushed, so its bytes must be
    // read by then: with threads, the frames are read ahead, their
    // pictures by loader threads several at a time (as the workers read
    // them otherwise), while the analysis runs on this one.
    const bool analysing = analyzer_ || opt_.deint == Deint::kCombed || opt_.field == FieldChoice::kDetect;
    if (!analysing || !serial_) reader_.AllowDeferred();
    if (analyzer_) opt_.analysis_log->Write(AnalysisLogHeader());
    const char interlace = reader_.header().interlace;
    std::unique_ptr<ReadAhead> ahead;
    if (analysing && !serial_) {
      try {
        const int loaders = std::min(opt_.threads, 4);
        ahead = std::make_unique<ReadAhead>([this](InputFrame* f) { return ReadFrame(f); }, loaders,
                                            static_cast<size_t>(loaders) + 2);
      } catch (const std::system_error&) {
        ahead.reset();  // no thread to spare: read here
      }
    }
    for (;;) {
      InputFrame f;
      const bool more = ahead ? ahead->Next(&f) : ReadFrame(&f);
      if (more) {
        const FrameTreatment t = DecideFrame(interlace, f.header, opt_.field);
        auto held = std::make_unique<Held>();
        held->ready = f.picture;
        held->deferred = f.deferred;
        held->header = FormatFrameHeader(f.header.params);
        const uint8_t* base = f.picture ? f.picture->data() : f.deferred->Data();
        StrovexStreamFrame frame{};
        frame.size = sizeof(frame);
        const FrameGeometry& g = reader_.geometry();
        for (int p = 0; p < 3; ++p) {
          frame.planes[p] = g.strides[p] > 0 ? base + g.offsets[p] : nullptr;
          frame.strides[p] = g.strides[p];
        }
        frame.flags = (t.deinterlace ? STROVEX_STREAM_FRAME_INTERLACED : 0u) |
                      (t.top_first ? STROVEX_STREAM_FRAME_TFF : 0u) |
                      (t.order_tagged ? 0u : STROVEX_STREAM_FRAME_UNTAGGED);
        if (analyzer_) AnalyzeFrame(analyzer_.get(), g, base, opt_.analysis_log);
        frame.pts = frame.duration = STROVEX_STREAM_NO_TIME;
        frame.user = held.get();
        frame.release = ReleaseHeld;
        frame.load = f.deferred ? LoadHeld : nullptr;
        if (strovex_stream_push(stream_.get(), &frame) != STROVEX_STREAM_OK)
          throw CliError(strovex_stream_last_error(stream_.get()));
        Held* taken = held.release();  // the library's now: it calls ReleaseHeld
        (void)taken;
      } else {
        strovex_stream_flush(stream_.get());
        if (analyzer_) FlushAnalysis(analyzer_.get(), opt_.analysis_log);
      }
      if (!SubmitReady()) return;
      if (!more) return;
    }
  }

  // Submits the outputs the library has ready, grouped by input frame.
  bool SubmitReady() {
    StrovexStreamOutput* o = nullptr;
    while (strovex_stream_pull(stream_.get(), &o) == STROVEX_STREAM_OK) {
      Output out(o);
      const StrovexStreamOutputInfo* info = strovex_stream_output_info(o);
      pending_.outputs.push_back(std::move(out));
      if (info->index + 1 == info->count) {
        Job job = std::move(pending_);
        pending_ = Job();
        if (!Submit(std::move(job))) return false;
      }
    }
    return true;
  }

  bool Submit(Job job) {
    if (serial_) {
      ++in_flight_;
      stats_.peak_in_flight = std::max(stats_.peak_in_flight, in_flight_);
      const int64_t index = submitted_++;
      Result r = Process(job, reader_.geometry(), *pool_);
      job = Job();
      Emit(index, std::move(r));
      return true;
    }
    {
      std::unique_lock<std::mutex> lock(mutex_);
      room_.wait(lock, [this] { return abort_ || in_flight_ < limit_; });
      if (abort_) return false;
      ++in_flight_;
      if (in_flight_ > stats_.peak_in_flight) stats_.peak_in_flight = in_flight_;
      jobs_.push_back({submitted_++, std::move(job)});
    }
    job_ready_.notify_one();
    return true;
  }

  void Work() {
    for (;;) {
      std::pair<int64_t, Job> job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        job_ready_.wait(lock, [this] { return abort_ || !jobs_.empty() || reading_done_; });
        if (abort_ || jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      Result r = Process(job.second, reader_.geometry(), *pool_);
      // Drop the input references here, not under the lock.
      job.second = Job();
      bool wanted;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        results_.emplace(job.first, std::move(r));
        wanted = job.first == writing_;
      }
      if (wanted) result_ready_.notify_one();
    }
  }

  void Write() {
    for (int64_t next = 0;; ++next) {
      Result r;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        writing_ = next;
        result_ready_.wait(lock,
                           [&] { return abort_ || results_.count(next) || (reading_done_ && next == submitted_); });
        if (abort_ || !results_.count(next)) return;
        auto it = results_.find(next);
        r = std::move(it->second);
        results_.erase(it);
      }
      Emit(next, std::move(r));
      room_.notify_one();
    }
  }

  // Writes the frames of input frame `index` (counted from 0).
  void Emit(int64_t index, Result r) {
    for (const OutputFrame& f : r.frames) {
      sink_.Write(f.header);
      sink_.Write(f.data->data(), reader_.geometry().frame_bytes);
    }
    const size_t frames = r.frames.size();
    const bool deinterlaced = r.deinterlaced;
    r = Result();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      --in_flight_;
      ++stats_.frames_in;
      stats_.frames_out += static_cast<int64_t>(frames);
      if (deinterlaced) ++stats_.deinterlaced;
    }
    if (progress_) progress_(index + 1);
  }

  FrameReader& reader_;
  ByteSink& sink_;
  const RunOptions& opt_;
  const ProgressFn& progress_;
  const size_t limit_;
  const std::shared_ptr<BufferPool> pool_;  // output frames
  std::unique_ptr<StrovexStream, StreamDeleter> stream_;
  std::unique_ptr<strovex_analyzer, AnalyzerDeleter> analyzer_;  // for the log
  Job pending_;                                                  // outputs of a frame not all pulled yet

  std::mutex mutex_;
  std::condition_variable room_;          // in_flight_ fell below limit_
  std::condition_variable job_ready_;     // jobs_ grew, or reading ended
  std::condition_variable result_ready_;  // result writing_ is in, or reading ended
  std::deque<std::pair<int64_t, Job>> jobs_;
  std::map<int64_t, Result> results_;
  size_t in_flight_ = 0;
  int64_t submitted_ = 0;
  int64_t writing_ = 0;  // the result the writer waits for
  int64_t read_ = 0;
  bool reading_done_ = false;
  bool abort_ = false;
  bool serial_ = false;  // all on the calling thread
  std::exception_ptr error_;
  RunStats stats_;
  std::thread writer_;
  std::vector<std::thread> workers_;
};

}  // namespace

int AvailableProcessors() {
  // Masks larger than cpu_set_t on machines with many processors.
  for (size_t cpus = CPU_SETSIZE; cpus <= (size_t{1} << 16); cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (set == nullptr) break;
    const size_t size = CPU_ALLOC_SIZE(cpus);
    const int ok = sched_getaffinity(0, size, set);
    const int count = ok == 0 ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    if (ok == 0) return std::max(1, count);
    if (errno != EINVAL) break;
  }
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

StrovexStreamConfig DefaultStreamConfig() {
  StrovexStreamConfig c;
  strovex_stream_config_init(&c);
  return c;
}

std::string AnalysisLogHeader() {
  return "frame,scan,repeated,combed,motion,own_prev,tff_prev,bff_prev,own_next,tff_next,bff_next,change_top,"
         "change_bottom\n";
}

std::string AnalysisLogLine(const strovex_frame_analysis& r) {
  char line[512];
  snprintf(line, sizeof(line), "%lld,%s,%s,%d,%.6f,%.4f,%.4f,%.4f,%.4f,%.4f,%.4f,%.4f,%.4f\n",
           static_cast<long long>(r.frame), strovex_scan_name(r.scan), strovex_repeated_name(r.repeated), r.combed,
           r.motion, r.own_prev, r.tff_prev, r.bff_prev, r.own_next, r.tff_next, r.bff_next, r.change_top,
           r.change_bottom);
  return line;
}

AnalysisRun AnalyzeStream(FrameReader& reader, ByteSink* log, int64_t max_frames) {
  AnalysisRun run;
  std::unique_ptr<strovex_analyzer, AnalyzerDeleter> a = MakeAnalyzer(reader.geometry());
  if (log != nullptr) log->Write(AnalysisLogHeader());
  for (;;) {
    if (max_frames >= 0 && run.frames >= max_frames) break;
    InputFrame f;
    try {
      if (!reader.Next(&f)) break;
    } catch (const MalformedInput& e) {
      if (run.frames == 0) throw;
      run.cut_off = e.what();
      break;
    }
    ++run.frames;
    AnalyzeFrame(a.get(), reader.geometry(), f.picture->data(), log);
  }
  FlushAnalysis(a.get(), log);
  run.summary.size = sizeof(run.summary);
  strovex_analyzer_summary(a.get(), &run.summary);
  return run;
}

size_t FrameLimit(int threads) { return static_cast<size_t>(threads < 1 ? 1 : threads) + 4; }

RunStats RunPipeline(FrameReader& reader, ByteSink& sink, const RunOptions& options, const ProgressFn& progress) {
  RunOptions opt = options;
  if (opt.threads < 1) opt.threads = 1;
  Pipeline p(reader, sink, opt, progress);
  return p.Run();
}

}  // namespace strovex_cli
