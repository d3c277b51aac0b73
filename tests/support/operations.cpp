/*
 * Expands the operation list into a table through which callers can run an operation without
 * knowing its types. Each entry holds small functions that list the registry rows, tell which row
 * a call is dispatched to, run the export and run the scalar model. The calls take one
 * PictureArgs; the overloads of CallExport and RunModel, picked by the type of the function
 * passed, put its fields into the order that function expects. The table is built on the first
 * call of Operations() and shared from then on.
 */
#include "support/operations.h"

#include <stdio.h>
#include <stdlib.h>

#include "strovex.h"
#include "support/model_area.h"
#include "support/model_blending.h"
#include "support/model_chroma.h"
#include "support/model_motion.h"
#include "support/model_sixtap.h"
#include "support/models.h"

namespace strovex_test {
namespace {

using strovex::Path;

// The export's argument list from one call's arguments, by the export's
// type: the single-picture list, the motion-adaptive one (prev first,
// top_field before pitch) and the area-based one.
int32_t CallExport(int32_t (*fn)(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t),
                   const PictureArgs& a, int32_t packed) {
  return fn(a.src, a.dst, a.width, a.height, a.pitch, a.top_field, packed);
}
int32_t CallExport(int32_t (*fn)(const uint8_t*, const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t),
                   const PictureArgs& a, int32_t packed) {
  return fn(a.prev, a.src, a.dst, a.width, a.height, a.top_field, a.pitch, packed);
}
int32_t CallExport(int32_t (*fn)(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                 int32_t),
                   const PictureArgs& a, int32_t packed) {
  return fn(a.src, a.dst, a.edge_weight, a.width, a.height, a.comb_threshold, a.pitch, a.top_field, packed);
}

// The models' argument lists, by the model's type.
void RunModel(void (*model)(Path, const Geometry&, int32_t, const uint8_t*, uint8_t*), Path path,
              const PictureArgs& a) {
  model(path, GeometryOf(a), a.top_field, a.src, a.dst);
}
void RunModel(void (*model)(Path, const Geometry&, const uint8_t*, uint8_t*), Path path, const PictureArgs& a) {
  model(path, GeometryOf(a), a.src, a.dst);
}
void RunModel(void (*model)(Path, const Geometry&, int32_t, const uint8_t*, const uint8_t*, uint8_t*, bool), Path path,
              const PictureArgs& a) {
  // The trailing bool is fixed at false for models run through the table.
  model(path, GeometryOf(a), a.top_field, a.prev, a.src, a.dst, false);
}
void RunModel(void (*model)(Path, const Geometry&, int32_t, int32_t, int32_t, const uint8_t*, uint8_t*), Path path,
              const PictureArgs& a) {
  model(path, GeometryOf(a), a.edge_weight, a.comb_threshold, a.top_field, a.src, a.dst);
}

// Copies what describes each registry row and binds two calls to it. The closures keep a pointer
// to the row and a reference to `op`, so the registry must outlive the returned vector.
template <typename Kernels>
std::vector<RowInfo> Table(const strovex::Operation<Kernels>& op) {
  std::vector<RowInfo> out;
  for (const strovex::Variant<Kernels>& r : op) {
    const strovex::Variant<Kernels>* row = &r;
    out.push_back(RowInfo{r.layout, r.path, r.isa, r.group, r.name, row,
                          [row](const PictureArgs& a) { return row->Takes(a); },
                          [&op, row](const PictureArgs& a) { return op.run(a, row->kernels); }});
  }
  return out;
}

// Keeps the row's address, which equals RowInfo::row for the same row in Table, so the two can be
// matched by pointer.
template <typename Kernels>
DispatchedRow Dispatched(const strovex::Operation<Kernels>& op, const PictureArgs& a) {
  const strovex::Variant<Kernels>& r = op.Dispatch(a);
  return DispatchedRow{r.path, r.isa, r.name, &r};
}

}  // namespace

const std::vector<OperationInfo>& Operations() {
// One list line becomes one braced initializer, trailing comma included. The lambdas capture
// nothing, which is what lets them convert to OperationInfo's plain function pointers.
#define STROVEX_OPERATION(name, export_fn, registry, model_fn, traits)                                 \
  OperationInfo{#name,                                                                                 \
                #export_fn,                                                                            \
                traits,                                                                                \
                [] { return AnyVariants(strovex::registry); },                                         \
                [] { return Table(strovex::registry); },                                               \
                [](const PictureArgs& a) { return Dispatched(strovex::registry, a); },                 \
                [](const PictureArgs& a, int32_t packed) { return CallExport(export_fn, a, packed); }, \
                [](Path path, const PictureArgs& a) { RunModel(model_fn, path, a); }},
  static const std::vector<OperationInfo> all = {
#include "support/operation_list.h"
  };
#undef STROVEX_OPERATION
  return all;
}

const OperationInfo& OperationNamed(const std::string& name) {
  for (const OperationInfo& op : Operations())
    if (name == op.name) return op;
  // The function returns a reference and has no value for a failed lookup, so a misspelled name
  // ends the process here.
  fprintf(stderr, "no operation called %s\n", name.c_str());
  abort();
}

}  // namespace strovex_test
