// mocomp: its kernel rows against a scalar model of their arithmetic (guarded
// buffers, canary-filled output), every row of whole pictures against the
// portable rows in both layouts, and pictures that show each part at work:
// a still picture, a pan, a moving edge and a scene cut.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "mocomp/mocomp.h"
#include "support/guarded_buffer.h"
#include "support/picture.h"

namespace strovex_stream {
namespace {

using strovex_test::Guard;
using strovex_test::GuardedBuffer;
using strovex_test::Rng;

constexpr uint8_t kCanary = 0xA5;

// ------------------------------------------------------------ the model

int Clamped(const uint8_t* line, int x, int width) { return line[std::min(std::max(x, 0), width - 1)]; }
int Mean(int a, int b) { return (a + b + 1) / 2; }

// One missing sample as mocomp.h states it.
int ModelSample(const MissingRun& r, int x, int width) {
  const int dirs[5] = {0, -1, 1, -2, 2};
  // Each direction's score: the rounded mean of its middle difference and
  // the rounded mean of the outer two.
  int score[5];
  for (int i = 0; i < 5; ++i) {
    int diff[3];
    for (int k = -1; k <= 1; ++k)
      diff[k + 1] = abs(Clamped(r.c1, x + dirs[i] + k, width) - Clamped(r.e1, x - dirs[i] + k, width));
    score[i] = Mean(Mean(diff[0], diff[2]), diff[1]);
  }
  int pick = 0;  // the first of the lowest scores
  for (int i = 1; i < 5; ++i)
    if (score[i] < score[pick]) pick = i;
  int s;
  if (pick == 0) {
    const int v = 9 * r.c1[x] + 9 * r.e1[x] - r.c3[x] - r.e3[x] + 8;
    s = std::min(255, std::max(0, static_cast<int>(floor(v / 16.0))));
  } else {
    s = Mean(Clamped(r.c1, x + dirs[pick], width), Clamped(r.e1, x - dirs[pick], width));
  }
  if (!r.temporal) return s;
  // At the zero vector (not moved) each set of four is its first line.
  auto temporal = [&](const uint8_t* const* p) {
    return r.moved ? Mean(Mean(p[0][x], p[1][x]), Mean(p[2][x], p[3][x])) : p[0][x];
  };
  const int f = temporal(r.f), b = temporal(r.b);
  int t = Mean(f, b);
  // Vertical detail of the temporal fields: each field's distance from the
  // mean of its lines above and below; where both lie on one side, the
  // smaller distance less the larger one's excess over it, a quarter of it.
  const int df = f - Mean(temporal(r.fu), temporal(r.fd)), db = b - Mean(temporal(r.bu), temporal(r.bd));
  if ((df > 0 && db > 0) || (df < 0 && db < 0)) {
    const int lo = std::min(abs(df), abs(db)), hi = std::max(abs(df), abs(db));
    const int detail = std::max(0, lo - (hi - lo)) / 4;
    s = std::min(255, std::max(0, df > 0 ? s + detail : s - detail));
  }
  auto change = [&](const uint8_t* a, const uint8_t* b2) { return (abs(a[x] - r.c1[x]) + abs(b2[x] - r.e1[x])) / 2; };
  int spread = std::max({abs(f - b) / 2, change(r.nc, r.ne), change(r.pc, r.pe)});
  const int zf = r.moved ? r.zf[x] : f, zb = r.moved ? r.zb[x] : b;
  const int ahead = r.moved ? change(r.znc, r.zne) : change(r.nc, r.ne);
  const int behind = r.moved ? change(r.zpc, r.zpe) : change(r.pc, r.pe);
  if (r.moved) {
    const int zspread = std::max({abs(zf - zb) / 2, ahead, behind});
    if (4 * zspread < spread) {
      t = Mean(zf, zb);
      spread = zspread;
    }
  }
  if (r.sides) {
    if (4 * behind < std::min(spread, 16) && ahead - 4 * behind > 48) {
      t = zb;
      spread = 4 * behind;
    } else if (4 * ahead < std::min(spread, 16) && behind - 4 * ahead > 48) {
      t = zf;
      spread = 4 * ahead;
    }
  }
  return std::min(std::max(s, t - spread), t + spread);
}

// ------------------------------------------------------------ the rows

enum class Content { Random, Extremes, Flat, Smooth, Edges };

void FillLine(uint8_t* p, int width, Content content, Rng& rng) {
  const int base = rng.Byte();
  for (int x = 0; x < width; ++x) {
    switch (content) {
      case Content::Random:
        p[x] = rng.Byte();
        break;
      case Content::Extremes:
        p[x] = rng.Below(2) ? 255 : 0;
        break;
      case Content::Flat:
        p[x] = static_cast<uint8_t>(base + (rng.Below(8) == 0 ? 1 : 0));
        break;
      case Content::Smooth:
        p[x] = static_cast<uint8_t>(base + static_cast<int>(60 * sin(x * 0.2 + base)));
        break;
      case Content::Edges:
        p[x] = ((x + base) / (1 + base % 5)) % 2 ? 230 : 20;
        break;
    }
  }
}

TEST(Mocomp, MissingRunRowsMatchTheModel) {
  const LevelSet runnable = DetectedLevels();
  Rng rng(0x28c0de);
  const int widths[] = {1, 2, 3, 5, 7, 8, 9, 15, 16, 17, 22, 23, 24, 31, 32, 33, 40, 64, 100, 721};
  const Guard guards[] = {Guard::After, Guard::Before, Guard::BeforeMisaligned};
  const int rounds = 40 * strovex_test::Rounds();
  for (size_t i = 0; i < kMissingRunRowCount; ++i) {
    const KernelRow<MissingRunFn>& row = kMissingRunRows[i];
    if ((runnable & LevelBit(row.level)) == 0) continue;
    for (int round = 0; round < rounds; ++round)
      for (int w : widths) {
        // 40 source lines, each in its own guarded buffer.
        std::vector<std::unique_ptr<GuardedBuffer>> lines;
        const Content content = static_cast<Content>(rng.Below(5));
        for (int l = 0; l < 40; ++l) {
          lines.push_back(std::make_unique<GuardedBuffer>(w, guards[rng.Below(3)]));
          FillLine(lines.back()->data(), w, rng.Below(4) == 0 ? Content::Random : content, rng);
        }
        // Some lines copied from others, so that the one-sided and
        // zero-vector choices see small spreads too.
        for (int l = 12; l < 40; ++l)
          if (rng.Below(3) == 0) memcpy(lines[l]->data(), lines[rng.Below(4)]->data(), w);
        MissingRun r;
        r.c3 = lines[0]->data();
        r.c1 = lines[1]->data();
        r.e1 = lines[2]->data();
        r.e3 = lines[3]->data();
        const uint8_t** quads[6] = {r.f, r.b, r.fu, r.bu, r.fd, r.bd};
        // Equal pointers where the position is whole, as the planes give:
        // some, or (a whole-sample, whole-line vector) all.
        const bool whole = rng.Below(4) == 0;
        for (int q = 0; q < 6; ++q)
          for (int k = 0; k < 4; ++k) quads[q][k] = lines[4 + 4 * q + (whole || rng.Below(3) == 0 ? 0 : k)]->data();
        const uint8_t** singles[10] = {&r.nc, &r.ne, &r.pc, &r.pe, &r.zf, &r.zb, &r.znc, &r.zne, &r.zpc, &r.zpe};
        for (int k = 0; k < 10; ++k) *singles[k] = lines[28 + k]->data();
        // The kept lines of one side as the current ones (a still side).
        if (rng.Below(4) == 0) {
          r.zpc = r.pc = r.c1;
          r.zpe = r.pe = r.e1;
        } else if (rng.Below(3) == 0) {
          r.znc = r.nc = r.c1;
          r.zne = r.ne = r.e1;
        }
        // A still run: every spread zero, the result the temporal value
        // (the vector rows then skip the directional part).
        if (rng.Below(5) == 0) {
          for (int k = 0; k < 4; ++k) r.f[k] = r.b[k] = lines[4]->data();
          r.nc = r.pc = r.c1;
          r.ne = r.pe = r.e1;
        }
        r.temporal = rng.Below(4) != 0;
        r.moved = static_cast<int32_t>(rng.Below(2));
        r.sides = static_cast<int32_t>(rng.Below(3) != 0);
        const int x0 = static_cast<int>(rng.Below(static_cast<uint32_t>(w)));
        const int x1 = x0 + 1 + static_cast<int>(rng.Below(static_cast<uint32_t>(w - x0)));
        GuardedBuffer out(w, guards[rng.Below(3)]);
        memset(out.data(), kCanary, w);
        row.fn(r, x0, x1, w, out.data());
        for (int x = 0; x < w; ++x) {
          const int want = x >= x0 && x < x1 ? ModelSample(r, x, w) : kCanary;
          ASSERT_EQ(want, out.data()[x]) << row.name << " width " << w << " run " << x0 << ".." << x1 << " x " << x
                                         << " temporal " << r.temporal << " moved " << r.moved << " sides " << r.sides
                                         << " content " << static_cast<int>(content);
        }
      }
  }
}

TEST(Mocomp, BlockSadRowsMatchTheModel) {
  const LevelSet runnable = DetectedLevels();
  Rng rng(0x5ad);
  for (size_t i = 0; i < kBlockSadRowCount; ++i) {
    const KernelRow<BlockSadFn>& row = kBlockSadRows[i];
    if ((runnable & LevelBit(row.level)) == 0) continue;
    for (int round = 0; round < 50 * strovex_test::Rounds(); ++round)
      for (int rows = 1; rows <= 9; ++rows) {
        const int pa = 16 + static_cast<int>(rng.Below(40)), pb = 16 + static_cast<int>(rng.Below(40));
        // The buffers end with the block's last byte.
        GuardedBuffer a((rows - 1) * pa + 16, Guard::After), b((rows - 1) * pb + 16, Guard::BeforeMisaligned);
        const bool extremes = rng.Below(3) == 0;
        for (size_t k = 0; k < a.size(); ++k) a.data()[k] = extremes ? (rng.Below(2) ? 255 : 0) : rng.Byte();
        for (size_t k = 0; k < b.size(); ++k) b.data()[k] = extremes ? (rng.Below(2) ? 0 : 255) : rng.Byte();
        uint32_t want = 0;
        for (int y = 0; y < rows; ++y)
          for (int x = 0; x < 16; ++x) want += static_cast<uint32_t>(abs(a.data()[y * pa + x] - b.data()[y * pb + x]));
        ASSERT_EQ(want, row.fn(a.data(), pa, b.data(), pb, rows)) << row.name << " rows " << rows;
      }
  }
}

// ------------------------------------------------------------ pictures

struct Layout {
  bool packed;
  int width, height, pitch;
  size_t Bytes() const {
    return packed ? static_cast<size_t>(height) * 2 * pitch : static_cast<size_t>(height) * pitch * 3 / 2;
  }
};

// The picture bytes of a line (the rest of the pitch is slack).
bool IsPictureByte(const Layout& l, size_t i) {
  if (l.packed) return static_cast<int>(i % (2 * static_cast<size_t>(l.pitch))) < 2 * l.width;
  const size_t luma = static_cast<size_t>(l.height) * l.pitch;
  if (i < luma) return static_cast<int>(i % l.pitch) < l.width;
  return static_cast<int>((i - luma) % (l.pitch / 2)) < l.width / 2;
}

// A byte of a kept line (of the luma plane, or of any Packed422 line).
bool IsKeptByte(const Layout& l, size_t i, int top) {
  const size_t line_bytes = l.packed ? 2 * static_cast<size_t>(l.pitch) : static_cast<size_t>(l.pitch);
  if (!l.packed && i >= static_cast<size_t>(l.height) * l.pitch) return false;
  return static_cast<int>((i / line_bytes) & 1) == (top ? 0 : 1);
}

std::vector<uint8_t> RunPicture(const Layout& l, const std::vector<uint8_t>* prev, const std::vector<uint8_t>& cur,
                                const std::vector<uint8_t>* next, int top, int first, const MocompRows& rows) {
  const size_t n = l.Bytes();
  GuardedBuffer gp(n, Guard::After), gc(n, Guard::Before), gn(n, Guard::BeforeMisaligned), gd(n, Guard::After);
  if (prev) memcpy(gp.data(), prev->data(), n);
  memcpy(gc.data(), cur.data(), n);
  if (next) memcpy(gn.data(), next->data(), n);
  memset(gd.data(), kCanary, n);
  MocompScratch scratch;
  EXPECT_TRUE(MocompPicture(prev ? gp.data() : nullptr, gc.data(), next ? gn.data() : nullptr, gd.data(), l.width,
                            l.height, l.pitch, top, first, l.packed ? 1 : 0, &scratch, rows));
  return std::vector<uint8_t>(gd.data(), gd.data() + n);
}

// A picture of smooth texture moved by (dx, dy) samples: value at (x, y) of
// a field-rate scene at time `t`.
uint8_t Scene(double x, double y, double t, double vx, double vy, int seed) {
  const double u = x - vx * t, v = y - vy * t;
  const double s = 128 + 50 * sin(u * 0.31 + seed) * cos(v * 0.23) + 40 * sin((u + 2 * v) * 0.11 + seed * 0.5) +
                   20 * cos(u * 0.9 - v * 0.05);
  return static_cast<uint8_t>(std::min(255.0, std::max(0.0, floor(s + 0.5))));
}

TEST(Mocomp, EveryRowGivesThePortablePicture) {
  const LevelSet runnable = DetectedLevels();
  Rng rng(0x28);
  const Layout layouts[] = {{false, 64, 48, 64},   {false, 96, 36, 112}, {false, 2, 2, 2}, {false, 50, 10, 52},
                            {true, 64, 48, 64},    {true, 75, 33, 80},   {true, 1, 1, 1},  {true, 33, 17, 33},
                            {false, 720, 32, 720}, {true, 90, 40, 96}};
  MocompRows portable{MissingRunPortable, BlockSadPortable};
  for (int round = 0; round < 3 * strovex_test::Rounds(); ++round)
    for (const Layout& l : layouts) {
      const size_t n = l.Bytes();
      std::vector<uint8_t> f[3];
      const int motion = static_cast<int>(rng.Below(4));
      for (int k = 0; k < 3; ++k) {
        f[k].resize(n);
        for (size_t i = 0; i < n; ++i) {
          const int line = static_cast<int>(i / (l.packed ? 2 * l.pitch : l.pitch));
          const int x = static_cast<int>(i % (l.packed ? 2 * l.pitch : l.pitch));
          f[k][i] = motion == 0 ? rng.Byte()
                                : Scene(x, line, 2.0 * k + (line & 1), motion, motion - 2, round) ^
                                      (rng.Below(50) == 0 ? 0x40 : 0);
        }
      }
      for (int neighbours = 0; neighbours < 4; ++neighbours) {
        const std::vector<uint8_t>* prev = (neighbours & 1) ? &f[0] : nullptr;
        const std::vector<uint8_t>* next = (neighbours & 2) ? &f[2] : nullptr;
        const int top = static_cast<int>(rng.Below(2)), first = static_cast<int>(rng.Below(2));
        const std::vector<uint8_t> want = RunPicture(l, prev, f[1], next, top, first, portable);
        for (size_t i = 0; i < n; ++i) {
          if (!IsPictureByte(l, i)) {
            ASSERT_EQ(kCanary, want[i]) << "slack byte " << i << " written";
          } else if (IsKeptByte(l, i, top)) {
            ASSERT_EQ(f[1][i], want[i]) << "kept byte " << i;
          }
        }
        for (size_t a = 1; a < kMissingRunRowCount; ++a) {
          if ((runnable & LevelBit(kMissingRunRows[a].level)) == 0) continue;
          const MocompRows rows{kMissingRunRows[a].fn, kBlockSadRows[a].fn};
          ASSERT_EQ(want, RunPicture(l, prev, f[1], next, top, first, rows))
              << kMissingRunRows[a].name << " " << (l.packed ? "Packed422 " : "Planar420 ") << l.width << "x"
              << l.height << " pitch " << l.pitch << " neighbours " << neighbours;
        }
      }
    }
}

TEST(Mocomp, RefusesPicturesItDoesNotTake) {
  std::vector<uint8_t> src(size_t{64} * 64 * 2, 7), dst(size_t{64} * 64 * 2, kCanary);
  MocompScratch s;
  struct Case {
    int w, h, pitch, packed;
  } cases[] = {{0, 4, 4, 0}, {4, 0, 4, 0}, {8, 4, 6, 0}, {7, 4, 8, 0}, {8, 5, 8, 0}, {8, 4, 9, 0}, {8, 4, 7, 1}};
  for (const Case& c : cases) {
    EXPECT_FALSE(MocompPicture(nullptr, src.data(), nullptr, dst.data(), c.w, c.h, c.pitch, 1, 1, c.packed, &s))
        << c.w << "x" << c.h << " pitch " << c.pitch;
    EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](uint8_t b) { return b == kCanary; }));
  }
}

