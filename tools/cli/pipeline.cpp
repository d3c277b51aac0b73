#include "pipeline.h"

#include <errno.h>
#include <sched.h>
#include <string.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "convert.h"

namespace strovex_cli {

namespace {

// An input picture, read already or deferred.
struct PictureRef {
  std::shared_ptr<const AlignedBuffer> ready;
  std::shared_ptr<DeferredPicture> deferred;
  explicit PictureRef(const InputFrame& f) : ready(f.picture), deferred(f.deferred) {}
  PictureRef() = default;
  std::shared_ptr<const AlignedBuffer> Get() const { return ready ? ready : deferred->Get(); }
};

struct Job {
  InputFrame frame;
  PictureRef neighbour;
};

struct OutputFrame {
  std::string header;
  std::shared_ptr<const AlignedBuffer> data;  // stream frame bytes
};

struct Result {
  std::vector<OutputFrame> frames;
  bool deinterlaced = false;
};

// Stream frame bytes (the first g.frame_bytes of the buffer) of a library
// picture: the picture itself for 4:2:0 of even size, else converted.
std::shared_ptr<const AlignedBuffer> ToFrame(const PictureGeometry& g, std::shared_ptr<const AlignedBuffer> picture,
                                             BufferPool& pool) {
  if (g.FrameIsPicture()) return picture;
  std::shared_ptr<AlignedBuffer> frame = pool.Get();
  PictureToFrame(g, picture->data(), frame->data());
  return frame;
}

Result Process(const Job& job, const StreamHeader& stream, const PictureGeometry& g, const RunOptions& opt,
               BufferPool& pool) {
  const FrameTreatment t = DecideFrame(stream.interlace, job.frame.header, opt.field);
  const std::string header = FormatFrameHeader(job.frame.header.params);
  const int copies = opt.rate == Rate::kField ? 2 : 1;
  Result r;
  r.deinterlaced = t.deinterlace;
  const std::shared_ptr<const AlignedBuffer> src = PictureRef(job.frame).Get();
  if (!t.deinterlace) {
    auto data = ToFrame(g, src, pool);
    for (int i = 0; i < copies; ++i) r.frames.push_back({header, data});
    return r;
  }
  // Only a method that looks at the neighbour needs its bytes.
  const std::shared_ptr<const AlignedBuffer> neighbour = opt.method->uses_neighbour ? job.neighbour.Get() : src;
  for (int i = 0; i < copies; ++i) {
    // The first output keeps the field that comes first in time.
    const bool keep_top = (i == 0) == t.top_first;
    std::shared_ptr<AlignedBuffer> out = pool.Get();
    // Whatever a method leaves unwritten (it may skip pictures below its
    // minimum size) is the input picture, never stale memory.
    if (!WritesWholePicture(*opt.method, g)) memcpy(out->data(), src->data(), g.bytes);
    PictureCall call{&g, neighbour->data(), src->data(), out->data(), keep_top ? 1 : 0, &opt.settings};
    DeinterlacePicture(*opt.method, call);
    r.frames.push_back({header, ToFrame(g, std::move(out), pool)});
  }
  return r;
}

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
        pool_(BufferPool::Create(reader.geometry().bytes)) {}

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

  // Every frame's neighbour is the frame before it; the first frame's is
  // the one after it (itself when the stream has one frame).
  void Read() {
    reader_.AllowDeferred();
    InputFrame current, next;
    if (!ReadFrame(&current)) return;
    bool have_next = ReadFrame(&next);
    PictureRef neighbour(have_next ? next : current);
    for (;;) {
      PictureRef picture(current);
      if (!Submit(Job{std::move(current), neighbour})) return;
      if (!have_next) return;
      neighbour = picture;
      current = std::move(next);
      have_next = ReadFrame(&next);
    }
  }

  bool Submit(Job job) {
    if (serial_) {
      ++in_flight_;
      stats_.peak_in_flight = std::max(stats_.peak_in_flight, in_flight_);
      const int64_t index = submitted_++;
      Result r = Process(job, reader_.header(), reader_.geometry(), opt_, *pool_);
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
      Result r = Process(job.second, reader_.header(), reader_.geometry(), opt_, *pool_);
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
  const std::shared_ptr<BufferPool> pool_;  // output pictures and frames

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

size_t FrameLimit(int threads) { return static_cast<size_t>(threads < 1 ? 1 : threads) + 4; }

RunStats RunPipeline(FrameReader& reader, ByteSink& sink, const RunOptions& options, const ProgressFn& progress) {
  if (options.method == nullptr) throw CliError("no method to run");
  RunOptions opt = options;
  if (opt.threads < 1) opt.threads = 1;
  Pipeline p(reader, sink, opt, progress);
  return p.Run();
}

}  // namespace strovex_cli
