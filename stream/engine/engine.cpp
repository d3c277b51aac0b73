/*
 * Turns pushed frames into a queue of render jobs and runs each job on request. Push wraps the
 * frame in an Input, decides how it is treated and emits its outputs at once, or parks it in
 * waiting_ until the next push or a flush supplies what it lacks: an analysis result, a neighbour
 * or a timestamp. Outputs hold shared references to their inputs and settings, so a later
 * Configure or Reset does not disturb those already pulled. Render fetches the pictures, runs the
 * method and then the chroma step, and converts the result where the destination needs it.
 */
#include "engine/engine.h"

#include <string.h>

#include <algorithm>
#include <new>

#include "engine/chroma_step.h"
#include "engine/methods.h"

namespace strovex_stream {

namespace {

// The first versions of the structs: callers' sizes may be larger (a newer
// header), never smaller.
constexpr size_t kConfigSizeV1 = sizeof(StrovexStreamConfig);

bool InRange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

}  // namespace

// Lays the caller's bytes over a struct of defaults. The copy stops at the smaller of the two
// sizes, so the tail of a larger struct is ignored, and the size is then set to this build's own.
StrovexStreamConfig WholeConfig(const StrovexStreamConfig& config) {
  StrovexStreamConfig whole;
  strovex_stream_config_init(&whole);
  memcpy(&whole, &config, std::min(config.size, sizeof(whole)));
  whole.size = sizeof(whole);
  return whole;
}

int CheckConfig(const StrovexStreamConfig* config, std::string* error) {
  if (config == nullptr) {
    *error = "no configuration given";
    return STROVEX_STREAM_ERROR_ARGUMENT;
  }
  // The size has to pass before WholeConfig runs, because it says how many of the caller's bytes
  // may be read. The tests after this one work on the completed copy.
  if (config->size < kConfigSizeV1) {
    *error = "the configuration's size " + std::to_string(config->size) +
             " is too small (initialise it with strovex_stream_config_init)";
    return STROVEX_STREAM_ERROR_ARGUMENT;
  }
  const StrovexStreamConfig c = WholeConfig(*config);
  Geometry g;
  const int status = MakeGeometry(c.format, c.width, c.height, &g, error);
  if (status != STROVEX_STREAM_OK) return status;
  const StrovexStreamMethod* m = MethodInfo(c.method);
  if (m == nullptr) {
    *error = "unknown method " + std::to_string(c.method);
    return STROVEX_STREAM_ERROR_ARGUMENT;
  }
  struct Choice {
    const char* name;
    int32_t value, max;
  };
  // Each of these settings runs from 0 to the enumerator named beside it, so a value added after
  // that enumerator is refused until this table is changed.
  const Choice choices[] = {{"fields", c.fields, STROVEX_STREAM_FIELDS_BOTTOM},
                            {"order", c.order, STROVEX_STREAM_ORDER_DETECT},
                            {"mode", c.mode, STROVEX_STREAM_MODE_COMBED},
                            {"chroma", c.chroma, STROVEX_STREAM_CHROMA_OFF}};
  for (const Choice& ch : choices) {
    if (!InRange(ch.value, 0, ch.max)) {
      *error = std::string("invalid ") + ch.name + " " + std::to_string(ch.value);
      return STROVEX_STREAM_ERROR_ARGUMENT;
    }
  }
  // Parameters are checked whichever method is chosen, so an out-of-range value is refused even
  // when the method has no use for it.
  for (int p = 0; p < kParamCount; ++p) {
    const StrovexStreamParam* info = ParamInfo(p);
    if (!InRange(c.params[p], info->minimum, info->maximum)) {
      *error = std::string(info->name) + " " + std::to_string(c.params[p]) + " is outside " +
               std::to_string(info->minimum) + ".." + std::to_string(info->maximum);
      return STROVEX_STREAM_ERROR_ARGUMENT;
    }
  }
  return STROVEX_STREAM_OK;
}

bool FirstFrameWaits(const Geometry& g, int method, int chroma) {
  return NeedsNeighbour(method) || ChromaStepIsAdaptive(g, method, chroma);
}

int LatencyOf(const StrovexStreamConfig* config, int32_t* frames, std::string* error) {
  if (frames != nullptr) *frames = 0;
  if (frames == nullptr) {
    *error = "no place for the latency given";
    return STROVEX_STREAM_ERROR_ARGUMENT;
  }
  // A null or short config must not reach WholeConfig. CheckConfig fails on the same two tests and
  // supplies the message.
  if (config == nullptr || config->size < kConfigSizeV1) return CheckConfig(config, error);
  // The latency does not depend on the frames' size: any size the library
  // takes stands in for the config's.
  StrovexStreamConfig c = WholeConfig(*config);
  c.width = c.height = 2;
  const int status = CheckConfig(&c, error);
  if (status != STROVEX_STREAM_OK) return status;
  Geometry g;
  // The status can be ignored: CheckConfig has just made a geometry from these same values.
  MakeGeometry(c.format, c.width, c.height, &g, error);
  // The field analysis judges each frame with the next; a deinterlaced
  // frame waits for the next where its method or the chroma step reads it.
  const bool analysis = c.mode == STROVEX_STREAM_MODE_COMBED || c.order == STROVEX_STREAM_ORDER_DETECT;
  // The waits overlap instead of adding up, since one following frame serves them all. With the
  // analysis on, a method latency of 0 and an adaptive chroma step, the result is max(1, 0, 1) =
  // 1.
  int32_t held = analysis ? 1 : 0;
  if (c.mode != STROVEX_STREAM_MODE_NONE) {
    held = std::max(held, MethodInfo(c.method)->latency_frames);
    if (FirstFrameWaits(g, c.method, c.chroma)) held = std::max(held, int32_t{1});
  }
  *frames = held;
  return STROVEX_STREAM_OK;
}

// Inputs

std::shared_ptr<Input> Input::Copy(const Geometry& g, BlockPool& pool, const StrovexStreamFrame& frame) {
  std::shared_ptr<Input> in(new Input());
  in->block_ = pool.Get();
  FrameToPicture(g, frame.planes, frame.strides, in->block_->data());
  in->picture_ = in->block_->data();
  // Marking the picture ready here makes Picture return it without looking at geometry_, pool_ or
  // planes_, which stay null for a copied frame.
  in->ready_ = true;
  return in;
}

std::shared_ptr<Input> Input::Borrow(std::shared_ptr<const Geometry> g, std::shared_ptr<BlockPool> pool,
                                     const StrovexStreamFrame& frame) {
  std::shared_ptr<Input> in(new Input());
  in->geometry_ = std::move(g);
  in->pool_ = std::move(pool);
  for (int p = 0; p < 3; ++p) {
    in->planes_[p] = frame.planes[p];
    in->strides_[p] = frame.strides[p];
  }
  // Nothing is loaded or converted yet. The callbacks are kept with their user pointer: load_ runs
  // in the first Picture call, release_ in the destructor.
  in->user_ = frame.user;
  in->release_ = frame.release;
  in->load_ = frame.load;
  return in;
}

// Runs when the last stream or output reference goes, on whichever thread drops it. A copied frame
// has no release_, so the caller is not called back for it.
Input::~Input() {
  if (release_ != nullptr) release_(user_);
}

// The lock is held through loading and conversion, so a second thread waits for the finished
// picture instead of starting its own. The returned pointer lives as long as this Input.
const uint8_t* Input::Picture(int* status, std::string* error) {
  Lock lock(mutex_);
  if (!ready_) {
    // Set before the attempt, so a failure is final: load_ is not called again, and later calls
    // return null with the same stored status.
    ready_ = true;
    if (load_ != nullptr && load_(user_) != 0) {
      status_ = STROVEX_STREAM_ERROR_LOAD;
    } else {
      const void* const planes[3] = {planes_[0], planes_[1], planes_[2]};
      // Memory that already has the library's layout is used in place. This test comes after
      // load_, which may be what fills the planes.
      if (IsPicture(*geometry_, planes, strides_)) {
        picture_ = planes_[0];
      } else {
        try {
          block_ = pool_->Get();
          FrameToPicture(*geometry_, planes_, strides_, block_->data());
          picture_ = block_->data();
        } catch (const std::bad_alloc&) {
          status_ = STROVEX_STREAM_ERROR_NO_MEMORY;
        }
      }
    }
  }
  *status = status_;
  if (status_ == STROVEX_STREAM_ERROR_LOAD) *error = "the frame's bytes could not be loaded";
  if (status_ == STROVEX_STREAM_ERROR_NO_MEMORY) *error = "out of memory for a picture";
  return picture_;
}

}  // namespace strovex_stream