// ----------------------------------------------------- the parts at work

// Woven Planar420 frames of a luma scene (chroma flat) moving (vx, vy) per
// field, top field first, and the truth at each frame's first field.
struct Clip {
  int w = 128, h = 96;
  std::vector<std::vector<uint8_t>> woven, truth;
};

Clip MakeClip(int frames, double vx, double vy, int seed, bool edge = false) {
  Clip c;
  for (int i = 0; i < frames; ++i) {
    std::vector<uint8_t> f(c.w * c.h * 3 / 2, 128), t(f.size(), 128);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        auto at = [&](double time) {
          if (!edge) return Scene(x, y, time, vx, vy, seed);
          return static_cast<uint8_t>(x - vx * time > 40 ? 200 : 30);
        };
        t[y * c.w + x] = at(2.0 * i);
        f[y * c.w + x] = at(2.0 * i + (y & 1));
      }
    c.woven.push_back(f);
    c.truth.push_back(t);
  }
  return c;
}

// Luma PSNR of frame `i` of the clip over the inner part (16 samples from
// every edge), with the neighbours given or not.
double InnerPsnr(const Clip& c, int i, bool neighbours, std::vector<uint8_t>* out = nullptr) {
  MocompScratch s;
  std::vector<uint8_t> dst(c.woven[i].size());
  const uint8_t* prev = neighbours && i > 0 ? c.woven[i - 1].data() : nullptr;
  const uint8_t* next = neighbours && i + 1 < static_cast<int>(c.woven.size()) ? c.woven[i + 1].data() : nullptr;
  EXPECT_TRUE(MocompPicture(prev, c.woven[i].data(), next, dst.data(), c.w, c.h, c.w, 1, 1, 0, &s));
  double se = 0;
  int n = 0;
  for (int y = 16; y < c.h - 16; ++y)
    for (int x = 16; x < c.w - 16; ++x, ++n) se += pow(dst[y * c.w + x] - c.truth[i][y * c.w + x], 2);
  if (out) *out = dst;
  return se == 0 ? 99 : 10 * log10(255.0 * 255.0 * n / se);
}

