// What every fuzz target shares: decoding an input into one call (layout,
// path, geometry, scalar arguments, pictures), running it on guarded
// buffers, and comparing the result with the path's scalar model.
//
// Input format (missing bytes read as zero):
//   0      selector: bit 0 layout (Packed422 when set), bits 1-2 what to
//          call (0 portable, 1 MMX, 2 SSE2 variant, 3 the export), bits 3-4
//          guard placement, bit 5 src and dst one buffer (where allowed),
//          bit 6 dst starts as a copy of src instead of a canary
//   1      bits 0-2 geometry mode: 0 raw values, 1-3 small, 4-6 whole
//          groups, 7 broadcast sizes; bit 3 the motion target's failing
//          allocation (see fuzz_motion.cpp); bits 5-7 which implementation
//          of the path to call, where the processor runs several
//   2-13   width, height, pitch (int32, little endian; read per mode)
//   14-17  top_field     18-21 comb_threshold     22-25 edge_weight
//   26-29  packed (its low byte is forced to match bit 0 of the selector)
//   30     picture pattern     31 second picture: 0 neighbour, 1 same, else
//          its own pattern     32-33 pattern seed
//   34-    bytes written over the start of src, then of the second picture
#ifndef STROVEX_FUZZ_HARNESS_H
#define STROVEX_FUZZ_HARNESS_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "support/check.h"
#include "support/guarded_buffer.h"
#include "support/picture.h"

namespace strovex_fuzz {

using strovex::Layout;
using strovex::Path;
using strovex_test::Geometry;
using strovex_test::Guard;
using strovex_test::PictureCall;

// No picture bigger than this is built (larger geometries are skipped).
constexpr size_t kMaxPictureBytes = size_t{1} << 20;

// What a target's operation allows.
struct Traits {
  bool two_pictures = false;  // reads `prev` as well as `src`
  bool in_place = false;      // src and dst may be one buffer
};

struct FuzzCase {
  Layout layout = Layout::Planar420;
  bool call_export = false;    // the dispatcher instead of one variant
  Path path = Path::Portable;  // the variant called (the dispatched one for the export)
  int implementation = 0;      // which of the path's implementations, modulo their number
  Geometry g{Layout::Planar420, 0, 0, 0};
  int32_t top_field = 0, comb_threshold = 0, edge_weight = 0, packed = 0;
  Guard guard = Guard::After;
  bool two_pictures = false;
  bool in_place = false;
  bool dst_from_src = false;
  size_t bytes = 0;  // buffer size: the picture, or 0 when the call must touch nothing
  std::vector<uint8_t> src, prev;
};

// The implementation a case calls: of the rows in `all` (the runnable rows
// of one registry) with the case's layout and path, number
// c.implementation modulo their count; null when the processor runs none.
template <typename V>
const V* PickVariant(const std::vector<V>& all, const FuzzCase& c) {
  size_t n = 0;
  for (const V& v : all) n += v.layout == c.layout && v.path == c.path;
  if (n == 0) return nullptr;
  size_t k = static_cast<size_t>(c.implementation) % n;
  for (const V& v : all)
    if (v.layout == c.layout && v.path == c.path && k-- == 0) return &v;
  return nullptr;
}

// Decodes an input. False when the picture would exceed kMaxPictureBytes.
bool DecodeCase(const uint8_t* data, size_t size, const Traits& traits, FuzzCase* c);

// True when the geometry rules of the whole library say the call touches
// nothing (non-positive sizes, pitch below width, odd pitch or height in
// Planar420): such calls get buffers of no bytes at all.
bool DescribesNoPicture(const Geometry& g);

// Runs `call` once on guarded buffers (src, prev and dst each placed as
// c.guard says), checks that the inputs stayed unchanged and that the MMX
// state is clear, and, when `model` is not null, that the whole dst buffer
// equals the model's dst byte for byte (both start from the same contents;
// the model runs after the call).
// Any finding is printed with the case and aborts the process.
void RunCase(const FuzzCase& c, const char* name, const PictureCall& call, const PictureCall* model);

}  // namespace strovex_fuzz

#endif
