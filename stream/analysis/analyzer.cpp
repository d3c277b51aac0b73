#include "analysis/analyzer.h"

#include <string.h>

#include <algorithm>
#include <cmath>

namespace strovex_stream {

namespace {

constexpr double kOrderCap = 8;      // the order score's bound
constexpr double kOrderShown = 2;    // the score from which an order is given
constexpr double kOrderDecay = 0.9;  // an undetermined frame's weight on the score
constexpr size_t kCadenceWindow = 10;
constexpr double kOverrideConfidence = 0.75;

}  // namespace

FieldAnalyzer::FieldAnalyzer(int32_t width, int32_t height, AnalyzerTuning tuning)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), tuning_(tuning) {
  const size_t bytes = static_cast<size_t>(width_) * static_cast<size_t>(height_);
  luma_[0].resize(bytes);
  luma_[1].resize(bytes);
}

void FieldAnalyzer::Reset() {
  const int32_t w = width_, h = height_;
  const AnalyzerTuning t = tuning_;
  *this = FieldAnalyzer(w, h, t);
}

FieldAnalyzer::Pair FieldAnalyzer::MakePair(const FieldSums& s) const {
  Pair p;
  p.valid = true;
  const LineSums& e = s.line[0];
  const LineSums& o = s.line[1];
  const double samples = static_cast<double>(width_) * std::max(height_ - 2, 0);
  if (samples <= 0) return p;
  // Lines 1..height-2: the even and the odd ones.
  const int32_t even = (height_ - 2) / 2;
  const double lines_even = even;
  const double lines_odd = height_ - 2 - even;
  const uint64_t n = e.moving + o.moving;
  p.motion = static_cast<double>(n) / samples;
  p.change_top = lines_even > 0 ? static_cast<double>(e.diff) / (lines_even * width_) : 0;
  p.change_bottom = lines_odd > 0 ? static_cast<double>(o.diff) / (lines_odd * width_) : 0;
  const double min_moving = std::max(16.0, tuning_.min_motion * samples);
  p.moving = static_cast<double>(n) >= min_moving;
  if (n > 0) {
    const double dn = static_cast<double>(n);
    p.own_cur = static_cast<double>(e.own + o.own) / dn;
    p.own_prev = static_cast<double>(e.own_prev + o.own_prev) / dn;
    // Even lines are top-field lines between bottom-field ones: there q
    // weaves the current top field with the previous bottom one and p the
    // previous top with the current bottom; odd lines the other way round.
    p.tff = static_cast<double>(e.q + o.p) / dn;
    p.bff = static_cast<double>(e.p + o.q) / dn;
    // A sharp horizontal edge that moved by two lines weaves cleanly with
    // the other frame's field on one side and doubly on the other, by the
    // parity of its line, in a progressive picture as in an interlaced
    // one: it tells no order, yet tilts the two weaves apart by about as
    // much as the vertical steps of the fields around the moving samples
    // differ between the two frames by parity. The tilt comes from sums
    // within one field each, so no field timing is in it.
    p.tilt = (static_cast<double>(e.vert_prev) - static_cast<double>(e.vert) + static_cast<double>(o.vert) -
              static_cast<double>(o.vert_prev)) /
             (2 * dn);
  }
  // A field repeats the previous frame's when it hardly changed while the
  // other field moved.
  const double half = min_moving / 2;
  if (static_cast<double>(o.moving) >= half && e.moving * 8 <= o.moving && e.diff * 3 <= o.diff)
    p.repeated = Repeated::Top;
  else if (static_cast<double>(e.moving) >= half && o.moving * 8 <= e.moving && o.diff * 3 <= e.diff)
    p.repeated = Repeated::Bottom;
  p.match_tff = p.moving && p.tff * tuning_.match_ratio < p.own_cur;
  p.match_bff = p.moving && p.bff * tuning_.match_ratio < p.own_cur;
  return p;
}

