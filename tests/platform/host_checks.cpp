// A host application's view of the library as a 32-bit x86 build (Linux
// and Windows) and as a 64-bit Windows DLL: loads it at run time (dlopen on
// Linux, LoadLibraryA on Windows), resolves the exports by their plain names
// and calls each one through its calling convention: on 32-bit x86 the C
// convention with every argument in one 32-bit slot; on 64-bit Windows the
// one convention there, with the 32-bit arguments' slots holding junk in
// their upper halves (the convention leaves those undefined). For every call
// it works out which code path the dispatch rule must take on this processor
// and compares the whole dst buffer with the scalar model of that path; the
// pictures are chosen so that the models of the other eligible paths give
// different bytes, so a call that took the wrong path cannot pass.
//
//   strovex_host_checks LIBRARY --best portable|mmx|sse2 [--cpuid mmx=0,sse=1,sse2=1]
//
// --best names the widest path the processor allows (portable: no MMX, and
// the load-time warning must appear exactly once); --cpuid states the raw
// CPUID leaf 1 EDX bits the processor must report, so that an emulated
// processor is known to be the one the run claims.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif
#include <cpuid.h>

#include "strovex.h"
#include "support/model_area.h"
#include "support/model_blending.h"
#include "support/model_chroma.h"
#include "support/model_motion.h"
#include "support/model_sixtap.h"
#include "support/models.h"
#include "support/picture.h"

#if !defined(__i386__) && !(defined(_WIN64) && defined(__x86_64__))
#error "the host checks exercise the 32-bit x86 interface and the 64-bit Windows one"
#endif

namespace {

using namespace strovex_test;

int g_failures = 0;

void Fail(const std::string& what) {
  ++g_failures;
  if (g_failures <= 40) printf("FAIL: %s\n", what.c_str());
}

// Every parameter of every export is a pointer or a 32-bit integer, and so
// is its result: on 32-bit x86 each fills one 32-bit slot; on 64-bit Windows
// each fills one register or 8-byte stack slot, a 32-bit integer its low
// half.
template <typename F>
struct SlotsOnly;
template <typename R, typename... A>
struct SlotsOnly<R(A...)> {
  static constexpr bool value = sizeof(R) == 4 && ((std::is_pointer<A>::value || sizeof(A) == 4) && ...);
  static constexpr int arity = sizeof...(A);
};
#define STROVEX_OPERATION(name, export_fn, registry, model, traits) \
  static_assert(SlotsOnly<decltype(export_fn)>::value, #export_fn " takes and returns slots only");
#include "support/operation_list.h"
#undef STROVEX_OPERATION
// The slot counts the calls below pass.
static_assert(SlotsOnly<decltype(DoubleLine_Deinterlace)>::arity == 7 &&
              SlotsOnly<decltype(Blending_Deinterlace)>::arity == 7 &&
              SlotsOnly<decltype(Simple_Deinterlace)>::arity == 7 &&
              SlotsOnly<decltype(ChromaCorrection)>::arity == 7 &&
              SlotsOnly<decltype(DeinterlaceBasedMotion)>::arity == 8 &&
              SlotsOnly<decltype(AreaBasedDeinterlace)>::arity == 9);

#if defined(__i386__)
typedef uint32_t Slot;
static_assert(sizeof(void*) == 4, "pointers fill one 32-bit slot");

// Pushes `n` slots right to left on a 16-byte aligned stack, calls `fn`
// and reports how far the callee moved the stack pointer: 0 under the C
// calling convention, where the caller removes the arguments (a callee that
// removed them itself would move it by 4n).
int32_t CallCdecl(const void* fn, const Slot* args, int n, int32_t* stack_moved) {
  uint32_t eax = static_cast<uint32_t>((-4 * n) & 15);  // padding that keeps the call site aligned
  uint32_t ecx = static_cast<uint32_t>(n);
  uint32_t edx = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(args));
  uint32_t ebx = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(fn));
  __asm__ __volatile__(
      "movl %%esp, %%esi\n\t"
      "andl $-16, %%esp\n\t"
      "subl %%eax, %%esp\n\t"
      "1:\n\t"
      "testl %%ecx, %%ecx\n\t"
      "jz 2f\n\t"
      "pushl -4(%%edx,%%ecx,4)\n\t"
      "decl %%ecx\n\t"
      "jmp 1b\n\t"
      "2:\n\t"
      "movl %%esp, %%edi\n\t"
      "call *%%ebx\n\t"
      "movl %%esp, %%edx\n\t"
      "subl %%edi, %%edx\n\t"
      "movl %%esi, %%esp\n\t"
      : "+a"(eax), "+c"(ecx), "+d"(edx), "+b"(ebx)
      :
      : "esi", "edi", "memory", "cc");
  *stack_moved = static_cast<int32_t>(edx);
  return static_cast<int32_t>(eax);
}

