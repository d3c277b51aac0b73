/* A small demonstration: builds an interlaced picture whose two fields show
 * a moving bar in different places, line-doubles it and reports what the
 * call did to the comb. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "strovex.h"

enum { W = 720, H = 576, P = 720 };

/* Sum over the picture of |line y - average of lines y-1 and y+1|: large for
 * a combed picture, small for a progressive one. */
static double Combing(const uint8_t* luma) {
  double sum = 0;
  int y, x;
  for (y = 1; y < H - 1; ++y)
    for (x = 0; x < W; ++x) {
      int d = 2 * luma[y * P + x] - luma[(y - 1) * P + x] - luma[(y + 1) * P + x];
      sum += d < 0 ? -d : d;
    }
  return sum / (2.0 * W * (H - 2));
}

int main(void) {
  size_t size = (size_t)H * P * 3 / 2;
  uint8_t* src = malloc(size);
  uint8_t* dst = malloc(size);
  int y, x;
  if (!src || !dst) return 1;
  for (y = 0; y < H; ++y)
    for (x = 0; x < W; ++x) {
      /* The bar is at x 200..299 in the even field and 20 pixels further in
       * the odd field: a moving object seen at two instants. */
      int shift = (y % 2) ? 20 : 0;
      int in_bar = x >= 200 + shift && x < 300 + shift && y >= 150 && y < 420;
      src[y * P + x] = (uint8_t)(in_bar ? 235 : 16 + (x + y) / 16);
    }
  memset(src + H * P, 128, (size_t)H * P / 2);
  DoubleLine_Deinterlace(src, dst, W, H, P, 1, 0);
  printf("Line doubling of a %dx%d Planar420 picture (even field kept)\n", W, H);
  printf("  mean comb energy of the interlaced picture: %6.2f\n", Combing(src));
  printf("  mean comb energy after line doubling:       %6.2f\n", Combing(dst));
  printf("  chroma block passed through unchanged:      %s\n",
         memcmp(src + H * P, dst + H * P, (size_t)H * P / 2) == 0 ? "yes" : "no");
  free(src);
  free(dst);
  return 0;
}
