// Internal: the window of six kept lines that the six-tap SSE2 kernels
// (sixtap_sse2.cpp) move down a column strip; the MMX kernels keep their
// filtered words per pass instead (sixtap_mmx.cpp). The template is static,
// so each file that includes it keeps its own copy, built with that file's
// instruction set.
#ifndef STROVEX_FIELDFILTERS_SIXTAP_WINDOW_H
#define STROVEX_FIELDFILTERS_SIXTAP_WINDOW_H

namespace strovex {

// Moves a window of kept lines one band line down: k0 .. k4 take the
// values of k1 .. k5.
template <typename T>
static inline void Turn(T& k0, T& k1, T& k2, T& k3, T& k4, const T& k5) {
  k0 = k1;
  k1 = k2;
  k2 = k3;
  k3 = k4;
  k4 = k5;
}

}  // namespace strovex

#endif
