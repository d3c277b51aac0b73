// Motion-adaptive deinterlacing: the export, its registry, the line
// structure that every path shares and the portable kernels.
#include "motion/motion.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <new>

#include "frame/average.h"
#include "frame/picture.h"
#include "strovex.h"

namespace strovex {

namespace {

// The direction whose pair differs least, scanned -2, -1, 0, +1, +2 (ties
// keep the earlier one), averaged and clamped between the vertical pair.
// `step` is the distance between neighbouring samples of the same kind.
inline uint8_t EdgeDirectedMedian(const uint8_t* above, const uint8_t* below, ptrdiff_t step) {
  int best_d = 256, best_sum = 0;
  for (ptrdiff_t k = -2; k <= 2; ++k) {
    const int a = above[k * step], b = below[-k * step];
    const int d = a > b ? a - b : b - a;
    // Selects rather than branches: which direction wins is data, not a
    // pattern a branch predictor can learn.
    const bool better = d < best_d;
    best_d = better ? d : best_d;
    best_sum = better ? a + b : best_sum;
  }
  const int avg = best_sum >> 1;
  const int lo = above[0] < below[0] ? above[0] : below[0];
  const int hi = above[0] < below[0] ? below[0] : above[0];
  return static_cast<uint8_t>(avg < lo ? lo : avg > hi ? hi : avg);
}

// Columns 0, 1, width-2 and width-1 are vertical averages whatever the map
// says (with width below 4 that is every column).
inline bool IsBorderColumn(ptrdiff_t x, ptrdiff_t w) { return x < 2 || x >= w - 2; }

void MotionLinePlanar420Portable(const uint8_t* above, const uint8_t* own, const uint8_t* below, const uint8_t* map,
                                 uint8_t* out, int32_t width) {
  const ptrdiff_t w = width;
  for (ptrdiff_t x = 0; x < w; ++x) {
    if (IsBorderColumn(x, w))
      out[x] = AverageFloor(above[x], below[x]);
    else
      out[x] = map[x] ? EdgeDirectedMedian(above + x, below + x, 1) : own[x];
  }
}

// Moving pixels get the median on luma and keep their own chroma byte.
void MotionLinePacked422Portable(const uint8_t* above, const uint8_t* own, const uint8_t* below, const uint8_t* map,
                                 uint8_t* out, int32_t width) {
  const ptrdiff_t w = width;
  for (ptrdiff_t x = 0; x < w; ++x) {
    const ptrdiff_t i = 2 * x;
    if (IsBorderColumn(x, w)) {
      out[i] = AverageFloor(above[i], below[i]);
      out[i + 1] = AverageFloor(above[i + 1], below[i + 1]);
    } else {
      out[i] = map[x] ? EdgeDirectedMedian(above + i, below + i, 2) : own[i];
      out[i + 1] = own[i + 1];
    }
  }
}

void* HeapAllocate(size_t bytes, size_t alignment) {
  return ::operator new(bytes, std::align_val_t(alignment), std::nothrow);
}
void HeapRelease(void* p, size_t alignment) { ::operator delete(p, std::align_val_t(alignment)); }

const ScratchAllocator kHeap = {HeapAllocate, HeapRelease};

// The map's heap buffers, owned for the duration of one call: the map
// (width * height / 2 bytes), then at the next 16-byte boundary the
// filter scratch of the same size when some row is filtered. One block: two
// blocks of this size would each be mapped and unmapped on every call by a
// typical allocator, and the page faults would cost more than the work.
// 0 when there are no map rows or the block does not fit the address space.
struct MotionScratchLayout {
  size_t bytes;
  size_t scratch_offset;
};
MotionScratchLayout MotionScratchBytes(int32_t width, int32_t height) {
  const ptrdiff_t rows = MotionMapRows(height);
  if (rows <= 0) return MotionScratchLayout{0, 0};
  const uint64_t map = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) / 2;
  const uint64_t offset = (map + 15) / 16 * 16;
  const uint64_t total = rows >= 3 ? offset + map : map;
  if (total > static_cast<uint64_t>(PTRDIFF_MAX)) return MotionScratchLayout{0, 0};
  return MotionScratchLayout{static_cast<size_t>(total), static_cast<size_t>(offset)};
}

// One heap block, released when the owner goes out of scope. get() is null
// when the block could not be had.
class ScratchBuffer {
 public:
  ScratchBuffer(const ScratchAllocator& alloc, size_t bytes, size_t alignment)
      : alloc_(alloc),
        alignment_(alignment),
        p_(bytes == 0 ? nullptr : static_cast<uint8_t*>(alloc.allocate(bytes, alignment))) {}
  ~ScratchBuffer() {
    if (p_ != nullptr) alloc_.release(p_, alignment_);
  }
  ScratchBuffer(const ScratchBuffer&) = delete;
  ScratchBuffer& operator=(const ScratchBuffer&) = delete;
  uint8_t* get() const { return p_; }

 private:
  const ScratchAllocator& alloc_;
  size_t alignment_;
  uint8_t* p_;
};

const MotionKernels kMotionPlanar420Portable = {
    alignof(max_align_t),       true, RawMotionMapPlanar420Portable, ErodeRowsPortable, DilateRowsPortable,
    MotionLinePlanar420Portable};
const MotionKernels kMotionPacked422Portable = {
    alignof(max_align_t),       true, RawMotionMapPacked422Portable, ErodeRowsPortable, DilateRowsPortable,
    MotionLinePacked422Portable};

}  // namespace

