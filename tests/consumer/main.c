/* A C host: includes the public header, links the shared library and calls
 * line doubling on a small Packed422 picture whose result is the same on
 * every path. Built against the build tree (test c_host) and, by
 * tests/install_consumer.sh, against an installed copy through pkg-config
 * and through find_package(Strovex) (tests/consumer/CMakeLists.txt). */
#include <stdio.h>
#include <string.h>

#include "strovex.h"

int main(void) {
  enum { W = 16, H = 4, P = 16 };
  uint8_t src[H * 2 * P], dst[H * 2 * P];
  int y, i;
  for (y = 0; y < H; ++y)
    for (i = 0; i < 2 * P; ++i) src[y * 2 * P + i] = (uint8_t)(y % 2 ? 200 : 100);
  memset(dst, 0, sizeof dst);
  DoubleLine_Deinterlace(src, dst, W, H, P, 1, 1);
  /* Even lines kept (100); line 1 averages 100 and 100; line 3 copies line 2. */
  for (i = 0; i < H * 2 * P; ++i)
    if (dst[i] != 100) {
      fprintf(stderr, "byte %d is %d, expected 100\n", i, dst[i]);
      return 1;
    }
  puts("C host: DoubleLine_Deinterlace gave the expected picture");
  return 0;
}
