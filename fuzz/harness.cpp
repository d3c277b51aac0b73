/*
 * Turns one fuzzer input into a single deinterlacing call and checks what that call did to memory.
 * DecodeCase reads the header through Reader, so an input of any length decodes, and settles path,
 * geometry and buffer size before it builds the pictures. RunCase copies those pictures into
 * guarded buffers, makes the call, and compares the result with the originals kept in the
 * FuzzCase. A failed check goes to Finding, which does not return. RunCase relies on src, and prev
 * where used, holding exactly c.bytes bytes, as DecodeCase leaves them.
 */
#include "harness.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "frame/cpu.h"
#include "frame/dispatch.h"

namespace strovex_fuzz {

namespace {

// Reads the input's fixed header; bytes past the end read as zero.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte(size_t at) const { return at < size_ ? data_[at] : 0; }
  uint32_t U32(size_t at) const {
    // Little endian. Widening each byte before the shift keeps a top byte of 0x80 or more from
    // shifting into the sign bit of an int.
    return Byte(at) | uint32_t{Byte(at + 1)} << 8 | uint32_t{Byte(at + 2)} << 16 | uint32_t{Byte(at + 3)} << 24;
  }
  int32_t I32(size_t at) const { return static_cast<int32_t>(U32(at)); }
  // An input shorter than `at` gives the end pointer and a count of 0, so the pointer never passes
  // the end of the input.
  const uint8_t* Tail(size_t at, size_t* n) const {
    *n = at < size_ ? size_ - at : 0;
    return data_ + (at < size_ ? at : size_);
  }

 private:
  const uint8_t* data_;
  size_t size_;
};

constexpr size_t kHeaderBytes = 34;

// Width, height and pitch from the three raw values, by the geometry mode.
void DecodeGeometry(const Reader& in, Path path, FuzzCase* c) {
  const uint32_t w = in.U32(2), h = in.U32(6), p = in.U32(10);
  Geometry& g = c->g;
  switch (in.Byte(1) & 7) {
    case 0:  // anything a caller could pass, including zero, negative and huge values
      g.width = static_cast<int32_t>(w);
      g.height = static_cast<int32_t>(h);
      g.pitch = static_cast<int32_t>(p);
      break;
    case 1:
    case 2:
    case 3:  // small pictures, odd sizes, pitch from below the width to well above it
      // The modulo is taken unsigned, so width runs from -8 to 199, height from -4 to 79, and
      // pitch from width - 16 to width + 55. Some of these describe no picture on purpose.
      g.width = static_cast<int32_t>(w % 208) - 8;
      g.height = static_cast<int32_t>(h % 84) - 4;
      g.pitch = g.width + static_cast<int32_t>(p % 72) - 16;
      break;
    case 4:
    case 5:
    case 6: {  // whole groups, so that the vector code itself runs
      const int32_t group = strovex::PathGroup(path != Path::Portable ? path : (p & 0x100) ? Path::Sse2 : Path::Mmx);
      g.width = group * static_cast<int32_t>(w % 50);
      g.height = static_cast<int32_t>(h % 70);
      g.pitch = g.width + group * static_cast<int32_t>(p % 5);
      break;
    }
    default: {  // the sizes hosts use
      static const int32_t kWidths[] = {720, 704, 640, 352, 360, 176, 64, 48};
      static const int32_t kHeights[] = {576, 480, 288, 240, 144, 120, 16, 12};
      g.width = kWidths[w % 8];
      g.height = kHeights[h % 8];
      g.pitch = g.width + 16 * static_cast<int32_t>(p % 3);
      break;
    }
  }
}

[[noreturn]] void Finding(const FuzzCase& c, const char* name, const std::string& what) {
  fprintf(stderr,
          "\n*** finding in %s: %s\n*** %s%s, %s, top_field %d, comb_threshold %d, edge_weight %d, packed %d, "
          "%s%s\n",
          name, what.c_str(), c.g.Describe().c_str(), c.call_export ? " (export)" : "", strovex_test::PathName(c.path),
          c.top_field, c.comb_threshold, c.edge_weight, c.packed, strovex_test::GuardName(c.guard),
          c.in_place ? ", src and dst one buffer" : "");
  abort();
}

}  // namespace

bool DescribesNoPicture(const Geometry& g) {
  if (g.width <= 0 || g.height <= 0 || g.pitch < g.width) return true;
  return g.layout == Layout::Planar420 && (g.pitch % 2 != 0 || g.height % 2 != 0);
}

