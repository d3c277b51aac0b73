#include "frame/cpu.h"

#include <stdio.h>

#if defined(_WIN32)
#include <windows.h>
#endif

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace strovex {

ProcessorFeatureFlags ProcessorFeatures = {0, 0, 0};
WideFeatureFlags WideFeatures = {0};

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

namespace {

uint32_t CpuidLeaf1Edx() {
#if defined(__i386__) || defined(__x86_64__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return edx;
#endif
  return 0;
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
