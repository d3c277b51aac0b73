/*
 * Keeps the table of deinterlacing methods and runs one of them on a picture. The library
 * functions differ in their argument lists, so small adapters unpack a PictureCall into the order
 * each one expects, and the table pairs an adapter with its names and description. A Method found
 * by name goes to DeinterlacePicture, which calls the adapter and then, if the settings or the
 * method's default ask for it, corrects the chroma of the result.
 */
#include "methods.h"

#include "common.h"
#include "strovex.h"

namespace strovex_cli {

namespace {

using RunFn = void (*)(const PictureCall&);

// The exports that take (src, dst, width, height, pitch, top_field, packed).
using FieldFilter = int32_t (*)(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t);
// The export is a template argument, so each instantiation is a plain function that fits RunFn.
template <FieldFilter F>
void RunFieldFilter(const PictureCall& c) {
  const PictureGeometry& g = *c.geometry;
  F(c.src, c.dst, g.width, g.height, g.pitch, c.top_field, g.packed);
}

constexpr RunFn RunDouble = RunFieldFilter<DoubleLine_Deinterlace>;
constexpr RunFn RunBlend = RunFieldFilter<Blending_Deinterlace>;
constexpr RunFn RunSixtap = RunFieldFilter<Simple_Deinterlace>;

// Here top_field comes before pitch, the reverse of the order in RunArea.
void RunMotion(const PictureCall& c) {
  const PictureGeometry& g = *c.geometry;
  DeinterlaceBasedMotion(c.neighbour, c.src, c.dst, g.width, g.height, c.top_field, g.pitch, g.packed);
}

void RunArea(const PictureCall& c) {
  const PictureGeometry& g = *c.geometry;
  AreaBasedDeinterlace(c.src, c.dst, c.settings->edge_weight, g.width, g.height, c.settings->comb_threshold, g.pitch,
                       c.top_field, g.packed);
}

}  // namespace

// Built on the first call and constant afterwards, so pointers to its entries stay valid. Its
// order is the one AvailableMethodNames lists.
const std::vector<Method>& AllMethods() {
  static const std::vector<Method> methods = {
      {"double", "DoubleLine_Deinterlace", "line doubling: the other field rebuilt from the lines above and below",
       false, RunDouble},
      {"blend", "Blending_Deinterlace", "vertical blending of every line with its neighbours (1/4, 1/2, 1/4)", false,
       RunBlend},
      {"sixtap", "Simple_Deinterlace", "six-tap interpolation, keeping woven pixels that agree with it", false,
       RunSixtap},
      {"motion", "DeinterlaceBasedMotion",
       "motion-adaptive: still areas woven, moving pixels rebuilt along edges (uses the neighbouring frame)", true,
       RunMotion, /*writes_whole_picture=*/true},
      {"area", "AreaBasedDeinterlace", "rebuilds only pixels whose neighbourhood shows combing", false, RunArea},
  };
  return methods;
}

// The match is exact and case-sensitive; an unknown name gives null.
const Method* FindMethod(const std::string& name) {
  for (const Method& m : AllMethods())
    if (name == m.name) return &m;
  return nullptr;
}

std::string AvailableMethodNames() {
  std::string out;
  for (const Method& m : AllMethods()) {
    if (!out.empty()) out += ", ";
    out += m.name;
  }
  return out;
}

const char* DefaultMethodName() { return "motion"; }

bool ChromaFixByDefault(const Method& method, const PictureGeometry& g) {
  return g.chroma == Chroma::k420 && std::string(method.name) != "blend";
}

// An explicit kOn wins even for "blend" or a picture that is not k420; only kAuto weighs the
// method and format.
bool ChromaFixApplies(const Method& method, const PictureGeometry& g, const Settings& settings) {
  switch (settings.chroma_fix) {
    case ChromaFix::kOn:
      return true;
    case ChromaFix::kOff:
      return false;
    case ChromaFix::kAuto:
      break;
  }
  return ChromaFixByDefault(method, g);
}

// Motion copies the kept lines, the first and last lines and (Planar420)
// the chroma block, and writes every picture byte of each rebuilt line; a
// Packed422 picture of height 1 is the one it leaves unwritten.
bool WritesWholePicture(const Method& method, const PictureGeometry& g) {
  // A width of 720 with a pitch of 736 gives false, whatever the method's flag.
  return method.writes_whole_picture && g.width > 0 && g.height >= 2 && g.pitch == g.width;
}

// The correction works in place on dst, so it must follow the method. `settings` is read for every
// method and must not be null.
void DeinterlacePicture(const Method& method, const PictureCall& call) {
  method.run(call);
  const PictureGeometry& g = *call.geometry;
  if (!ChromaFixApplies(method, g, *call.settings)) return;
  ChromaCorrection(call.dst, call.dst, g.width, g.height, g.pitch, call.top_field, g.packed);
}

}  // namespace strovex_cli
