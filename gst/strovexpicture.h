/*
 * Library pictures of video frames: the geometry the element calls the
 * library with for a stream, whether a mapped frame already is such a
 * picture, and the copies between frames and pictures when it is not.
 *
 * The element always calls the library with pitch = width, so that a frame
 * gets the same code path, and so the same output, whatever the memory
 * layout of the buffer that carries it:
 *   I420, YV12  Planar420, width and height rounded up to even (an odd last
 *               column or line is repeated into the copy), pitch = width.
 *               The picture's chroma planes are the frame's planes 1 and 2
 *               in that order, as they lie in memory (U, V in I420; V, U in
 *               YV12): the library treats both chroma planes alike.
 *   YUY2        Packed422, width rounded up to even (the frame's last
 *               macropixel is whole in memory), pitch = width.
 */
#ifndef STROVEX_GST_PICTURE_H
#define STROVEX_GST_PICTURE_H

#include <gst/video/video.h>
#include <stddef.h>
#include <stdint.h>

G_BEGIN_DECLS

/* The largest width and height taken: keeps every offset of a picture
 * within the library's 32-bit arithmetic. */
#define STROVEX_MAX_SIZE 16384

typedef struct {
  int32_t width;  /* library width (bytes of luma, or pixels in Packed422) */
  int32_t height; /* library height */
  int32_t pitch;  /* = width */
  int32_t packed; /* the library's `packed` argument */
  size_t bytes;   /* size of the whole picture */
  /* The frame the picture stands for. */
  GstVideoFormat format;
  int frame_width;
  int frame_height;
} StrovexGeometry;

/* The picture geometry for frames of `info`; FALSE for a format the
 * element does not take. */
gboolean strovex_geometry_for(const GstVideoInfo *info, StrovexGeometry *g);

/* Whether every plane of the mapped `frame` lies inside the memory mapped
 * for it. A video meta can describe planes that do not; such a buffer is
 * too small for its frame. */
gboolean strovex_frame_fits(const GstVideoFrame *frame, const StrovexGeometry *g);

/* The address of the library picture that `frame` is in memory (one
 * mapping, the picture's plane offsets and pitch), or NULL when its layout
 * differs and it has to be copied. The frame must fit (above). */
guint8 *strovex_frame_picture(const GstVideoFrame *frame, const StrovexGeometry *g);

/* Copies `frame` into the picture `dst` of geometry `g` (g->bytes bytes),
 * repeating an odd last column and line where the picture is larger. */
void strovex_frame_to_picture(const GstVideoFrame *frame, const StrovexGeometry *g, guint8 *dst);

/* Copies the part of picture `src` that `frame` shows into `frame`. */
void strovex_picture_to_frame(const guint8 *src, const StrovexGeometry *g, GstVideoFrame *frame);

G_END_DECLS

#endif
