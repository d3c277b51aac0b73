// A host application's view of the 32-bit library: loads it at run time
// (dlopen on Linux, LoadLibraryA on Windows), resolves the exports by their
// plain names and calls each one through the C calling convention with every
// argument in one 32-bit slot. For every call it works out which code path
// the dispatch rule must take on this processor and compares the whole dst
// buffer with the scalar model of that path; the pictures are chosen so that
// the models of the other eligible paths give different bytes, so a call
// that took the wrong path cannot pass.
//
//   strovex_host_checks LIBRARY --best portable|mmx|sse2 [--cpuid mmx=0,sse=1,sse2=1]
//
// --best names the widest path the processor allows (portable: no MMX, and
// the load-time warning must appear exactly once); --cpuid states the raw
// CPUID leaf 1 EDX bits the processor must report, so that an emulated
// processor is known to be the one the run claims.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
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

#if !defined(__i386__)
#error "the host checks exercise the 32-bit interface"
#endif

namespace {

using namespace strovex_test;

typedef uint32_t Slot;

// Every parameter of every export, and its result, fills one 32-bit slot.
template <typename F>
struct SlotsOnly;
template <typename R, typename... A>
struct SlotsOnly<R(A...)> {
  static constexpr bool value = sizeof(R) == 4 && ((sizeof(A) == 4) && ...);
  static constexpr int arity = sizeof...(A);
};
static_assert(SlotsOnly<decltype(DoubleLine_Deinterlace)>::value &&
              SlotsOnly<decltype(DoubleLine_Deinterlace)>::arity == 7);
static_assert(SlotsOnly<decltype(Blending_Deinterlace)>::value &&
              SlotsOnly<decltype(Blending_Deinterlace)>::arity == 7);
static_assert(SlotsOnly<decltype(Simple_Deinterlace)>::value && SlotsOnly<decltype(Simple_Deinterlace)>::arity == 7);
static_assert(SlotsOnly<decltype(ChromaCorrection)>::value && SlotsOnly<decltype(ChromaCorrection)>::arity == 7);
static_assert(SlotsOnly<decltype(DeinterlaceBasedMotion)>::value &&
              SlotsOnly<decltype(DeinterlaceBasedMotion)>::arity == 8);
static_assert(SlotsOnly<decltype(AreaBasedDeinterlace)>::value &&
              SlotsOnly<decltype(AreaBasedDeinterlace)>::arity == 9);

int g_failures = 0;

void Fail(const std::string& what) {
  ++g_failures;
  if (g_failures <= 40) printf("FAIL: %s\n", what.c_str());
}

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

// True when every x87 register is tagged empty: a call that used MMX
// registers ended with EMMS, so the host's floating-point code still works.
__attribute__((noinline)) bool X87Empty() {
  uint32_t env[7];  // the 28-byte protected-mode environment; tag word third
  __asm__ __volatile__("fnstenv %0\n\tfldenv %0" : "=m"(env));
  return (env[2] & 0xFFFF) == 0xFFFF;
}

Slot P(const void* p) { return static_cast<Slot>(reinterpret_cast<uintptr_t>(p)); }
Slot V(int32_t v) { return static_cast<Slot>(v); }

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

const char* const kExportNames[6] = {"DoubleLine_Deinterlace", "Blending_Deinterlace",   "Simple_Deinterlace",
                                     "ChromaCorrection",       "DeinterlaceBasedMotion", "AreaBasedDeinterlace"};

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
    int32_t moved = -1;
    const int32_t result = CallCdecl(fn, slots, check.slots, &moved);

    char ctx[256];
    snprintf(ctx, sizeof ctx, "%s %s field %d packed %d %s seed %llu (expected path %s)", check.name,
             c.g.Describe().c_str(), c.field, c.packed, PatternName(c.pattern), static_cast<unsigned long long>(c.seed),
             PathName(expected));
    const bool x87_empty = X87Empty();
    if (moved != 0) Fail(std::string(ctx) + ": the callee moved the stack pointer by " + std::to_string(moved));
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
  int32_t moved = 0;
  CallCdecl(job->fn, slots, 7, &moved);
  return dst == expect && moved == 0 ? 0 : 1;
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
  // Every export the library offers is checked here.
  for (const char* name : kExportNames)
    if (lib.Find(name) && !checked.count(name))
      Fail(std::string("the library exports ") + name + " but no check covers it");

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
