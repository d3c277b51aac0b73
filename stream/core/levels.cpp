/*
 * Probes the processor once, on the first query, and keeps the result for the life of the process,
 * so a later change to the environment variable has no effect. Each query for runnable levels
 * intersects that set with an atomic mask that starts with all bits set, so a mask can narrow the
 * choice but never add an undetected level.
 */
#include "core/levels.h"

#include <stdlib.h>
#include <string.h>

#include <atomic>

namespace strovex_stream {

namespace {

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__)
// Unset, empty and exactly "0" count as not turned off; any other text, even "no", counts as
// turned off.
bool TurnedOff(const char* value) { return value != nullptr && value[0] != '\0' && strcmp(value, "0") != 0; }
#endif

LevelSet Detect() {
  LevelSet s = LevelBit(Level::Portable);
#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("sse2")) s |= LevelBit(Level::Sse2);
  // The compiler's check of avx2 includes the operating system's support
  // for the YMM state.
  if ((s & LevelBit(Level::Sse2)) != 0 && __builtin_cpu_supports("avx2") && !TurnedOff(getenv("STROVEX_NO_AVX2")))
    s |= LevelBit(Level::Avx2);
#endif
  return s;
}

std::atomic<LevelSet> g_mask{~LevelSet{0}};

}  // namespace

LevelSet DetectedLevels() {
  static const LevelSet detected = Detect();
  return detected;
}

LevelSet RunnableLevels() { return DetectedLevels() & g_mask.load(std::memory_order_relaxed); }

void SetLevelMaskForTesting(LevelSet mask) { g_mask.store(mask, std::memory_order_relaxed); }

const char* LevelName(Level level) {
  switch (level) {
    case Level::Portable:
      return "portable";
    case Level::Sse2:
      return "sse2";
    case Level::Avx2:
      return "avx2";
  }
  return "?";
}

}  // namespace strovex_stream