// Calls `fn` with `n` slots; `broken` says how the callee broke the calling
// convention (empty when it kept it).
int32_t CallExport(const void* fn, const Slot* args, int n, std::string* broken) {
  int32_t moved = -1;
  const int32_t result = CallCdecl(fn, args, n, &moved);
  broken->clear();
  if (moved != 0) *broken = "the callee moved the stack pointer by " + std::to_string(moved);
  return result;
}

Slot P(const void* p) { return static_cast<Slot>(reinterpret_cast<uintptr_t>(p)); }
Slot V(int32_t v) { return static_cast<Slot>(v); }
#else
// 64-bit Windows: the first four arguments in RCX, RDX, R8, R9, the others
// in 8-byte stack slots above 32 bytes of home space; a 32-bit argument
// fills the low half of its register or slot.
typedef uint64_t Slot;

// What the caller below loads into the registers a callee must preserve
// (RBX, RBP, RSI, RDI, R12 to R15, XMM6 to XMM15, the MXCSR control bits)
// before the call, and what they hold after it.
struct Win64Registers {
  uint64_t gpr_in[8];
  uint64_t gpr_out[8];
  uint8_t xmm_in[10][16];
  uint8_t xmm_out[10][16];
  uint32_t mxcsr_in;
  uint32_t mxcsr_out;
  uint64_t result;
};
static_assert(offsetof(Win64Registers, gpr_out) == 64 && offsetof(Win64Registers, xmm_in) == 128 &&
              offsetof(Win64Registers, xmm_out) == 288 && offsetof(Win64Registers, mxcsr_in) == 448 &&
              offsetof(Win64Registers, mxcsr_out) == 452 && offsetof(Win64Registers, result) == 456);

}  // namespace

