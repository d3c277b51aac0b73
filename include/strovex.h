/*
 * Strovex: deinterlacing and picture-repair routines for uncompressed YUV
 * pictures.
 *
 * Every function takes plain arguments (32-bit integers and pointers; on a
 * 32-bit build each in one 32-bit stack slot), uses the C calling convention
 * of the platform (cdecl on 32-bit x86, the one 64-bit convention of the
 * system elsewhere) and keeps no state between calls. Each chooses one of
 * six variants per call: the picture layout from the low byte of `packed`,
 * then the code path from the processor (detected once when the library is
 * loaded) and the values of `width` and `pitch`:
 *   SSE2      when the processor has SSE2 and both are multiples of 16,
 *   MMX       otherwise when it has MMX and both are multiples of 8,
 *   portable  otherwise.
 * The paths rebuild the same lines but round averages differently; each
 * function below says what its paths produce.
 * On a processor that is not x86 (for example 64-bit Arm) the library has
 * only its portable code: every call takes the portable path, whatever
 * `width` and `pitch` are, and loading the library shows no warning.
 *
 * AVX2: where a function has an implementation of its SSE2 path with 256-bit
 * registers, it runs instead of the SSE2 one on processors with AVX2 whose
 * operating system saves the YMM registers, and writes exactly the same
 * bytes (slack bytes included) for every argument and buffer address. The
 * environment variable STROVEX_NO_AVX2, read once when the library is
 * loaded, turns these implementations off when it holds any value but the
 * empty string and "0" (normally STROVEX_NO_AVX2=1); the SSE2 ones then run.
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
#if defined(STROVEX_BUILDING_LIBRARY)
#define STROVEX_API __declspec(dllexport)
#else
#define STROVEX_API __declspec(dllimport)
#endif
#define STROVEX_CALL __cdecl
#else
#if defined(STROVEX_BUILDING_LIBRARY)
#define STROVEX_API __attribute__((visibility("default")))
#else
#define STROVEX_API
#endif
#define STROVEX_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The two picture layouts, as selected by the low byte of `packed`. */
typedef enum PictureLayout { Planar420 = 0, Packed422 = 1 } PictureLayout;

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
STROVEX_API int32_t STROVEX_CALL DoubleLine_Deinterlace(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                                                        int32_t pitch, int32_t top_field, int32_t packed);

/*
 * Vertical blending. Every interior line of each plane (the Planar420 luma
 * plane and each chroma plane on its own lines, or the whole Packed422
 * picture) becomes the blend of the source lines above (a), itself (c) and
 * below (b), byte by byte; the first and last line of every plane are
 * copied whole, slack bytes included. Only `src` is read, so `src` and
 * `dst` must be separate buffers. `top_field` is ignored. Returns 1.
 * Blends: portable (a+2c+b)/4; MMX a/4 + c/2 + b/4 (each rounded down);
 * SSE2 (c + m + 1)/2 with m = (a+b+1)/2 on luma and Packed422, and the MMX
 * formula on the Planar420 chroma planes.
 * Bytes of an interior line written: the picture bytes on the portable path
 * and on every Packed422 path; the whole line, slack included, on the vector
 * Planar420 paths (the MMX chroma lines end in a group of 4 bytes when the
 * chroma pitch is not a multiple of 8).
 * A plane of 1 or 2 lines is only copied: a Packed422 picture of height 1
 * or 2, and the chroma planes of a Planar420 picture of height 2 or 4.
 * As for every function, a Planar420 call with an odd height or pitch and a
 * call with width <= 0, height <= 0 or pitch < width read and write nothing.
 */
STROVEX_API int32_t STROVEX_CALL Blending_Deinterlace(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                                                      int32_t pitch, int32_t top_field, int32_t packed);

/*
 * Six-tap field interpolation. Keeps the lines of the field named by the low
 * byte of `top_field` and rebuilds each missing line r of the other field
 * pixel by pixel: from the kept samples a1, a3, a5 in lines r-1, r-3, r-5 and
 * b1, b3, b5 in lines r+1, r+3, r+5,
 *   S = 36(a1+b1) - 5(a3+b3) + (a5+b5),  c = S/64 rounded down, clamped to
 *   0..255,  T = (1280 - 5m)/64 rounded down with m = min(c, 255-c)
 * (T is 20 at c = 0 and 255, 10 for 116 <= c <= 139). The line's own (woven)
 * value o stays where |c - o| < T, strictly; elsewhere the output is c. In
 * Packed422 the luma byte decides for the pixel: where it stays the chroma
 * byte stays too, elsewhere the chroma byte is the average of the chroma of
 * lines r-1 and r+1 rounded down. Planar420 passes its chroma block through
 * unchanged. Every path computes the same value per pixel; they differ in
 * which lines they rebuild and which bytes they write:
 *   portable, Planar420: lines 0..4 and height-5..height-1 (whole pitch) and
 *     the chroma block are copied; in lines 5..height-6 kept lines are copied
 *     and missing lines rebuilt (picture bytes only, no slack byte written).
 *   portable, Packed422: in lines 0..4 and height-5..height-1 a kept line is
 *     copied and a missing line is a copy of the kept line above it
 *     (`top_field` nonzero) or below it (zero); lines 5..height-6 as in
 *     Planar420. No slack byte is written.
 *   MMX and SSE2: the band lines r0, r0+2, ..., n lines with
 *     n = (height-10)/2 rounded down and r0 = 5 (`top_field` nonzero) or 6
 *     (zero), are rebuilt. Planar420 copies the whole picture, slack bytes
 *     included, and then rebuilds the band lines, over the whole pitch on
 *     MMX and over the picture bytes on SSE2. Packed422 treats lines 0..5
 *     and height-6..height-1 as the portable path treats its five-line
 *     margins, then rebuilds each band line over its whole pitch (slack bytes
 *     included) and copies the kept line below it.
 * With an even height all paths give the same picture bytes. With an odd
 * height (Packed422) and `top_field` nonzero the vector paths do not rebuild
 * line height-6: it is a copy of the line above it.
 * `src` and `dst` may be the same buffer; the result is the picture that
 * separate buffers give, on every path. Otherwise they must not overlap.
 * Small pictures: without a band (height <= 10 portable, height <= 11 on the
 * MMX and SSE2 paths) Planar420 gives a copy of `src`, and Packed422 only
 * its margin treatment, which in a picture of fewer than five (portable) or
 * six (MMX, SSE2) lines covers every line there is. A missing last line
 * (odd height, `top_field` zero) has no kept line below it and is a copy of
 * the kept line above it; the one line of a picture of height 1 with
 * `top_field` zero keeps its content.
 * Returns 1, also for calls that do nothing.
 */
