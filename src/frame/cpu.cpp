#include "frame/cpu.h"

#include <stdio.h>
#include <stdlib.h>

#if defined(_WIN32)
#include <windows.h>
#endif

#if STROVEX_X86
#include <cpuid.h>
#endif

namespace strovex {

ProcessorFeatureFlags ProcessorFeatures = {0, 0, 0};
IsaSet ExtendedIsas = 0;

const char kMissingMmxText[] = "SSE or MMX should bu supported!";
const char kMissingMmxCaption[] = "ERROR!";

ProcessorFeatureFlags FeaturesFromCpuidEdx(uint32_t edx) {
  ProcessorFeatureFlags f = {0, 0, 0};
  if (edx & (1u << 23)) {
    f.HasMMX = 1;
    if (edx & (1u << 25)) {
      f.HasSSE = 1;
      if (edx & (1u << 26)) f.HasSSE2 = 1;
    }
  }
  return f;
}

bool DetectsMmx(const CpuidAnswers& c) { return FeaturesFromCpuidEdx(c.leaf1_edx).HasMMX == 1; }
bool DetectsSse2(const CpuidAnswers& c) { return FeaturesFromCpuidEdx(c.leaf1_edx).HasSSE2 == 1; }
bool DetectsAvx2(const CpuidAnswers& c) {
  const bool osxsave = (c.leaf1_ecx & (1u << 27)) != 0;
  const bool ymm_saved = osxsave && (c.xcr0 & 0x6) == 0x6;
  return c.max_leaf >= 7 && (c.leaf7_ebx & (1u << 5)) != 0 && ymm_saved;
}

bool TurnsLevelOff(const char* value) {
  return value != nullptr && value[0] != '\0' && !(value[0] == '0' && value[1] == '\0');
}

IsaSet ExtendedIsasFromCpuid(const CpuidAnswers& c, const char* const (&switch_values)[kIsaLevelCount]) {
  IsaSet s = 0;
  for (const IsaLevel& l : kIsaLevels) {
    if (l.flag != nullptr || l.detect == nullptr) continue;
    if (l.detect(c) && !TurnsLevelOff(switch_values[static_cast<size_t>(l.isa)])) s |= IsaBit(l.isa);
  }
  return s;
}

namespace {

#if STROVEX_X86
// XGETBV with ECX = 0, in bytes: it needs no compiler option, and the
// caller runs it only when CPUID reports OSXSAVE.
uint64_t ReadXcr0() {
  uint32_t eax = 0, edx = 0;
  __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(eax), "=d"(edx) : "c"(0));
  return (static_cast<uint64_t>(edx) << 32) | eax;
}
#endif

CpuidAnswers AskProcessor() {
  CpuidAnswers c = {0, 0, 0, 0, 0};
#if STROVEX_X86
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  c.max_leaf = __get_cpuid_max(0, nullptr);
  if (c.max_leaf >= 1 && __get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
    c.leaf1_ecx = ecx;
    c.leaf1_edx = edx;
  }
  if (c.max_leaf >= 7) {
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    c.leaf7_ebx = ebx;
  }
  if (c.leaf1_ecx & (1u << 27)) c.xcr0 = ReadXcr0();
#endif
  return c;
}

// The value of the environment variable `name`, or null when it is not
// set; `buffer` holds it on Windows, where the loader lock allows only
// kernel32 calls.
const char* SwitchValue(const char* name, char (&buffer)[8]) {
#if defined(_WIN32)
  const DWORD n = GetEnvironmentVariableA(name, buffer, sizeof buffer);
  if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return nullptr;
  // A value too long for the buffer is still a value that turns the level off.
  if (n >= sizeof buffer) return "1";
  return buffer;
#else
  (void)buffer;
  return getenv(name);
#endif
}

#if STROVEX_X86
void ShowMissingMmxWarning() {
#if defined(_WIN32)
  MessageBoxA(NULL, kMissingMmxText, kMissingMmxCaption, 0);
#else
  // No message box here: the same caption and text go to standard error.
  fprintf(stderr, "%s %s\n", kMissingMmxCaption, kMissingMmxText);
  fflush(stderr);
#endif
}
#endif

}  // namespace

void DetectProcessorFeatures() {
  const CpuidAnswers c = AskProcessor();
  ProcessorFeatures = FeaturesFromCpuidEdx(c.leaf1_edx);
#if STROVEX_X86
  // Elsewhere no processor has MMX and every export runs its portable path.
  if (!ProcessorFeatures.HasMMX) ShowMissingMmxWarning();
#endif
  char buffers[kIsaLevelCount][8] = {};
  const char* values[kIsaLevelCount] = {};
  for (const IsaLevel& l : kIsaLevels) {
    const size_t i = static_cast<size_t>(l.isa);
    if (l.off_variable != nullptr) values[i] = SwitchValue(l.off_variable, buffers[i]);
  }
  ExtendedIsas = ExtendedIsasFromCpuid(c, values);
}

}  // namespace strovex

#if defined(_WIN32)
// The loader's notifications: process attach detects the processor; every
// notification reports success.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) strovex::DetectProcessorFeatures();
  return TRUE;
}
#else
namespace {
__attribute__((constructor)) void StrovexLoadHook() { strovex::DetectProcessorFeatures(); }
}  // namespace
#endif