// Win64CallSlots(fn, args, n, regs): passes args[0..3] in registers and
// args[4..n-1] (n <= 9) on the stack, as a compiler does for a call through
// a function pointer, with the preserved registers set from regs->..._in;
// stores them and RAX into regs afterwards. Its own frame: 80 bytes of
// outgoing arguments, regs at 80, the caller's MXCSR at 88, the caller's
// XMM6 to XMM15 at 96.
extern "C" void Win64CallSlots(const void* fn, const uint64_t* args, uint64_t n, Win64Registers* regs);
__asm__(
    ".text\n"
    ".p2align 4\n"
    ".globl Win64CallSlots\n"
    ".def Win64CallSlots; .scl 2; .type 32; .endef\n"
    ".seh_proc Win64CallSlots\n"
    "Win64CallSlots:\n"
    "  pushq %rbx\n  .seh_pushreg %rbx\n"
    "  pushq %rbp\n  .seh_pushreg %rbp\n"
    "  pushq %rsi\n  .seh_pushreg %rsi\n"
    "  pushq %rdi\n  .seh_pushreg %rdi\n"
    "  pushq %r12\n  .seh_pushreg %r12\n"
    "  pushq %r13\n  .seh_pushreg %r13\n"
    "  pushq %r14\n  .seh_pushreg %r14\n"
    "  pushq %r15\n  .seh_pushreg %r15\n"
    "  subq $264, %rsp\n  .seh_stackalloc 264\n"
    "  movaps %xmm6, 96(%rsp)\n  .seh_savexmm %xmm6, 96\n"
    "  movaps %xmm7, 112(%rsp)\n  .seh_savexmm %xmm7, 112\n"
    "  movaps %xmm8, 128(%rsp)\n  .seh_savexmm %xmm8, 128\n"
    "  movaps %xmm9, 144(%rsp)\n  .seh_savexmm %xmm9, 144\n"
    "  movaps %xmm10, 160(%rsp)\n  .seh_savexmm %xmm10, 160\n"
    "  movaps %xmm11, 176(%rsp)\n  .seh_savexmm %xmm11, 176\n"
    "  movaps %xmm12, 192(%rsp)\n  .seh_savexmm %xmm12, 192\n"
    "  movaps %xmm13, 208(%rsp)\n  .seh_savexmm %xmm13, 208\n"
    "  movaps %xmm14, 224(%rsp)\n  .seh_savexmm %xmm14, 224\n"
    "  movaps %xmm15, 240(%rsp)\n  .seh_savexmm %xmm15, 240\n"
    "  .seh_endprologue\n"
    "  movq %r9, 80(%rsp)\n"
    "  stmxcsr 88(%rsp)\n"
    "  movq %rcx, %r11\n"
    "  movq %rdx, %r10\n"
    "  movl $4, %ecx\n"
    "1:\n"
    "  cmpq %r8, %rcx\n"
    "  jae 2f\n"
    "  movq (%r10,%rcx,8), %rax\n"
    "  movq %rax, (%rsp,%rcx,8)\n"
    "  incq %rcx\n"
    "  jmp 1b\n"
    "2:\n"
    "  movq 0(%r9), %rbx\n"
    "  movq 8(%r9), %rbp\n"
    "  movq 16(%r9), %rsi\n"
    "  movq 24(%r9), %rdi\n"
    "  movq 32(%r9), %r12\n"
    "  movq 40(%r9), %r13\n"
    "  movq 48(%r9), %r14\n"
    "  movq 56(%r9), %r15\n"
    "  movdqu 128(%r9), %xmm6\n"
    "  movdqu 144(%r9), %xmm7\n"
    "  movdqu 160(%r9), %xmm8\n"
    "  movdqu 176(%r9), %xmm9\n"
    "  movdqu 192(%r9), %xmm10\n"
    "  movdqu 208(%r9), %xmm11\n"
    "  movdqu 224(%r9), %xmm12\n"
    "  movdqu 240(%r9), %xmm13\n"
    "  movdqu 256(%r9), %xmm14\n"
    "  movdqu 272(%r9), %xmm15\n"
    "  ldmxcsr 448(%r9)\n"
    "  movq 0(%r10), %rcx\n"
    "  movq 8(%r10), %rdx\n"
    "  movq 16(%r10), %r8\n"
    "  movq 24(%r10), %r9\n"
    "  callq *%r11\n"
    "  movq 80(%rsp), %r10\n"
    "  movq %rax, 456(%r10)\n"
    "  movq %rbx, 64(%r10)\n"
    "  movq %rbp, 72(%r10)\n"
    "  movq %rsi, 80(%r10)\n"
    "  movq %rdi, 88(%r10)\n"
    "  movq %r12, 96(%r10)\n"
    "  movq %r13, 104(%r10)\n"
    "  movq %r14, 112(%r10)\n"
    "  movq %r15, 120(%r10)\n"
    "  movdqu %xmm6, 288(%r10)\n"
    "  movdqu %xmm7, 304(%r10)\n"
    "  movdqu %xmm8, 320(%r10)\n"
    "  movdqu %xmm9, 336(%r10)\n"
    "  movdqu %xmm10, 352(%r10)\n"
    "  movdqu %xmm11, 368(%r10)\n"
    "  movdqu %xmm12, 384(%r10)\n"
    "  movdqu %xmm13, 400(%r10)\n"
    "  movdqu %xmm14, 416(%r10)\n"
    "  movdqu %xmm15, 432(%r10)\n"
    "  stmxcsr 452(%r10)\n"
    "  ldmxcsr 88(%rsp)\n"
    "  movaps 96(%rsp), %xmm6\n"
    "  movaps 112(%rsp), %xmm7\n"
    "  movaps 128(%rsp), %xmm8\n"
    "  movaps 144(%rsp), %xmm9\n"
    "  movaps 160(%rsp), %xmm10\n"
    "  movaps 176(%rsp), %xmm11\n"
    "  movaps 192(%rsp), %xmm12\n"
    "  movaps 208(%rsp), %xmm13\n"
    "  movaps 224(%rsp), %xmm14\n"
    "  movaps 240(%rsp), %xmm15\n"
    "  addq $264, %rsp\n"
    "  popq %r15\n"
    "  popq %r14\n"
    "  popq %r13\n"
    "  popq %r12\n"
    "  popq %rdi\n"
    "  popq %rsi\n"
    "  popq %rbp\n"
    "  popq %rbx\n"
    "  ret\n"
    ".seh_endproc\n");

