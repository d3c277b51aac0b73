#include "mocomp/mocomp.h"

#include <string.h>

#include <algorithm>

namespace strovex_stream {

namespace {

inline int32_t AbsDiff(int32_t a, int32_t b) { return a > b ? a - b : b - a; }
inline int32_t Avg(int32_t a, int32_t b) { return (a + b + 1) >> 1; }
inline int32_t ClampX(int32_t x, int32_t width) { return x < 0 ? 0 : (x >= width ? width - 1 : x); }
// A temporal value at x: the average of the half-pixel pairs of its two
// lines; at the zero vector (not `moved`) the one line (see MissingRun).
inline int32_t Temporal(const uint8_t* const p[4], int32_t x, int32_t moved) {
  return moved ? Avg(Avg(p[0][x], p[1][x]), Avg(p[2][x], p[3][x])) : p[0][x];
}

}  // namespace

// ---------------------------------------------------------------- kernels

void MissingRunPortable(const MissingRun& r, int32_t x0, int32_t x1, int32_t width, uint8_t* out) {
  for (int32_t x = x0; x < x1; ++x) {
    // Directional interpolation: the direction d (0, -1, 1, -2, 2, in that
    // order of preference) whose 3-sample windows of c1 at x+d and e1 at
    // x-d differ least, the sums of differences counted up to 255 (beyond
    // that every direction is as poor); the vertical direction takes the
    // 4-tap (-1, 9, 9, -1)/16 of the four kept lines.
    int32_t best = 0, best_score = 0x7fffffff;
    static const int32_t kDirections[5] = {0, -1, 1, -2, 2};
    for (int32_t d : kDirections) {
      int32_t diff[3];
      for (int32_t k = -1; k <= 1; ++k)
        diff[k + 1] = AbsDiff(r.c1[ClampX(x + d + k, width)], r.e1[ClampX(x - d + k, width)]);
      const int32_t score = Avg(Avg(diff[0], diff[2]), diff[1]);
      if (score < best_score) {
        best_score = score;
        best = d;
      }
    }
    int32_t s;
    if (best == 0) {
      s = (9 * (r.c1[x] + r.e1[x]) - r.c3[x] - r.e3[x] + 8) >> 4;
      s = s < 0 ? 0 : (s > 255 ? 255 : s);
    } else {
      s = Avg(r.c1[ClampX(x + best, width)], r.e1[ClampX(x - best, width)]);
    }
    if (r.temporal) {
      // The temporal value: the two displaced fields averaged.
      const int32_t f = Temporal(r.f, x, r.moved), b = Temporal(r.b, x, r.moved);
      int32_t t = Avg(f, b);
      // The temporal fields' vertical detail added to the spatial value:
      // how far each field's value stands above (or below) the mean of its
      // lines above and below, where both fields agree on the sign; the
      // smaller of the two less their difference (so none where the fields
      // disagree, as at a cut), a 2^kDetailShift-th of it (rounded down).
      const int32_t df = f - Avg(Temporal(r.fu, x, r.moved), Temporal(r.fd, x, r.moved));
      const int32_t db = b - Avg(Temporal(r.bu, x, r.moved), Temporal(r.bd, x, r.moved));
      const int32_t agreed = std::max(0, std::min(std::abs(df), std::abs(db)) - AbsDiff(df, db)) >> kDetailShift;
      if (df > 0 && db > 0) s = std::min(255, s + agreed);
      if (df < 0 && db < 0) s = std::max(0, s - agreed);
      // How far t can be trusted: half the disagreement of the displaced
      // fields, and half the change of the kept lines along the vector
      // towards each side.
      const int32_t c = r.c1[x], e = r.e1[x];
      const int32_t ahead = (AbsDiff(r.nc[x], c) + AbsDiff(r.ne[x], e)) >> 1;
      const int32_t behind = (AbsDiff(r.pc[x], c) + AbsDiff(r.pe[x], e)) >> 1;
      int32_t spread = std::max(AbsDiff(f, b) >> 1, std::max(ahead, behind));
      // The zero vector's value where it is much better trusted.
      int32_t zf = f, zb = b, zahead = ahead, zbehind = behind;
      if (r.moved) {
        zf = r.zf[x];
        zb = r.zb[x];
        zahead = (AbsDiff(r.znc[x], c) + AbsDiff(r.zne[x], e)) >> 1;
        zbehind = (AbsDiff(r.zpc[x], c) + AbsDiff(r.zpe[x], e)) >> 1;
        const int32_t zspread = std::max(AbsDiff(zf, zb) >> 1, std::max(zahead, zbehind));
        if (kZeroWeight * zspread < spread) {
          t = Avg(zf, zb);
          spread = zspread;
        }
      }
      // One side's value at the zero vector where the kept lines agree
      // with that side and not with the other (something moving covers or
      // uncovers the sample).
      if (r.sides) {
        const int32_t limit = std::min(spread, kSideLimit);
        if (kSideWeight * zbehind < limit && zahead > kSideWeight * zbehind + kSideMargin) {
          t = zb;
          spread = kSideWeight * zbehind;
        } else if (kSideWeight * zahead < limit && zbehind > kSideWeight * zahead + kSideMargin) {
          t = zf;
          spread = kSideWeight * zahead;
        }
      }
      s = std::min(std::max(s, t - spread), t + spread);
    }
    out[x] = static_cast<uint8_t>(s);
  }
}

uint32_t BlockSadPortable(const uint8_t* a, ptrdiff_t a_pitch, const uint8_t* b, ptrdiff_t b_pitch, int32_t rows) {
  uint32_t sum = 0;
  for (int32_t y = 0; y < rows; ++y)
    for (int32_t x = 0; x < kBlockWidth; ++x)
      sum += static_cast<uint32_t>(AbsDiff(a[y * a_pitch + x], b[y * b_pitch + x]));
  return sum;
}

const KernelRow<MissingRunFn> kMissingRunRows[] = {
    {Level::Portable, MissingRunPortable, "portable"},
#if STROVEX_STREAM_X86
    {Level::Sse2, MissingRunSse2, "sse2"},
    {Level::Avx2, MissingRunAvx2, "avx2"},
#endif
};
const size_t kMissingRunRowCount = sizeof(kMissingRunRows) / sizeof(kMissingRunRows[0]);

const KernelRow<BlockSadFn> kBlockSadRows[] = {
    {Level::Portable, BlockSadPortable, "portable"},
#if STROVEX_STREAM_X86
    {Level::Sse2, BlockSadSse2, "sse2"},
    {Level::Avx2, BlockSadAvx2, "avx2"},
#endif
};
const size_t kBlockSadRowCount = sizeof(kBlockSadRows) / sizeof(kBlockSadRows[0]);

// ------------------------------------------------------------ motion search

namespace {

// Line `y` of a plane clamped into 0..rows-1 and moved to the parity of
// `parity` (towards the inside) where it lands on the other one.
inline int32_t LineOfParity(int32_t y, int32_t rows, int32_t parity) {
  y = y < 0 ? 0 : (y >= rows ? rows - 1 : y);
  if ((y & 1) != parity) y += (y + 1 < rows) ? 1 : -1;
  return y;
}

struct Search {
  const PlaneSet* s;
  BlockSadFn sad;
  int32_t field_rows;  // lines of the kept field
  ptrdiff_t field_pitch;
  const uint8_t* cur;
  const uint8_t* prev;
  const uint8_t* next;

