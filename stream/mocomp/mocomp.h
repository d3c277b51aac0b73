// Motion-compensated deinterlacing ("mocomp"): the stream library's own
// method. It keeps one field of a frame and rebuilds the lines of the other
// field at the kept field's instant from four sources:
//   - the kept field itself, along edges (directional interpolation);
//   - the other field just before and just after that instant (the fields
//     at t-1 and t+1), displaced along a motion vector;
//   - the kept field's parity in the frames before and after (t-2, t+2),
//     which measure the motion and how far the displaced fields can be
//     trusted.
// Motion is one vector per block of the kept field, found by matching the
// block against the same-parity fields of the previous and next frames
// with the vector and its opposite (constant motion over the four fields).
// Each missing sample is the directional interpolation (with the vertical
// detail both temporal fields agree on), clamped to a temporal value plus
// or minus the disagreement of its sources: the motion-compensated one, or
// per sample the zero vector's, or one side's alone where the other is
// covered, whichever is much better trusted. docs/DESIGN.md gives the
// reasoning and the measurements.
//
// Every row of the kernels below gives the bytes of the portable row.
#ifndef STROVEX_STREAM_MOCOMP_MOCOMP_H
#define STROVEX_STREAM_MOCOMP_MOCOMP_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "core/levels.h"