namespace {

// Calls `fn` with `n` slots; `broken` names the preserved registers the
// callee changed (empty when it kept them all).
int32_t CallExport(const void* fn, const Slot* args, int n, std::string* broken) {
  static const char* const kGpr[8] = {"RBX", "RBP", "RSI", "RDI", "R12", "R13", "R14", "R15"};
  Win64Registers r;
  memset(&r, 0, sizeof r);
  for (int i = 0; i < 8; ++i) r.gpr_in[i] = 0x9E3779B97F4A7C15ull * static_cast<uint64_t>(i + 1);
  for (int i = 0; i < 10; ++i)
    for (int j = 0; j < 16; ++j) r.xmm_in[i][j] = static_cast<uint8_t>(0xA5 ^ (i * 16 + j) * 7);
  // Default MXCSR with flush-to-zero and denormals-are-zero: control bits
  // the callee must leave as they are.
  r.mxcsr_in = 0x1F80 | 0x8040;
  broken->clear();
  if (n > 9) {
    *broken = "more than nine slots";
    return 0;
  }
  Win64CallSlots(fn, args, static_cast<uint64_t>(n), &r);
  for (int i = 0; i < 8; ++i)
    if (r.gpr_out[i] != r.gpr_in[i]) *broken += std::string(broken->empty() ? "" : ", ") + kGpr[i];
  for (int i = 0; i < 10; ++i)
    if (memcmp(r.xmm_out[i], r.xmm_in[i], 16) != 0)
      *broken += std::string(broken->empty() ? "" : ", ") + "XMM" + std::to_string(i + 6);
  // The status flags (bits 0 to 5) are the callee's to set.
  if ((r.mxcsr_out & ~0x3Fu) != (r.mxcsr_in & ~0x3Fu)) *broken += std::string(broken->empty() ? "" : ", ") + "MXCSR";
  if (!broken->empty()) *broken = "the callee changed " + *broken;
  return static_cast<int32_t>(r.result);
}

Slot P(const void* p) { return static_cast<Slot>(reinterpret_cast<uintptr_t>(p)); }
// The upper half of a 32-bit argument's slot holds junk, as a caller may
// leave it.
Slot V(int32_t v) { return (uint64_t{0xDEADBEEF} << 32) | static_cast<uint32_t>(v); }
#endif

// True when every x87 register is tagged empty: a call that used MMX
// registers ended with EMMS, so the host's floating-point code still works.
__attribute__((noinline)) bool X87Empty() {
  uint32_t env[7];  // the 28-byte protected-mode environment; tag word third
  __asm__ __volatile__("fnstenv %0\n\tfldenv %0" : "=m"(env));
  return (env[2] & 0xFFFF) == 0xFFFF;
}

// ---------------------------------------------------------------------------
// The library, loaded as a host loads it.

struct Library {
#if defined(_WIN32)
  HMODULE handle = nullptr;
  bool Open(const char* path) {
    handle = LoadLibraryA(path);
    if (!handle) printf("LoadLibraryA(%s) failed: error %lu\n", path, static_cast<unsigned long>(GetLastError()));
    return handle != nullptr;
  }
  const void* Find(const char* name) const { return reinterpret_cast<const void*>(GetProcAddress(handle, name)); }
  bool Close() { return FreeLibrary(handle) != 0; }
#else
  void* handle = nullptr;
  bool Open(const char* path) {
    handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) printf("dlopen(%s) failed: %s\n", path, dlerror());
    return handle != nullptr;
  }
  const void* Find(const char* name) const { return dlsym(handle, name); }
  bool Close() { return dlclose(handle) == 0; }
#endif
};

#if !defined(_WIN32)
// Standard error, diverted into a file while the library loads and runs, so
// that the load-time warning can be counted.
class StderrCapture {
 public:
  bool Start() {
    file_ = tmpfile();
    if (!file_) return false;
    fflush(stderr);
    saved_ = dup(2);
    return saved_ >= 0 && dup2(fileno(file_), 2) >= 0;
  }
  std::string Text() {
    fflush(stderr);
    std::string s;
    char buf[512];
    rewind(file_);
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, file_)) > 0) s.append(buf, n);
    fseek(file_, 0, SEEK_END);
    return s;
  }
  void Stop() {
    fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
  }

 private:
  FILE* file_ = nullptr;
  int saved_ = -1;
};

int CountLines(const std::string& text, const std::string& line) {
  int n = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (text.compare(start, end - start, line) == 0) ++n;
    start = end + 1;
  }
  return n;
}
#endif

// ---------------------------------------------------------------------------
// The cases: geometries whose width and pitch select each path in turn,
// every field value and several `packed` values of each layout; each round
// (STROVEX_TEST_ROUNDS) adds the same geometries with new pictures.

