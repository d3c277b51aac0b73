// The stream engine behind strovex_stream.h: frames pushed, the decisions
// of the stream's policy (which frames are deinterlaced, which fields
// become outputs, their timestamps, the neighbour window) and the outputs,
// each an independent job that renders one picture.
#ifndef STROVEX_STREAM_ENGINE_ENGINE_H
#define STROVEX_STREAM_ENGINE_ENGINE_H

#include <stdint.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "analysis/analyzer.h"
#include "chroma/adaptive_chroma.h"
#include "core/lock.h"
#include "engine/buffers.h"
#include "engine/format.h"
#include "strovex_stream.h"

namespace strovex_stream {

// What the outputs of a frame are made with: fixed when the frame is
// pushed.
struct Settings {
  std::shared_ptr<const Geometry> geometry;
  std::shared_ptr<BlockPool> pool;  // pictures of geometry->bytes
  int method = 0;
  int chroma = 0;
  int fields = 0;  // StrovexStreamFields
  int order = 0;   // StrovexStreamOrder
  int64_t frame_duration = 0;
  int32_t params[STROVEX_STREAM_MAX_PARAMS] = {};
};

// A pushed frame's bytes: a library picture of its own, or the caller's
// memory (read in place when it is such a picture, else converted into one
// when first needed).
class Input {
 public:
  // Copies the frame into a picture now. Throws std::bad_alloc.
  static std::shared_ptr<Input> Copy(const Geometry& g, BlockPool& pool, const StrovexStreamFrame& frame);
  // Keeps the caller's memory until the last reference goes.
  static std::shared_ptr<Input> Borrow(std::shared_ptr<const Geometry> g, std::shared_ptr<BlockPool> pool,
                                       const StrovexStreamFrame& frame);
  ~Input();
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // The library picture, built on the first call (from any thread); null
  // with a status and message when it cannot be had.
  const uint8_t* Picture(int* status, std::string* error);

 private:
  Input() = default;
  std::shared_ptr<const Geometry> geometry_;
  std::shared_ptr<BlockPool> pool_;
  std::shared_ptr<Block> block_;
  const uint8_t* planes_[3] = {nullptr, nullptr, nullptr};
  int32_t strides_[3] = {0, 0, 0};
  void* user_ = nullptr;
  void (*release_)(void*) = nullptr;
  int (*load_)(void*) = nullptr;
  Mutex mutex_;
  bool ready_ = false;
  int status_ = STROVEX_STREAM_OK;
  const uint8_t* picture_ = nullptr;
};

}  // namespace strovex_stream

struct StrovexStreamOutput {
  StrovexStreamOutputInfo info{};
  std::shared_ptr<const strovex_stream::Settings> settings;
  std::shared_ptr<strovex_stream::Input> src;
  std::shared_ptr<strovex_stream::Input> neighbour;  // deinterlaced outputs of methods that need one
  // The adaptive chroma step's neighbour (null: none) and where it lies.
  std::shared_ptr<strovex_stream::Input> chroma_neighbour;
  strovex_stream::NeighbourTime chroma_time = strovex_stream::NeighbourTime::None;
  bool kept_first = true;  // the kept field is the frame's first in time
  // Methods that need both neighbours: the frames before and after (null: none).
  std::shared_ptr<strovex_stream::Input> previous, next;
  std::string error;

  int Render(uint8_t* const planes[3], const int32_t strides[3]);
};

struct StrovexStream {
  // Throws std::bad_alloc; the config must have been checked.
  explicit StrovexStream(const StrovexStreamConfig& config);
  int Configure(const StrovexStreamConfig& config);
  int Push(const StrovexStreamFrame& frame);
  void Flush();
  void Reset();
  StrovexStreamOutput* Pull();

  std::string error;

 private:
  // A frame whose outputs are not made yet.
  struct Pending {
    std::shared_ptr<strovex_stream::Input> input;
    std::shared_ptr<strovex_stream::Input> before;  // the frame pushed before it in its run
    std::shared_ptr<const strovex_stream::Settings> settings;
    int64_t pts = STROVEX_STREAM_NO_TIME, duration = STROVEX_STREAM_NO_TIME;
    uint32_t flags = 0;
    void* user = nullptr;
    int64_t number = 0;
    int mode = 0;         // StrovexStreamMode at its push
    bool repeat = false;  // repeat_progressive at its push
    bool judged = false;  // given to the analyzer, its result not yet taken
    bool deinterlace = false;
    bool tff = false;  // the field order it is deinterlaced with
    int count = 1;
  };
  void Apply(const StrovexStreamConfig& config);
  // Gives the frame's luma to the analyzer; false when its bytes cannot be
  // had.
  bool Judge(Pending* p);
  // The analyzer's result for the frame it holds, `next` judged or not.
  strovex_stream::FrameAnalysis TakeResult(bool next_judged);
  // Which frames of `p` are deinterlaced, in which order, how many
  // outputs: from its flags and, when it was judged, the analysis `r`.
  static void Decide(Pending* p, const strovex_stream::FrameAnalysis* r);
  // Makes the outputs of `p` with `next` the frame pushed after it (null
  // at a flush).
  void Emit(const Pending& p, const Pending* next);

  StrovexStreamConfig config_{};
  std::shared_ptr<const strovex_stream::Settings> settings_;
  std::shared_ptr<strovex_stream::Input> previous_;  // the last frame of the run
  std::unique_ptr<Pending> waiting_;
  std::deque<std::unique_ptr<StrovexStreamOutput>> ready_;
  int64_t last_duration_ = STROVEX_STREAM_NO_TIME;
  int64_t pushed_ = 0;
  // The field analysis, for mode COMBED and order DETECT: it holds a frame
  // exactly when waiting_ is a judged frame.
  std::unique_ptr<strovex_stream::FieldAnalyzer> analyzer_;
  std::shared_ptr<strovex_stream::Input> analyzed_;  // the last frame given to it, read in place
  std::vector<strovex_stream::FrameAnalysis> results_;
};

namespace strovex_stream {
// Checks every field of `config`; a status and message for the first
// fault.
int CheckConfig(const StrovexStreamConfig* config, std::string* error);
// `config` as the caller's size gives it, the rest filled with defaults.
StrovexStreamConfig WholeConfig(const StrovexStreamConfig& config);
// Whether a deinterlaced frame that has no frame before it in its run
// waits for the next push: its method needs a neighbour, or the adaptive
// chroma step follows it (both then compare with the frame after).
bool FirstFrameWaits(const Geometry& g, int method, int chroma);
// strovex_stream_latency: the frames a stream of `config` may hold before
// a frame's outputs, whatever its size; a status and message for a
// config the library refuses (its size aside).
int LatencyOf(const StrovexStreamConfig* config, int32_t* frames, std::string* error);
}  // namespace strovex_stream

#endif
