// The field analysis of a stream: per frame a scan verdict, repeated-field
// evidence and a combed decision; for the stream its field order and its
// cadence. Plain code over the sums of sums.h.
//
// How a frame is judged. Each frame k is compared with the frame before
// it (the pair k-1, k) and with the frame after it (k, k+1). A pair gives
// three woven sums for frame k, over the samples that moved between the
// two frames:
//   own  frame k woven from its own fields T(k), B(k),
//   tff  T(k) with the bottom field before it: B(k-1), or T(k+1) with B(k),
//   bff  T(k-1) with B(k), or T(k) with B(k+1).
// Fields of one instant weave clean, fields of two instants comb where
// the picture moves. So, per pair:
//   tff / bff    one weave clearly above both own and its rival, both less
//                the tilt that sharp horizontal edges moving by two lines a
//                frame give them whatever the scan (see MakePair) (the
//                fields of a top-first frame are nearer in time to the
//                bottom field before them than to the one after, so the bff
//                weave spans three field periods where the others span
//                one); a progressive picture weaves alike with the frames
//                on either side, vertical pans included, so it never passes;
//   progressive  own clearly below both others;
//   matched      a weave across frames clearly below own: the frame's fields
//                are of two pictures that another pairing joins (telecine,
//                2:2 film shifted by a field);
//   still        too few samples moved to tell.
// An order where own is also clearly below the nearer weave is weak: a
// progressive frame beside an interlaced one looks like that. A pair in
// which a field repeats the other frame's tells nothing about frame k and
// is left out. The frame's verdict takes a strong tff or bff from either
// pair (a scene cut on one side makes that side look progressive), then
// progressive, then a weak order or matched; it is combed when it takes
// an order or matched.
//
// The stream's order is a leaky score: each tff frame adds one, each bff
// frame takes one, each undetermined frame shrinks it, so a run of
// undetermined frames weakens an order instead of holding it.
#ifndef STROVEX_STREAM_ANALYSIS_ANALYZER_H
#define STROVEX_STREAM_ANALYSIS_ANALYZER_H

#include <stdint.h>

#include <array>
#include <vector>

#include "analysis/sums.h"

namespace strovex_stream {

enum class Scan : int { Undetermined = 0, Progressive = 1, Tff = 2, Bff = 3 };
enum class Repeated : int { None = 0, Top = 1, Bottom = 2 };
enum class Order : int { Unknown = 0, Tff = 1, Bff = 2 };
enum class Cadence : int { None = 0, Pulldown32 = 1, Film22 = 2 };

struct FrameAnalysis {
  int64_t frame = 0;
  Scan scan = Scan::Undetermined;
  Repeated repeated = Repeated::None;
  bool combed = false;
  // Scores, means over the moving samples (-1 where a pair is missing or
  // left out): the pair with the previous frame, then with the next.
  double motion = 0;  // share of the samples that moved since the previous frame
  double own_prev = -1, tff_prev = -1, bff_prev = -1;
  double own_next = -1, tff_next = -1, bff_next = -1;
  // Field change since the previous frame, mean per sample: top, bottom.
  double change_top = 0, change_bottom = 0;
  // The stream state after this frame.
  Order order = Order::Unknown;
  double order_confidence = 0;  // 0..1
  Cadence cadence = Cadence::None;
  int cadence_phase = 0;
  // The order for this frame by the content, and how far it may go
  // against a tag (for ChooseOrder): the stream's order where its
  // confidence suffices; else, where the frame's own evidence is strong (a
  // weave clearly above both others) and the stream's score does not lean
  // the other way, the frame's verdict with confidence 1; else the
  // stream's order (or, before it has one, the frame's verdict) with the
  // stream's confidence.
  Order frame_order = Order::Unknown;
  double frame_order_confidence = 0;
};

struct AnalysisSummary {
  int64_t frames = 0;
  int64_t progressive = 0, tff = 0, bff = 0, undetermined = 0;
  int64_t combed = 0;
  int64_t repeated_top = 0, repeated_bottom = 0;
  Order order = Order::Unknown;
  double order_confidence = 0;
  Cadence cadence = Cadence::None;
  // 3:2: the frame index modulo 5 of the frames whose field repeats the
  // previous frame's and that are followed by the other repeat two frames
  // later. 2:2: 1 when the previous frame's top field and a frame's bottom
  // field make one picture, 2 when the previous frame's bottom field and a
  // frame's top field do.
  int cadence_phase = 0;
};

struct AnalyzerTuning {
  uint32_t gate = 8;          // a sample moved when its line changed by more than this
  double min_motion = 0.002;  // share of moving samples for a pair to count
  double progressive_ratio = 1.5;
  double order_ratio = 1.1;
  double match_ratio = 1.5;
};

class FieldAnalyzer {  // NOLINT(bugprone-reserved-identifier): its implicit copy assignment
 public:
  FieldAnalyzer(int32_t width, int32_t height, AnalyzerTuning tuning = AnalyzerTuning());

