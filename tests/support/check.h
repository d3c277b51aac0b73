// Differential checks of a variant against its scalar model.
#ifndef STROVEX_TESTS_CHECK_H
#define STROVEX_TESTS_CHECK_H

#include <stdint.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/guarded_buffer.h"
#include "support/picture.h"

namespace strovex_test {

// A call under test: reads `src` (and `prev`, for operations of two
// pictures; null otherwise) and writes `dst`.
using PictureCall = std::function<void(const uint8_t* src, const uint8_t* prev, uint8_t* dst)>;

struct CheckOptions {
  // Guard placements to run the variant with; every one is compared.
  std::vector<Guard> guards{Guard::After, Guard::Before, Guard::BeforeMisaligned};
  // Also check that the x87/MMX state is empty after the call.
  bool check_mmx_state = false;
};

// Runs `model` on plain buffers and `variant` on guarded buffers; each dst
// starts with the same canary, and the whole dst buffer (slack bytes and
// unwritten bytes included) must come out identical. Reports failures with
// `context`, which should name the geometry, field value, pattern and seed.
// Returns true when every run matched.
bool ExpectMatchesModel(const Geometry& g, const std::vector<uint8_t>& src, const std::vector<uint8_t>* prev,
                        const PictureCall& variant, const PictureCall& model, const std::string& context,
                        const CheckOptions& options = CheckOptions());

// Runs `call` on guarded buffers and checks that no byte of dst was written
// (dst keeps its canary): the documented result for arguments that describe
// no usable picture. `bytes` is the size of the buffers to give it.
bool ExpectWritesNothing(size_t bytes, const PictureCall& call, const std::string& context);

// True when the x87 tag word says every register is empty, i.e. the MMX
// state was cleared with EMMS.
bool X87TagWordEmpty();

// Runs `job(i)` for i in 0..threads-1 at the same time.
void RunConcurrently(int threads, const std::function<void(int)>& job);

}  // namespace strovex_test

#endif