using strovex_stream::Geometry;
using strovex_stream::Input;
using strovex_stream::Settings;

// Outputs

namespace {

// Treats both ranges as half-open, so blocks that merely touch do not overlap: 50 bytes at 100 and
// a block at 150 are separate. A null pointer overlaps nothing, which lets Render pass absent
// neighbours.
bool Overlaps(const uint8_t* a, size_t a_bytes, const uint8_t* b, size_t b_bytes) {
  return a != nullptr && b != nullptr && a < b + b_bytes && b < a + a_bytes;
}

}  // namespace

int StrovexStreamOutput::Render(uint8_t* const planes[3], const int32_t strides[3]) {
  const Geometry& g = *settings->geometry;
  const void* const check[3] = {planes == nullptr ? nullptr : planes[0], planes == nullptr ? nullptr : planes[1],
                                planes == nullptr ? nullptr : planes[2]};
  // A null planes array is passed on as null, so that CheckPlanes reports it as such and not as a
  // missing plane 0.
  int status = strovex_stream::CheckPlanes(g, planes == nullptr ? nullptr : check, strides, &error);
  if (status != STROVEX_STREAM_OK) return status;
  const uint8_t* picture = src->Picture(&status, &error);
  if (picture == nullptr) return status;
  if (!info.deinterlaced) {
    strovex_stream::PictureToFrame(g, picture, planes, strides);
    return STROVEX_STREAM_OK;
  }
  // Without a separate neighbour the method is handed the input itself, so this pointer is never
  // null when RunMethod is called.
  const uint8_t* other = picture;
  if (neighbour && neighbour != src) {
    other = neighbour->Picture(&status, &error);
    if (other == nullptr) return status;
  }
  const uint8_t* before = nullptr;
  const uint8_t* after = nullptr;
  if (previous) {
    before = previous->Picture(&status, &error);
    if (before == nullptr) return status;
  }
  if (next) {
    after = next->Picture(&status, &error);
    if (after == nullptr) return status;
  }
  const uint8_t* chroma_other = nullptr;
  // When both steps use the same frame its pointer is reused, which saves a second locked call to
  // Picture.
  if (chroma_neighbour == neighbour && neighbour) {
    chroma_other = other;
  } else if (chroma_neighbour) {
    chroma_other = chroma_neighbour->Picture(&status, &error);
    if (chroma_other == nullptr) return status;
  }
  // The library writes the destination's memory itself when it is a
  // picture and shares no byte with the pictures it reads.
  uint8_t* dst = nullptr;
  std::shared_ptr<strovex_stream::Block> scratch;
  // Testing planes[0] over g.bytes is enough, because IsPicture has established that the
  // destination is one contiguous block. Any overlap sends the work through a scratch picture, as
  // writing would otherwise alter pixels still to be read.
  if (strovex_stream::IsPicture(g, check, strides) && !Overlaps(planes[0], g.bytes, picture, g.bytes) &&
      !Overlaps(planes[0], g.bytes, other, g.bytes) && !Overlaps(planes[0], g.bytes, chroma_other, g.bytes) &&
      !Overlaps(planes[0], g.bytes, before, g.bytes) && !Overlaps(planes[0], g.bytes, after, g.bytes)) {
    dst = planes[0];
  } else {
    try {
      scratch = settings->pool->Get();
    } catch (const std::bad_alloc&) {
      error = "out of memory for a picture";
      return STROVEX_STREAM_ERROR_NO_MEMORY;
    }
    dst = scratch->data();
  }
  // Whatever a method leaves unwritten (it may skip pictures below its
  // minimum size) is the input picture, never stale memory.
  if (!strovex_stream::WritesWholePicture(settings->method, g)) memcpy(dst, picture, g.bytes);
  const int32_t top = info.top_field ? 1 : 0;
  const strovex_stream::PictureCall call{&g,     other, picture,           dst, top, settings->params,
                                         before, after, kept_first ? 1 : 0};
  strovex_stream::RunMethod(settings->method, call);
  // Must follow RunMethod, since it rebuilds the chroma of dst in place. The call is
  // unconditional; whether anything changes is decided inside the step.
  strovex_stream::RunChromaStep(
      {&g, settings->method, settings->chroma, picture, chroma_other, chroma_time, dst, top, kept_first});
  if (scratch) strovex_stream::PictureToFrame(g, dst, planes, strides);
  return STROVEX_STREAM_OK;
}

