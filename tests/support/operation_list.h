// The library's operations, one line each, in the order of the public
// header:
//   STROVEX_OPERATION(name, export, registry, model, traits)
// `name` names the operation everywhere outside the library: its fuzz
// target (fuzz/fuzz_<name>.cpp, or the shared fuzz/fuzz_operation.cpp), its
// seeds and regression inputs, its benchmarks' and tests' messages.
// `registry` is the `strovex::Operation` of its rows, `model` the scalar
// model of every result path (tests/support/model_*.h), `traits` what its
// calls allow (support/operations.h). C++ code includes this file with
// STROVEX_OPERATION defined (support/operations.h does it for the tests,
// the fuzz targets and the benchmarks); CMake (cmake/StrovexOperations.cmake),
// scripts/bench and Python's tests read these lines as text. Keep each
// operation on one line, in this form.
//
// No include guard: each includer expands the list its own way.
// clang-format off
STROVEX_OPERATION(doubleline, DoubleLine_Deinterlace, kDoubleLine, ModelDoubleLine, kNoTraits)
STROVEX_OPERATION(blending, Blending_Deinterlace, kBlending, ModelBlending, kReturnsOne)
STROVEX_OPERATION(sixtap, Simple_Deinterlace, kSixTap, ModelSixTap, kReturnsOne | kInPlace)
STROVEX_OPERATION(chroma, ChromaCorrection, kChroma, ModelChromaCorrection, kReturnsOne | kInPlace | kHostsCallInPlace)
STROVEX_OPERATION(motion, DeinterlaceBasedMotion, kMotion, ModelMotion, kReturnsOne | kTwoPictures)
STROVEX_OPERATION(area, AreaBasedDeinterlace, kAreaBased, ModelAreaBased, kNoTraits)
// clang-format on
