/*
 * strovexdeinterlace: deinterlaces raw video in the pipeline's own process
 * with the Strovex stream library (strovex_stream.h).
 */
#ifndef STROVEX_GST_DEINTERLACE_H
#define STROVEX_GST_DEINTERLACE_H

#include <gst/gst.h>

/* Declares the element's GObject type and the enums for its deinterlacing settings, with C linkage
   for C++ callers. */
G_BEGIN_DECLS

#define GST_TYPE_STROVEX_DEINTERLACE (gst_strovex_deinterlace_get_type())
G_DECLARE_FINAL_TYPE(GstStrovexDeinterlace, gst_strovex_deinterlace, GST, STROVEX_DEINTERLACE, GstElement)

/* The values of `method` are the indices of the stream library's method
 * table; those of `chroma-fix` its StrovexStreamChroma. */

typedef enum {
  /* Two output frames per input: 25/1 becomes 50/1. */
  GST_STROVEX_FIELDS_ALL,
  GST_STROVEX_FIELDS_TOP,
  GST_STROVEX_FIELDS_BOTTOM,
  GST_STROVEX_FIELDS_AUTO
} GstStrovexFields;

/* DETECT: from the stream library's field analysis (the pictures), the
 * tag where they do not tell; the tag is the caps' field-order or the
 * buffer's TFF flag, none on progressive caps or without either. */
typedef enum {
  GST_STROVEX_ORDER_AUTO,
  GST_STROVEX_ORDER_TFF,
  GST_STROVEX_ORDER_BFF,
  GST_STROVEX_ORDER_DETECT
} GstStrovexFieldOrder;

/* DETECT: the frames the field analysis finds combed, whatever the caps
 * and flags; the others pass (one frame of latency). */
typedef enum {
  GST_STROVEX_MODE_AUTO,
  GST_STROVEX_MODE_INTERLACED,
  GST_STROVEX_MODE_DISABLED,
  GST_STROVEX_MODE_DETECT
} GstStrovexMode;

G_END_DECLS

#endif
