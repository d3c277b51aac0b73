#include "strovexpicture.h"

#include <string.h>

#include "strovex.h"

gboolean strovex_geometry_for(const GstVideoInfo* info, StrovexGeometry* g) {
  memset(g, 0, sizeof(*g));
  const int w = GST_VIDEO_INFO_WIDTH(info);
  const int h = GST_VIDEO_INFO_HEIGHT(info);
  if (w <= 0 || h <= 0 || w > STROVEX_MAX_SIZE || h > STROVEX_MAX_SIZE) return FALSE;
  g->format = GST_VIDEO_INFO_FORMAT(info);
  g->frame_width = w;
  g->frame_height = h;
  g->width = (w + 1) & ~1;
  g->pitch = g->width;
  switch (g->format) {
    case GST_VIDEO_FORMAT_I420:
    case GST_VIDEO_FORMAT_YV12:
      g->height = (h + 1) & ~1;
      g->packed = Planar420;
      g->bytes = (size_t)g->height * (size_t)g->pitch * 3 / 2;
      return TRUE;
    case GST_VIDEO_FORMAT_YUY2:
      g->height = h;
      g->packed = Packed422;
      g->bytes = (size_t)g->height * 2 * (size_t)g->pitch;
      return TRUE;
    default:
      return FALSE;
  }
}

static int plane_count(const StrovexGeometry* g) { return g->packed == Packed422 ? 1 : 3; }

/* Lines and bytes per line of the frame's plane `p`. */
static void plane_extent(const StrovexGeometry* g, int p, size_t* rows, size_t* row_bytes) {
  if (g->packed == Packed422) {
    *rows = (size_t)g->frame_height;
    *row_bytes = 2 * (size_t)g->width;
  } else if (p == 0) {
    *rows = (size_t)g->frame_height;
    *row_bytes = (size_t)g->frame_width;
  } else {
    *rows = (size_t)(g->frame_height + 1) / 2;
    *row_bytes = (size_t)(g->frame_width + 1) / 2;
  }
}

/* The mapping that holds plane `p`: one per plane when the frame was
 * mapped through a video meta, else one for the whole buffer. */
static const GstMapInfo* plane_map(const GstVideoFrame* frame, int p) {
  return frame->meta != NULL ? &frame->map[p] : &frame->map[0];
}

/* Whether `bytes` bytes from `at` lie inside `map`. */
static gboolean inside(const GstMapInfo* map, const guint8* at, size_t bytes) {
  if (map->data == NULL || at < map->data) return FALSE;
  const size_t skip = (size_t)(at - map->data);
  return skip <= map->size && bytes <= map->size - skip;
}

gboolean strovex_frame_fits(const GstVideoFrame* frame, const StrovexGeometry* g) {
  for (int p = 0; p < plane_count(g); ++p) {
    size_t rows, row_bytes;
    plane_extent(g, p, &rows, &row_bytes);
    const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(frame, p);
    if (stride < 0 || (size_t)stride < row_bytes) return FALSE;
    const size_t span = (rows - 1) * (size_t)stride + row_bytes;
    if (!inside(plane_map(frame, p), (const guint8*)GST_VIDEO_FRAME_PLANE_DATA(frame, p), span)) return FALSE;
  }
  return TRUE;
}

guint8* strovex_frame_picture(const GstVideoFrame* frame, const StrovexGeometry* g) {
  guint8* base = (guint8*)GST_VIDEO_FRAME_PLANE_DATA(frame, 0);
  const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(frame, 0);
  if (g->packed == Packed422) {
    if (stride != 2 * g->pitch) return NULL;
  } else {
    if (g->width != g->frame_width || g->height != g->frame_height || stride != g->pitch) return NULL;
    const size_t luma = (size_t)g->height * (size_t)g->pitch;
    if (GST_VIDEO_FRAME_PLANE_STRIDE(frame, 1) != g->pitch / 2 ||
        GST_VIDEO_FRAME_PLANE_STRIDE(frame, 2) != g->pitch / 2 ||
        (guint8*)GST_VIDEO_FRAME_PLANE_DATA(frame, 1) != base + luma ||
        (guint8*)GST_VIDEO_FRAME_PLANE_DATA(frame, 2) != base + luma + luma / 4)
      return NULL;
  }
  /* Planes in separate memories may lie back to back by chance; only one
   * mapping that holds the whole picture makes it one. */
  return inside(plane_map(frame, 0), base, g->bytes) ? base : NULL;
}

/* Where plane `p` of the picture starts, and its pitch. */
static size_t picture_plane(const StrovexGeometry* g, int p, size_t* pitch) {
  if (g->packed == Packed422) {
    *pitch = 2 * (size_t)g->pitch;
    return 0;
  }
  const size_t luma = (size_t)g->height * (size_t)g->pitch;
  *pitch = p == 0 ? (size_t)g->pitch : (size_t)g->pitch / 2;
  return p == 0 ? 0 : p == 1 ? luma : luma + luma / 4;
}

void strovex_frame_to_picture(const GstVideoFrame* frame, const StrovexGeometry* g, guint8* dst) {
  for (int p = 0; p < plane_count(g); ++p) {
    size_t rows, row_bytes, pitch;
    plane_extent(g, p, &rows, &row_bytes);
    guint8* out = dst + picture_plane(g, p, &pitch);
    const guint8* in = (const guint8*)GST_VIDEO_FRAME_PLANE_DATA(frame, p);
    const size_t stride = (size_t)GST_VIDEO_FRAME_PLANE_STRIDE(frame, p);
    for (size_t y = 0; y < rows; ++y) {
      memcpy(out + y * pitch, in + y * stride, row_bytes);
      /* An odd luma width: the picture's last column repeats the frame's. */
      if (row_bytes < pitch && p == 0 && g->packed == Planar420)
        out[y * pitch + row_bytes] = in[y * stride + row_bytes - 1];
    }
    /* An odd Planar420 height: the picture's last line repeats the frame's
     * (the chroma planes already have (height+1)/2 lines). */
    if (p == 0 && g->packed == Planar420 && rows < (size_t)g->height)
      memcpy(out + rows * pitch, out + (rows - 1) * pitch, pitch);
  }
}

void strovex_picture_to_frame(const guint8* src, const StrovexGeometry* g, GstVideoFrame* frame) {
  for (int p = 0; p < plane_count(g); ++p) {
    size_t rows, row_bytes, pitch;
    plane_extent(g, p, &rows, &row_bytes);
    const guint8* in = src + picture_plane(g, p, &pitch);
    guint8* out = (guint8*)GST_VIDEO_FRAME_PLANE_DATA(frame, p);
    const size_t stride = (size_t)GST_VIDEO_FRAME_PLANE_STRIDE(frame, p);
    for (size_t y = 0; y < rows; ++y) memcpy(out + y * stride, in + y * pitch, row_bytes);
  }
}