// Streams

StrovexStream::StrovexStream(const StrovexStreamConfig& config) { Apply(strovex_stream::WholeConfig(config)); }

// Builds a fresh Settings object instead of editing the current one, because pending frames and
// queued outputs still share the old one and must be rendered with it.
void StrovexStream::Apply(const StrovexStreamConfig& config) {
  auto s = std::make_shared<Settings>();
  // With format and size unchanged, geometry and pool carry over, so blocks of the same size keep
  // coming from one pool.
  if (settings_ && settings_->geometry->format == config.format && settings_->geometry->width == config.width &&
      settings_->geometry->height == config.height) {
    s->geometry = settings_->geometry;
    s->pool = settings_->pool;
  } else {
    auto g = std::make_shared<Geometry>();
    std::string ignored;
    strovex_stream::MakeGeometry(config.format, config.width, config.height, g.get(), &ignored);
    s->pool = strovex_stream::BlockPool::Create(g->bytes);
    s->geometry = std::move(g);
  }
  s->method = config.method;
  s->chroma = config.chroma;
  s->fields = config.fields;
  s->order = config.order;
  s->frame_duration = config.frame_duration;
  memcpy(s->params, config.params, sizeof(s->params));
  settings_ = std::move(s);
  config_ = config;
}

int StrovexStream::Configure(const StrovexStreamConfig& config) {
  const StrovexStreamConfig c = strovex_stream::WholeConfig(config);
  // A picture of the old layout must not become a neighbour of one in the new. Flushing under the
  // old settings emits the waiting frame and clears previous_. When the layout stays the same, the
  // run simply continues.
  if (c.format != config_.format || c.width != config_.width || c.height != config_.height) Flush();
  Apply(c);
  return STROVEX_STREAM_OK;
}

