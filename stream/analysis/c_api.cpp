// The C interface of the field analysis (strovex_analysis.h).
#include <string.h>

#include <deque>
#include <new>
#include <vector>

#include "analysis/analyzer.h"
#include "strovex_analysis.h"

// What a caller's handle points to. The analyzer appends results to scratch, Collect queues them
// in ready, and strovex_analyzer_next_result takes them from the front, so they leave in the order
// they were made. The format picks the place of the luma bytes on each push.
struct strovex_analyzer {
  strovex_analyzer(int f, int32_t w, int32_t h) : format(f), analyzer(w, h) {}
  int format;
  strovex_stream::FieldAnalyzer analyzer;
  std::deque<strovex_stream::FrameAnalysis> ready;
  std::vector<strovex_stream::FrameAnalysis> scratch;
};

namespace {

// With both sides at most 32768, width times height is at most 2^30 and still fits an int32_t.
constexpr int32_t kMaxSide = 32768;

// A range test, so it holds only while the format constants run without gaps from I420 to GRAY8.
bool KnownFormat(int f) { return f >= STROVEX_ANALYZER_I420 && f <= STROVEX_ANALYZER_GRAY8; }

void Collect(strovex_analyzer* a) {
  for (const auto& r : a->scratch) a->ready.push_back(r);
  // Push and Flush append to scratch, so results left here would be queued a second time by the
  // next call.
  a->scratch.clear();
}

// Copies the first `size` bytes of `full` into *out, keeping out->size.
template <typename T>
void CopySized(const T& full, T* out) {
  // Read before the copy, which overwrites the caller's size with that of the full struct.
  const uint32_t size = out->size;
  // The caller's size bounds the write: a caller that gives 48 bytes of a 64-byte struct gets the
  // first 48, and one that gives 80 gets 64 and keeps its last 16 as they were.
  const size_t n = size < sizeof(T) ? size : sizeof(T);
  memcpy(out, &full, n);
  // Puts the caller's own size back, so the same struct can be passed to the next call.
  if (n >= sizeof(uint32_t)) out->size = size;
}

}  // namespace