struct Case {
  Geometry g;
  int32_t field;
  int32_t packed;
  Pattern pattern;
  uint64_t seed;
  size_t misalign;  // bytes the buffers start past a 16-byte boundary
};

std::vector<Case> MakeCases() {
  // width, height, pitch. Width and pitch: SSE2-sized, MMX-sized in width
  // or pitch only, portable because of the pitch or the width. The heights
  // are not multiples of 16, but for the usual broadcast picture.
  static const int32_t kSizes[][3] = {
      {64, 18, 64}, {720, 22, 720}, {40, 16, 48},   {360, 18, 368}, {48, 22, 56},
      {64, 16, 68}, {36, 18, 36},   {720, 16, 724}, {96, 20, 112},  {720, 576, 720},
  };
  static const int32_t kPlanarPacked[] = {0, 256};
  static const int32_t kPackedPacked[] = {1, 257, 255};
  std::vector<Case> cases;
  uint64_t seed = 0x5EED;
  int i = 0;
  for (int round = 0; round < Rounds(); ++round)
    for (Layout layout : {Layout::Planar420, Layout::Packed422})
      for (const auto& s : kSizes)
        for (Pattern pattern : {Pattern::Random, Pattern::Comb, Pattern::MovingBlocks}) {
          // Cycles of 2, 3 and 4 that do not follow the three patterns.
          const int32_t packed =
              layout == Layout::Planar420 ? kPlanarPacked[(i + i / 3) % 2] : kPackedPacked[(i + i / 3) % 3];
          cases.push_back(Case{Geometry{layout, s[0], s[1], s[2]}, kFieldValues[i % 4], packed, pattern, ++seed,
                               static_cast<size_t>((i / 3) % 2 * 4)});
          ++i;
        }
  return cases;
}

// The dispatch rule on a processor whose widest path is `best`.
Path ExpectedPath(Path best, int32_t width, int32_t pitch) {
  const int32_t mmx = best != Path::Portable, sse2 = best == Path::Sse2;
  return strovex::ChoosePath(strovex::ProcessorFeatureFlags{mmx, sse2, sse2}, width, pitch);
}

// The paths whose group size fits width and pitch: the ones a processor
// could choose for this call.
std::vector<Path> EligiblePaths(int32_t width, int32_t pitch) {
  std::vector<Path> out;
  for (Path p : {Path::Portable, Path::Mmx, Path::Sse2})
    if (width % strovex::PathGroup(p) == 0 && pitch % strovex::PathGroup(p) == 0) out.push_back(p);
  return out;
}

// ---------------------------------------------------------------------------
// One export: how its slots are filled and its model for each path.

struct Buffers {
  const uint8_t* prev;
  const uint8_t* src;
  uint8_t* dst;
};

struct ExportCheck {
  const char* name;
  int slots;
  bool returns_one;
  bool uses_prev;
  // Called on a dst that already holds the picture, as src == dst.
  bool in_place;
  // The layout, if any, whose MMX and SSE2 variants are defined to give the
  // same picture: no picture can tell those two paths apart there.
  int same_vector_pictures;
  std::function<void(const Case&, const Buffers&, Slot*)> fill;
  std::function<void(Path, const Case&, const Buffers&)> model;
};

// src, dst, width, height, pitch, top_field, packed
void SevenSlots(const Case& c, const Buffers& b, Slot* a) {
  const Slot s[7] = {P(b.src), P(b.dst), V(c.g.width), V(c.g.height), V(c.g.pitch), V(c.field), V(c.packed)};
  memcpy(a, s, sizeof s);
}

// prev, src, dst, width, height, top_field, pitch, packed
void MotionSlots(const Case& c, const Buffers& b, Slot* a) {
  const Slot s[8] = {P(b.prev), P(b.src), P(b.dst), V(c.g.width), V(c.g.height), V(c.field), V(c.g.pitch), V(c.packed)};
  memcpy(a, s, sizeof s);
}

// Comb-test arguments, within the ranges every path supports, varied with
// the case so that each of them changes which pixels are rebuilt.
int32_t EdgeWeight(const Case& c) { return static_cast<int32_t>(c.seed % 3) * 40; }
int32_t CombThreshold(const Case& c) { return 30 + static_cast<int32_t>(c.seed % 4) * 60; }