bool StrovexStream::Judge(Pending* p) {
  const Geometry& g = *settings_->geometry;
  int status = STROVEX_STREAM_OK;
  std::string ignored;
  // The message can be dropped: the Input remembers its failure, and Render gets the same status
  // and text when it asks for the picture.
  const uint8_t* picture = p->input->Picture(&status, &ignored);
  if (picture == nullptr) return false;
  if (!analyzer_ || analyzer_->width() != g.width || analyzer_->height() != g.height)
    analyzer_ = std::make_unique<strovex_stream::FieldAnalyzer>(g.width, g.height);
  // The library picture's luma: its own plane in Planar420, every other
  // byte of the YUYV lines in Packed422.
  const strovex_stream::LumaPlane luma{picture, static_cast<ptrdiff_t>(g.pitch) * (g.packed != 0 ? 2 : 1),
                                       g.packed != 0 ? 2 : 1};
  // The analyzer reads the picture in place until the next push: the
  // input stays referenced until then.
  analyzer_->PushRetained(luma, &results_);
  // Replaced after the push and not before, because until then the analyzer may still be reading
  // the earlier frame that analyzed_ keeps alive.
  analyzed_ = p->input;
  return true;
}

// If the next frame was judged, pushing it has already placed the waiting frame's result in
// results_. Otherwise the analyzer is flushed to give it up, and its input can then be let go. An
// empty list yields a default analysis.
strovex_stream::FrameAnalysis StrovexStream::TakeResult(bool next_judged) {
  if (!next_judged) {
    analyzer_->Flush(&results_);
    analyzed_.reset();
  }
  strovex_stream::FrameAnalysis r = results_.empty() ? strovex_stream::FrameAnalysis() : results_.front();
  results_.clear();
  return r;
}