extern "C" {

int strovex_analyzer_create(int format, int32_t width, int32_t height, strovex_analyzer** out) {
  if (out == nullptr) return STROVEX_ANALYZER_EINVAL;
  *out = nullptr;
  // The handle is already null here, so a refused argument or a failed allocation leaves the
  // caller with null and not a stale pointer.
  if (!KnownFormat(format) || width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
    return STROVEX_ANALYZER_EINVAL;
  try {
    *out = new strovex_analyzer(format, width, height);
  } catch (const std::bad_alloc&) {
    return STROVEX_ANALYZER_ENOMEM;
  }
  return STROVEX_ANALYZER_OK;
}

// Results not yet fetched go with the handle; a null handle does nothing.
void strovex_analyzer_destroy(strovex_analyzer* analyzer) { delete analyzer; }

// Only planes[0] and pitches[0] are read, so the chroma entries may be null. A frame is judged
// with its successor, so its result is queued by the next push or by the flush.
int strovex_analyzer_push(strovex_analyzer* analyzer, const uint8_t* const planes[], const ptrdiff_t pitches[]) {
  if (analyzer == nullptr || planes == nullptr || pitches == nullptr || planes[0] == nullptr)
    return STROVEX_ANALYZER_EINVAL;
  strovex_stream::LumaPlane luma{planes[0], pitches[0], 1};
  if (analyzer->format == STROVEX_ANALYZER_YUY2) luma.step = 2;
  // Packed 4:2:2 has luma in every second byte. In UYVY it starts at byte 1, so sample 3 is at
  // byte 7; in YUY2 it starts at byte 0, so sample 3 is at byte 6.
  if (analyzer->format == STROVEX_ANALYZER_UYVY) {
    luma.data += 1;
    luma.step = 2;
  }
  try {
    analyzer->analyzer.Push(luma, &analyzer->scratch);
    Collect(analyzer);
  } catch (const std::bad_alloc&) {
    return STROVEX_ANALYZER_ENOMEM;
  }
  return STROVEX_ANALYZER_OK;
}

int strovex_analyzer_flush(strovex_analyzer* analyzer) {
  if (analyzer == nullptr) return STROVEX_ANALYZER_EINVAL;
  try {
    // The last frame has no successor to bring out its result, so a stream must end with this
    // call. Results already queued stay and can still be fetched.
    analyzer->analyzer.Flush(&analyzer->scratch);
    Collect(analyzer);
  } catch (const std::bad_alloc&) {
    return STROVEX_ANALYZER_ENOMEM;
  }
  return STROVEX_ANALYZER_OK;
}

int strovex_analyzer_reset(strovex_analyzer* analyzer) {
  if (analyzer == nullptr) return STROVEX_ANALYZER_EINVAL;
  analyzer->analyzer.Reset();
  // Results not yet fetched belong to the stream being forgotten; kept, they would come out ahead
  // of the next stream's.
  analyzer->ready.clear();
  return STROVEX_ANALYZER_OK;
}

// Returns 1 with one result written and 0 when none waits, so a caller repeats it until 0. The
// caller must set out->size before the call.
int strovex_analyzer_next_result(strovex_analyzer* analyzer, strovex_frame_analysis* out) {
  if (analyzer == nullptr || out == nullptr || out->size < sizeof(uint32_t)) return STROVEX_ANALYZER_EINVAL;
  if (analyzer->ready.empty()) return 0;
  const strovex_stream::FrameAnalysis& r = analyzer->ready.front();
  strovex_frame_analysis full;
  // Clears the padding too, so the bytes copied to the caller are all defined.
  memset(&full, 0, sizeof(full));
  full.size = sizeof(full);
  full.frame = r.frame;
  full.scan = static_cast<int>(r.scan);
  full.repeated = static_cast<int>(r.repeated);
  full.combed = r.combed ? 1 : 0;
  full.motion = r.motion;
  full.own_prev = r.own_prev;
  full.tff_prev = r.tff_prev;
  full.bff_prev = r.bff_prev;
  full.own_next = r.own_next;
  full.tff_next = r.tff_next;
  full.bff_next = r.bff_next;
  full.change_top = r.change_top;
  full.change_bottom = r.change_bottom;
  full.order = static_cast<int>(r.order);
  full.order_confidence = r.order_confidence;
  full.cadence = static_cast<int>(r.cadence);
  full.cadence_phase = r.cadence_phase;
  full.frame_order = static_cast<int>(r.frame_order);
  full.frame_order_confidence = r.frame_order_confidence;
  CopySized(full, out);
  // r refers to the front element, so it may go only after the last read of it.
  analyzer->ready.pop_front();
  return 1;
}

// Takes nothing from the queue, so it can be called at any point of a stream and repeated.
int strovex_analyzer_summary(const strovex_analyzer* analyzer, strovex_analysis_summary* out) {
  if (analyzer == nullptr || out == nullptr || out->size < sizeof(uint32_t)) return STROVEX_ANALYZER_EINVAL;
  const strovex_stream::AnalysisSummary& s = analyzer->analyzer.summary();
  strovex_analysis_summary full;
  memset(&full, 0, sizeof(full));
  full.size = sizeof(full);
  full.frames = s.frames;
  full.progressive = s.progressive;
  full.tff = s.tff;
  full.bff = s.bff;
  full.undetermined = s.undetermined;
  full.combed = s.combed;
  full.repeated_top = s.repeated_top;
  full.repeated_bottom = s.repeated_bottom;
  full.order = static_cast<int>(s.order);
  full.order_confidence = s.order_confidence;
  full.cadence = static_cast<int>(s.cadence);
  full.cadence_phase = s.cadence_phase;
  CopySized(full, out);
  return STROVEX_ANALYZER_OK;
}

int strovex_field_order_choose(int detected, double confidence, int tag) {
  // A number outside 0..2 counts as Unknown, so a tag of 7 is treated as no tag.
  auto order = [](int o) {
    return o >= 0 && o <= 2 ? static_cast<strovex_stream::Order>(o) : strovex_stream::Order::Unknown;
  };
  return static_cast<int>(strovex_stream::ChooseOrder(order(detected), confidence, order(tag)));
}

const char* strovex_scan_name(int scan) {
  // A number outside 0..3 gets the name of Undetermined; the name functions below fall back to
  // their zero value likewise.
  return strovex_stream::ScanName(scan >= 0 && scan <= 3 ? static_cast<strovex_stream::Scan>(scan)
                                                         : strovex_stream::Scan::Undetermined);
}

const char* strovex_repeated_name(int repeated) {
  return strovex_stream::RepeatedName(repeated >= 0 && repeated <= 2 ? static_cast<strovex_stream::Repeated>(repeated)
                                                                     : strovex_stream::Repeated::None);
}

const char* strovex_field_order_name(int order) {
  return strovex_stream::OrderName(order >= 0 && order <= 2 ? static_cast<strovex_stream::Order>(order)
                                                            : strovex_stream::Order::Unknown);
}

const char* strovex_cadence_name(int cadence) {
  return strovex_stream::CadenceName(cadence >= 0 && cadence <= 2 ? static_cast<strovex_stream::Cadence>(cadence)
                                                                  : strovex_stream::Cadence::None);
}

}  // extern "C"