namespace strovex_stream {

// ---------------------------------------------------------------- kernels

// The sources of one run of missing samples x0..x1-1 on one line, all with
// one motion vector. Pointers are at column 0 of their lines (already
// displaced horizontally by the vector where the name says so).
//   c3, c1, e1, e3: kept lines y-3, y-1, y+1, y+3 (undisplaced). The
//     directional part reads c1 and e1 at x-3..x+3, clamped to 0..width-1.
//   f[0..3]: forward temporal value avg(avg(f0, f1), avg(f2, f3)) at x
//     (f0/f1 the half-pixel pair of one line, f2/f3 of the second line of
//     a half-line position; equal pointers where the position is whole).
//   b[0..3]: the same, backward.
//   fu, bu, fd, bd: the same for the missing lines y-2 and y+2.
//   nc, ne, pc, pe: the next frame's and the previous frame's kept-parity
//     lines matching c1 and e1 along the vector.
//   zf, zb, znc, zne, zpc, zpe: lines y of the fields at t+1 and t-1 and
//     the lines nc, ne, pc, pe at the zero vector, read where `moved` is
//     nonzero. With `moved` zero the vector is zero: of each set of four
//     only the first pointer is read (all four are one line), and the
//     zero-vector sources are the vector's own.
//   sides: nonzero where the frames before and after are frames of their
//     own, so that a value taken from one side only can be trusted.
// With temporal zero only c3, c1, e1 and e3 are read (spatial only).
struct MissingRun {
  const uint8_t* c3;
  const uint8_t* c1;
  const uint8_t* e1;
  const uint8_t* e3;
  const uint8_t* f[4];
  const uint8_t* b[4];
  const uint8_t* fu[4];
  const uint8_t* bu[4];
  const uint8_t* fd[4];
  const uint8_t* bd[4];
  const uint8_t* nc;
  const uint8_t* ne;
  const uint8_t* pc;
  const uint8_t* pe;
  const uint8_t* zf;
  const uint8_t* zb;
  const uint8_t* znc;
  const uint8_t* zne;
  const uint8_t* zpc;
  const uint8_t* zpe;
  int32_t temporal;
  int32_t moved;
  int32_t sides;
};

// Thresholds of the choice between the temporal values of a sample (see
// MissingRunPortable): the zero vector's value replaces the vector's where
// kZeroWeight times its spread is below the vector's spread; a one-sided
// value at the zero vector replaces it where kSideWeight times its spread
// is below both the spread and kSideLimit, and the other side's spread
// exceeds that by more than kSideMargin (the other side is covered or
// uncovered by something moving).
constexpr int32_t kZeroWeight = 4;
constexpr int32_t kSideWeight = 4;
constexpr int32_t kSideLimit = 16;
constexpr int32_t kSideMargin = 48;
// The share of the temporal fields' vertical detail added to the spatial
// value: 1 / 2^kDetailShift.
constexpr int32_t kDetailShift = 2;

// Writes out[x0..x1-1]. Reads the temporal pointers at x0..x1-1 only.
typedef void (*MissingRunFn)(const MissingRun& r, int32_t x0, int32_t x1, int32_t width, uint8_t* out);

void MissingRunPortable(const MissingRun& r, int32_t x0, int32_t x1, int32_t width, uint8_t* out);
#if STROVEX_STREAM_X86
void MissingRunSse2(const MissingRun& r, int32_t x0, int32_t x1, int32_t width, uint8_t* out);
void MissingRunAvx2(const MissingRun& r, int32_t x0, int32_t x1, int32_t width, uint8_t* out);
#endif
extern const KernelRow<MissingRunFn> kMissingRunRows[];
extern const size_t kMissingRunRowCount;

// Sum of absolute differences of a block 16 samples wide and `rows` lines
// high.
typedef uint32_t (*BlockSadFn)(const uint8_t* a, ptrdiff_t a_pitch, const uint8_t* b, ptrdiff_t b_pitch, int32_t rows);

uint32_t BlockSadPortable(const uint8_t* a, ptrdiff_t a_pitch, const uint8_t* b, ptrdiff_t b_pitch, int32_t rows);
#if STROVEX_STREAM_X86
uint32_t BlockSadSse2(const uint8_t* a, ptrdiff_t a_pitch, const uint8_t* b, ptrdiff_t b_pitch, int32_t rows);
uint32_t BlockSadAvx2(const uint8_t* a, ptrdiff_t a_pitch, const uint8_t* b, ptrdiff_t b_pitch, int32_t rows);
#endif
extern const KernelRow<BlockSadFn> kBlockSadRows[];
extern const size_t kBlockSadRowCount;

// The kernel rows one call uses (tests pick them; null: the best runnable).
struct MocompRows {
  MissingRunFn run = nullptr;
  BlockSadFn sad = nullptr;
};

// ----------------------------------------------------------------- planes

// Block size of the motion search on a luma field, and the search range
// (field samples and field lines).
constexpr int32_t kBlockWidth = 16;
constexpr int32_t kBlockLines = 8;
constexpr int32_t kRangeX = 32;
constexpr int32_t kRangeY = 16;
// Cost of a vector: the two block SADs plus kVectorCost per unit of
// |vx| + |vy|, which keeps still and flat blocks at the zero vector.
constexpr uint32_t kVectorCost = 48;

struct Vector {
  int32_t x;
  int32_t y;
};

// One vector per block of a field: `columns` x `rows` blocks.
struct VectorField {
  int32_t columns = 0;
  int32_t rows = 0;
  int32_t block_width = kBlockWidth;
  int32_t block_lines = kBlockLines;
  std::vector<Vector> v;
};

// A plane of a frame: `width` samples of `rows` lines, line y at
// data + y * pitch.
struct Plane {
  const uint8_t* data;
  ptrdiff_t pitch;
};

// The frames around the kept field, as planes of the same geometry.
//   cur: the frame whose field of parity `kept` (0: even lines) is kept;
//   before/after: the frames holding the other field at t-1 and t+1;
//   prev/next: the frames holding the kept parity at t-2 and t+2.
// Null before/after/prev/next: none (see MocompPicture for how a picture
// fills them in).
// `sides`: prev and next are frames of their own (not one standing for
// both). `lone`: where only one of them is a frame of its own, -1 for next
// alone, 1 for prev alone (0 otherwise); the sources of the missing side
// are then those of the other (the same displacement, one side only).
// `lone_field`: the field at t-1 (-1) or t+1 (1) is missing too (it would
// be the other frame's), 0 where both are given.
struct PlaneSet {
  Plane cur, before, after, prev, next;
  int32_t width;
  int32_t rows;
  int32_t kept;
  int32_t sides;
  int32_t lone = 0;
  int32_t lone_field = 0;
};

// Finds the vectors of the kept field of a luma plane (prev and next both
// present), block by block in raster order: the best of the zero vector
// and the vectors of the blocks left, above and above right, refined by
// steps of one sample while the cost falls.
void EstimateMotion(const PlaneSet& s, VectorField* field, BlockSadFn sad);

// The vectors of a chroma plane from those of the luma plane: halved
// horizontally (and vertically for 4:2:0, `halve_y`), rounded down.
void ScaleVectors(const VectorField& luma, bool halve_y, VectorField* chroma);

// Copies the kept lines and rebuilds the others into dst (same geometry as
// the planes, its own pitch). `vectors` may be empty (all zero); with no
// temporal sources the rebuilt lines are spatial only.
void RebuildPlane(const PlaneSet& s, const VectorField& vectors, uint8_t* dst, ptrdiff_t dst_pitch, MissingRunFn run);

// --------------------------------------------------------------- pictures

// Working memory of a stream's calls (reused between pictures).
struct MocompScratch {
  VectorField luma;
  VectorField chroma;
  std::vector<uint8_t> unpacked;  // Packed422: the five frames as planes, and dst
};

// One picture in a layout of strovex.h (packed zero: Planar420, luma
// `width` x `height` with pitch `pitch` bytes, chroma planes after it;
// nonzero: Packed422, `width` pixels of 2 bytes a line, pitch in pixels).
// `top_field` nonzero keeps the even lines; `first` nonzero says the kept
// field is the earlier of the frame's two (so the other field of `cur` is
// at t+1; otherwise at t-1). `prev` and `next` are the frames before and
// after `cur` (null where there is none: at the start, the end, or after a
// cut the caller knows of). With only one of them, the vectors are
// matched against it alone and the missing side's sources are its own;
// with neither, the rebuilt lines are spatial only.
// Writes every picture byte of dst (lines' slack beyond the picture bytes
// untouched). Returns false, writing nothing, where the geometry is not
// taken: width or height below 1, pitch below width, a Planar420 picture
// of odd width, height or pitch.
bool MocompPicture(const uint8_t* prev, const uint8_t* cur, const uint8_t* next, uint8_t* dst, int32_t width,
                   int32_t height, int32_t pitch, int32_t top_field, int32_t first, int32_t packed,
                   MocompScratch* scratch, const MocompRows& rows = MocompRows());

}  // namespace strovex_stream

#endif
