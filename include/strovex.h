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

/*
 * Motion-adaptive deinterlacing of `src`, with `prev` (a neighbouring
 * picture, before or after) used only to find motion. Any nonzero 32-bit
 * `top_field` keeps the even lines (256 and -1 count as nonzero here).
 * Returns 1.
 * A motion map marks each pixel of the rebuilt lines: moving when |src -
 * prev| >= 16 on the line itself, or on both lines around it (Planar420:
 * luma only; Packed422 portable: luma or chroma of the pixel on each line;
 * Packed422 MMX/SSE2: the rule per byte, either byte). The map is then
 * eroded (4 of the 5 flags of a cross) and dilated (any of 5); its first
 * and last rows keep the raw flags, the rows next to them the eroded ones,
 * and the filters leave 1 (portable), 8 (MMX) or 16 (SSE2) columns at each
 * end unfiltered.
 * Kept lines are copied from src. Each rebuilt line keeps src's own bytes
 * where nothing moves and takes an edge-directed median where the map marks
 * motion: the pair above[x+k], below[x-k] (k = -2..2) that differs least,
 * its average clamped between above[x] and below[x]. Ties go to the first
 * of -2,-1,0,+1,+2 (portable) or 0,-1,+1,-2,+2 (MMX, SSE2). Border columns
 * of a rebuilt line are the plain vertical average: 2 pixels at each end
 * (portable), 8 bytes (MMX Planar420), 16 bytes (SSE2 Planar420), 8 pixels
 * (MMX and SSE2 Packed422). Averages: portable (a+b)/2, MMX a/2+b/2, SSE2
 * (a+b+1)/2, all rounded down. Packed422 chroma of a moving pixel: src's
 * own byte (portable); the vertical average clamped between the bytes
 * above and below (MMX, SSE2).
 * The first and last lines are copied (the last over its whole pitch on
 * the portable Planar420 and all Packed422 paths when top_field is
 * nonzero); Planar420 copies the chroma block whole, slack included. No
 * other slack byte is written.
 * Sizes: with height 2 or 3 no line is rebuilt (every line is copied); with
 * height 4 to 7 the map has one or two rows, which keep their raw flags. Width below 4 (portable): every
 * column is a border column. The MMX paths need width >= 64 and the SSE2
 * paths width >= 48: narrower pictures get the portable picture. Packed422
 * with an odd height: the one line no rule covers (line height-2 when
 * top_field is nonzero, line height-1 when it is zero) is copied from src.
 * Packed422 with height 1 writes nothing.
 * Scratch memory: the map and its filter scratch (width*height/2 bytes
 * each, 16-byte aligned on the SSE2 paths and the MMX Planar420 path) are
 * taken from the heap as one block for the call and released before it
 * returns. If the block cannot be allocated, dst receives the woven
 * picture: every line the call writes is copied from src (as if nothing
 * moved and no column were a border).
 */
STROVEX_API int32_t STROVEX_CALL DeinterlaceBasedMotion(const uint8_t* prev, const uint8_t* src, uint8_t* dst,
                                                        int32_t width, int32_t height, int32_t top_field,
                                                        int32_t pitch, int32_t packed);

/* Area-based deinterlacing: rebuilds the pixels of one field whose
 * neighbourhood shows combing. The result carries no meaning. */
STROVEX_API int32_t STROVEX_CALL AreaBasedDeinterlace(const uint8_t* src, uint8_t* dst, int32_t edge_weight,
                                                      int32_t width, int32_t height, int32_t comb_threshold,
                                                      int32_t pitch, int32_t top_field, int32_t packed);

#ifdef __cplusplus
}
#endif

#endif /* STROVEX_H */
