#include "analysis/sums_x86.h"

namespace strovex_stream {

void LineSumsSse2(const uint8_t* const cur[3], const uint8_t* const prev[3], int32_t width, int32_t step, uint32_t gate,
                  LineSums* acc) {
  Tail16(cur, prev, 0, width, step, gate, acc);
}

}  // namespace strovex_stream
