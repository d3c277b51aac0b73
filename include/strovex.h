/*
 * Strovex: deinterlacing and picture-repair routines for uncompressed YUV
 * pictures.
 *
 * Every function takes plain arguments, each in one 32-bit slot, uses the C
 * calling convention and keeps no state between calls. Each chooses one of
 * six variants per call: the picture layout from the low byte of `packed`,
 * then the code path from the processor (detected once when the library is
 * loaded) and the values of `width` and `pitch`:
 *   SSE2      when the processor has SSE2 and both are multiples of 16,
 *   MMX       otherwise when it has MMX and both are multiples of 8,
 *   portable  otherwise.
 * The paths rebuild the same lines but round averages differently; each
 * function below says what its paths produce.
 *
 * Picture layouts (PictureLayout)
 *   Planar420 (low byte of `packed` zero): `width` and `pitch` count bytes of
 *     the luma plane. Luma line y starts at y*pitch; L = height*pitch. The
 *     two chroma planes follow as one block of L/2 bytes: plane one at L,
 *     plane two at 5L/4, each height/2 lines of pitch/2 bytes holding
 *     width/2 samples. The picture is 3L/2 bytes.
 *   Packed422 (low byte nonzero): `width` and `pitch` count pixels of two
 *     bytes (Y U Y V ...). Line y starts at byte y*2*pitch and holds
 *     2*width picture bytes. The picture is height*2*pitch bytes.
 * Bytes of a line beyond its picture bytes are slack bytes. Input buffers
 * must hold the whole picture, slack bytes of the last line included.
 *
 * Fields: the even lines form one field, the odd lines the other. A nonzero
 * `top_field` keeps the even lines and rebuilds the odd ones; zero keeps the
 * odd lines. Unless a function says otherwise only the low byte of
 * `top_field` is examined (so 256 counts as zero and 0x101 as nonzero).
 *
 * Argument rules. The functions validate nothing and report no error, but
 * none of them ever reads or writes a byte outside the buffers described
 * above, whatever the arguments:
 *   - A call with width <= 0, height <= 0 or pitch < width (pitch <= 0 in
 *     either case) does nothing: no byte of any buffer is read or written.
 *   - Planar420 needs an even pitch and an even height; a call with an odd
 *     pitch or an odd height in Planar420 does nothing.
 *   - Buffers need no particular alignment on any path: a call that takes
 *     the SSE2 path on buffers that do not start on 16-byte boundaries gives
 *     the same picture as on aligned buffers.
 * Each function lists the further sizes it leaves undefined and what it
 * produces for them.
 *
 * Thread safety: calls on distinct output buffers may run concurrently from
 * any number of threads, as long as no call writes a buffer another reads.
 */
#ifndef STROVEX_H
#define STROVEX_H

#include <stdint.h>

#if defined(_WIN32)
#  if defined(STROVEX_BUILDING_LIBRARY)
#    define STROVEX_API __declspec(dllexport)
#  else
#    define STROVEX_API __declspec(dllimport)
#  endif
#  define STROVEX_CALL __cdecl
#else
#  if defined(STROVEX_BUILDING_LIBRARY)
#    define STROVEX_API __attribute__((visibility("default")))
#  else
#    define STROVEX_API
#  endif
#  define STROVEX_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The two picture layouts, as selected by the low byte of `packed`. */
typedef enum PictureLayout {
  Planar420 = 0,
  Packed422 = 1
} PictureLayout;

/*
 * Line doubling. Keeps the lines of the field named by `top_field` and
 * rebuilds each line of the other field as the average of the kept lines
 * above and below; a rebuilt line at the top or bottom edge is a copy of its
 * one kept neighbour. Planar420 deinterlaces the luma plane and copies the
 * chroma block whole; Packed422 treats every byte of a line alike.
 * Averages: portable (a+b)/2 rounded down, MMX a/2+b/2 (each rounded down),
 * SSE2 (a+b+1)/2 rounded down. Copied lines get their picture bytes only;
 * the vector paths write averaged lines over their whole pitch, slack
 * included, the portable path writes no slack byte.
 * Needs height >= 2. With an odd height (Packed422; an odd height in
 * Planar420 does nothing, see above) the same rule covers every line: kept
 * lines are copied, a rebuilt line with kept lines on both sides is their
 * average, and a rebuilt line at the top or bottom edge copies its one kept
 * neighbour. So with `top_field` nonzero the last line (a kept line) is a
 * copy of itself and line height-2 is averaged; with it zero the last line
 * is a copy of line height-2.
 * A call with height < 2 writes nothing. The result carries no meaning.
 */
STROVEX_API int32_t STROVEX_CALL DoubleLine_Deinterlace(const uint8_t* src, uint8_t* dst, int32_t width,
                                                        int32_t height, int32_t pitch, int32_t top_field,
                                                        int32_t packed);

/* Vertical blending with weights 1/4, 1/2, 1/4; returns 1. */
STROVEX_API int32_t STROVEX_CALL Blending_Deinterlace(const uint8_t* src, uint8_t* dst, int32_t width,
                                                      int32_t height, int32_t pitch, int32_t top_field,
                                                      int32_t packed);

