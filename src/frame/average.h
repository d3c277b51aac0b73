// The three averages of two bytes that the paths use. These scalar forms
// are what the vector kernels compute lane by lane.
#ifndef STROVEX_FRAME_AVERAGE_H
#define STROVEX_FRAME_AVERAGE_H

#include <stdint.h>

namespace strovex {

// Portable paths: (a + b) / 2 rounded down.
static inline uint8_t AverageFloor(uint8_t a, uint8_t b) { return static_cast<uint8_t>((a + b) >> 1); }

// MMX paths: a / 2 + b / 2, each halved (rounded down) first.
static inline uint8_t AverageHalves(uint8_t a, uint8_t b) { return static_cast<uint8_t>((a >> 1) + (b >> 1)); }

// SSE2 paths: (a + b + 1) / 2 rounded down, the mean rounded up.
static inline uint8_t AverageCeil(uint8_t a, uint8_t b) { return static_cast<uint8_t>((a + b + 1) >> 1); }

}  // namespace strovex

#endif
