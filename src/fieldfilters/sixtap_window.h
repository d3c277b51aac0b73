// Internal: the window of six kept lines that the six-tap vector kernels
// move down a column strip. Include only from _mmx.cpp and _sse2.cpp files;
// the template is static, so each kernel file keeps its own copy.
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
