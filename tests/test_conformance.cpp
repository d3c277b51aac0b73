// Conformance tables, independent of the path models: which bytes of every
// line each variant of the single-picture operations writes (slack bytes
// and odd widths included), and which bits of `top_field` count for each
// operation.
#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <string>

#include "support/check.h"
#include "support/operations.h"
#include "support/variants.h"

namespace strovex_test {
namespace {

// The implementations of an operation that this processor runs.
const std::vector<AnyVariant>& RowsOf(const char* name) {
  static std::map<std::string, std::vector<AnyVariant>> rows;
  auto it = rows.find(name);
  if (it == rows.end()) it = rows.emplace(name, OperationNamed(name).rows()).first;
  return it->second;
}

// Per row, a width and pitch with slack bytes on every line: portable
// Planar420 9 / 16 (chroma width 4, chroma pitch 8), Packed422 9 / 11; the
// vector rows their smallest group sizes with a pitch above them, Planar420
// chroma pitches of one and a half groups (MMX: 8 + 4, SSE2: 16 + 8).
Geometry SlackGeometry(const AnyVariant& v, int32_t height) {
  const bool planar = v.layout == Layout::Planar420;
  if (v.path == Path::Portable) return Geometry{v.layout, 9, height, planar ? 16 : 11};
  return planar ? Geometry{v.layout, 16, height, 3 * v.group} : Geometry{v.layout, v.group, height, 2 * v.group};
}

// Kind of one line of `stride` bytes with `n` picture bytes. A byte counts
// as written when both runs (dst prefilled with 0x00 and with 0xFF) agree.
//   u  nothing written            p  the picture bytes only
//   c  the whole line, a copy of the source line
//   s  the whole line, slack bytes copied, picture bytes not a copy
//   w  the whole line, slack bytes computed (not a copy)
//   o  the odd (chroma) picture bytes only
//   h  the odd bytes of the whole line only, slack included
//   ?  anything else
char LineKind(const uint8_t* run0, const uint8_t* run1, const uint8_t* src, ptrdiff_t n, ptrdiff_t stride) {
  bool all = true, none = true, picture_only = true, odd_picture = true, odd_line = true;
  for (ptrdiff_t i = 0; i < stride; ++i) {
    const bool w = run0[i] == run1[i];
    all = all && w;
    none = none && !w;
    picture_only = picture_only && w == (i < n);
    odd_picture = odd_picture && w == (i < n && i % 2 == 1);
    odd_line = odd_line && w == (i % 2 == 1);
  }
  if (none) return 'u';
  if (picture_only) return 'p';
  if (odd_picture) return 'o';
  if (odd_line) return 'h';
  if (!all) return '?';
  if (memcmp(run0 + n, src + n, stride - n) != 0) return 'w';
  return memcmp(run0, src, n) == 0 ? 'c' : 's';
}

// The kinds of every line: Packed422 lines, or Planar420 luma lines, '|',
// the lines of the first chroma plane, '|', those of the second.
std::string LineKinds(const AnyVariant& v, const Geometry& g, int32_t field, uint64_t seed) {
  const auto src = MakePicture(g, Pattern::Random, seed);
  std::vector<uint8_t> run0(g.Bytes(), 0x00), run1(g.Bytes(), 0xFF);
  v.Run(Args(g.layout, src.data(), run0.data(), g.width, g.height, g.pitch, field));
  v.Run(Args(g.layout, src.data(), run1.data(), g.width, g.height, g.pitch, field));
  struct Plane {
    size_t start;
    int lines;
    ptrdiff_t n, stride;
  };
  const size_t luma = static_cast<size_t>(g.height) * g.pitch;
  const Plane planar[3] = {{0, g.height, g.width, g.pitch},
                           {luma, g.height / 2, g.width / 2, g.pitch / 2},
                           {luma + luma / 4, g.height / 2, g.width / 2, g.pitch / 2}};
  const Plane packed[1] = {{0, g.height, g.LineBytes(), g.Stride()}};
  const bool is_planar = g.layout == Layout::Planar420;
  std::string kinds;
  for (int k = 0; k < (is_planar ? 3 : 1); ++k) {
    const Plane& p = is_planar ? planar[k] : packed[k];
    if (k > 0) kinds += '|';
    for (int y = 0; y < p.lines; ++y) {
      const size_t at = p.start + static_cast<size_t>(y) * p.stride;
      kinds += LineKind(run0.data() + at, run1.data() + at, src.data() + at, p.n, p.stride);
    }
  }
  return kinds;
}

enum Paths { kPortable = 1, kMmx = 2, kSse2 = 4, kVector = kMmx | kSse2, kAll = 7 };

TEST(Conformance, BytesWrittenPerLine) {
  const Layout P = Layout::Planar420, Y = Layout::Packed422;
  const struct {
    const char* op;
    Layout layout;
    int paths;
    int32_t height, field;
    const char* kinds;
  } rows[] = {
      // Line doubling: copied and averaged lines write their picture bytes;
      // the vector paths write averaged lines whole; the chroma block is
      // copied whole.
      {"doubleline", P, kPortable, 6, 1, "pppppp|ccc|ccc"},
      {"doubleline", P, kPortable, 6, 0, "pppppp|ccc|ccc"},
      {"doubleline", P, kVector, 6, 1, "pwpwpp|ccc|ccc"},
      {"doubleline", P, kVector, 6, 0, "ppwpwp|ccc|ccc"},
      {"doubleline", Y, kPortable, 6, 1, "pppppp"},
      {"doubleline", Y, kPortable, 6, 0, "pppppp"},
      {"doubleline", Y, kVector, 6, 1, "pwpwpp"},
      {"doubleline", Y, kVector, 6, 0, "ppwpwp"},
      // Blending: first and last line of every plane copied whole, so a
      // plane of one or two lines is a copy; interior lines the picture
      // bytes, or whole lines on the vector Planar420 paths.
      {"blending", P, kPortable, 8, 1, "cppppppc|cppc|cppc"},
      {"blending", P, kVector, 8, 0, "cwwwwwwc|cwwc|cwwc"},
      {"blending", P, kPortable, 4, 0, "cppc|cc|cc"},
      {"blending", P, kVector, 4, 1, "cwwc|cc|cc"},
      {"blending", P, kAll, 2, 1, "cc|c|c"},
      {"blending", Y, kAll, 8, 1, "cppppppc"},
      {"blending", Y, kAll, 3, 0, "cpc"},
      {"blending", Y, kAll, 2, 1, "cc"},
      {"blending", Y, kAll, 1, 1, "c"},
      // Six-tap: Planar420 portable copies five whole lines at each end and
      // the chroma; the vector Planar420 paths copy everything, then MMX
      // filters band lines whole and SSE2 their picture bytes. Packed422
      // writes picture bytes, and the vector paths band lines whole.
      {"sixtap", P, kPortable, 14, 1, "cccccppppccccc|ccccccc|ccccccc"},
      {"sixtap", P, kPortable, 14, 0, "cccccppppccccc|ccccccc|ccccccc"},
      {"sixtap", P, kMmx, 14, 1, "cccccwcwcccccc|ccccccc|ccccccc"},
      {"sixtap", P, kMmx, 14, 0, "ccccccwcwccccc|ccccccc|ccccccc"},
      {"sixtap", P, kSse2, 14, 1, "cccccscscccccc|ccccccc|ccccccc"},
      {"sixtap", P, kSse2, 14, 0, "ccccccscsccccc|ccccccc|ccccccc"},
      {"sixtap", Y, kPortable, 14, 1, "pppppppppppppp"},
      {"sixtap", Y, kPortable, 14, 0, "pppppppppppppp"},
      {"sixtap", Y, kVector, 14, 1, "pppppwpwpppppp"},
      {"sixtap", Y, kVector, 14, 0, "ppppppwpwppppp"},
      // Chroma correction: no luma byte; Planar420 portable the chroma width
      // of rebuilt lines, the vector paths whole chroma lines plus copies of
      // each plane's first and last line; Packed422 the chroma bytes of the
      // picture (portable) or of the whole line (vector).
      {"chroma", P, kPortable, 12, 1, "uuuuuuuuuuuu|upupuu|upupuu"},
      {"chroma", P, kPortable, 12, 0, "uuuuuuuuuuuu|uupupu|uupupu"},
      {"chroma", P, kVector, 12, 1, "uuuuuuuuuuuu|cwuwuc|cwuwuc"},
      {"chroma", P, kVector, 12, 0, "uuuuuuuuuuuu|cuwuwc|cuwuwc"},
      {"chroma", Y, kPortable, 12, 1, "uooouooouuuu"},
      {"chroma", Y, kPortable, 12, 0, "uuuuooouuuuu"},
      {"chroma", Y, kVector, 12, 1, "uhhhuhhhuuuu"},
      {"chroma", Y, kVector, 12, 0, "uuuuhhhuhhhu"},
  };
  uint64_t seed = 7000;
  for (const auto& row : rows)
    for (const AnyVariant& v : RowsOf(row.op)) {
      if (v.layout != row.layout || !(row.paths & (1 << static_cast<int>(v.path)))) continue;
      const Geometry g = SlackGeometry(v, row.height);
      EXPECT_EQ(LineKinds(v, g, row.field, ++seed), row.kinds)
          << v.name << " " << g.Describe() << " field " << row.field;
    }
}

// What `top_field` selects, per operation: only its low byte counts (every
// value whose low byte is nonzero gives the picture of 1, every other the
// picture of 0); the motion-adaptive operation reads the whole value (any
// nonzero value gives the picture of 1); blending reads none of it.
TEST(Conformance, FieldSelector) {
  enum Rule { kLowByte, kWholeValue, kIgnored };
  const struct {
    const char* op;
    Rule rule;
  } rules[] = {{"doubleline", kLowByte}, {"blending", kIgnored},  {"sixtap", kLowByte},
               {"chroma", kLowByte},     {"motion", kWholeValue}, {"area", kLowByte}};
  const int32_t fields[] = {2,     0x80,       0xFF,    -1,    0x1FE,      0x7FFFFF01,
                            0x200, 0x7FFFFF00, 0x10000, 0x100, 2147483647, -2147483647 - 1};
  uint64_t seed = 8000;
  for (const auto& r : rules)
    for (const AnyVariant& v : RowsOf(r.op)) {
      // The slack geometry, or where the row does not take it (its smallest
      // sizes) three groups of at least 16 bytes on a pitch of four.
      Geometry g = SlackGeometry(v, 24);
      const auto args = [&](const uint8_t* s, const uint8_t* p, uint8_t* d, int32_t field) {
        return Args(g.layout, s, d, g.width, g.height, g.pitch, field, p, /*edge_weight=*/16, /*comb_threshold=*/40);
      };
      if (!v.takes(args(nullptr, nullptr, nullptr, 0))) {
        const int32_t group = v.group < 16 ? 16 : v.group;
        g = Geometry{v.layout, 3 * group, 24, 4 * group};
      }
      const auto src = MakePicture(g, Pattern::Comb, ++seed);
      const auto prev = MakeNeighbour(src, g, ++seed);
      auto run = [&](int32_t field) {
        std::vector<uint8_t> dst(src);
        v.Run(args(src.data(), prev.data(), dst.data(), field));
        return dst;
      };
      const std::string ctx = std::string(v.name) + " " + g.Describe();
      const std::vector<uint8_t> zero = run(0), one = run(1);
      if (r.rule == kIgnored)
        EXPECT_EQ(CompareBytes(zero.data(), one.data(), g.Bytes(), g), "") << ctx << ": fields 0 and 1 differ";
      else
        ASSERT_NE(CompareBytes(zero.data(), one.data(), g.Bytes(), g), "") << ctx << ": fields 0 and 1 agree";
      for (int32_t field : fields) {
        const bool as_one = r.rule == kLowByte ? (field & 0xFF) != 0 : r.rule == kWholeValue && field != 0;
        const std::vector<uint8_t>& expect = as_one ? one : zero;
        const std::vector<uint8_t> got = run(field);
        EXPECT_EQ(CompareBytes(expect.data(), got.data(), g.Bytes(), g), "") << ctx << " field " << field;
      }
    }
}

}  // namespace
}  // namespace strovex_test