void StrovexStream::Decide(Pending* p, const strovex_stream::FrameAnalysis* r) {
  const int mode = p->mode;
  p->deinterlace = mode == STROVEX_STREAM_MODE_ALL ||
                   (mode == STROVEX_STREAM_MODE_INTERLACED && (p->flags & STROVEX_STREAM_FRAME_INTERLACED) != 0) ||
                   (mode == STROVEX_STREAM_MODE_COMBED && r != nullptr && r->combed);
  // Two outputs also come from a frame that is not deinterlaced when repeat is set: both show the
  // same picture, each for half of the time.
  p->count = p->settings->fields == STROVEX_STREAM_FIELDS_ALL && (p->deinterlace || p->repeat) ? 2 : 1;
  const bool flag_tff = (p->flags & STROVEX_STREAM_FRAME_TFF) != 0;
  switch (p->settings->order) {
    case STROVEX_STREAM_ORDER_TFF:
      p->tff = true;
      break;
    case STROVEX_STREAM_ORDER_BFF:
      p->tff = false;
      break;
    case STROVEX_STREAM_ORDER_DETECT: {
      using strovex_stream::Order;
      // A missing TFF flag counts as bottom field first only on a frame flagged interlaced. On
      // other frames it says nothing, so the tag stays Unknown.
      const Order tag = (p->flags & STROVEX_STREAM_FRAME_UNTAGGED) != 0     ? Order::Unknown
                        : flag_tff                                          ? Order::Tff
                        : (p->flags & STROVEX_STREAM_FRAME_INTERLACED) != 0 ? Order::Bff
                                                                            : Order::Unknown;
      // The frame's order by the content (the stream's, or the frame's own
      // strong evidence; see FrameAnalysis::frame_order).
      const Order chosen =
          r != nullptr ? strovex_stream::ChooseOrder(r->frame_order, r->frame_order_confidence, tag) : tag;
      // If neither content nor tag settles the order, the raw TFF flag decides, even on a frame
      // marked untagged.
      p->tff = chosen == Order::Tff || (chosen == Order::Unknown && flag_tff);
      break;
    }
    default:
      p->tff = flag_tff;
      break;
  }
}

