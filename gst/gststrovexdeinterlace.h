/*
 * strovexdeinterlace: deinterlaces raw video in the pipeline's own process
 * with the Strovex stream library (strovex_stream.h).
 */
#ifndef STROVEX_GST_DEINTERLACE_H
#define STROVEX_GST_DEINTERLACE_H

#include <gst/gst.h>

G_BEGIN_DECLS

#define GST_TYPE_STROVEX_DEINTERLACE (gst_strovex_deinterlace_get_type())
G_DECLARE_FINAL_TYPE(GstStrovexDeinterlace, gst_strovex_deinterlace, GST, STROVEX_DEINTERLACE, GstElement)

/* The values of `method` are the indices of the stream library's method
 * table; those of `chroma-fix` its StrovexStreamChroma. */

typedef enum {
  GST_STROVEX_FIELDS_ALL,
  GST_STROVEX_FIELDS_TOP,
  GST_STROVEX_FIELDS_BOTTOM,
  GST_STROVEX_FIELDS_AUTO
} GstStrovexFields;

typedef enum { GST_STROVEX_ORDER_AUTO, GST_STROVEX_ORDER_TFF, GST_STROVEX_ORDER_BFF } GstStrovexFieldOrder;

typedef enum { GST_STROVEX_MODE_AUTO, GST_STROVEX_MODE_INTERLACED, GST_STROVEX_MODE_DISABLED } GstStrovexMode;

G_END_DECLS

#endif
