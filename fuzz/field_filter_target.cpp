/*
 * Turns one fuzz input into a checked run of a single-picture filter. The decoded case selects the
 * export or a registry row, and both are wrapped in the same call shape. RunCase gets that call
 * with the path's model, and the return value is checked afterwards.
 */
#include "field_filter_target.h"

#include <stdio.h>
#include <stdlib.h>

namespace strovex_fuzz {

int RunFieldFilterInput(const FieldFilterTarget& t, const uint8_t* data, size_t size) {
  FuzzCase c;
  if (!DecodeCase(data, size, t.traits, &c)) return 0;
  // Filled from the first target passed and kept for the life of the process, so later calls must
  // pass the same target.
  static const std::vector<strovex_test::AnyVariant> all = t.variants();
  const strovex_test::AnyVariant* v = c.call_export ? nullptr : PickVariant(all, c);
  if (!c.call_export && v == nullptr) return 0;
  const Geometry g = c.g;
  const int32_t field = c.top_field, packed = c.packed;
  int32_t result = 1;
  PictureCall call;
  if (c.call_export)
    call = [&](const uint8_t* s, const uint8_t*, uint8_t* d) {
      result = t.export_fn(s, d, g.width, g.height, g.pitch, field, packed);
    };
  else
    call = [&](const uint8_t* s, const uint8_t*, uint8_t* d) {
      result = v->Run(strovex_test::Args(g.layout, s, d, g.width, g.height, g.pitch, field));
    };
  // A row given a call it does not take (a width or pitch that is not a
  // whole number of its groups) runs the portable variant.
  const Path path =
      c.call_export || v->takes(strovex_test::Args(g.layout, nullptr, nullptr, g.width, g.height, g.pitch, field))
          ? c.path
          : Path::Portable;
  const PictureCall model = [&](const uint8_t* s, const uint8_t*, uint8_t* d) { t.model(path, g, field, s, d); };
  const char* name = c.call_export ? t.export_name : v->name;
  RunCase(c, name, call, &model);
  // The lambdas write result by reference, so only the latest call's value is seen here.
  if (t.returns_one && result != 1) {
    fprintf(stderr, "\n*** finding in %s: returned %d, not 1 (%s, top_field %d)\n", name, result, g.Describe().c_str(),
            field);
    abort();
  }
  return 0;
}

}  // namespace strovex_fuzz