// src, dst, edge_weight, width, height, comb_threshold, pitch, top_field, packed
void AreaSlots(const Case& c, const Buffers& b, Slot* a) {
  const Slot s[9] = {P(b.src),     P(b.dst),   V(EdgeWeight(c)), V(c.g.width), V(c.g.height), V(CombThreshold(c)),
                     V(c.g.pitch), V(c.field), V(c.packed)};
  memcpy(a, s, sizeof s);
}

constexpr int kNone = -1;
constexpr int kPacked = static_cast<int>(Layout::Packed422);

std::vector<ExportCheck> CompiledChecks() {
  std::vector<ExportCheck> checks;
  checks.push_back({"DoubleLine_Deinterlace", 7, false, false, false, kNone, SevenSlots,
                    [](Path p, const Case& c, const Buffers& b) { ModelDoubleLine(p, c.g, c.field, b.src, b.dst); }});
  checks.push_back({"Blending_Deinterlace", 7, true, false, false, kNone, SevenSlots,
                    [](Path p, const Case& c, const Buffers& b) { ModelBlending(p, c.g, b.src, b.dst); }});
  checks.push_back({"Simple_Deinterlace", 7, true, false, false, kPacked, SevenSlots,
                    [](Path p, const Case& c, const Buffers& b) { ModelSixTap(p, c.g, c.field, b.src, b.dst); }});
  checks.push_back(
      {"ChromaCorrection", 7, true, false, true, kPacked, SevenSlots,
       [](Path p, const Case& c, const Buffers& b) { ModelChromaCorrection(p, c.g, c.field, b.src, b.dst); }});
  checks.push_back(
      {"DeinterlaceBasedMotion", 8, true, true, false, kNone, MotionSlots,
       [](Path p, const Case& c, const Buffers& b) { ModelMotion(p, c.g, c.field, b.prev, b.src, b.dst); }});
  checks.push_back(
      {"AreaBasedDeinterlace", 9, false, false, false, kNone, AreaSlots, [](Path p, const Case& c, const Buffers& b) {
         ModelAreaBased(p, c.g, EdgeWeight(c), CombThreshold(c), c.field, b.src, b.dst);
       }});
  return checks;
}

// The exports of the library's list of operations.
const char* const kExportNames[] = {
#define STROVEX_OPERATION(name, export_fn, registry, model, traits) #export_fn,
#include "support/operation_list.h"
#undef STROVEX_OPERATION
};

// An aligned buffer, `misalign` bytes past a 16-byte boundary.
struct Placed {
  std::vector<uint8_t> storage;
  uint8_t* data;
  Placed(size_t n, size_t misalign) : storage(n + 32) {
    const uintptr_t p = reinterpret_cast<uintptr_t>(storage.data());
    data = storage.data() + ((16 - p % 16) % 16) + misalign;
  }
};

// (layout, expected path, another eligible path)
typedef std::tuple<int, Path, Path> Confusable;

struct Tally {
  std::map<Path, int> calls;                 // calls per path taken
  std::set<Confusable> seen, distinguished;  // pairs of paths and whether a picture told them apart
};

