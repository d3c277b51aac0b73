// The fuzz target of one operation (STROVEX_FUZZ_OPERATION names it; see
// support/operation_list.h): its implementations called directly and the
// export, in place where the operation allows it, with every argument over
// its whole 32-bit range, every result compared with the path's model (the
// models cover the arguments outside a vector path's ranges too); where the
// operation's result is 1 on every call, any other result is a finding.
// The motion-adaptive operation has a target of its own (fuzz_motion.cpp).
#include <stdio.h>
#include <stdlib.h>

#include "harness.h"
#include "support/operations.h"
#include "support/variants.h"

#ifndef STROVEX_FUZZ_OPERATION
#error "STROVEX_FUZZ_OPERATION names the operation"
#endif

namespace {

using namespace strovex_fuzz;
using strovex_test::AnyVariant;
using strovex_test::OperationInfo;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const OperationInfo& op = strovex_test::OperationNamed(STROVEX_FUZZ_OPERATION);
  static const std::vector<AnyVariant> all = op.rows();
  Traits traits;
  traits.two_pictures = op.Has(strovex_test::kTwoPictures);
  traits.in_place = op.Has(strovex_test::kInPlace);
  FuzzCase c;
  if (!DecodeCase(data, size, traits, &c)) return 0;
  const AnyVariant* v = c.call_export ? nullptr : PickVariant(all, c);
  if (!c.call_export && v == nullptr) return 0;
  const Geometry g = c.g;
  const auto args = [&](const uint8_t* s, const uint8_t* p, uint8_t* d) {
    return strovex_test::Args(g.layout, s, d, g.width, g.height, g.pitch, c.top_field, p, c.edge_weight,
                              c.comb_threshold);
  };
  int32_t result = 1;
  PictureCall call;
  if (c.call_export)
    call = [&](const uint8_t* s, const uint8_t* p, uint8_t* d) { result = op.call_export(args(s, p, d), c.packed); };
  else
    call = [&](const uint8_t* s, const uint8_t* p, uint8_t* d) { result = v->Run(args(s, p, d)); };
  // A row given a call it does not take runs what stands in for it: the
  // model of that row's path.
  const Path path = c.call_export ? c.path : v->runs_path(args(nullptr, nullptr, nullptr));
  const PictureCall model = [&](const uint8_t* s, const uint8_t* p, uint8_t* d) { op.model(path, args(s, p, d)); };
  const char* name = c.call_export ? op.export_name : v->name;
  RunCase(c, name, call, &model);
  if (op.Has(strovex_test::kReturnsOne) && result != 1) {
    fprintf(stderr, "\n*** finding in %s: returned %d, not 1 (%s, top_field %d)\n", name, result, g.Describe().c_str(),
            c.top_field);
    abort();
  }
  return 0;
}
