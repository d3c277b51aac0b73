// Fuzz target for DeinterlaceBasedMotion: its implementations called
// directly and the export, with a neighbouring, equal or unrelated second
// picture, every result compared with the path's model; the result is 1 on
// every call. Selector bit 7 runs the implementation with scratch memory
// that counts its blocks and, when bit 3 of byte 1 is clear, fails the
// call's one allocation: the picture must then be the woven one, and every
// block taken must be released before the return.
#include <stdio.h>
#include <stdlib.h>

#include "harness.h"
#include "motion/motion.h"
#include "strovex.h"
#include "support/model_motion.h"
#include "support/variants.h"

namespace {

using namespace strovex_fuzz;
using Variant = strovex_test::TestVariant<strovex::MotionKernels>;

// The library's scratch memory, failing when `g_fail` is set, counting the
// blocks it hands out and gets back.
int g_allocations = 0, g_releases = 0, g_failures = 0;
bool g_fail = false;
void* CountingAllocate(size_t bytes, size_t alignment) {
  if (g_fail) {
    ++g_failures;
    return nullptr;
  }
  ++g_allocations;
  return strovex::DefaultScratchAllocator().allocate(bytes, alignment);
}
void CountingRelease(void* p, size_t alignment) {
  ++g_releases;
  strovex::DefaultScratchAllocator().release(p, alignment);
}
const strovex::ScratchAllocator kCountingAllocator = {CountingAllocate, CountingRelease};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Traits traits;
  traits.two_pictures = true;
  FuzzCase c;
  if (!DecodeCase(data, size, traits, &c)) return 0;
  static const std::vector<Variant> all = strovex_test::RunnableVariants(strovex::kMotion);
  const Variant* v = c.call_export ? nullptr : PickVariant(all, c);
  if (!c.call_export && v == nullptr) return 0;
  const Geometry g = c.g;
  const int32_t field = c.top_field, packed = c.packed;
  const bool scarce = !c.call_export && size > 0 && (data[0] & 0x80);
  // The call takes one block (map and filter scratch): it fails, or not.
  g_fail = size < 2 || (data[1] & 8) == 0;
  g_allocations = g_releases = g_failures = 0;
  int32_t result = 1;
  PictureCall call;
  if (c.call_export)
    call = [&](const uint8_t* s, const uint8_t* p, uint8_t* d) {
      result = DeinterlaceBasedMotion(p, s, d, g.width, g.height, field, g.pitch, packed);
    };
  else if (scarce)
    call = [&](const uint8_t* s, const uint8_t* p, uint8_t* d) {
      const strovex::PictureArgs a = strovex_test::Args(g.layout, s, d, g.width, g.height, g.pitch, field, p);
      // What the registry runs for a call the row does not take, with the
      // counting scratch memory.
      result = strovex::MotionRunWith(a, *v->Runs(a).kernels, kCountingAllocator);
    };
  else
    call = [&](const uint8_t* s, const uint8_t* p, uint8_t* d) {
      result = v->Run(strovex_test::Args(g.layout, s, d, g.width, g.height, g.pitch, field, p));
    };
  // The model knows which pictures a vector variant hands to the portable
  // one. When the map or its scratch could not be had, the picture is the
  // woven one.
  const PictureCall model = [&](const uint8_t* s, const uint8_t* p, uint8_t* d) {
    strovex_test::ModelMotion(c.path, g, field, p, s, d, g_failures > 0);
  };
  const char* name = c.call_export ? "DeinterlaceBasedMotion" : v->name;
  RunCase(c, name, call, &model);
  if (result != 1) {
    fprintf(stderr, "\n*** finding in %s: returned %d, not 1 (%s, top_field %d)\n", name, result, g.Describe().c_str(),
            field);
    abort();
  }
  if (scarce && g_allocations != g_releases) {
    fprintf(stderr, "\n*** finding in %s: %d scratch blocks taken, %d released (%s, top_field %d)\n", name,
            g_allocations, g_releases, g.Describe().c_str(), field);
    abort();
  }
  return 0;
}
