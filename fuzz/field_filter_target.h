// The fuzz target of an entry point with the single-picture argument list
// (src, dst, width, height, pitch, top_field, packed): line doubling,
// blending, six-tap interpolation, chroma correction.
#ifndef STROVEX_FUZZ_FIELD_FILTER_TARGET_H
#define STROVEX_FUZZ_FIELD_FILTER_TARGET_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "harness.h"
#include "support/variants.h"

namespace strovex_fuzz {

typedef int32_t (*FieldExportFn)(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t pitch,
                                 int32_t top_field, int32_t packed);
// The path model: writes into dst what `path` writes, leaves the rest.
typedef void (*FieldModelFn)(Path path, const Geometry& g, int32_t top_field, const uint8_t* src, uint8_t* dst);

struct FieldFilterTarget {
  const char* export_name;
  FieldExportFn export_fn;
  std::vector<strovex_test::AnyVariant> (*variants)();  // the runnable rows of the operation's registry
  FieldModelFn model;
  Traits traits;
  bool returns_one;  // the result is 1 on every call
};

// Decodes one input and runs it (see harness.h); always returns 0.
int RunFieldFilterInput(const FieldFilterTarget& t, const uint8_t* data, size_t size);

}  // namespace strovex_fuzz

#endif