void RunExport(const ExportCheck& check, const void* fn, Path best, Tally& tally) {
  for (const Case& c : MakeCases()) {
    const size_t n = c.g.Bytes();
    const Path expected = ExpectedPath(best, c.g.width, c.g.pitch);
    const std::vector<uint8_t> src = MakePicture(c.g, c.pattern, c.seed);
    const std::vector<uint8_t> prev = check.uses_prev ? MakeNeighbour(src, c.g, c.seed + 1) : std::vector<uint8_t>();
    // dst starts as a canary, so that every byte a path leaves alone is
    // checked too; or as the picture itself for an in-place export.
    std::vector<uint8_t> initial(n);
    if (check.in_place)
      initial = src;
    else
      FillCanary(initial.data(), n, c.seed * 7);

    std::map<Path, std::vector<uint8_t>> models;
    for (Path p : EligiblePaths(c.g.width, c.g.pitch)) {
      std::vector<uint8_t> out = initial;
      check.model(
          p, c, Buffers{check.uses_prev ? prev.data() : nullptr, check.in_place ? out.data() : src.data(), out.data()});
      models[p] = out;
    }

    Placed in(n, c.misalign), before(check.uses_prev ? n : 0, c.misalign), out(n, c.misalign);
    memcpy(in.data, src.data(), n);
    if (check.uses_prev) memcpy(before.data, prev.data(), n);
    memcpy(out.data, initial.data(), n);
    Slot slots[9];
    check.fill(c, Buffers{check.uses_prev ? before.data : nullptr, check.in_place ? out.data : in.data, out.data},
               slots);
    std::string broken;
    const int32_t result = CallExport(fn, slots, check.slots, &broken);

    char ctx[256];
    snprintf(ctx, sizeof ctx, "%s %s field %d packed %d %s seed %llu (expected path %s)", check.name,
             c.g.Describe().c_str(), c.field, c.packed, PatternName(c.pattern), static_cast<unsigned long long>(c.seed),
             PathName(expected));
    const bool x87_empty = X87Empty();
    if (!broken.empty()) Fail(std::string(ctx) + ": " + broken);
    if (!x87_empty) Fail(std::string(ctx) + ": the MMX state was left behind (no EMMS)");
    if (check.returns_one && result != 1) Fail(std::string(ctx) + ": returned " + std::to_string(result));
    if (memcmp(in.data, src.data(), n) != 0) Fail(std::string(ctx) + ": src was changed");
    if (check.uses_prev && memcmp(before.data, prev.data(), n) != 0) Fail(std::string(ctx) + ": prev was changed");

    std::vector<std::string> matching;
    for (const auto& m : models)
      if (memcmp(m.second.data(), out.data, n) == 0) matching.push_back(PathName(m.first));
    const std::string diff = CompareBytes(models[expected].data(), out.data, n, c.g);
    if (!diff.empty()) {
      std::string also;
      for (const std::string& s : matching) also += " " + s;
      Fail(std::string(ctx) + ": " + diff +
           (also.empty() ? "; matches no path model" : "; matches the model of" + also));
    } else {
      ++tally.calls[expected];
    }
    for (const auto& m : models) {
      if (m.first == expected) continue;
      const Confusable key(static_cast<int>(c.g.layout), expected, m.first);
      tally.seen.insert(key);
      if (m.second != models[expected]) tally.distinguished.insert(key);
    }
  }
}

bool ParseBest(const char* s, Path* best) {
  if (!strcmp(s, "portable"))
    *best = Path::Portable;
  else if (!strcmp(s, "mmx"))
    *best = Path::Mmx;
  else if (!strcmp(s, "sse2"))
    *best = Path::Sse2;
  else
    return false;
  return true;
}

// --cpuid mmx=0,sse=1,sse2=1: the raw bits CPUID must report.
void CheckCpuidClaim(const std::string& claim) {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  __get_cpuid(1, &eax, &ebx, &ecx, &edx);
  printf("CPUID leaf 1 EDX %08x: MMX %u, SSE %u, SSE2 %u\n", edx, (edx >> 23) & 1, (edx >> 25) & 1, (edx >> 26) & 1);
  if (claim.empty()) return;
  const std::map<std::string, int> bits{{"mmx", 23}, {"sse", 25}, {"sse2", 26}};
  size_t start = 0;
  while (start < claim.size()) {
    size_t end = claim.find(',', start);
    if (end == std::string::npos) end = claim.size();
    const std::string item = claim.substr(start, end - start);
    const size_t eq = item.find('=');
    const auto bit = bits.find(item.substr(0, eq));
    if (eq == std::string::npos || bit == bits.end()) {
      Fail("bad --cpuid item " + item);
    } else if (((edx >> bit->second) & 1) != static_cast<unsigned>(atoi(item.c_str() + eq + 1))) {
      Fail("this processor does not report " + item);
    }
    start = end + 1;
  }
}

#if defined(_WIN32)
// Calls line doubling from a second thread: the loader sends the library a
// thread attach and a thread detach notification around it.
struct ThreadJob {
  const void* fn;
  Path best;
};

DWORD WINAPI ThreadCall(LPVOID arg) {
  const ThreadJob* job = static_cast<const ThreadJob*>(arg);
  const Case c{Geometry{Layout::Packed422, 64, 16, 64}, 1, 1, Pattern::Random, 77, 0};
  const std::vector<uint8_t> src = MakePicture(c.g, c.pattern, c.seed);
  std::vector<uint8_t> dst(c.g.Bytes(), 0), expect(c.g.Bytes(), 0);
  ModelDoubleLine(ExpectedPath(job->best, c.g.width, c.g.pitch), c.g, c.field, src.data(), expect.data());
  Slot slots[7];
  SevenSlots(c, Buffers{nullptr, src.data(), dst.data()}, slots);
  std::string broken;
  CallExport(job->fn, slots, 7, &broken);
  return dst == expect && broken.empty() ? 0 : 1;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IONBF, 0);
  if (argc < 2) {
    printf("usage: %s LIBRARY --best portable|mmx|sse2 [--cpuid mmx=0,sse=1,sse2=1]\n", argv[0]);
    return 2;
  }
  const char* path = argv[1];
  Path best = Path::Sse2;
  std::string claim;
  for (int i = 2; i + 1 < argc; i += 2) {
    if (!strcmp(argv[i], "--best") && ParseBest(argv[i + 1], &best)) continue;
    if (!strcmp(argv[i], "--cpuid")) {
      claim = argv[i + 1];
      continue;
    }
    printf("bad argument %s\n", argv[i]);
    return 2;
  }
  CheckCpuidClaim(claim);

  Library lib;
