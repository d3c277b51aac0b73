#include "frame/cpu.h"

#include <stdio.h>
#include <stdlib.h>

#if defined(_WIN32)
#include <windows.h>
#endif

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace strovex {

ProcessorFeatureFlags ProcessorFeatures = {0, 0, 0};
WideFeatureFlags WideFeatures = {0};

const char kNoAvx2Variable[] = "STROVEX_NO_AVX2";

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

bool TurnsAvx2Off(const char* value) {
  return value != nullptr && value[0] != '\0' && !(value[0] == '0' && value[1] == '\0');
}

WideFeatureFlags WideFeaturesFromCpuid(uint32_t max_leaf, uint32_t leaf1_ecx, uint32_t leaf7_ebx, uint64_t xcr0,
                                       const char* no_avx2) {
  WideFeatureFlags f = {0};
  const bool osxsave = (leaf1_ecx & (1u << 27)) != 0;
  const bool ymm_saved = osxsave && (xcr0 & 0x6) == 0x6;
  if (max_leaf >= 7 && (leaf7_ebx & (1u << 5)) && ymm_saved && !TurnsAvx2Off(no_avx2)) f.HasAVX2 = 1;
  return f;
}

namespace {

uint32_t CpuidLeaf1Edx() {
#if defined(__i386__) || defined(__x86_64__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return edx;
#endif
  return 0;
}

// XGETBV with ECX = 0, in bytes: it needs no compiler option, and the
// caller runs it only when CPUID reports OSXSAVE.
uint64_t ReadXcr0() {
#if defined(__i386__) || defined(__x86_64__)
  uint32_t eax = 0, edx = 0;
  __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(eax), "=d"(edx) : "c"(0));
  return (static_cast<uint64_t>(edx) << 32) | eax;
#else
  return 0;
#endif
}

// The value of kNoAvx2Variable, or null when it is not set; `buffer` holds
// it on Windows, where the loader lock allows only kernel32 calls.
const char* NoAvx2Value(char (&buffer)[8]) {
#if defined(_WIN32)
  const DWORD n = GetEnvironmentVariableA(kNoAvx2Variable, buffer, sizeof buffer);
  if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return nullptr;
  // A value too long for the buffer is still a value that turns AVX2 off.
  if (n >= sizeof buffer) return "1";
  return buffer;
#else
  (void)buffer;
  return getenv(kNoAvx2Variable);
#endif
}

void ShowMissingMmxWarning() {
#if defined(_WIN32)
  MessageBoxA(NULL, kMissingMmxText, kMissingMmxCaption, 0);
#else
  // No message box here: the same caption and text go to standard error.
  fprintf(stderr, "%s %s\n", kMissingMmxCaption, kMissingMmxText);
  fflush(stderr);
#endif
}

}  // namespace

void DetectProcessorFeatures() {
  ProcessorFeatures = FeaturesFromCpuidEdx(CpuidLeaf1Edx());
  if (!ProcessorFeatures.HasMMX) ShowMissingMmxWarning();
}

void DetectWideFeatures() {
  uint32_t max_leaf = 0, leaf1_ecx = 0, leaf7_ebx = 0;
  uint64_t xcr0 = 0;
#if defined(__i386__) || defined(__x86_64__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  max_leaf = __get_cpuid_max(0, nullptr);
  if (max_leaf >= 1 && __get_cpuid(1, &eax, &ebx, &ecx, &edx)) leaf1_ecx = ecx;
  if (max_leaf >= 7) {
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    leaf7_ebx = ebx;
  }
  if (leaf1_ecx & (1u << 27)) xcr0 = ReadXcr0();
#endif
  char buffer[8] = {0};
  WideFeatures = WideFeaturesFromCpuid(max_leaf, leaf1_ecx, leaf7_ebx, xcr0, NoAvx2Value(buffer));
}

}  // namespace strovex

#if defined(_WIN32)
// The loader's notifications: process attach detects the processor; every
// notification reports success.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    strovex::DetectProcessorFeatures();
    strovex::DetectWideFeatures();
  }
  return TRUE;
}
#else
namespace {
__attribute__((constructor)) void StrovexLoadHook() {
  strovex::DetectProcessorFeatures();
  strovex::DetectWideFeatures();
}
}  // namespace
#endif