int StrovexStream::Push(const StrovexStreamFrame& f) {
  const Geometry& g = *settings_->geometry;
  const void* const planes[3] = {f.planes[0], f.planes[1], f.planes[2]};
  const int status = strovex_stream::CheckPlanes(g, planes, f.strides, &error);
  if (status != STROVEX_STREAM_OK) return status;
  Pending p;
  // A frame refused above returns before an Input exists, so its release callback is not run. From
  // here on, the Input is responsible for it.
  p.input = f.release != nullptr ? Input::Borrow(settings_->geometry, settings_->pool, f)
                                 : Input::Copy(g, *settings_->pool, f);
  p.before = previous_;
  p.settings = settings_;
  p.pts = f.pts;
  p.duration = f.duration;
  p.flags = f.flags;
  p.user = f.user;
  p.number = pushed_++;
  p.mode = config_.mode;
  p.repeat = config_.repeat_progressive != 0;
  const bool analyse = config_.mode == STROVEX_STREAM_MODE_COMBED || config_.order == STROVEX_STREAM_ORDER_DETECT;
  // Judged before the waiting frame is handled, because pushing this frame is what lets the
  // analyzer finish the one before it.
  p.judged = analyse && Judge(&p);
  // Outputs are made in push order: the frame waiting goes first.
  if (waiting_) {
    // A waiting frame that was not judged had its decision made at its own push, so it goes
    // straight to Emit.
    if (waiting_->judged) {
      const strovex_stream::FrameAnalysis r = TakeResult(p.judged);
      Decide(waiting_.get(), &r);
    }
    Emit(*waiting_, &p);
    waiting_.reset();
  }
  if (!p.judged) Decide(&p, nullptr);
  // Methods that read both sides make each deinterlaced frame wait; otherwise only the first frame
  // of a run does. This must be read before previous_ is replaced below.
  const bool needs_neighbour =
      p.deinterlace && (strovex_stream::NeedsBothNeighbours(settings_->method) ||
                        (!previous_ && strovex_stream::FirstFrameWaits(g, settings_->method, settings_->chroma)));
  // Splitting a frame in two needs its length. Waiting for the next timestamp helps only if this
  // frame has one to subtract.
  const bool needs_next_pts = p.count == 2 && p.duration == STROVEX_STREAM_NO_TIME && config_.frame_duration <= 0 &&
                              p.pts != STROVEX_STREAM_NO_TIME;
  // Has to come before p is moved into waiting_, which would leave p.input empty.
  previous_ = p.input;
  // A judged frame waits for its result, which comes with the next push.
  if (p.judged || needs_neighbour || needs_next_pts)
    waiting_ = std::make_unique<Pending>(std::move(p));
  else
    Emit(p, nullptr);
  return STROVEX_STREAM_OK;
}