/* Six-tap field interpolation with an agreement test; returns 1. `src` and
 * `dst` may be the same buffer. */
STROVEX_API int32_t STROVEX_CALL Simple_Deinterlace(const uint8_t* src, uint8_t* dst, int32_t width,
                                                    int32_t height, int32_t pitch, int32_t top_field,
                                                    int32_t packed);

/* Rebuilds chroma lines of a picture already in `dst` (normally `src` ==
 * `dst`) from the reference lines of the field `top_field` names; luma is
 * never changed. Returns 1. */
STROVEX_API int32_t STROVEX_CALL ChromaCorrection(const uint8_t* src, uint8_t* dst, int32_t width,
                                                  int32_t height, int32_t pitch, int32_t top_field,
                                                  int32_t packed);

/* Motion-adaptive deinterlacing of `src`, with `prev` (a neighbouring
 * picture) used only to find motion. Any nonzero `top_field` counts as
 * nonzero. Returns 1. */
STROVEX_API int32_t STROVEX_CALL DeinterlaceBasedMotion(const uint8_t* prev, const uint8_t* src, uint8_t* dst,
                                                        int32_t width, int32_t height, int32_t top_field,
                                                        int32_t pitch, int32_t packed);

/*
 * Area-based deinterlacing: rebuilds only the pixels of one field whose
 * neighbourhood shows combing. Only the low byte of `top_field` counts; the
 * field it names is kept, the other one is tested. The result carries no
 * meaning (it is 0).
 *
 * Portable paths. Every pixel x of line y gets a comb score from its luma
 * and that of the lines above and below (line 0 uses line 1 for both, the
 * last line uses line height-2 for both):
 *   s = (up - cur) * (down - cur) - (((up - down)^2 * edge_weight^2) >> 12)
 * and a pixel of the rebuilt field is combed when
 * s(y-1) + 2*s(y) + s(y+1) > comb_threshold (s outside the picture is 0).
 * A combed pixel with 3 <= x <= width-4 and 1 <= y <= height-3 becomes the
 * median of the pixels above and below and the average of the best-matching
 * pair along the directions 0, -2, -1, +1, +2 (a later direction wins only
 * with a strictly lower cost); any other combed pixel becomes the average
 * of its (mirrored) neighbours above and below. Averages round down.
 * Planar420 copies the whole picture first (chroma and slack included) and
 * rebuilds luma only. Packed422 writes the 2*width picture bytes of each
 * line and no slack byte: a combed even pixel also averages its pair's U
 * and V from the lines above and below (mirrored as luma is on the first
 * and last line); the pair's V is then put back to the source value unless
 * the odd pixel is combed too. A combed odd pixel alone changes no chroma.
 * Scores are exact for every edge_weight: beyond |edge_weight| 181, where a
 * 32-bit score would overflow, the result is that of exact integer
 * arithmetic.
 *
 * Vector paths (MMX: 8-byte groups, averages a/2+b/2; SSE2: 16-byte groups,
 * averages (a+b+1)/2) process whole lines up to `pitch`, slack included,
 * and copy the whole picture (Planar420 chroma included). Tested are the
 * height/2-2 lines 3, 5, 7, ... (even lines kept) or 2, 4, 6, ... (odd lines
 * kept). Their comb scores use halved samples in 16-bit lanes: the edge term
 * is the low 16 bits of (difference)^2 * edge_weight shifted right by 5,
 * and the smoothed score s(y) + s(y-1)/2 + s(y+1)/2 (halves rounded down)
 * is compared with comb_threshold. The first and last group of a tested
 * line are always averaged. Elsewhere a direction replaces the current best
 * only when it lowers the best cost by 1 to 127; MMX tries -1, +1, +2, -2,
 * SSE2 +1, -1, -2, +2, and SSE2 lowers the best cost to every smaller cost
 * it meets. In Packed422 only luma is tested, and the U and V of a pair are
 * rebuilt, as the average of the chroma above and below (bounded by those
 * two values), when either pixel of the pair is. Fixed rules: with the even
 * lines kept, line 1 is the average of lines 0 and 2, and SSE2 copies line
 * height-2 over the last line (with an odd height, Packed422 only, that last
 * line belongs to the kept field and is replaced all the same); with the odd
 * lines kept, line 2*(height/2)-2 is the average of its neighbours, and SSE2
 * copies line 1 over line 0. Lines that no rule names keep the source.
 *
 * Outside the vector paths' ranges a vector call gives the portable
 * picture: fewer than 4 lines, lines of fewer than three groups (in bytes),
 * comb_threshold outside 0..32767, edge_weight outside 0..65535. A Packed422
 * picture of one line is copied unchanged. With an odd width in Packed422
 * the last pixel has no V byte in the picture, and none is written.
 */
STROVEX_API int32_t STROVEX_CALL AreaBasedDeinterlace(const uint8_t* src, uint8_t* dst, int32_t edge_weight,
                                                      int32_t width, int32_t height, int32_t comb_threshold,
                                                      int32_t pitch, int32_t top_field, int32_t packed);

#ifdef __cplusplus
}
#endif

#endif /* STROVEX_H */
