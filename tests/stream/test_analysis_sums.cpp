// The field sums' rows against a scalar model of their arithmetic, on
// random and structured pictures in guarded buffers, luma steps 1 and 2.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "analysis/sums.h"
#include "support/guarded_buffer.h"
#include "support/picture.h"

namespace strovex_stream {
namespace {

using strovex_test::Guard;
using strovex_test::GuardedBuffer;
using strovex_test::Rng;

// The model: the definition of sums.h, one sample at a time, from the
// sample's coordinates.
FieldSums Model(const std::vector<uint8_t>& cur, const std::vector<uint8_t>& prev, int w, int h, int pitch, int step,
                int gate) {
  FieldSums s;
  auto at = [&](const std::vector<uint8_t>& f, int x, int y) { return static_cast<int>(f[y * pitch + x * step]); };
  for (int y = 1; y <= h - 2; ++y) {
    LineSums& l = s.line[y % 2];
    for (int x = 0; x < w; ++x) {
      const int ac = (at(cur, x, y - 1) + at(cur, x, y + 1) + 1) / 2;
      const int ap = (at(prev, x, y - 1) + at(prev, x, y + 1) + 1) / 2;
      const int c = at(cur, x, y), p = at(prev, x, y);
      l.diff += static_cast<uint64_t>(abs(c - p));
      if (abs(c - p) <= gate) continue;
      l.moving += 1;
      l.own += static_cast<uint64_t>(abs(ac - c));
      l.own_prev += static_cast<uint64_t>(abs(ap - p));
      l.p += static_cast<uint64_t>(abs(ac - p));
      l.q += static_cast<uint64_t>(abs(ap - c));
      l.vert += static_cast<uint64_t>(abs(at(cur, x, y - 1) - at(cur, x, y + 1)));
      l.vert_prev += static_cast<uint64_t>(abs(at(prev, x, y - 1) - at(prev, x, y + 1)));
    }
  }
  return s;
}

std::string Diff(const FieldSums& want, const FieldSums& got) {
  std::string out;
  const char* names[] = {"own", "own_prev", "p", "q", "vert", "vert_prev", "moving", "diff"};
  for (int parity = 0; parity < 2; ++parity) {
    const LineSums& a = want.line[parity];
    const LineSums& b = got.line[parity];
    const uint64_t va[] = {a.own, a.own_prev, a.p, a.q, a.vert, a.vert_prev, a.moving, a.diff};
    const uint64_t vb[] = {b.own, b.own_prev, b.p, b.q, b.vert, b.vert_prev, b.moving, b.diff};
    for (int i = 0; i < 8; ++i)
      if (va[i] != vb[i])
        out += std::string(parity ? " odd " : " even ") + names[i] + " want " + std::to_string(va[i]) + " got " +
               std::to_string(vb[i]);
  }
  return out;
}

enum class Content { Random, Comb, Flat, Extremes, Moved };

// A frame of pitch * h bytes; with step 2 the odd bytes (the chroma) get
// values of their own that must not count.
std::vector<uint8_t> MakeFrame(int w, int h, int pitch, int step, Content content, Rng& rng) {
  std::vector<uint8_t> f(static_cast<size_t>(pitch) * h);
  for (auto& b : f) b = rng.Byte();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t v = 0;
      switch (content) {
        case Content::Random:
        case Content::Moved:
          v = rng.Byte();
          break;
        case Content::Comb:
          v = (y & 1) ? 235 : 16;
          break;
        case Content::Flat:
          v = 128;
          break;
        case Content::Extremes:
          v = rng.Below(2) ? 255 : 0;
          break;
      }
      f[y * pitch + x * step] = v;
    }
  return f;
}

// prev from cur: for Moved, cur's luma shifted by a few samples with
// noise; otherwise a picture of its own.
std::vector<uint8_t> MakePrev(const std::vector<uint8_t>& cur, int w, int h, int pitch, int step, Content content,
                              Rng& rng) {
  if (content != Content::Moved)
    return MakeFrame(w, h, pitch, step, content == Content::Comb ? Content::Random : content, rng);
  std::vector<uint8_t> p = cur;
  const int dx = rng.Range(0, 3), dy = rng.Range(0, 2);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int sx = (x + dx) % w, sy = (y + dy) % h;
      const int v = cur[sy * pitch + sx * step] + rng.Range(-6, 6);
      p[y * pitch + x * step] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
  return p;
}

// Copies a frame into a guarded buffer that ends with its last luma byte
// (or starts with its first), and runs `row` on it.
FieldSums RunRow(FieldSumsFn row, const std::vector<uint8_t>& cur, const std::vector<uint8_t>& prev, int w, int h,
                 int pitch, int step, int gate, Guard guard) {
  const size_t bytes = static_cast<size_t>(pitch) * (h - 1) + static_cast<size_t>(w - 1) * step + 1;
  GuardedBuffer gc(bytes, guard), gp(bytes, guard);
  memcpy(gc.data(), cur.data(), bytes);
  memcpy(gp.data(), prev.data(), bytes);
  FieldSums s;
  ComputeFieldSums(LumaPlane{gc.data(), pitch, step}, LumaPlane{gp.data(), pitch, step}, w, h,
                   static_cast<uint32_t>(gate), &s, row);
  return s;
}

TEST(FieldSums, EveryRowMatchesTheModel) {
  const LevelSet runnable = DetectedLevels();
  Rng rng(0x5eed0025);
  // 4100 and 8300: lines of more than 255 vectors in every row and step,
  // where the rows' byte counters of still samples are added up in parts
  // (their pictures take every content in turn, so flat, all still, too).
  const int widths[] = {1, 2, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 63, 64, 65, 100, 720, 4100, 8300};
  const int heights[] = {1, 2, 3, 4, 5, 8, 13};
  const Content contents[] = {Content::Random, Content::Comb, Content::Flat, Content::Extremes, Content::Moved};
  const int gates[] = {0, 8, 254, 255};
  const Guard guards[] = {Guard::After, Guard::Before, Guard::BeforeMisaligned};
  const int rounds = strovex_test::Rounds();
  for (size_t r = 0; r < kFieldSumsRowCount; ++r) {
    const KernelRow<FieldSumsFn>& row = kFieldSumsRows[r];
    if ((runnable & LevelBit(row.level)) == 0) continue;
    for (int round = 0; round < rounds; ++round)
      for (int step = 1; step <= 2; ++step)
        for (int w : widths)
          for (int h : heights) {
            const Content content = w >= 4096 ? contents[h % 5] : contents[rng.Below(5)];
            const int gate = rng.Below(3) == 0 ? static_cast<int>(rng.Below(256)) : gates[rng.Below(4)];
            const int pitch = w * step + static_cast<int>(rng.Below(3)) * 16 + static_cast<int>(rng.Below(2));
            const std::vector<uint8_t> cur = MakeFrame(w, h, pitch, step, content, rng);
            const std::vector<uint8_t> prev = MakePrev(cur, w, h, pitch, step, content, rng);
            const FieldSums want = Model(cur, prev, w, h, pitch, step, gate);
            const Guard guard = guards[rng.Below(3)];
            const FieldSums got = RunRow(row.fn, cur, prev, w, h, pitch, step, gate, guard);
            const std::string d = Diff(want, got);
            ASSERT_TRUE(d.empty()) << row.name << " " << w << "x" << h << " pitch " << pitch << " step " << step
                                   << " gate " << gate << " content " << static_cast<int>(content) << " "
                                   << strovex_test::GuardName(guard) << ":" << d;
          }
  }
}

// A broadcast picture with every sample moving: the sums reach their
// largest values per line, and the automatic row gives the portable
// row's figures.
TEST(FieldSums, BroadcastSizeAndAutomaticRow) {
  const int w = 720, h = 576;
  Rng rng(0x25);
  const std::vector<uint8_t> cur = MakeFrame(w, h, w, 1, Content::Extremes, rng);
  std::vector<uint8_t> prev = cur;
  for (auto& b : prev) b = static_cast<uint8_t>(255 - b);
  FieldSums automatic, portable;
  ComputeFieldSums(LumaPlane{cur.data(), w, 1}, LumaPlane{prev.data(), w, 1}, w, h, 0, &automatic);
  ComputeFieldSums(LumaPlane{cur.data(), w, 1}, LumaPlane{prev.data(), w, 1}, w, h, 0, &portable, FieldSumsPortable);
  EXPECT_EQ(Diff(portable, automatic), "");
  EXPECT_EQ(automatic.line[0].moving + automatic.line[1].moving, static_cast<uint64_t>(w) * (h - 2));
  EXPECT_EQ(automatic.line[0].diff + automatic.line[1].diff, 255ull * w * (h - 2));
  EXPECT_EQ(Diff(Model(cur, prev, w, h, w, 1, 0), automatic), "");
}

// Negative pitches (a bottom-up picture) walk the lines upwards.
TEST(FieldSums, NegativePitch) {
  const size_t w = 37, h = 9;
  Rng rng(0x26);
  const int wi = static_cast<int>(w), hi = static_cast<int>(h);
  const std::vector<uint8_t> cur = MakeFrame(wi, hi, wi, 1, Content::Random, rng);
  const std::vector<uint8_t> prev = MakeFrame(wi, hi, wi, 1, Content::Random, rng);
  std::vector<uint8_t> cur_flipped(cur.size()), prev_flipped(prev.size());
  for (size_t y = 0; y < h; ++y) {
    memcpy(&cur_flipped[(h - 1 - y) * w], &cur[y * w], w);
    memcpy(&prev_flipped[(h - 1 - y) * w], &prev[y * w], w);
  }
  for (size_t r = 0; r < kFieldSumsRowCount; ++r) {
    if ((DetectedLevels() & LevelBit(kFieldSumsRows[r].level)) == 0) continue;
    FieldSums s;
    const ptrdiff_t up = -static_cast<ptrdiff_t>(w);
    ComputeFieldSums(LumaPlane{&cur_flipped[(h - 1) * w], up, 1}, LumaPlane{&prev_flipped[(h - 1) * w], up, 1}, wi, hi,
                     5, &s, kFieldSumsRows[r].fn);
    EXPECT_EQ(Diff(Model(cur, prev, wi, hi, wi, 1, 5), s), "") << kFieldSumsRows[r].name;
  }
}

}  // namespace
}  // namespace strovex_stream
