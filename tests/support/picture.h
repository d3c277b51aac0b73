// Test pictures: geometry, generators, canaries and byte-exact comparison.
#ifndef STROVEX_TESTS_PICTURE_H
#define STROVEX_TESTS_PICTURE_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "frame/dispatch.h"

namespace strovex_test {

using strovex::Layout;
using strovex::Path;

const char* LayoutName(Layout l);
const char* PathName(Path p);

// A picture geometry in the units of its layout.
struct Geometry {
  Layout layout;
  int32_t width;
  int32_t height;
  int32_t pitch;

  // Bytes of the whole picture (0 for sizes that describe no picture).
  size_t Bytes() const;
  // Bytes from one luma line (Planar420) or line (Packed422) to the next.
  ptrdiff_t Stride() const { return layout == Layout::Planar420 ? pitch : 2 * static_cast<ptrdiff_t>(pitch); }
  // Picture bytes of such a line.
  ptrdiff_t LineBytes() const { return layout == Layout::Planar420 ? width : 2 * static_cast<ptrdiff_t>(width); }
  std::string Describe() const;
};

// Where byte `offset` of a picture lies, e.g. "luma line 3 byte 17" or
// "chroma plane 2 line 1 byte 5 (slack)".
std::string DescribeOffset(const Geometry& g, size_t offset);

// Deterministic generator (splitmix64); every test prints its seed.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t Next();
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }
  int32_t Range(int32_t lo, int32_t hi) { return lo + static_cast<int32_t>(Below(static_cast<uint32_t>(hi - lo + 1))); }
  uint8_t Byte() { return static_cast<uint8_t>(Next() >> 56); }

 private:
  uint64_t state_;
};

enum class Pattern {
  Random,       // every byte uniform
  SmoothNoise,  // smooth gradients with noise of a few levels
  Comb,         // the two fields far apart: combing everywhere
  Flat,         // one value per plane
  Ramp,         // a vertical and horizontal ramp
  MovingBlocks  // smooth background with a few bright rectangles
};
const char* PatternName(Pattern p);
extern const Pattern kAllPatterns[6];

// Fills the whole buffer of `g` (slack bytes and chroma included).
void FillPicture(uint8_t* buf, const Geometry& g, Pattern p, uint64_t seed);
std::vector<uint8_t> MakePicture(const Geometry& g, Pattern p, uint64_t seed);

// A copy of `picture` in which rectangles have moved and a little noise
// was added: a realistic neighbouring picture for motion tests.
std::vector<uint8_t> MakeNeighbour(const std::vector<uint8_t>& picture, const Geometry& g, uint64_t seed);

// Fills with a per-position canary pattern derived from `seed`.
void FillCanary(uint8_t* buf, size_t n, uint64_t seed);

// Empty when equal; otherwise a message naming the first differing byte,
// its place in the picture and the number of differing bytes.
std::string CompareBytes(const uint8_t* expected, const uint8_t* actual, size_t n, const Geometry& g);

// The standard geometries for a layout whose width and pitch fit `path`
// (multiples of 16 for SSE2, 8 for MMX, anything for portable): broadcast
// sizes, small and minimum sizes, pitch above width, odd width in Planar420.
std::vector<Geometry> StandardGeometries(Layout layout, Path path);

// Field values callers pass in the 32-bit slot.
extern const int32_t kFieldValues[4];  // 0, 1, 256, 0x101

// Scale of the random differential tests: STROVEX_TEST_ROUNDS, default 1.
int Rounds();

}  // namespace strovex_test

#endif
