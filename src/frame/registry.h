// The registry of an operation's variants and the chooser every export
// dispatches through.
//
// A row names one implementation: the layout it handles, the result path
// whose picture it produces (portable, MMX or SSE2 arithmetic), the
// instructions it needs (`isa`), the group size that width and pitch must be
// multiples of, the smallest sizes it takes and the kernels the operation's
// shared driver runs. Several rows may produce the same result path with
// different instructions; the chooser takes the one of the highest level
// (frame/cpu.h lists them) that the processor runs, whatever that level is.
// A call that a row does not take runs the next implementation of the same
// result path below it, and in the end the portable row of its layout.
#ifndef STROVEX_FRAME_REGISTRY_H
#define STROVEX_FRAME_REGISTRY_H

#include <stddef.h>
#include <stdint.h>

#include "frame/cpu.h"
#include "frame/dispatch.h"

namespace strovex {

// One call, whichever export it came through. Every driver and kernel
// entry point takes this instead of the export's argument list.
struct PictureArgs {
  const uint8_t* src;
  const uint8_t* prev;  // DeinterlaceBasedMotion: the second picture; null elsewhere
  uint8_t* dst;
  int32_t width;
  int32_t height;
  int32_t pitch;
  int32_t top_field;
  Layout layout;
  int32_t edge_weight;     // AreaBasedDeinterlace only
  int32_t comb_threshold;  // AreaBasedDeinterlace only
};

// The calls a row takes beyond its group: pictures at least this wide
// (width and pitch in the units of the layout) and high, and, where set,
// arguments that `accepts` allows.
struct VariantLimits {
  int32_t min_width;
  int32_t min_pitch;
  int32_t min_height;
  bool (*accepts)(const PictureArgs& a);
};

template <typename Kernels>
struct Variant {
  Layout layout;
  Path path;  // the picture it produces
  Isa isa;    // the instructions it needs
  int32_t group;
  VariantLimits limits;
  const Kernels* kernels;  // what the operation's driver runs; null where the driver needs none
  const char* name;

  bool Takes(const PictureArgs& a) const {
    return a.width % group == 0 && a.pitch % group == 0 && a.width >= limits.min_width && a.pitch >= limits.min_pitch &&
           a.height >= limits.min_height && (limits.accepts == nullptr || limits.accepts(a));
  }
};

// An operation: its rows and the driver that runs a row's kernels.
template <typename Kernels>
struct Operation {
  const Variant<Kernels>* rows;
  size_t count;
  int32_t (*run)(const PictureArgs& a, const Kernels* kernels);

  const Variant<Kernels>* begin() const { return rows; }
  const Variant<Kernels>* end() const { return rows + count; }

  // The row that runs a call of `path`: the best one of the levels in
  // `runnable` that takes the call, else the portable row of the layout.
  const Variant<Kernels>& Choose(Path path, IsaSet runnable, const PictureArgs& a) const {
    const Variant<Kernels>* best = nullptr;
    const Variant<Kernels>* portable = rows;
    for (const Variant<Kernels>& r : *this) {
      if (r.layout != a.layout) continue;
      if (r.path == Path::Portable) portable = &r;
      if (r.path != path || (runnable & IsaBit(r.isa)) == 0 || !r.Takes(a)) continue;
      if (best == nullptr || r.isa > best->isa) best = &r;
    }
    return best != nullptr ? *best : *portable;
  }

  // The export's choice on a processor with these flags: the result path by
  // the dispatch rule, then the best implementation of it at any level the
  // processor runs.
  const Variant<Kernels>& DispatchOn(const ProcessorFeatureFlags& f, IsaSet extended, const PictureArgs& a) const {
    return Choose(ChoosePath(f, a.width, a.pitch), RunnableIsas(f, extended), a);
  }
  // ... on this processor.
  const Variant<Kernels>& Dispatch(const PictureArgs& a) const {
    return DispatchOn(ProcessorFeatures, ExtendedIsas, a);
  }

  // Runs `row` itself, or for a call it does not take what stands in for it:
  // the best row of its path at a lower level, in the end the portable row.
  int32_t Run(const Variant<Kernels>& row, const PictureArgs& a) const {
    const Variant<Kernels>& r = row.Takes(a) ? row : Choose(row.path, RunnableIsas() & IsasUpTo(row.isa), a);
    return run(a, r.kernels);
  }
  // What an export does with its call.
  int32_t Dispatched(const PictureArgs& a) const { return Run(Dispatch(a), a); }
};

template <typename Kernels, size_t N>
constexpr Operation<Kernels> MakeOperation(const Variant<Kernels> (&rows)[N],
                                           int32_t (*run)(const PictureArgs&, const Kernels*)) {
  return Operation<Kernels>{rows, N, run};
}

// Limits of a row that takes every call its group allows.
constexpr VariantLimits kNoLimits = {0, 0, 0, nullptr};

}  // namespace strovex

#endif