FieldAnalyzer::PairVerdict FieldAnalyzer::Judge(const Pair& p, bool current) const {
  if (!p.valid || p.repeated != Repeated::None) return PairVerdict::None;
  if (!p.moving) return PairVerdict::Still;
  const double own = current ? p.own_cur : p.own_prev;
  const double low = std::min(p.tff, p.bff);
  // The order needs one weave clearly above both the other and the
  // frame's own: a progressive picture, whatever its motion, weaves alike
  // with the fields before and after it.
  // Where own is also clearly below the nearer weave, the order is weak:
  // a progressive frame next to an interlaced one looks like that.
  const bool clean = low > 0 && own * tuning_.progressive_ratio < low;
  // The order compares the weaves without the edges' tilt (see MakePair).
  const double tff = std::max(0.0, p.tff + p.tilt / 2), bff = std::max(0.0, p.bff - p.tilt / 2);
  if (bff > tuning_.order_ratio * std::max(tff, own)) return clean ? PairVerdict::WeakTff : PairVerdict::Tff;
  if (tff > tuning_.order_ratio * std::max(bff, own)) return clean ? PairVerdict::WeakBff : PairVerdict::Bff;
  if (clean) return PairVerdict::Progressive;
  if (low * tuning_.match_ratio < own) return PairVerdict::Matched;
  return PairVerdict::Undetermined;
}

FrameAnalysis FieldAnalyzer::Finish(const Pair* before, const Pair* after) {
  FrameAnalysis r;
  r.frame = base_ + pushed_ - (after != nullptr ? 2 : 1);
  const PairVerdict vb = before != nullptr ? Judge(*before, true) : PairVerdict::None;
  const PairVerdict va = after != nullptr ? Judge(*after, false) : PairVerdict::None;
  auto any = [&](PairVerdict v) { return vb == v || va == v; };
  // Strong order first, then progressive, then weak order.
  const bool tff = any(PairVerdict::Tff), bff = any(PairVerdict::Bff);
  const bool weak_tff = any(PairVerdict::WeakTff), weak_bff = any(PairVerdict::WeakBff);
  const bool strong = (tff || bff) && tff != bff;
  if (tff || bff) {
    r.combed = true;
    if (tff != bff) r.scan = tff ? Scan::Tff : Scan::Bff;
  } else if (any(PairVerdict::Progressive)) {
    r.scan = Scan::Progressive;
  } else if (weak_tff || weak_bff || any(PairVerdict::Matched)) {
    r.combed = true;
    if (weak_tff != weak_bff) r.scan = weak_tff ? Scan::Tff : Scan::Bff;
  }
  if (before != nullptr) {
    r.repeated = before->repeated;
    r.motion = before->motion;
    r.change_top = before->change_top;
    r.change_bottom = before->change_bottom;
    if (before->repeated == Repeated::None) {
      r.own_prev = before->own_cur;
      r.tff_prev = before->tff;
      r.bff_prev = before->bff;
    }
  }
  if (after != nullptr && after->repeated == Repeated::None) {
    r.own_next = after->own_prev;
    r.tff_next = after->tff;
    r.bff_next = after->bff;
  }
  UpdateStream(&r, before);
  SetFrameOrder(&r, strong);
  return r;
}

void FieldAnalyzer::SetFrameOrder(FrameAnalysis* r, bool strong) const {
  const Order own = r->scan == Scan::Tff ? Order::Tff : r->scan == Scan::Bff ? Order::Bff : Order::Unknown;
  // The score after this frame leans its way: at the start of a stream the
  // frame's own vote does it; a frame against the frames before it does
  // not.
  const bool leans = own == Order::Tff ? order_score_ > 0 : order_score_ < 0;
  if (r->order != Order::Unknown && r->order_confidence >= kOverrideConfidence) {
    r->frame_order = r->order;
    r->frame_order_confidence = r->order_confidence;
  } else if (strong && own != Order::Unknown && leans && (r->order == Order::Unknown || r->order == own)) {
    r->frame_order = own;
    r->frame_order_confidence = 1;
  } else {
    r->frame_order = r->order != Order::Unknown ? r->order : own;
    r->frame_order_confidence = r->order_confidence;
  }
}