TEST(Mocomp, StillPictureComesBackWhole) {
  const Clip c = MakeClip(3, 0, 0, 1);
  std::vector<uint8_t> out;
  InnerPsnr(c, 1, true, &out);
  EXPECT_EQ(c.truth[1], out);
  // Without its neighbours the same picture is only interpolated.
  EXPECT_LT(InnerPsnr(c, 1, false), 40);
}

TEST(Mocomp, PansAndMovingEdgesAreCompensated) {
  struct Case {
    const char* name;
    double vx, vy;
    bool edge;
    double at_least;     // dB over the inner part
    bool beats_spatial;  // by 5 dB (a vertical edge is interpolated whole)
  } cases[] = {{"pan 3 px a field", 3, 0, false, 45, true},
               {"pan 2 px left", -2, 0, false, 45, true},
               {"tilt 2 lines a field", 0, 2, false, 45, true},
               {"diagonal", 2, 2, false, 45, true},
               {"moving edge, not combed", 3, 0, true, 45, false}};
  for (const Case& k : cases) {
    const Clip c = MakeClip(3, k.vx, k.vy, 3, k.edge);
    const double with = InnerPsnr(c, 1, true), without = InnerPsnr(c, 1, false);
    EXPECT_GE(with, k.at_least) << k.name;
    if (k.beats_spatial) {
      EXPECT_GT(with, without + 5) << k.name << ": " << with << " against spatial " << without;
    }
  }
}

