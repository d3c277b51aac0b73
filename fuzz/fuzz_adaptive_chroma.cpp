// The stream library's adaptive 4:2:0 chroma step (chroma/adaptive_chroma.h)
// on pictures of random sizes, pitches and samples, on guarded buffers:
// every level gives the portable level's picture, and nothing but the
// chroma samples of the rebuilt lines is ever written.
//
// Input (missing bytes read as zero):
//   0, 1   width - 1 (1..160), height / 2 - 1 (1..40: the height is even)
//   2      bits 0-2 pitch slack / 2, bit 3 keep_top, bit 4 kept_first,
//          bits 5-6 neighbour time (0 none, 1 before, 2 after, 3 before),
//          bit 7 in place (dst = src)
//   3-     samples of the picture and of its neighbour, repeated to fill
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "chroma/adaptive_chroma.h"
#include "core/levels.h"
#include "support/guarded_buffer.h"

namespace {

uint8_t At(const uint8_t* data, size_t size, size_t i) { return i < size ? data[i] : 0; }

void Check(bool ok) {
  if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using strovex_stream::NeighbourTime;
  const int32_t width = 1 + At(data, size, 0) % 160;
  const int32_t height = 2 * (1 + At(data, size, 1) % 40);
  const uint8_t flags = At(data, size, 2);
  const int32_t pitch = width + width % 2 + 2 * (flags & 7);
  const bool keep_top = (flags & 8) != 0, kept_first = (flags & 16) != 0, in_place = (flags & 128) != 0;
  const int t = (flags >> 5) & 3;
  const NeighbourTime time = t == 0 ? NeighbourTime::None : t == 2 ? NeighbourTime::After : NeighbourTime::Before;
  const size_t bytes = static_cast<size_t>(height) * static_cast<size_t>(pitch) * 3 / 2;
  const size_t payload = size > 3 ? size - 3 : 0;

  strovex_test::GuardedBuffer src(bytes), neighbour(bytes, strovex_test::Guard::Before);
  for (size_t i = 0; i < bytes; ++i) {
    src.data()[i] = payload > 0 ? data[3 + i % payload] : 0;
    neighbour.data()[i] = payload > 0 ? data[3 + (i * 7 + 3) % payload] : 0;
  }
  std::vector<uint8_t> reference;
  for (int top = 0; top < strovex_stream::kLevelCount; ++top) {
    if ((strovex_stream::DetectedLevels() & strovex_stream::LevelBit(static_cast<strovex_stream::Level>(top))) == 0)
      continue;
    strovex_stream::SetLevelMaskForTesting((strovex_stream::LevelSet{2} << top) - 1);
    strovex_test::GuardedBuffer dst(bytes,
                                    top % 2 ? strovex_test::Guard::BeforeMisaligned : strovex_test::Guard::After);
    // In place: dst starts as the picture; otherwise as a canary.
    for (size_t i = 0; i < bytes; ++i) dst.data()[i] = in_place ? src.data()[i] : static_cast<uint8_t>(i * 31 + 7);
    std::vector<uint8_t> before(dst.data(), dst.data() + bytes);
    std::vector<uint8_t> in(src.data(), src.data() + bytes);
    strovex_stream::AdaptiveChroma({in_place ? dst.data() : src.data(), neighbour.data(), dst.data(), width, height,
                                    pitch, keep_top, kept_first, time});
    if (!in_place) Check(memcmp(in.data(), src.data(), bytes) == 0);
    // Only the width/2 chroma samples of the other field's lines change.
    const size_t luma = static_cast<size_t>(height) * static_cast<size_t>(pitch);
    for (size_t i = 0; i < bytes; ++i) {
      if (dst.data()[i] == before[i]) continue;
      Check(i >= luma);
      const size_t off = (i - luma) % (luma / 4);
      const size_t line = off / static_cast<size_t>(pitch / 2), x = off % static_cast<size_t>(pitch / 2);
      Check(x < static_cast<size_t>(width / 2) && (line % 2 == 1) == keep_top && time != NeighbourTime::None);
    }
    if (reference.empty())
      reference.assign(dst.data(), dst.data() + bytes);
    else
      Check(memcmp(reference.data(), dst.data(), bytes) == 0);
  }
  strovex_stream::SetLevelMaskForTesting(~strovex_stream::LevelSet{0});
  return 0;
}
