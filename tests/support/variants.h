// The implementations the tests and fuzz targets run: every row of an
// operation's registry that this processor can execute, called through the
// registry as the library would call it.
#ifndef STROVEX_TEST_SUPPORT_VARIANTS_H
#define STROVEX_TEST_SUPPORT_VARIANTS_H

#include <functional>
#include <ostream>
#include <vector>

#include "area/area.h"
#include "chroma/chroma.h"
#include "fieldfilters/blending.h"
#include "fieldfilters/doubleline.h"
#include "fieldfilters/sixtap.h"
#include "frame/registry.h"
#include "motion/motion.h"

namespace strovex_test {

using strovex::PictureArgs;

// One row of an operation's registry.
template <typename Kernels>
struct TestVariant {
  const strovex::Operation<Kernels>* op;
  const strovex::Variant<Kernels>* row;
  strovex::Layout layout;
  strovex::Path path;
  int32_t group;
  const char* name;

  // The row on `a`, with the registry's fallback for calls it does not take.
  int32_t Run(const PictureArgs& a) const { return op->Run(*row, a); }
  // The row that runs for `a`: this one, or what stands in for it.
  const strovex::Variant<Kernels>& Runs(const PictureArgs& a) const {
    return row->Takes(a) ? *row : op->Choose(row->path, strovex::RunnableIsas() & strovex::IsasUpTo(row->isa), a);
  }
  const Kernels& kernels() const { return *row->kernels; }
};
template <typename Kernels>
void PrintTo(const TestVariant<Kernels>& v, std::ostream* os) {
  *os << v.name;
}

// The rows of `op` that this processor runs and that `keep` accepts, in
// table order.
template <typename Kernels, typename Keep>
std::vector<TestVariant<Kernels>> VariantsWhere(const strovex::Operation<Kernels>& op, Keep keep) {
  std::vector<TestVariant<Kernels>> out;
  const strovex::IsaSet runnable = strovex::RunnableIsas();
  for (const strovex::Variant<Kernels>& r : op) {
    const TestVariant<Kernels> v{&op, &r, r.layout, r.path, r.group, r.name};
    if ((runnable & strovex::IsaBit(r.isa)) != 0 && keep(v)) out.push_back(v);
  }
  return out;
}
template <typename Kernels>
std::vector<TestVariant<Kernels>> RunnableVariants(const strovex::Operation<Kernels>& op) {
  return VariantsWhere(op, [](const TestVariant<Kernels>&) { return true; });
}

// The portable row of `layout`: the model every other row of that layout
// falls back to.
template <typename Kernels>
TestVariant<Kernels> PortableVariant(const strovex::Operation<Kernels>& op, strovex::Layout layout) {
  return VariantsWhere(op,
                       [layout](const TestVariant<Kernels>& v) {
                         return v.layout == layout && v.path == strovex::Path::Portable;
                       })
      .front();
}

// The row's result path, followed by its instructions where they are more
// than the path's own ("Sse2-Avx2").
const char* ImplementationName(strovex::Path path, strovex::Isa isa);

// A row of any operation, for code that walks several operations.
struct AnyVariant {
  strovex::Layout layout;
  strovex::Path path;
  strovex::Isa isa;
  int32_t group;
  const char* name;
  std::function<int32_t(const PictureArgs&)> run;
  std::function<bool(const PictureArgs&)> takes;               // the row runs itself, not what stands in for it
  std::function<strovex::Path(const PictureArgs&)> runs_path;  // the result path of the row that runs
  int32_t Run(const PictureArgs& a) const { return run(a); }
};
template <typename Kernels>
std::vector<AnyVariant> AnyVariants(const strovex::Operation<Kernels>& op) {
  std::vector<AnyVariant> out;
  for (const TestVariant<Kernels>& v : RunnableVariants(op))
    out.push_back(AnyVariant{
        v.layout, v.path, v.row->isa, v.group, v.name, [v](const PictureArgs& a) { return v.Run(a); },
        [v](const PictureArgs& a) { return v.row->Takes(a); }, [v](const PictureArgs& a) { return v.Runs(a).path; }});
  return out;
}

inline const char* ImplementationName(const AnyVariant& v) { return ImplementationName(v.path, v.isa); }

// A call's arguments for one picture (`prev` only for the motion-adaptive
// operation, `edge_weight` and `comb_threshold` only for the area-based one).
inline PictureArgs Args(strovex::Layout layout, const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                        int32_t pitch, int32_t top_field, const uint8_t* prev = nullptr, int32_t edge_weight = 0,
                        int32_t comb_threshold = 0) {
  return PictureArgs{src, prev, dst, width, height, pitch, top_field, layout, edge_weight, comb_threshold};
}

}  // namespace strovex_test

#endif
