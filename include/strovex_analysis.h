/* The field analysis of the stream library: which frames of a stream are
 * combed, their field order, repeated fields and cadence, from the
 * pictures themselves rather than from the stream's tags.
 *
 * An analyzer takes the frames of one stream in order and gives one result
 * per frame, in order: the result of frame k is ready once frame k+1 was
 * pushed (one frame of latency), and strovex_analyzer_flush() gives the
 * last one. Only the luma is read. An analyzer is used by one thread at a
 * time; different analyzers are independent. */
#ifndef STROVEX_ANALYSIS_H
#define STROVEX_ANALYSIS_H

#include <stddef.h>
#include <stdint.h>

#include "strovex_stream.h" /* STROVEX_STREAM_API */

#ifdef __cplusplus
extern "C" {
#endif

/* Pixel formats (8 bits per sample). planes[] and pitches[] of a push
 * follow the format's planes; only plane 0 (luma, or the packed picture)
 * is read. */
typedef enum strovex_analyzer_format {
  STROVEX_ANALYZER_I420 = 1,
  STROVEX_ANALYZER_YV12 = 2,
  STROVEX_ANALYZER_NV12 = 3,
  STROVEX_ANALYZER_YUY2 = 4,
  STROVEX_ANALYZER_UYVY = 5,
  STROVEX_ANALYZER_I422 = 6,
  STROVEX_ANALYZER_GRAY8 = 7
} strovex_analyzer_format;

/* Return codes. */
#define STROVEX_ANALYZER_OK 0
#define STROVEX_ANALYZER_EINVAL (-1) /* a null pointer, an unknown format, a size out of range */
#define STROVEX_ANALYZER_ENOMEM (-2)

typedef enum strovex_scan {
  STROVEX_SCAN_UNDETERMINED = 0, /* nothing moved, or the evidence disagrees */
  STROVEX_SCAN_PROGRESSIVE = 1,  /* the frame's two fields are of one instant */
  STROVEX_SCAN_TFF = 2,          /* two instants, the top field first */
  STROVEX_SCAN_BFF = 3           /* two instants, the bottom field first */
} strovex_scan;

typedef enum strovex_repeated {
  STROVEX_REPEATED_NONE = 0,
  STROVEX_REPEATED_TOP = 1,   /* the top field repeats the previous frame's */
  STROVEX_REPEATED_BOTTOM = 2 /* the bottom field repeats the previous frame's */
} strovex_repeated;

typedef enum strovex_field_order {
  STROVEX_ORDER_UNKNOWN = 0, /* the content does not tell: keep the stream's tag */
  STROVEX_ORDER_TFF = 1,
  STROVEX_ORDER_BFF = 2
} strovex_field_order;

typedef enum strovex_cadence {
  STROVEX_CADENCE_NONE = 0,
  STROVEX_CADENCE_32 = 1, /* 3:2 pulldown: two fields repeated in every five frames */
  STROVEX_CADENCE_22 = 2  /* 2:2 film shifted by one field: each picture spans two frames */
} strovex_cadence;

/* The result of one frame. Set `size` to sizeof(strovex_frame_analysis)
 * before the call; the library fills that many bytes at most, so a program
 * built against an older header keeps working. */
typedef struct strovex_frame_analysis {
  uint32_t size;
  int64_t frame; /* index in the analyzer's input, from 0 */
  int scan;      /* strovex_scan */
  int repeated;  /* strovex_repeated */
  int combed;    /* 1 when the frame's fields are of two pictures that moved: deinterlace it */
  /* Scores: share of the samples that moved since the previous frame, and
   * mean weave differences over those samples (-1 when missing): the
   * frame's own fields, the top field with the earlier bottom field
   * ("tff" weave) and the bottom field with the earlier top field ("bff"
   * weave), with the previous frame and with the next. */
  double motion;
  double own_prev, tff_prev, bff_prev;
  double own_next, tff_next, bff_next;
  double change_top, change_bottom; /* mean change of each field since the previous frame */
  /* The stream state after this frame. */
  int order;               /* strovex_field_order */
  double order_confidence; /* 0..1 */
  int cadence;             /* strovex_cadence */
  int cadence_phase;       /* see strovex_analysis_summary */
  /* The order to deinterlace this frame with by the content, for
   * strovex_field_order_choose(frame_order, frame_order_confidence, tag):
   * the stream's order where its confidence reaches 0.75; else, where the
   * frame's own evidence is strong (one cross weave clearly above both
   * the other and the frame's own) and the stream's frames so far do not
   * lean the other way, the frame's verdict with confidence 1, so that
   * the first frames of a mis-tagged stream come out right; else the
   * stream's order (before it has one, the frame's verdict) and
   * confidence. */
  int frame_order;               /* strovex_field_order */
  double frame_order_confidence; /* 0..1 */
} strovex_frame_analysis;

/* The whole input so far. */
typedef struct strovex_analysis_summary {
  uint32_t size;
  int64_t frames;
  int64_t progressive, tff, bff, undetermined; /* frames by scan verdict */
  int64_t combed;
  int64_t repeated_top, repeated_bottom;
  int order; /* strovex_field_order, from the frames' verdicts; for film
              * (a cadence) the order that keeps the fields in time */
  double order_confidence;
  int cadence;
  /* 3:2: the frame index modulo 5 of the frames whose field repeats the
   * previous frame's and which the other repeat follows two frames later.
   * 2:2: 1 when each picture is a frame's top field with the next frame's
   * bottom field, 2 when it is a frame's bottom field with the next
   * frame's top field. */
  int cadence_phase;
} strovex_analysis_summary;

typedef struct strovex_analyzer strovex_analyzer;

/* A new analyzer for frames of `format`, width x height pixels (1 to
 * 32768 each). */
STROVEX_STREAM_API int strovex_analyzer_create(int format, int32_t width, int32_t height, strovex_analyzer** out);
STROVEX_STREAM_API void strovex_analyzer_destroy(strovex_analyzer* analyzer);

/* The next frame. Its luma is copied: the planes may be reused as soon as
 * the call returns. Pitches may be negative (bottom-up pictures). */
STROVEX_STREAM_API int strovex_analyzer_push(strovex_analyzer* analyzer, const uint8_t* const planes[],
                                             const ptrdiff_t pitches[]);
/* The end of the stream: the last frame's result becomes ready. The next
 * push starts a new stream (its frames are compared with none before);
 * frame indices go on counting and the summary keeps counting. */
STROVEX_STREAM_API int strovex_analyzer_flush(strovex_analyzer* analyzer);
/* Forgets every frame, the summary and the pending results. */
STROVEX_STREAM_API int strovex_analyzer_reset(strovex_analyzer* analyzer);

/* Takes the oldest ready result: 1 when one was written to *out, 0 when
 * none is ready, negative on error. */
STROVEX_STREAM_API int strovex_analyzer_next_result(strovex_analyzer* analyzer, strovex_frame_analysis* out);
STROVEX_STREAM_API int strovex_analyzer_summary(const strovex_analyzer* analyzer, strovex_analysis_summary* out);

/* The field order to deinterlace with, from an analysis (a frame's or the
 * summary's order and confidence) and the stream's tag (a
 * strovex_field_order, STROVEX_ORDER_UNKNOWN for none): the content's
 * order where there is no tag, the tag where the content says nothing,
 * and the content's against the tag only with a confidence of at least
 * 0.75 (for a stream's order about six agreeing interlaced frames in a
 * row; a frame's frame_order with its frame_order_confidence gives the
 * order for that frame). */
STROVEX_STREAM_API int strovex_field_order_choose(int detected, double confidence, int tag);

/* Names used by the tools: "progressive", "tff", "bff", "undetermined";
 * "none", "top", "bottom"; "tff", "bff", "unknown"; "none", "3:2", "2:2".
 * An out-of-range value gives "undetermined", "none", "unknown", "none". */
STROVEX_STREAM_API const char* strovex_scan_name(int scan);
STROVEX_STREAM_API const char* strovex_repeated_name(int repeated);
STROVEX_STREAM_API const char* strovex_field_order_name(int order);
STROVEX_STREAM_API const char* strovex_cadence_name(int cadence);

#ifdef __cplusplus
}
#endif

#endif
