// Every operation of the library as one table (support/operation_list.h),
// for the code that walks all of them: the tests of what every operation
// promises, the soak test, the fuzz targets and the benchmarks.
#ifndef STROVEX_TEST_SUPPORT_OPERATIONS_H
#define STROVEX_TEST_SUPPORT_OPERATIONS_H

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "frame/registry.h"
#include "support/picture.h"
#include "support/variants.h"

namespace strovex_test {

// What an operation's calls allow, one bit each.
enum OperationTraits : int {
  kNoTraits = 0,
  kReturnsOne = 1,        // the result is 1 on every call (else it has no meaning)
  kInPlace = 2,           // src and dst may be one buffer
  kHostsCallInPlace = 4,  // hosts call it in place: the soak test and the benchmarks do too
  kTwoPictures = 8,       // reads `prev` as well as `src`
};

// The row an export runs for a call.
struct DispatchedRow {
  strovex::Path path;
  strovex::Isa isa;
  const char* name;
  const void* row;  // which row of the table (RowInfo::row)
};

// A row of a registry, whether or not this processor runs it.
struct RowInfo {
  strovex::Layout layout;
  strovex::Path path;
  strovex::Isa isa;
  int32_t group;
  const char* name;
  const void* row;                                // its place in the registry
  std::function<bool(const PictureArgs&)> takes;  // the calls it runs itself
  // The row's own kernels on `a`, with nothing standing in for it: only for
  // calls it takes, on a processor that runs it.
  std::function<int32_t(const PictureArgs&)> run_itself;
};

struct OperationInfo {
  const char* name;         // "sixtap": fuzz_sixtap, the seeds, messages
  const char* export_name;  // "Simple_Deinterlace"
  int traits;
  // The rows of its registry that this processor runs, in table order.
  std::vector<AnyVariant> (*rows)();
  // Every row of its registry, in table order.
  std::vector<RowInfo> (*table)();
  // The row the export runs for `a`.
  DispatchedRow (*dispatch)(const PictureArgs& a);
  // The export itself on `a` (`packed` as the caller passes it, bits above
  // the low byte included; its low byte must match a.layout).
  int32_t (*call_export)(const PictureArgs& a, int32_t packed);
  // The scalar model of `path`: writes into a.dst what that path writes
  // and leaves the rest (a.dst may be a.src for the operations in place).
  void (*model)(strovex::Path path, const PictureArgs& a);

  bool Has(int trait) const { return (traits & trait) == trait; }
};

// All operations, in the order of the public header.
const std::vector<OperationInfo>& Operations();
// The operation called `name` (fails the process for an unknown name).
const OperationInfo& OperationNamed(const std::string& name);

// The geometry of a call.
inline Geometry GeometryOf(const PictureArgs& a) { return Geometry{a.layout, a.width, a.height, a.pitch}; }

}  // namespace strovex_test

#endif
