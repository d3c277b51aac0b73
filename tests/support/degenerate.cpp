/*
 * Feeds a sized call a table of unusable width, height and pitch combinations and has
 * ExpectWritesNothing check dst after each one.
 */
#include "support/degenerate.h"

#include "support/check.h"

namespace strovex_test {

void ExpectDegenerateSizesWriteNothing(Layout layout, const std::string& name, const SizedCall& call,
                                       bool single_line_too) {
  const struct {
    int32_t w, h, p;
    bool planar_only;
  } rows[] = {
      {0, 16, 16, false},         {-16, 16, 16, false},
      {16, 0, 16, false},         {16, -8, 16, false},
      {16, 16, 0, false},         {16, 16, -16, false},
      {32, 16, 16, false},        {16, -2147483647 - 1, 16, false},
      {2147483647, 8, 16, false}, {16, 1, 16, true},
      {16, 3, 16, true},          {16, 9, 16, true},
      {15, 16, 15, true},         {-2147483647 - 1, 4, -2147483647 - 1, false},
  };
  for (const auto& r : rows) {
    // Odd heights and the odd pitch are skipped for Packed422; single_line_too brings back only
    // the 16x1 row, not 16x3 or 16x9.
    if (r.planar_only && layout != Layout::Planar420 && !(single_line_too && r.h == 1)) continue;
    // The result is ignored because the failure is already recorded, so the remaining rows still
    // run.
    ExpectWritesNothing(
        4096, [&](const uint8_t* s, const uint8_t* p, uint8_t* d) { call(s, p, d, r.w, r.h, r.p); },
        name + " " + std::to_string(r.w) + "x" + std::to_string(r.h) + " pitch " + std::to_string(r.p));
  }
}

}  // namespace strovex_test
