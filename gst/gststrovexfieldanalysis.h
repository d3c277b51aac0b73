/*
 * strovexfieldanalysis: marks the buffers of a raw video stream with what
 * the Strovex field analysis (strovex_analysis.h) finds in the pictures,
 * for any deinterlacer downstream.
 */
#ifndef STROVEX_GST_FIELD_ANALYSIS_H
#define STROVEX_GST_FIELD_ANALYSIS_H

#include <gst/gst.h>

G_BEGIN_DECLS

#define GST_TYPE_STROVEX_FIELD_ANALYSIS (gst_strovex_field_analysis_get_type())
G_DECLARE_FINAL_TYPE(GstStrovexFieldAnalysis, gst_strovex_field_analysis, GST, STROVEX_FIELD_ANALYSIS, GstElement)

G_END_DECLS

#endif