// The length is taken from the frame, then the configuration, then the distance to a later next
// timestamp. With no next frame, the last length used for a split frame stands in. If the next
// timestamp is unknown or not later, the length stays unknown.
void StrovexStream::Emit(const Pending& p, const Pending* next) {
  const Settings& s = *p.settings;
  const bool tff = p.tff;
  int64_t duration = p.duration;
  if (p.count == 2 && duration == STROVEX_STREAM_NO_TIME) {
    if (s.frame_duration > 0) {
      duration = s.frame_duration;
    } else if (next != nullptr && next->pts != STROVEX_STREAM_NO_TIME && p.pts != STROVEX_STREAM_NO_TIME &&
               next->pts > p.pts) {
      duration = next->pts - p.pts;
    } else if (next == nullptr) {
      duration = last_duration_;
    }
  }
  if (p.count == 2 && duration != STROVEX_STREAM_NO_TIME) last_duration_ = duration;
  const int64_t half = duration == STROVEX_STREAM_NO_TIME ? STROVEX_STREAM_NO_TIME : duration / 2;
  // The neighbour: the frame before, else the one after, else itself.
  std::shared_ptr<Input> neighbour;
  if (p.deinterlace && strovex_stream::NeedsNeighbour(s.method))
    neighbour = p.before ? p.before : next != nullptr ? next->input : p.input;
  // The adaptive chroma step's: the frame before; for the first frame of a
  // run the frame after it, which it waited for (FirstFrameWaits). A frame
  // with neither (the first of a run still waiting at a flush) keeps its
  // woven chroma.
  std::shared_ptr<Input> chroma_neighbour;
  strovex_stream::NeighbourTime chroma_time = strovex_stream::NeighbourTime::None;
  if (p.deinterlace && strovex_stream::ChromaStepIsAdaptive(*s.geometry, s.method, s.chroma)) {
    if (p.before) {
      chroma_neighbour = p.before;
      chroma_time = strovex_stream::NeighbourTime::Before;
    } else if (next != nullptr) {
      chroma_neighbour = next->input;
      chroma_time = strovex_stream::NeighbourTime::After;
    }
  }
  for (int i = 0; i < p.count; ++i) {
    auto out = std::make_unique<StrovexStreamOutput>();
    StrovexStreamOutputInfo& info = out->info;
    info.user = p.user;
    info.frame_number = p.number;
    info.index = i;
    info.count = p.count;
    info.deinterlaced = p.deinterlace ? 1 : 0;
    if (p.deinterlace) {
      bool keep_top;
      switch (s.fields) {
        case STROVEX_STREAM_FIELDS_TOP:
          keep_top = true;
          break;
        case STROVEX_STREAM_FIELDS_BOTTOM:
          keep_top = false;
          break;
        case STROVEX_STREAM_FIELDS_ALL:
          // The field that comes first in time goes out first. With tff, index 0 keeps the top
          // field and index 1 the bottom; without it, index 0 keeps the bottom and index 1 the
          // top.
          keep_top = (i == 0) == tff;
          break;
        default:
          keep_top = tff;
          break;
      }
      info.top_field = keep_top ? 1 : 0;
      out->kept_first = keep_top == tff;
      info.chroma_step = strovex_stream::ChromaStepApplies(*s.geometry, s.method, s.chroma) ? 1 : 0;
    }
    if (p.count == 1) {
      info.pts = p.pts;
      info.duration = p.duration;
    } else if (i == 0) {
      info.pts = p.pts;
      info.duration = half;
    } else {
      const bool known = half != STROVEX_STREAM_NO_TIME;
      info.pts = known && p.pts != STROVEX_STREAM_NO_TIME ? p.pts + half : STROVEX_STREAM_NO_TIME;
      // The second output takes the remainder, so an odd length is not shortened: 41 splits into
      // 20 and 21.
      info.duration = known ? duration - half : STROVEX_STREAM_NO_TIME;
    }
    out->settings = p.settings;
    out->src = p.input;
    out->neighbour = neighbour;
    out->chroma_neighbour = chroma_neighbour;
    out->chroma_time = chroma_time;
    if (p.deinterlace && strovex_stream::NeedsBothNeighbours(s.method)) {
      out->previous = p.before;
      out->next = next != nullptr ? next->input : nullptr;
    }
    ready_.push_back(std::move(out));
  }
}

// Ends the run: the waiting frame is emitted with no next frame, and the next push finds no frame
// before it. Outputs already in ready_ stay there to be pulled, and frame numbers go on counting.
void StrovexStream::Flush() {
  if (waiting_) {
    if (waiting_->judged) {
      const strovex_stream::FrameAnalysis r = TakeResult(false);
      Decide(waiting_.get(), &r);
    }
    Emit(*waiting_, nullptr);
    waiting_.reset();
  }
  previous_.reset();
  last_duration_ = STROVEX_STREAM_NO_TIME;
}

// Unlike Flush, this discards the waiting frame and the outputs not yet pulled. The analyzer is
// reset before analyzed_ is dropped, as it reads that picture in place. Settings and the frame
// count are kept.
void StrovexStream::Reset() {
  if (analyzer_) analyzer_->Reset();
  analyzed_.reset();
  results_.clear();
  waiting_.reset();
  ready_.clear();
  previous_.reset();
  last_duration_ = STROVEX_STREAM_NO_TIME;
}

// Hands over the oldest output, which the caller then owns. Null means that nothing is ready,
// which may change after another push or a flush.
StrovexStreamOutput* StrovexStream::Pull() {
  if (ready_.empty()) return nullptr;
  StrovexStreamOutput* out = ready_.front().release();
  ready_.pop_front();
  return out;
}