TEST(Mocomp, FirstAndLastFramesOfAPanAreCompensatedFromTheirOneNeighbour) {
  // Frame 0 has only a next frame, frame 2 only a previous one; the first
  // field is kept, so frame 0's t-1 field and frame 2's t+1 field lie in
  // the missing frames.
  const Clip c = MakeClip(3, 3, 0, 7);
  for (int i : {0, 2}) {
    const double with = InnerPsnr(c, i, true), without = InnerPsnr(c, i, false);
    EXPECT_GE(with, 40) << "frame " << i;
    EXPECT_GT(with, without + 5) << "frame " << i << ": " << with << " against spatial " << without;
  }
}

TEST(Mocomp, SceneCutFallsBackToTheKeptField) {
  // The frames around a cut show another scene (noise): the rebuilt lines
  // are the kept field's own interpolation nearly everywhere.
  Clip cut = MakeClip(3, 1, 0, 5);
  Rng rng(0xc07);
  for (int k : {0, 2})
    for (uint8_t& v : cut.woven[k]) v = rng.Byte();
  std::vector<uint8_t> with, without;
  InnerPsnr(cut, 1, true, &with);
  InnerPsnr(cut, 1, false, &without);
  size_t same = 0, luma = static_cast<size_t>(cut.w) * cut.h;
  for (size_t i = 0; i < luma; ++i) same += with[i] == without[i];
  EXPECT_GT(same, luma * 95 / 100) << same << " of " << luma;
  // The few samples where noise happens to agree cost a little.
  EXPECT_GT(InnerPsnr(cut, 1, true), InnerPsnr(cut, 1, false) - 3);
}

}  // namespace
}  // namespace strovex_stream