  // The luma of the next frame (width x height samples). Appends the
  // result of the frame before it, if any, to *out.
  void Push(const LumaPlane& luma, std::vector<FrameAnalysis>* out);
  // As Push, without a copy of a planar luma (step 1): the caller keeps
  // its bytes valid and unchanged until the next push, flush or reset.
  // (Packed luma is copied as Push does, the sums being faster on it.)
  void PushRetained(const LumaPlane& luma, std::vector<FrameAnalysis>* out);
  // The result of the last frame pushed, if any; afterwards the analyzer
  // starts a new stream (the summary stays until Reset).
  void Flush(std::vector<FrameAnalysis>* out);
  // Forgets everything, the summary included.
  void Reset();

  const AnalysisSummary& summary() const { return summary_; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }

 private:
  struct Pair {
    bool valid = false;
    bool moving = false;
    Repeated repeated = Repeated::None;
    double motion = 0;
    double own_cur = 0, own_prev = 0, tff = 0, bff = 0;
    double tilt = 0;  // of bff - tff by moving horizontal edges, not by time (MakePair)
    double change_top = 0, change_bottom = 0;
    bool match_tff = false, match_bff = false;  // tff or bff weave clean against the current frame's own
  };
  enum class PairVerdict { None, Still, Progressive, Tff, Bff, WeakTff, WeakBff, Matched, Undetermined };

  Pair MakePair(const FieldSums& s) const;
  PairVerdict Judge(const Pair& p, bool current) const;
  FrameAnalysis Finish(const Pair* before, const Pair* after);
  // The frame `cur` after the one in prev_.
  void Advance(const LumaPlane& cur, std::vector<FrameAnalysis>* out);
  void UpdateStream(FrameAnalysis* r, const Pair* before);
  void SetFrameOrder(FrameAnalysis* r, bool strong) const;

  int32_t width_, height_;
  AnalyzerTuning tuning_;
  std::array<std::vector<uint8_t>, 2> luma_;  // the last two frames, compact
  int current_ = 0;                           // which of luma_ holds the last frame copied
  LumaPlane prev_{nullptr, 0, 1};             // the last frame pushed (in luma_ or the caller's)
  int64_t pushed_ = 0;                        // frames pushed since the stream started
  int64_t base_ = 0;                          // index of the stream's first frame
  bool pending_ = false;                      // the last frame pushed awaits its result
  Pair pending_before_;                       // its pair with the frame before

  double order_score_ = 0;
  std::vector<Repeated> recent_repeats_;  // the last frames' repeats, for the cadence
  std::vector<uint8_t> recent_match_;     // the last pairs' matches: 0 none, 1 tff weave, 2 bff weave, 3 still
  // For the summary's cadence.
  int64_t repeat_phase_[5] = {0, 0, 0, 0, 0};
  int64_t match_counts_[3] = {0, 0, 0};  // moving pairs without repeats: none, tff weave, bff weave
  int64_t repeats_total_ = 0;
  AnalysisSummary summary_;
};

// The order a front-end uses: the content's where the stream has no tag,
// the tag where the content says nothing, and against a tag only with a
// confidence of at least 0.75 (about six agreeing interlaced frames in a
// row for a frame's stream order; 1 for a frame's own strong evidence,
// see FrameAnalysis::frame_order).
Order ChooseOrder(Order detected, double confidence, Order tag);

const char* ScanName(Scan s);
const char* RepeatedName(Repeated r);
const char* OrderName(Order o);
const char* CadenceName(Cadence c);

}  // namespace strovex_stream

#endif
