/*
 * Calls a variant and its scalar model on the same input and turns differences into gtest
 * failures. The model runs once on plain buffers; the variant then runs once per guard placement
 * on fresh guarded copies. Failures are non-fatal, so the bool results let a caller stop early.
 */
#include "support/check.h"

#include <gtest/gtest.h>
#include <string.h>

#include <thread>

namespace strovex_test {

bool X87TagWordEmpty() {
#if defined(__i386__) || defined(__x86_64__)
  // fnstenv stores the 28-byte protected-mode environment; the tag word is
  // its third 32-bit field. It also masks exceptions, so restore with fldenv.
  uint32_t env[7];
  __asm__ __volatile__("fnstenv %0" : "=m"(env));
  __asm__ __volatile__("fldenv %0" : : "m"(env));
  // Two tag bits per register, 11 meaning empty, so 0xFFFF is all eight registers empty.
  return (env[2] & 0xFFFF) == 0xFFFF;
#else
  return true;
#endif
}

bool ExpectMatchesModel(const Geometry& g, const std::vector<uint8_t>& src, const std::vector<uint8_t>* prev,
                        const PictureCall& variant, const PictureCall& model, const std::string& context,
                        const CheckOptions& options) {
  const size_t n = g.Bytes();
  std::vector<uint8_t> expected(n);
  // The same seed fills d below; otherwise bytes that neither side writes would differ.
  FillCanary(expected.data(), n, n * 31 + static_cast<size_t>(g.height));
  model(src.data(), prev ? prev->data() : nullptr, expected.data());
  bool ok = true;
  for (Guard guard : options.guards) {
    GuardedBuffer s(n, guard), d(n, guard);
    GuardedBuffer p(prev ? n : 0, guard);
    memcpy(s.data(), src.data(), n);
    if (prev) memcpy(p.data(), prev->data(), n);
    FillCanary(d.data(), n, n * 31 + static_cast<size_t>(g.height));
    variant(s.data(), prev ? p.data() : nullptr, d.data());
    // Read before the comparison below, whose own code could change the x87 state.
    if (options.check_mmx_state && !X87TagWordEmpty()) {
      ADD_FAILURE() << context << ", " << GuardName(guard) << ": MMX state not cleared";
      ok = false;
    }
    const std::string diff = CompareBytes(expected.data(), d.data(), n, g);
    if (!diff.empty()) {
      ADD_FAILURE() << context << ", " << g.Describe() << ", " << GuardName(guard) << ": " << diff;
      ok = false;
    }
    // The guarded inputs are writable, so a stray write inside them does not fault and shows only
    // here.
    if (memcmp(s.data(), src.data(), n) != 0 || (prev && memcmp(p.data(), prev->data(), n) != 0)) {
      ADD_FAILURE() << context << ", " << g.Describe() << ": an input picture was modified";
      ok = false;
    }
    if (!ok) break;
  }
  return ok;
}

bool ExpectWritesNothing(size_t bytes, const PictureCall& call, const std::string& context) {
  GuardedBuffer s(bytes), p(bytes), d(bytes);
  FillCanary(s.data(), bytes, 1);
  FillCanary(p.data(), bytes, 2);
  FillCanary(d.data(), bytes, 3);
  std::vector<uint8_t> before(d.data(), d.data() + bytes);
  call(s.data(), p.data(), d.data());
  if (memcmp(before.data(), d.data(), bytes) != 0) {
    ADD_FAILURE() << context << ": wrote into dst";
    return false;
  }
  return true;
}

void RunConcurrently(int threads, const std::function<void(int)>& job) {
  std::vector<std::thread> pool;
  // A negative count would become a huge size_t; it reserves nothing and starts no thread.
  pool.reserve(threads > 0 ? static_cast<size_t>(threads) : 0);
  for (int i = 0; i < threads; ++i) pool.emplace_back(job, i);
  for (auto& t : pool) t.join();
}

}  // namespace strovex_test