STROVEX_API int32_t STROVEX_CALL Simple_Deinterlace(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                                                    int32_t pitch, int32_t top_field, int32_t packed);

/*
 * Chroma correction. Rebuilds chroma lines of a picture that is already in
 * `dst` (normally `src` == `dst`; otherwise copy `src` into `dst` first)
 * from the reference lines of the field `top_field` names, read from `src`.
 * Luma is never changed; every byte not rebuilt keeps what `dst` held,
 * except the first and last line of each chroma plane, which the vector
 * Planar420 paths copy from `src`. A nonzero low byte of `top_field` makes
 * the even chroma lines (Planar420) or the lines 0, 4, 8, ... (Packed422)
 * the reference lines; zero the odd lines or the lines 3, 7, 11, ....
 * This holds on every path: the portable Planar420 path, too, reads any
 * nonzero low byte (2, 255, ...) as 1. Returns 1.
 * Planar420, each plane on its own: a rebuilt line is the average of the
 * chroma lines above and below. Portable: (a+b)/2 rounded down over the
 * chroma width, lines 1 or 2 (step 2) up to height/2 - 2. MMX a/2 + b/2,
 * SSE2 (a+b+1)/2, over the whole chroma pitch, height/4 - 1 lines per plane
 * from line 1 (or 2 when `top_field` is zero); the last block of a line
 * covers what remains of the chroma pitch and never reaches the next line.
 * Packed422: a chroma byte t lines (1..3) below reference line A, with B the
 * next reference line. Portable: ((4-t)*A + t*B)/4 on the picture's chroma
 * bytes of lines up to height - 5. MMX and SSE2: with a1 = A/2, a2 = A/4,
 * b2 = B/4, the values a1+a2+b2, a1+2*b2 and a1-a2+3*b2, for height/4 - 1
 * groups of three lines, each over its whole 2*pitch bytes (slack included)
 * with the luma bytes written back unchanged.
 * Heights below a path's minimum rebuild nothing: portable Planar420 needs
 * height >= 6 (`top_field` nonzero) or 8 (zero), Packed422 portable 6 or 9,
 * the vector paths 8; the vector Planar420 paths still copy the first and
 * last chroma lines, for every height from 2.
 * A Planar420 call with an odd height or pitch, and a call with width <= 0,
 * height <= 0 or pitch < width, reads and writes nothing.
 */
STROVEX_API int32_t STROVEX_CALL ChromaCorrection(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                                                  int32_t pitch, int32_t top_field, int32_t packed);

/*
 * Motion-adaptive deinterlacing of `src`, with `prev` (a neighbouring
 * picture, before or after) used only to find motion. Any nonzero 32-bit
 * `top_field` keeps the even lines (256 and -1 count as nonzero here).
 * `dst` must not overlap `src` or `prev`. Returns 1.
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
 * AVX2: both SSE2 pictures (map, filters and rebuilt lines) have AVX2
 * implementations (see the top of this header); they take the same
 * scratch block and give the same bytes.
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
                                                        int32_t width, int32_t height, int32_t top_field, int32_t pitch,
                                                        int32_t packed);

/*
 * Area-based deinterlacing: rebuilds only the pixels of one field whose
 * neighbourhood shows combing. Only the low byte of `top_field` counts; the
 * field it names is kept, the other one is tested. `dst` is a separate
 * buffer that does not overlap `src`. The result carries no meaning (it is
 * 0).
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
 * height-2 over the last line when the height is even (with an odd height,
 * Packed422 only, the last line belongs to the kept field and, like every
 * kept line, passes through unchanged on every path); with the odd
 * lines kept, line 2*(height/2)-2 is the average of its neighbours, and SSE2
 * copies line 1 over line 0. Lines that no rule names keep the source.
 *
 * Outside the vector paths' ranges a vector call gives the portable
 * picture: fewer than 4 lines, lines of fewer than three groups (in bytes),
 * comb_threshold outside 0..32767, edge_weight outside 0..65535. A Packed422
 * picture of one line is copied unchanged. With an odd width in Packed422
 * the last pixel has no V byte in the picture, and none is written.
 * AVX2: both SSE2 pictures have AVX2 implementations (see the top of this
 * header).
 */
STROVEX_API int32_t STROVEX_CALL AreaBasedDeinterlace(const uint8_t* src, uint8_t* dst, int32_t edge_weight,
                                                      int32_t width, int32_t height, int32_t comb_threshold,
                                                      int32_t pitch, int32_t top_field, int32_t packed);

#ifdef __cplusplus
}
#endif

#endif /* STROVEX_H */