bool DecodeCase(const uint8_t* data, size_t size, const Traits& traits, FuzzCase* c) {
  const Reader in(data, size);
  const uint8_t sel = in.Byte(0);
  c->layout = (sel & 1) ? Layout::Packed422 : Layout::Planar420;
  const int what = (sel >> 1) & 3;
  c->call_export = what == 3;
  // Values 0 to 2 convert straight to Path, so this depends on the order of its enumerators. The
  // export gets its real path only once the geometry is known.
  c->path = c->call_export ? Path::Portable : static_cast<Path>(what);
  c->implementation = in.Byte(1) >> 5;
  static const Guard kGuards[] = {Guard::After, Guard::Before, Guard::BeforeMisaligned, Guard::After};
  c->guard = kGuards[(sel >> 3) & 3];
  // The input bit counts only where the operation allows one buffer for both.
  c->in_place = traits.in_place && (sel & 0x20);
  c->dst_from_src = (sel & 0x40) != 0;
  c->two_pictures = traits.two_pictures;

  c->top_field = in.I32(14);
  c->comb_threshold = in.I32(18);
  c->edge_weight = in.I32(22);
  const uint32_t packed = in.U32(26) & ~0xFFu;
  // Only the low byte is forced: raw 0x1200 becomes 0x1201 for Packed422, and raw 0x1207 becomes
  // 0x1200 for Planar420. The upper bits stay as the input gave them.
  c->packed = static_cast<int32_t>(packed | (c->layout == Layout::Packed422 ? (in.Byte(26) ? in.Byte(26) : 1) : 0));

  c->g.layout = c->layout;
  DecodeGeometry(in, c->path, c);
  if (c->call_export) c->path = strovex::ChoosePath(strovex::ProcessorFeatures, c->g.width, c->g.pitch);
  c->bytes = DescribesNoPicture(c->g) ? 0 : c->g.Bytes();
  // Must come before the pictures are allocated.
  if (c->bytes > kMaxPictureBytes) return false;

  const uint64_t seed = in.Byte(32) | uint64_t{in.Byte(33)} << 8;
  const Geometry pic{c->g.layout, c->g.width, c->g.height, c->g.pitch};
  c->src.assign(c->bytes, 0);
  if (c->bytes) strovex_test::FillPicture(c->src.data(), pic, strovex_test::kAllPatterns[in.Byte(30) % 6], seed);
  if (traits.two_pictures) {
    // Modes from 2 up pick a pattern modulo 6, so 6 and 7 reach patterns 0 and 1.
    const uint8_t mode = in.Byte(31);
    if (c->bytes == 0)
      c->prev.clear();
    else if (mode == 0)
      c->prev = strovex_test::MakeNeighbour(c->src, pic, seed + 1);
    else if (mode == 1)
      c->prev = c->src;
    else
      c->prev = strovex_test::MakePicture(pic, strovex_test::kAllPatterns[mode % 6], seed + 2);
  }
  // The raw bytes go in after prev was derived from src, so even a "same" second picture can
  // differ from src. With 100 bytes left and 96-byte pictures, 96 go to src and 4 to prev.
  size_t n = 0;
  const uint8_t* tail = in.Tail(kHeaderBytes, &n);
  const size_t into_src = n < c->src.size() ? n : c->src.size();
  if (into_src) memcpy(c->src.data(), tail, into_src);
  const size_t into_prev = n - into_src < c->prev.size() ? n - into_src : c->prev.size();
  if (into_prev) memcpy(c->prev.data(), tail + into_src, into_prev);
  return true;
}

void RunCase(const FuzzCase& c, const char* name, const PictureCall& call, const PictureCall* model) {
  const size_t n = c.bytes;
  // In place, dst necessarily begins as src, whatever the input's own bit says.
  const bool dst_from_src = c.in_place || c.dst_from_src;
  std::vector<uint8_t> initial(n);
  if (dst_from_src)
    initial = c.src;
  else
    strovex_test::FillCanary(initial.data(), n, n * 31 + 7);

  strovex_test::GuardedBuffer s(n, c.guard), p(c.two_pictures ? n : 0, c.guard), d(c.in_place ? 0 : n, c.guard);
  if (n) memcpy(s.data(), c.src.data(), n);
  if (c.two_pictures && n) memcpy(p.data(), c.prev.data(), n);
  uint8_t* dst = c.in_place ? s.data() : d.data();
  if (!c.in_place && n) memcpy(dst, initial.data(), n);

  call(s.data(), c.two_pictures ? p.data() : nullptr, dst);

  // MMX registers share the x87 register file, so a call that leaves them marked in use would
  // upset later floating-point code.
  if (!strovex_test::X87TagWordEmpty()) Finding(c, name, "MMX state not cleared");
  // In place, src is also the output and is expected to change.
  if (!c.in_place && n && memcmp(s.data(), c.src.data(), n) != 0) Finding(c, name, "src was modified");
  if (c.two_pictures && n && memcmp(p.data(), c.prev.data(), n) != 0) Finding(c, name, "prev was modified");
  if (model && n) {
    // The model (run after the call, so that it can depend on what the call
    // saw) always works on separate buffers; in place, the variant must give
    // the picture of a dst that started as a copy of src.
    std::vector<uint8_t> expected = initial;
    (*model)(c.src.data(), c.two_pictures ? c.prev.data() : nullptr, expected.data());
    const std::string diff = strovex_test::CompareBytes(expected.data(), dst, n, c.g);
    if (!diff.empty()) Finding(c, name, "differs from the path model: " + diff);
  }
}

}  // namespace strovex_fuzz