  // Whether block (bx, by) moved by v and by -v stays inside the field.
  bool Inside(int32_t bx, int32_t by, Vector v) const {
    const int32_t x0 = bx * kBlockWidth, y0 = by * kBlockLines;
    const int32_t ax = std::abs(v.x), ay = std::abs(v.y);
    return ax <= kRangeX && ay <= kRangeY && x0 - ax >= 0 && x0 + kBlockWidth + ax <= s->width && y0 - ay >= 0 &&
           y0 + kBlockLines + ay <= field_rows;
  }

  // The cost of v where it is below `limit`; otherwise some value of at
  // least `limit` (the second block's SAD, or both, left out once the rest
  // reaches it: they only add).
  uint32_t Cost(int32_t bx, int32_t by, Vector v, uint32_t limit = UINT32_MAX) const {
    const int32_t x0 = bx * kBlockWidth, y0 = by * kBlockLines;
    uint32_t cost = kVectorCost * static_cast<uint32_t>(std::abs(v.x) + std::abs(v.y));
    if (cost >= limit) return cost;
    const uint8_t* c = cur + y0 * field_pitch + x0;
    const uint8_t* n = next + (y0 + v.y) * field_pitch + x0 + v.x;
    const uint8_t* p = prev + (y0 - v.y) * field_pitch + x0 - v.x;
    // With one neighbour only, its SAD counts twice.
    if (s->lone != 0) return cost + 2 * sad(c, field_pitch, s->lone < 0 ? n : p, field_pitch, kBlockLines);
    cost += sad(c, field_pitch, n, field_pitch, kBlockLines);
    if (cost >= limit) return cost;
    return cost + sad(c, field_pitch, p, field_pitch, kBlockLines);
  }
};

}  // namespace

void EstimateMotion(const PlaneSet& s, VectorField* field, BlockSadFn sad) {
  Search q;
  q.s = &s;
  q.sad = sad;
  q.field_rows = (s.rows - s.kept + 1) / 2;
  q.field_pitch = 2 * s.cur.pitch;
  q.cur = s.cur.data + s.kept * s.cur.pitch;
  q.prev = s.prev.data + s.kept * s.prev.pitch;
  q.next = s.next.data + s.kept * s.next.pitch;
  field->block_width = kBlockWidth;
  field->block_lines = kBlockLines;
  field->columns = s.width / kBlockWidth;
  field->rows = q.field_rows / kBlockLines;
  field->v.assign(static_cast<size_t>(field->columns) * static_cast<size_t>(field->rows), Vector{0, 0});
  // The frames share one pitch in the search (the picture's).
  if (s.prev.pitch != s.cur.pitch || s.next.pitch != s.cur.pitch) return;
  for (int32_t by = 0; by < field->rows; ++by) {
    for (int32_t bx = 0; bx < field->columns; ++bx) {
      Vector best{0, 0};
      uint32_t best_cost = q.Cost(bx, by, best);
      Vector cand[3];
      int32_t n = 0;
      if (bx > 0) cand[n++] = field->v[by * field->columns + bx - 1];
      if (by > 0) cand[n++] = field->v[(by - 1) * field->columns + bx];
      if (by > 0 && bx + 1 < field->columns) cand[n++] = field->v[(by - 1) * field->columns + bx + 1];
      for (int32_t i = 0; i < n; ++i) {
        // A vector already tried (the best or an earlier candidate) cannot
        // do better a second time.
        bool tried = cand[i].x == best.x && cand[i].y == best.y;
        for (int32_t j = 0; j < i; ++j) tried = tried || (cand[j].x == cand[i].x && cand[j].y == cand[i].y);
        if (tried || !q.Inside(bx, by, cand[i])) continue;
        const uint32_t c = q.Cost(bx, by, cand[i], best_cost);
        if (c < best_cost) {
          best_cost = c;
          best = cand[i];
        }
      }
      // Steps of one sample while the cost falls. The step back to where
      // the last one came from is left out: its cost is above the best.
      static const Vector kSteps[4] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
      int32_t came_from = -1;  // index into kSteps of the step back
      for (int32_t iter = 0; iter < 2 * kRangeX; ++iter) {
        Vector step_best = best;
        uint32_t step_cost = best_cost;
        int32_t step = -1;
        for (int32_t k = 0; k < 4; ++k) {
          if (k == came_from) continue;
          const Vector v{best.x + kSteps[k].x, best.y + kSteps[k].y};
          if (!q.Inside(bx, by, v)) continue;
          const uint32_t c = q.Cost(bx, by, v, step_cost);
          if (c < step_cost) {
            step_cost = c;
            step_best = v;
            step = k;
          }
        }
        if (step_cost >= best_cost) break;
        best = step_best;
        best_cost = step_cost;
        came_from = step ^ 1;
      }
      field->v[by * field->columns + bx] = best;
    }
  }
}

void ScaleVectors(const VectorField& luma, bool halve_y, VectorField* chroma) {
  chroma->columns = luma.columns;
  chroma->rows = luma.rows;
  chroma->block_width = luma.block_width / 2;
  chroma->block_lines = halve_y ? luma.block_lines / 2 : luma.block_lines;
  chroma->v.resize(luma.v.size());
  for (size_t i = 0; i < luma.v.size(); ++i)
    chroma->v[i] = Vector{luma.v[i].x >> 1, halve_y ? luma.v[i].y >> 1 : luma.v[i].y};
}

// ---------------------------------------------------------------- rebuild

namespace {

inline const uint8_t* Line(const Plane& p, int32_t y) { return p.data + y * p.pitch; }

// The whole-pixel pair of a displacement of vx/2 samples: floor and ceil.
inline int32_t FloorHalf(int32_t v) { return v >> 1; }
inline int32_t CeilHalf(int32_t v) { return (v + 1) >> 1; }

// The four pointers of a temporal value of `p` for missing line y moved by
// (vx/2, vy) (vy in frame lines: the field moves vy/2 field lines a field).
void TemporalPointers(const Plane& p, int32_t y, int32_t rows, Vector v, const uint8_t* out[4]) {
  const int32_t parity = y & 1;
  const int32_t ty = y + v.y;
  const uint8_t* l0;
  const uint8_t* l1;
  if ((v.y & 1) == 0) {
    l0 = l1 = Line(p, LineOfParity(ty, rows, parity));
  } else {
    l0 = Line(p, LineOfParity(ty - 1, rows, parity));
    l1 = Line(p, LineOfParity(ty + 1, rows, parity));
  }
  const int32_t a = FloorHalf(v.x), b = CeilHalf(v.x);
  out[0] = l0 + a;
  out[1] = l0 + b;
  out[2] = l1 + a;
  out[3] = l1 + b;
}

// With one neighbour frame only, the sources of the missing side taken
// from the other side (see PlaneSet::lone).
void OneSide(const PlaneSet& s, MissingRun* q) {
  if (s.lone < 0) {  // next alone
    q->pc = q->nc;
    q->pe = q->ne;
    q->zpc = q->znc;
    q->zpe = q->zne;
  } else if (s.lone > 0) {
    q->nc = q->pc;
    q->ne = q->pe;
    q->znc = q->zpc;
    q->zne = q->zpe;
  }
  if (s.lone_field < 0) {  // t-1 missing
    for (int k = 0; k < 4; ++k) {
      q->b[k] = q->f[k];
      q->bu[k] = q->fu[k];
      q->bd[k] = q->fd[k];
    }
    q->zb = q->zf;
  } else if (s.lone_field > 0) {
    for (int k = 0; k < 4; ++k) {
      q->f[k] = q->b[k];
      q->fu[k] = q->bu[k];
      q->fd[k] = q->bd[k];
    }
    q->zf = q->zb;
  }
}

}  // namespace

void RebuildPlane(const PlaneSet& s, const VectorField& vectors, uint8_t* dst, ptrdiff_t dst_pitch, MissingRunFn run) {
  const int32_t width = s.width, rows = s.rows;
  if (width <= 0 || rows <= 0) return;
  for (int32_t y = s.kept; y < rows; y += 2) memcpy(dst + y * dst_pitch, Line(s.cur, y), static_cast<size_t>(width));
  if (rows < 2) return;
  const int32_t kept = s.kept;
  const bool temporal =
      s.before.data != nullptr && s.after.data != nullptr && s.prev.data != nullptr && s.next.data != nullptr;
  const bool have_vectors = temporal && !vectors.v.empty() && vectors.columns > 0 && vectors.rows > 0;
  // A run of one vector, with its sources for the line last rebuilt (`y`,
  // `inside`: no line of them was clamped to the plane) in `sources`.
  struct Span {
    int32_t x, end;
    Vector v;
    int32_t y;
    bool inside;
  };
  std::vector<Span> spans;
  std::vector<MissingRun> sources;
  spans.reserve(static_cast<size_t>(have_vectors ? vectors.columns : 0) + 1);
  int32_t spans_row = -1;
  for (int32_t y = 1 - kept; y < rows; y += 2) {
    MissingRun r;
    const int32_t yc = LineOfParity(y - 1, rows, kept), ye = LineOfParity(y + 1, rows, kept);
    r.c3 = Line(s.cur, LineOfParity(y - 3, rows, kept));
    r.c1 = Line(s.cur, yc);
    r.e1 = Line(s.cur, ye);
    r.e3 = Line(s.cur, LineOfParity(y + 3, rows, kept));
    r.temporal = temporal ? 1 : 0;
    r.sides = s.sides;
    uint8_t* out = dst + y * dst_pitch;
    if (!temporal) {
      run(r, 0, width, width, out);
      continue;
    }
    // The block row of the kept line above (below for the first line),
    // and its runs of equal vectors (found once per block row).
    int32_t by = 0;
    if (have_vectors) {
      by = (yc >> 1) / vectors.block_lines;
      by = std::min(by, vectors.rows - 1);
    }
    if (by != spans_row) {
      spans_row = by;
      spans.clear();
      int32_t x = 0;
      while (x < width) {
        Span sp{x, width, Vector{0, 0}, -1, false};
        if (have_vectors) {
          const int32_t bx = x / vectors.block_width;
          if (bx < vectors.columns) {
            sp.v = vectors.v[by * vectors.columns + bx];
            // Extend the run over the following blocks of the same vector.
            int32_t b = bx + 1;
            while (b < vectors.columns && vectors.v[by * vectors.columns + b].x == sp.v.x &&
                   vectors.v[by * vectors.columns + b].y == sp.v.y)
              ++b;
            sp.end = b * vectors.block_width;
            // The columns after the last block keep the zero vector.
            if (b == vectors.columns && sp.v.x == 0 && sp.v.y == 0) sp.end = width;
          }
        }
        spans.push_back(sp);
        x = sp.end;
      }
      if (sources.size() < spans.size()) sources.resize(spans.size());
    }
    for (size_t i = 0; i < spans.size(); ++i) {
      Span& sp = spans[i];
      const Vector v = sp.v;
      MissingRun& q = sources[i];
      // The lines the sources of line y lie on are y - reach .. y + reach.
      const int32_t reach = 3 + 2 * std::abs(v.y);
      const bool inside = y - reach >= 0 && y + reach < rows;
      if (inside && sp.inside && sp.y == y - 2) {
        // Two lines down from the last line's sources.
        const ptrdiff_t pa = 2 * s.after.pitch, pb = 2 * s.before.pitch;
        const ptrdiff_t pn = 2 * s.next.pitch, pp = 2 * s.prev.pitch;
        for (int k = 0; k < 4; ++k) {
          q.f[k] += pa;
          q.fu[k] += pa;
          q.fd[k] += pa;
          q.b[k] += pb;
          q.bu[k] += pb;
          q.bd[k] += pb;
        }
        q.nc += pn;
        q.ne += pn;
        q.znc += pn;
        q.zne += pn;
        q.pc += pp;
        q.pe += pp;
        q.zpc += pp;
        q.zpe += pp;
        q.zf += pa;
        q.zb += pb;
      } else {
        const Vector back{-v.x, -v.y};
        TemporalPointers(s.after, y, rows, v, q.f);
        TemporalPointers(s.before, y, rows, back, q.b);
        TemporalPointers(s.after, y - 2, rows, v, q.fu);
        TemporalPointers(s.before, y - 2, rows, back, q.bu);
        TemporalPointers(s.after, y + 2, rows, v, q.fd);
        TemporalPointers(s.before, y + 2, rows, back, q.bd);
        q.nc = Line(s.next, LineOfParity(yc + 2 * v.y, rows, kept)) + v.x;
        q.ne = Line(s.next, LineOfParity(ye + 2 * v.y, rows, kept)) + v.x;
        q.pc = Line(s.prev, LineOfParity(yc - 2 * v.y, rows, kept)) - v.x;
        q.pe = Line(s.prev, LineOfParity(ye - 2 * v.y, rows, kept)) - v.x;
        q.moved = v.x != 0 || v.y != 0 ? 1 : 0;
        q.zf = Line(s.after, y);
        q.zb = Line(s.before, y);
        q.znc = Line(s.next, yc);
        q.zne = Line(s.next, ye);
        q.zpc = Line(s.prev, yc);
        q.zpe = Line(s.prev, ye);
        OneSide(s, &q);
      }
      sp.y = y;
      sp.inside = inside;
      q.c3 = r.c3;
      q.c1 = r.c1;
      q.e1 = r.e1;
      q.e3 = r.e3;
      q.temporal = r.temporal;
      q.sides = r.sides;
      run(q, sp.x, sp.end, width, out);
    }
  }
}

// --------------------------------------------------------------- pictures

namespace {

struct Frames {
  const uint8_t* prev;
  const uint8_t* cur;
  const uint8_t* next;
  const uint8_t* before;
  const uint8_t* after;
  int32_t sides;       // prev and next both given
  int32_t lone;        // see PlaneSet
  int32_t lone_field;  // see PlaneSet
};

// The five sources of a picture (see MocompPicture).
Frames Arrange(const uint8_t* prev, const uint8_t* cur, const uint8_t* next, int32_t first) {
  const int32_t sides = prev != nullptr && next != nullptr ? 1 : 0;
  int32_t lone = 0, lone_field = 0;
  if (prev == nullptr && next != nullptr) {
    lone = -1;
    lone_field = first ? -1 : 0;  // t-1 would be the previous frame's
  } else if (next == nullptr && prev != nullptr) {
    lone = 1;
    lone_field = first ? 0 : 1;  // t+1 would be the next frame's
  }
  if (prev == nullptr) prev = next;
  if (next == nullptr) next = prev;
  Frames f{prev, cur, next, nullptr, nullptr, sides, lone, lone_field};
  if (prev == nullptr) return f;  // neither: spatial only
  if (first) {
    f.before = prev;
    f.after = cur;
  } else {
    f.before = cur;
    f.after = next;
  }
  return f;
}

Plane PlaneAt(const uint8_t* base, size_t offset, ptrdiff_t pitch) {
  return Plane{base != nullptr ? base + offset : nullptr, pitch};
}

void RunPlane(const Frames& f, size_t offset, ptrdiff_t pitch, int32_t width, int32_t rows, int32_t kept,
              const VectorField* vectors, uint8_t* dst, MocompScratch* scratch, bool estimate, const MocompRows& k) {
  PlaneSet s;
  s.cur = PlaneAt(f.cur, offset, pitch);
  s.before = PlaneAt(f.before, offset, pitch);
  s.after = PlaneAt(f.after, offset, pitch);
  s.prev = PlaneAt(f.prev, offset, pitch);
  s.next = PlaneAt(f.next, offset, pitch);
  s.width = width;
  s.rows = rows;
  s.kept = kept;
  s.sides = f.sides;
  s.lone = f.lone;
  s.lone_field = f.lone_field;
  if (estimate) {
    if (f.before != nullptr)
      EstimateMotion(s, &scratch->luma, k.sad);
    else
      scratch->luma.v.clear();
    vectors = &scratch->luma;
  }
  RebuildPlane(s, *vectors, dst + offset, pitch, k.run);
}

}  // namespace

bool MocompPicture(const uint8_t* prev, const uint8_t* cur, const uint8_t* next, uint8_t* dst, int32_t width,
                   int32_t height, int32_t pitch, int32_t top_field, int32_t first, int32_t packed,
                   MocompScratch* scratch, const MocompRows& rows) {
  if (width < 1 || height < 1 || pitch < width) return false;
  MocompRows k = rows;
  if (k.run == nullptr) k.run = PickKernel(kMissingRunRows).fn;
  if (k.sad == nullptr) k.sad = PickKernel(kBlockSadRows).fn;
  const int32_t kept = top_field ? 0 : 1;
  const Frames f = Arrange(prev, cur, next, first);
  if ((packed & 0xff) == 0) {
    if ((width & 1) != 0 || (height & 1) != 0 || (pitch & 1) != 0) return false;
    const size_t luma = static_cast<size_t>(height) * static_cast<size_t>(pitch);
    RunPlane(f, 0, pitch, width, height, kept, nullptr, dst, scratch, true, k);
    ScaleVectors(scratch->luma, true, &scratch->chroma);
    if (f.before == nullptr) scratch->chroma.v.clear();
    for (size_t plane = 0; plane < 2; ++plane)
      RunPlane(f, luma + plane * (luma / 4), pitch / 2, width / 2, height / 2, kept, &scratch->chroma, dst, scratch,
               false, k);
    return true;
  }
  // Packed422: the frames as planes Y (width), U and V (width / 2; an odd
  // width's lone last chroma byte is a plane of its own, one sample wide),
  // each plane deinterlaced, and the result packed again.
  const int32_t cw = width / 2;
  const size_t ybytes = static_cast<size_t>(width) * static_cast<size_t>(height);
  const size_t cbytes = static_cast<size_t>(cw) * static_cast<size_t>(height);
  const size_t lone = (width & 1) ? static_cast<size_t>(height) : 0;
  const size_t frame_bytes = ybytes + 2 * cbytes + lone;
  const uint8_t* src[5] = {f.prev, f.cur, f.next, f.before, f.after};
  scratch->unpacked.resize(6 * frame_bytes);
  uint8_t* planes[6];
  for (int i = 0; i < 6; ++i) planes[i] = scratch->unpacked.data() + static_cast<size_t>(i) * frame_bytes;
  const uint8_t* unpacked_src[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
  for (int i = 0; i < 5; ++i) {
    if (src[i] == nullptr) continue;
    // A frame given twice is unpacked once.
    int same = -1;
    for (int j = 0; j < i; ++j)
      if (src[j] == src[i]) same = j;
    if (same >= 0) {
      unpacked_src[i] = unpacked_src[same];
      continue;
    }
    uint8_t* yp = planes[i];
    uint8_t* up = yp + ybytes;
    uint8_t* vp = up + cbytes;
    uint8_t* lp = vp + cbytes;
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* line = src[i] + static_cast<size_t>(y) * 2 * static_cast<size_t>(pitch);
      uint8_t* yl = yp + static_cast<size_t>(y) * static_cast<size_t>(width);
      uint8_t* ul = up + static_cast<size_t>(y) * static_cast<size_t>(cw);
      uint8_t* vl = vp + static_cast<size_t>(y) * static_cast<size_t>(cw);
      for (ptrdiff_t x = 0; x < cw; ++x) {
        yl[2 * x] = line[4 * x];
        ul[x] = line[4 * x + 1];
        yl[2 * x + 1] = line[4 * x + 2];
        vl[x] = line[4 * x + 3];
      }
      if (width & 1) {
        yl[width - 1] = line[2 * width - 2];
        lp[y] = line[2 * width - 1];
      }
    }
    unpacked_src[i] = planes[i];
  }
  const Frames u{unpacked_src[0], unpacked_src[1], unpacked_src[2], unpacked_src[3],
                 unpacked_src[4], f.sides,         f.lone,          f.lone_field};
  uint8_t* out = planes[5];
  RunPlane(u, 0, width, width, height, kept, nullptr, out, scratch, true, k);
  ScaleVectors(scratch->luma, false, &scratch->chroma);
  if (u.before == nullptr) scratch->chroma.v.clear();
  if (cw > 0) {
    RunPlane(u, ybytes, cw, cw, height, kept, &scratch->chroma, out, scratch, false, k);
    RunPlane(u, ybytes + cbytes, cw, cw, height, kept, &scratch->chroma, out, scratch, false, k);
  }
  if (lone) {
    const VectorField none;
    RunPlane(u, ybytes + 2 * cbytes, 1, 1, height, kept, &none, out, scratch, false, k);
  }
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* line = dst + static_cast<size_t>(y) * 2 * static_cast<size_t>(pitch);
    const uint8_t* yl = out + static_cast<size_t>(y) * static_cast<size_t>(width);
    const uint8_t* ul = out + ybytes + static_cast<size_t>(y) * static_cast<size_t>(cw);
    const uint8_t* vl = out + ybytes + cbytes + static_cast<size_t>(y) * static_cast<size_t>(cw);
    for (ptrdiff_t x = 0; x < cw; ++x) {
      line[4 * x] = yl[2 * x];
      line[4 * x + 1] = ul[x];
      line[4 * x + 2] = yl[2 * x + 1];
      line[4 * x + 3] = vl[x];
    }
    if (width & 1) {
      line[2 * width - 2] = yl[width - 1];
      line[2 * width - 1] = out[ybytes + 2 * cbytes + static_cast<size_t>(y)];
    }
  }
  return true;
}

}  // namespace strovex_stream
