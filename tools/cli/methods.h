// The deinterlacing methods the tool offers, each one call of a library
// export.
#ifndef STROVEX_TOOLS_METHODS_H
#define STROVEX_TOOLS_METHODS_H

#include <stdint.h>

#include <string>
#include <vector>

#include "convert.h"

namespace strovex_cli {

// Defaults of -m area. The comb score's scale differs between the code paths
// (the vector paths score halved samples); on widths that are multiples of
// 16 these defaults rebuild combs of a few levels and more. Of the values
// tried on interlaced test patterns they gave the best luma PSNR on moving
// content; pictures with much still, fine horizontal detail do better with
// a higher threshold.
constexpr int32_t kDefaultCombThreshold = 16;
constexpr int32_t kDefaultEdgeWeight = 16;
// The ranges the tool takes. Every code path of the area method is defined
// for every value (include/strovex.h). The threshold stops where the vector
// paths stop taking the call; the edge weight at 181, the largest for which
// the portable score's (up - down)^2 * edge_weight^2 fits in 32 bits.
constexpr int32_t kMaxCombThreshold = 32767;
constexpr int32_t kMaxEdgeWeight = 181;

// Whether ChromaCorrection follows the method: kAuto where it improves the
// picture (ChromaFixByDefault), kOn after every method (--chroma-fix), kOff
// never (--no-chroma-fix).
enum class ChromaFix { kAuto, kOn, kOff };

struct Settings {
  int32_t comb_threshold = kDefaultCombThreshold;
  int32_t edge_weight = kDefaultEdgeWeight;
  ChromaFix chroma_fix = ChromaFix::kAuto;
};

// One picture: `neighbour` is the picture next to `src` in time (used by
// methods with uses_neighbour only), `top_field` nonzero keeps the even
// lines.
struct PictureCall {
  const PictureGeometry* geometry;
  const uint8_t* neighbour;
  const uint8_t* src;
  uint8_t* dst;
  int32_t top_field;
  const Settings* settings;
};

struct Method {
  const char* name;         // as given to -m
  const char* export_name;  // the library function it calls
  const char* summary;
  bool uses_neighbour;
  void (*run)(const PictureCall& call);
  // Writes every byte of dst for the tool's pictures (pitch = width) of
  // height 2 and more, so dst needs no prefill.
  bool writes_whole_picture = false;
};

// All methods in the order of the help text and the demo table.
const std::vector<Method>& AllMethods();
// The method called `name`, or null.
const Method* FindMethod(const std::string& name);
// "double, blend, ..." of all methods.
std::string AvailableMethodNames();
// The method -m uses by default.
const char* DefaultMethodName();

// Whether ChromaCorrection follows `method` on pictures of geometry `g`
// unless told otherwise: on Planar420 pictures after every method but
// blend. Those methods leave the chroma planes as woven, so the chroma of
// moving edges stays combed, and the correction makes it follow the kept
// field; blending already mixes the chroma lines, and Packed422 methods
// rebuild chroma together with luma, where the correction only loses
// vertical chroma detail (both measured against ground truth).
bool ChromaFixByDefault(const Method& method, const PictureGeometry& g);
// Whether ChromaCorrection follows `method` with `settings`.
bool ChromaFixApplies(const Method& method, const PictureGeometry& g, const Settings& settings);

// Whether `method` writes every byte of a picture of geometry `g`.
bool WritesWholePicture(const Method& method, const PictureGeometry& g);

// Deinterlaces one picture with `method` and, when ChromaFixApplies,
// corrects its chroma to follow the kept field.
void DeinterlacePicture(const Method& method, const PictureCall& call);

}  // namespace strovex_cli

#endif