const ScratchAllocator& DefaultScratchAllocator() { return kHeap; }

int32_t MotionRunWith(const PictureArgs& a, const MotionKernels& k, const ScratchAllocator& alloc) {
  const uint8_t* const prev = a.prev;
  const uint8_t* const src = a.src;
  uint8_t* const dst = a.dst;
  const int32_t width = a.width, height = a.height, pitch = a.pitch, top_field = a.top_field;
  const bool planar = a.layout == Layout::Planar420;
  if (planar ? !IsUsablePlanar420(width, height, pitch) : !IsUsableGeometry(width, height, pitch)) return 1;
  if (height < 2) return 1;

  const ptrdiff_t stride = planar ? pitch : 2 * static_cast<ptrdiff_t>(pitch);
  const ptrdiff_t line_bytes = planar ? width : 2 * static_cast<ptrdiff_t>(width);
  const ptrdiff_t last_bytes = planar && !k.copies_last_pitch ? line_bytes : stride;
  const ptrdiff_t h = height, b = top_field != 0 ? 0 : 1, rows = MotionMapRows(height);
  auto line = [&](const uint8_t* base, ptrdiff_t y) { return base + y * stride; };
  auto copy_line = [&](ptrdiff_t y, ptrdiff_t n) { memcpy(dst + y * stride, line(src, y), static_cast<size_t>(n)); };

  // Without the map (no memory for it) every line is woven.
  const MotionScratchLayout layout = MotionScratchBytes(width, height);
  ScratchBuffer block(alloc, layout.bytes, k.alignment);
  uint8_t* const map = block.get();
  if (map != nullptr)
    BuildMotionMap(k, a.layout, line(src, b), line(prev, b), map, map + layout.scratch_offset, width, height, pitch);

  copy_line(0, line_bytes);
  if (b == 1) copy_line(1, line_bytes);
  for (ptrdiff_t r = 0; r < rows; ++r) {
    const ptrdiff_t y = b + 2 * r + 1;
    if (map != nullptr)
      k.line(line(src, y - 1), line(src, y), line(src, y + 1), map + r * width, dst + y * stride, width);
    else
      copy_line(y, line_bytes);
    copy_line(y + 1, line_bytes);
  }
  // An odd height (Packed422) leaves one line without a rule: it is woven.
  if (h % 2 == 1) copy_line(b == 0 ? h - 2 : h - 1, line_bytes);
  if (b == 0) copy_line(h - 1, last_bytes);
  if (planar) {
    const Planar420Geometry g = MakePlanar420(width, height, pitch);
    memcpy(dst + g.FirstChromaPlane(), src + g.FirstChromaPlane(), static_cast<size_t>(g.ChromaBlockSize()));
  }
  return 1;
}

namespace {

int32_t MotionRun(const PictureArgs& a, const MotionKernels* k) {
  return MotionRunWith(a, *k, DefaultScratchAllocator());
}

const Variant<MotionKernels> kRows[] = {
    {Layout::Planar420, Path::Portable, Isa::Baseline, 1, kNoLimits, &kMotionPlanar420Portable,
     "MotionPlanar420Portable"},
    {Layout::Packed422, Path::Portable, Isa::Baseline, 1, kNoLimits, &kMotionPacked422Portable,
     "MotionPacked422Portable"},
#if STROVEX_X86
    {Layout::Planar420, Path::Mmx, Isa::Mmx, 8, {64, 0, 0, nullptr}, &kMotionPlanar420Mmx, "MotionPlanar420Mmx"},
    {Layout::Planar420, Path::Sse2, Isa::Sse2, 16, {48, 0, 0, nullptr}, &kMotionPlanar420Sse2, "MotionPlanar420Sse2"},
    {Layout::Packed422, Path::Mmx, Isa::Mmx, 8, {64, 0, 0, nullptr}, &kMotionPacked422Mmx, "MotionPacked422Mmx"},
    {Layout::Packed422, Path::Sse2, Isa::Sse2, 16, {48, 0, 0, nullptr}, &kMotionPacked422Sse2, "MotionPacked422Sse2"},
    {Layout::Planar420, Path::Sse2, Isa::Avx2, 16, {48, 0, 0, nullptr}, &kMotionPlanar420Avx2, "MotionPlanar420Avx2"},
    {Layout::Packed422, Path::Sse2, Isa::Avx2, 16, {48, 0, 0, nullptr}, &kMotionPacked422Avx2, "MotionPacked422Avx2"},
#endif
};
}  // namespace

const Operation<MotionKernels> kMotion = MakeOperation(kRows, MotionRun);

}  // namespace strovex

extern "C" STROVEX_API int32_t STROVEX_CALL DeinterlaceBasedMotion(const uint8_t* prev, const uint8_t* src,
                                                                   uint8_t* dst, int32_t width, int32_t height,
                                                                   int32_t top_field, int32_t pitch, int32_t packed) {
  const strovex::PictureArgs a = {src, prev, dst, width, height, pitch, top_field, strovex::LayoutOf(packed), 0, 0};
  return strovex::kMotion.Dispatched(a);
}