#if defined(_WIN32)
  // The process attach notification ran DetectProcessorFeatures (without it
  // every flag stays 0 and no call would take a vector path) and reported
  // success: otherwise LoadLibraryA fails.
  if (!lib.Open(path)) return 1;
#else
  StderrCapture capture;
  if (!capture.Start()) {
    printf("cannot divert standard error\n");
    return 1;
  }
  const bool opened = lib.Open(path);
  const std::string at_load = capture.Text();
  const std::string warning = "ERROR! SSE or MMX should bu supported!";
  const int expected_warnings = best == Path::Portable ? 1 : 0;
  if (!opened) {
    capture.Stop();
    printf("standard error at load: %s\n", at_load.c_str());
    return 1;
  }
  if (CountLines(at_load, warning) != expected_warnings)
    Fail("the load wrote the warning " + std::to_string(CountLines(at_load, warning)) + " times, expected " +
         std::to_string(expected_warnings));
  if (at_load.size() != expected_warnings * (warning.size() + 1))
    Fail("standard error at load holds more than the warning: [" + at_load + "]");
#endif

  const std::vector<ExportCheck> checks = CompiledChecks();
  std::set<std::string> checked;
  for (const ExportCheck& check : checks) {
    checked.insert(check.name);
    const void* fn = lib.Find(check.name);
    if (!fn) {
      Fail(std::string("the library does not export ") + check.name);
      continue;
    }
    Tally tally;
    RunExport(check, fn, best, tally);
    for (const Confusable& key : tally.seen) {
      if (tally.distinguished.count(key)) continue;
      const Layout layout = static_cast<Layout>(std::get<0>(key));
      const Path expected = std::get<1>(key), other = std::get<2>(key);
      const std::string what = std::string(check.name) + " " + LayoutName(layout) + ": no case tells " +
                               PathName(expected) + " from " + PathName(other);
      const bool vector_pair = expected != Path::Portable && other != Path::Portable;
      if (vector_pair && check.same_vector_pictures == std::get<0>(key))
        printf("note: %s (their pictures are the same by definition)\n", what.c_str());
      else
        Fail(what);
    }
    printf("%-24s calls matching the model of: portable %d, MMX %d, SSE2 %d\n", check.name, tally.calls[Path::Portable],
           tally.calls[Path::Mmx], tally.calls[Path::Sse2]);
  }
  // Every export of the list is checked here.
  for (const char* name : kExportNames)
    if (!checked.count(name)) Fail(std::string("no check covers the export ") + name);

#if defined(_WIN32)
  if (const void* fn = lib.Find("DoubleLine_Deinterlace")) {
    ThreadJob job{fn, best};
    HANDLE t = CreateThread(nullptr, 0, ThreadCall, &job, 0, nullptr);
    DWORD code = 1;
    if (!t || WaitForSingleObject(t, 10000) != WAIT_OBJECT_0 || !GetExitCodeThread(t, &code) || code != 0)
      Fail("line doubling from a second thread");
    if (t) CloseHandle(t);
  }
  if (!lib.Close()) Fail("FreeLibrary failed");
  if (!lib.Open(path)) Fail("loading the library a second time failed");
#else
  const std::string after = capture.Text();
  capture.Stop();
  if (after != at_load) Fail("the calls wrote to standard error: [" + after.substr(at_load.size()) + "]");
  if (!at_load.empty()) printf("standard error at load: %s", at_load.c_str());
  if (!lib.Close()) Fail("dlclose failed");
#endif

  if (g_failures) {
    printf("%d failures\n", g_failures);
    return 1;
  }
  printf("all exports took the expected paths (best %s)\n", PathName(best));
  return 0;
}