void FieldAnalyzer::UpdateStream(FrameAnalysis* r, const Pair* before) {
  AnalysisSummary& s = summary_;
  ++s.frames;
  switch (r->scan) {
    case Scan::Progressive:
      ++s.progressive;
      break;
    case Scan::Tff:
      ++s.tff;
      order_score_ = std::min(order_score_ + 1, kOrderCap);
      break;
    case Scan::Bff:
      ++s.bff;
      order_score_ = std::max(order_score_ - 1, -kOrderCap);
      break;
    case Scan::Undetermined:
      ++s.undetermined;
      order_score_ *= kOrderDecay;
      break;
  }
  if (r->combed) ++s.combed;
  if (r->repeated == Repeated::Top) ++s.repeated_top;
  if (r->repeated == Repeated::Bottom) ++s.repeated_bottom;
  r->order = order_score_ >= kOrderShown ? Order::Tff : order_score_ <= -kOrderShown ? Order::Bff : Order::Unknown;
  r->order_confidence = std::min(1.0, std::abs(order_score_) / kOrderCap);

  // The stream's order: the verdicts of all its frames.
  const int64_t t = s.tff, b = s.bff;
  s.order = Order::Unknown;
  s.order_confidence = 0;
  // The confidence grows with the agreement and with the number of
  // interlaced frames, up to ten.
  const double votes = static_cast<double>(t + b);
  if (t >= 2 && t >= 4 * b) {
    s.order = Order::Tff;
    s.order_confidence = static_cast<double>(t - b) / votes * std::min(1.0, votes / 10);
  } else if (b >= 2 && b >= 4 * t) {
    s.order = Order::Bff;
    s.order_confidence = static_cast<double>(b - t) / votes * std::min(1.0, votes / 10);
  }

  // Cadence, from the recent frames, and for the summary from all.
  const int phase = static_cast<int>(r->frame % 5);
  recent_repeats_.push_back(r->repeated);
  if (recent_repeats_.size() > kCadenceWindow) recent_repeats_.erase(recent_repeats_.begin());
  uint8_t match = 3;
  if (before != nullptr && before->moving && before->repeated == Repeated::None)
    match = before->match_bff ? 1 : before->match_tff ? 2 : 0;
  recent_match_.push_back(match);
  if (recent_match_.size() > kCadenceWindow) recent_match_.erase(recent_match_.begin());
  if (r->repeated != Repeated::None) {
    ++repeat_phase_[phase];
    ++repeats_total_;
  }
  if (match != 3) ++match_counts_[match];

  r->cadence = Cadence::None;
  r->cadence_phase = 0;
  // 3:2: over the window, repeats exactly at two phases two frames apart.
  if (recent_repeats_.size() == kCadenceWindow) {
    for (int a = 0; a < 5 && r->cadence == Cadence::None; ++a) {
      int hits = 0;
      bool stray = false;
      for (size_t i = 0; i < kCadenceWindow; ++i) {
        const int64_t f = r->frame - static_cast<int64_t>(kCadenceWindow - 1 - i);
        const int64_t ph = ((f % 5) + 5) % 5;
        const bool expected = ph == a || ph == (a + 2) % 5;
        const bool rep = recent_repeats_[i] != Repeated::None;
        if (rep && expected) ++hits;
        if (rep && !expected) stray = true;
      }
      if (hits >= 3 && !stray) {
        r->cadence = Cadence::Pulldown32;
        r->cadence_phase = a;
      }
    }
  }
  if (r->cadence == Cadence::None) {
    int counts[4] = {0, 0, 0, 0};
    bool repeats = false;
    for (size_t i = 0; i < recent_match_.size(); ++i) {
      ++counts[recent_match_[i]];
      if (recent_repeats_[i] != Repeated::None) repeats = true;
    }
    const int moving = counts[0] + counts[1] + counts[2];
    if (!repeats && moving >= 6) {
      for (int k = 1; k <= 2; ++k)
        if (counts[k] * 5 >= moving * 4) {
          r->cadence = Cadence::Film22;
          r->cadence_phase = k;
        }
    }
  }

  s.cadence = Cadence::None;
  s.cadence_phase = 0;
  if (repeats_total_ >= 4) {
    int best = 0;
    int64_t best_hits = -1;
    for (int a = 0; a < 5; ++a) {
      const int64_t h = repeat_phase_[a] + repeat_phase_[(a + 2) % 5];
      if (h > best_hits || (h == best_hits && repeat_phase_[a] > repeat_phase_[best])) {
        best_hits = h;
        best = a;
      }
    }
    if (repeat_phase_[best] > 0 && repeat_phase_[(best + 2) % 5] > 0 && best_hits * 10 >= repeats_total_ * 9) {
      s.cadence = Cadence::Pulldown32;
      s.cadence_phase = best;
    }
  }
  if (s.cadence == Cadence::None && repeats_total_ * 50 <= s.frames) {
    const int64_t moving = match_counts_[0] + match_counts_[1] + match_counts_[2];
    for (int k = 1; k <= 2; ++k)
      if (moving >= 8 && match_counts_[k] * 5 >= moving * 4) {
        s.cadence = Cadence::Film22;
        s.cadence_phase = k;
      }
  }
}

void FieldAnalyzer::Push(const LumaPlane& luma, std::vector<FrameAnalysis>* out) {
  // The other buffer than the one the previous frame may lie in.
  const int next = 1 - current_;
  uint8_t* dst = luma_[next].data();
  for (int32_t y = 0; y < height_; ++y) {
    const uint8_t* src = luma.data + static_cast<ptrdiff_t>(y) * luma.pitch;
    uint8_t* d = dst + static_cast<ptrdiff_t>(y) * width_;
    if (luma.step == 1) {
      memcpy(d, src, static_cast<size_t>(width_));
    } else {
      for (int32_t x = 0; x < width_; ++x) d[x] = src[static_cast<ptrdiff_t>(x) * luma.step];
    }
  }
  current_ = next;
  Advance(LumaPlane{dst, width_, 1}, out);
}

void FieldAnalyzer::PushRetained(const LumaPlane& luma, std::vector<FrameAnalysis>* out) {
  if (luma.step != 1) {
    Push(luma, out);
    return;
  }
  Advance(luma, out);
}

void FieldAnalyzer::Advance(const LumaPlane& cur, std::vector<FrameAnalysis>* out) {
  ++pushed_;
  if (!pending_) {
    prev_ = cur;
    pending_ = true;
    pending_before_ = Pair();
    return;
  }
  FieldSums sums;
  ComputeFieldSums(cur, prev_, width_, height_, tuning_.gate, &sums);
  const Pair after = MakePair(sums);
  out->push_back(Finish(pending_before_.valid ? &pending_before_ : nullptr, &after));
  pending_before_ = after;
  prev_ = cur;
}

void FieldAnalyzer::Flush(std::vector<FrameAnalysis>* out) {
  if (!pending_) return;
  out->push_back(Finish(pending_before_.valid ? &pending_before_ : nullptr, nullptr));
  base_ += pushed_;
  pushed_ = 0;
  pending_ = false;
  pending_before_ = Pair();
  recent_repeats_.clear();
  recent_match_.clear();
  order_score_ = 0;
}

Order ChooseOrder(Order detected, double confidence, Order tag) {
  if (detected == Order::Unknown) return tag;
  if (tag == Order::Unknown || tag == detected) return detected;
  return confidence >= kOverrideConfidence ? detected : tag;
}

const char* ScanName(Scan s) {
  switch (s) {
    case Scan::Progressive:
      return "progressive";
    case Scan::Tff:
      return "tff";
    case Scan::Bff:
      return "bff";
    case Scan::Undetermined:
      break;
  }
  return "undetermined";
}

const char* RepeatedName(Repeated r) {
  switch (r) {
    case Repeated::Top:
      return "top";
    case Repeated::Bottom:
      return "bottom";
    case Repeated::None:
      break;
  }
  return "none";
}

const char* OrderName(Order o) {
  switch (o) {
    case Order::Tff:
      return "tff";
    case Order::Bff:
      return "bff";
    case Order::Unknown:
      break;
  }
  return "unknown";
}

const char* CadenceName(Cadence c) {
  switch (c) {
    case Cadence::Pulldown32:
      return "3:2";
    case Cadence::Film22:
      return "2:2";
    case Cadence::None:
      break;
  }
  return "none";
}

}  // namespace strovex_stream
