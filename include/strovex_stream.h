/*
 * The stream library: deinterlacing of video streams on top of the six
 * picture functions of strovex.h.
 *
 * A front-end (a command-line tool, a media-framework element, a binding)
 * describes its stream once in a StrovexStreamConfig, creates a
 * StrovexStream, pushes frames in presentation order and pulls the output
 * frames, in order, each as a StrovexStreamOutput that it renders into
 * memory of its own. Everything between is decided here, once for every
 * front-end:
 *
 * Methods. A table of the deinterlacing methods (strovex_stream_method),
 * each one export of strovex.h: its name, the export, which neighbouring
 * frames it needs and its latency in frames, and the parameters it takes
 * (strovex_stream_param: name, description, range and default, one range
 * per parameter). Front-ends build their options and properties from it.
 *
 * Which frames are deinterlaced (`mode`): every frame, only frames whose
 * flags say STROVEX_STREAM_FRAME_INTERLACED, none, or only the frames the
 * field analysis (strovex_analysis.h) finds combed, whatever their flags.
 * A frame that is not deinterlaced passes through untouched: its output
 * holds its own bytes.
 *
 * Field order (`order`): from each frame's STROVEX_STREAM_FRAME_TFF flag
 * (set: the top field, the even lines, comes first in time; clear: the
 * bottom field first), forced top first or bottom first, or from the
 * content (DETECT): the field analysis's order of the stream so far (or,
 * before it has one, the frame's own verdict), as
 * strovex_field_order_choose() picks it against the frame's tag (the tag:
 * none when the frame has the UNTAGGED flag or neither INTERLACED nor TFF,
 * else top first with TFF, bottom first without); where neither the
 * content nor the tag tells, the TFF flag as with AUTO.
 *
 * Analysis (mode COMBED, order DETECT). Each frame is judged with the
 * frame after it, so its outputs wait for the next push (one frame of
 * latency, the same wait as a neighbour's) or the flush. Only the luma is
 * read, at push: a frame pushed with a `load` function is loaded then, on
 * the pushing thread. A frame whose bytes cannot be loaded is not judged
 * (it is taken as not combed, with its tag's order); the frames after it
 * are judged as a new run. A flush, a reset and a change of format or size
 * start the analysis anew.
 *
 * Which fields become outputs (`fields`): ALL gives two outputs per
 * deinterlaced frame, one per field in temporal order (double rate); FIRST
 * one output from the field that comes first in time; TOP and BOTTOM one
 * output from that field. An output "from a field" keeps that field's
 * lines and rebuilds the other field's. At fields = ALL a frame that
 * passes through gives one output with its own timestamp and duration, or
 * with `repeat_progressive` two outputs timed as two fields (for
 * containers of constant rate).
 *
 * Timestamps and durations (any unit; STROVEX_STREAM_NO_TIME where
 * unknown). A frame with one output gives it the frame's pts and duration
 * as pushed. A frame with two outputs: the first at pts with duration d/2,
 * the second at pts + d/2 with duration d - d/2 (integer division), where
 * the frame's duration d is: the frame's own; else the config's
 * `frame_duration` when positive; else the next frame's pts minus this
 * frame's pts (the frame's outputs then wait for the next push) when both
 * are known and the difference is positive; else, at a flush, the last
 * duration this run of frames used. When no duration is found, both
 * outputs have none and the second no pts either; a pts that is unknown
 * stays unknown.
 *
 * Neighbours. A method that needs a neighbour (motion) compares each frame
 * with the frame pushed before it (whether that one was deinterlaced or
 * not). The first frame of a run, having none before it, compares with the
 * frame pushed after it, so its outputs wait for that push (this is the
 * method's latency of one frame); at a flush a frame still waiting
 * compares with itself. The adaptive chroma step (see Chroma) compares
 * the same way, so with it the first deinterlaced frame of a run waits for
 * the next push whatever the method. A run starts at create, after a flush
 * and after a reset, and after a configure that changes the format or size.
 *
 * Latency. strovex_stream_latency() gives the frames a stream of a config
 * may have to take before a frame's outputs come: 1 where its first frame
 * waits for a neighbour (a method that needs one, or the adaptive chroma
 * step) or the field analysis runs, else 0 (never more: every other frame
 * has its outputs once the frame after it is pushed). It is the latency a
 * front-end reports; the method table's latency_frames is the method's
 * alone. Not counted, since it depends on the frames: a frame of two
 * outputs pushed with a pts and without a duration, when the config has no
 * frame_duration, waits for the next pts (see Timestamps).
 *
 * Flush (end of stream, discontinuity): every frame pushed gets its
 * outputs, and the next push starts a new run. Reset (seek, flush of a
 * pipeline): frames waiting and outputs not yet pulled are dropped; the
 * next push starts a new run. Outputs already pulled stay valid.
 *
 * Chroma (`chroma`): every method but blend and mocomp leaves the chroma
 * lines of a 4:2:0 picture woven, so the chroma of moving edges stays
 * combed; blend mixes the chroma lines already, mocomp rebuilds chroma with
 * its motion, and 4:2:2 methods rebuild chroma with luma. AUTO (the
 * default) runs the motion-adaptive chroma step after every method but
 * blend and mocomp on the pictures of 4:2:0 formats (I420, YV12, NV12): it
 * compares each chroma sample of the field that is not kept, and the kept
 * lines around it, with the same samples of the neighbouring frame, keeps
 * the woven sample where nothing changed and, as far as it changed, lets
 * it follow an edge-directed interpolation of the kept lines, so still
 * content keeps its full vertical chroma detail (where the neighbour lies
 * beyond the woven field in time, as for the first frame, from the woven
 * sample moved a quarter of its change on, toward the kept field's time,
 * with a wider allowance). Its neighbour is the frame
 * pushed before; the first frame of a run compares with the frame after it
 * and so waits for that push, with every method the step follows (one
 * frame of latency, see Latency); a frame still waiting at a flush (a run
 * of one frame) keeps its woven chroma. ON runs ChromaCorrection (the
 * chroma lines of the other field rebuilt from the kept ones everywhere)
 * after every method on every format with chroma, OFF nothing. GRAY8 has
 * no chroma.
 *
 * Pixel formats and pictures. The exports take two layouts (strovex.h):
 *   I420, YV12  Planar420 as they lie: the chroma planes in memory order
 *               (U, V or V, U; the library treats both alike).
 *   NV12        Planar420, its interleaved chroma split into two planes.
 *   GRAY8       Planar420 with a constant chroma block (128), dropped again.
 *   YUY2        Packed422 as it lies.
 *   UYVY        Packed422, each pair's bytes reordered.
 *   I422        (planar 4:2:2) Packed422, the planes interleaved.
 * Planes are given in memory order (YV12: Y, V, U), each with its own start
 * and a positive stride of at least its line's bytes; they may lie
 * anywhere. Chroma planes of odd sizes are the luma's halves rounded up.
 * The library builds each picture with a width made even and, for the
 * Planar420 formats, a height made even, and always calls the exports with
 * pitch = that width (in the export's unit). So a frame gets the same code
 * path, and the same output, whatever the strides and alignment of the
 * memory it comes in; the path depends on the width alone (see strovex.h:
 * SSE2 for widths that are multiples of 16, MMX for multiples of 8,
 * portable otherwise). A frame whose memory already is that picture is used
 * without a copy (when it is pushed with a release function); others are
 * copied into one. Padding: an added column repeats the line's last luma
 * sample; an added line (below an odd Planar420 height) continues the
 * field it belongs to: it repeats the line two above it (the one line
 * above it in a picture of one line). Outputs are cropped to the frame's
 * size. An odd-width YUY2 or UYVY line holds (width+1)/2 pairs of which the
 * last has no second luma sample: that byte is never read (it may be
 * undefined, and for UYVY's last line lie outside the buffer); the picture
 * repeats the luma sample before it, and outputs write it with that value.
 * Widths and heights from 1 to 16384 are taken; other formats (10-bit,
 * 4:4:4, ...) are refused with STROVEX_STREAM_ERROR_FORMAT.
 *
 * Threads. Calls on one StrovexStream must not overlap (one thread at a
 * time); different streams are independent. A StrovexStreamOutput is
 * independent of its stream and of other outputs: strovex_stream_render
 * may run on any thread, for different outputs at the same time, while the
 * stream goes on taking frames or after it is destroyed. So a front-end
 * reads and pushes on one thread, hands the pulled outputs to workers to
 * render, and writes the results in the order they were pulled. A frame's
 * `load` and `release` functions may be called on any of those threads.
 *
 * Errors. Functions return a StrovexStreamStatus; the stream and each
 * output keep a message for the last failure of a call on them
 * (strovex_stream_last_error, strovex_stream_output_error), and
 * strovex_stream_create writes its message into a buffer of the caller.
 */
#ifndef STROVEX_STREAM_H
#define STROVEX_STREAM_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(STROVEX_STREAM_BUILDING)
#define STROVEX_STREAM_API __declspec(dllexport)
#else
#define STROVEX_STREAM_API __declspec(dllimport)
#endif
#else
#define STROVEX_STREAM_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The version of the loaded stream library, "MAJOR.MINOR.PATCH". */
STROVEX_STREAM_API const char* strovex_stream_version(void);

typedef enum StrovexStreamStatus {
  STROVEX_STREAM_OK = 0,
  STROVEX_STREAM_AGAIN = 1,            /* pull: no output is ready yet */
  STROVEX_STREAM_ERROR_ARGUMENT = -1,  /* a null pointer, a value outside its range */
  STROVEX_STREAM_ERROR_FORMAT = -2,    /* a pixel format the library does not take */
  STROVEX_STREAM_ERROR_SIZE = -3,      /* a width or height outside 1..16384 */
  STROVEX_STREAM_ERROR_LAYOUT = -4,    /* planes or strides that cannot hold the frame */
  STROVEX_STREAM_ERROR_NO_MEMORY = -5, /* an allocation failed */
  STROVEX_STREAM_ERROR_LOAD = -6       /* a frame's load function failed */
} StrovexStreamStatus;

/* A short text for `status` ("invalid argument", ...). */
STROVEX_STREAM_API const char* strovex_stream_status_text(int status);

/* Timestamps and durations: any unit, this value where unknown. */
#define STROVEX_STREAM_NO_TIME INT64_MIN

/* Methods and their parameters */

#define STROVEX_STREAM_NEIGHBOUR_PREVIOUS 1u /* compares each frame with the one before */
#define STROVEX_STREAM_NEIGHBOUR_NEXT 2u     /* the first frame of a run with the one after */

/* Method flags. WOVEN_CHROMA: the method leaves the chroma lines of 4:2:0
 * pictures as woven (it rebuilds luma only), so chroma = AUTO runs the
 * motion-adaptive chroma step after it on 4:2:0. */
#define STROVEX_STREAM_METHOD_WOVEN_CHROMA 1u

typedef struct StrovexStreamParam {
  const char* name;        /* "comb-threshold" */
  const char* description; /* one sentence */
  int32_t minimum, maximum, default_value;
} StrovexStreamParam;

typedef struct StrovexStreamMethod {
  const char* name;        /* "motion" */
  const char* export_name; /* the strovex.h function it calls */
  const char* summary;     /* one line */
  uint32_t neighbours;     /* STROVEX_STREAM_NEIGHBOUR_* bits */
  int32_t latency_frames;  /* frames the method makes a stream wait (a stream's: strovex_stream_latency) */
  uint32_t params;         /* bit i: takes parameter i (strovex_stream_param(i)) */
  uint32_t flags;          /* STROVEX_STREAM_METHOD_* bits */
} StrovexStreamMethod;

/* Methods are numbered from 0 in the order of this table; null outside. */
STROVEX_STREAM_API int strovex_stream_method_count(void);
STROVEX_STREAM_API const StrovexStreamMethod* strovex_stream_method(int index);
/* The index of the method called `name`, or -1. */
STROVEX_STREAM_API int strovex_stream_find_method(const char* name);
STROVEX_STREAM_API int strovex_stream_default_method(void);

/* Parameters are numbered from 0 (below STROVEX_STREAM_MAX_PARAMS). */
#define STROVEX_STREAM_MAX_PARAMS 16
STROVEX_STREAM_API int strovex_stream_param_count(void);
STROVEX_STREAM_API const StrovexStreamParam* strovex_stream_param(int index);
STROVEX_STREAM_API int strovex_stream_find_param(const char* name);

/* Configuration */

typedef enum StrovexStreamFormat {
  STROVEX_STREAM_FORMAT_I420 = 0,
  STROVEX_STREAM_FORMAT_YV12 = 1,
  STROVEX_STREAM_FORMAT_NV12 = 2,
  STROVEX_STREAM_FORMAT_YUY2 = 3,
  STROVEX_STREAM_FORMAT_UYVY = 4,
  STROVEX_STREAM_FORMAT_I422 = 5,
  STROVEX_STREAM_FORMAT_GRAY8 = 6
} StrovexStreamFormat;

/* "I420", ...; null for a value that is no format. */
STROVEX_STREAM_API const char* strovex_stream_format_name(int format);

typedef enum StrovexStreamFields {
  STROVEX_STREAM_FIELDS_ALL = 0,   /* one output per field, double rate */
  STROVEX_STREAM_FIELDS_FIRST = 1, /* the field first in time */
  STROVEX_STREAM_FIELDS_TOP = 2,
  STROVEX_STREAM_FIELDS_BOTTOM = 3
} StrovexStreamFields;

typedef enum StrovexStreamOrder {
  STROVEX_STREAM_ORDER_AUTO = 0, /* each frame's STROVEX_STREAM_FRAME_TFF flag */
  STROVEX_STREAM_ORDER_TFF = 1,
  STROVEX_STREAM_ORDER_BFF = 2,
  STROVEX_STREAM_ORDER_DETECT = 3 /* from the content, the tag where it says nothing */
} StrovexStreamOrder;

typedef enum StrovexStreamMode {
  STROVEX_STREAM_MODE_ALL = 0,        /* every frame */
  STROVEX_STREAM_MODE_INTERLACED = 1, /* frames flagged STROVEX_STREAM_FRAME_INTERLACED */
  STROVEX_STREAM_MODE_NONE = 2,       /* none: every frame passes through */
  STROVEX_STREAM_MODE_COMBED = 3      /* frames the field analysis finds combed */
} StrovexStreamMode;

typedef enum StrovexStreamChroma {
  STROVEX_STREAM_CHROMA_AUTO = 0,
  STROVEX_STREAM_CHROMA_ON = 1,
  STROVEX_STREAM_CHROMA_OFF = 2
} StrovexStreamChroma;

typedef struct StrovexStreamConfig {
  size_t size;    /* sizeof(StrovexStreamConfig) of the caller: set by strovex_stream_config_init */
  int32_t format; /* StrovexStreamFormat */
  int32_t width, height;
  int32_t method;                            /* index into the method table */
  int32_t fields;                            /* StrovexStreamFields */
  int32_t order;                             /* StrovexStreamOrder */
  int32_t mode;                              /* StrovexStreamMode */
  int32_t chroma;                            /* StrovexStreamChroma */
  int32_t repeat_progressive;                /* nonzero: at fields = ALL a passed frame gives two outputs */
  int64_t frame_duration;                    /* of frames pushed without one; 0 or less: none */
  int32_t params[STROVEX_STREAM_MAX_PARAMS]; /* values by parameter index */
} StrovexStreamConfig;

/* Fills `config` with the defaults (I420, no size, the default method, its
 * parameters' defaults, fields = ALL, order = AUTO, mode = INTERLACED,
 * chroma = AUTO, no repeat, no frame duration) and sets its `size`. */
STROVEX_STREAM_API void strovex_stream_config_init(StrovexStreamConfig* config);

/* The layout the library would choose for a frame of `format`, `width` x
 * `height` with no padding: the offset of each plane from the start of one
 * block, its stride, and the block's size. Planes that the format lacks
 * get 0. Returns an error status for a format or size it does not take. */
STROVEX_STREAM_API int strovex_stream_frame_layout(int format, int32_t width, int32_t height, size_t offsets[3],
                                                   int32_t strides[3], size_t* bytes);

/* The latency of a stream of `config` in frames, into *frames (see
 * Latency above): 0 or 1. Reads the format, method, mode, order and chroma
 * (the size is not read: the latency is the same for every size). Returns
 * an error status, with *frames 0, for a null pointer or a config
 * strovex_stream_create refuses for a reason other than its size. */
STROVEX_STREAM_API int strovex_stream_latency(const StrovexStreamConfig* config, int32_t* frames);

/* Streams */

typedef struct StrovexStream StrovexStream;

/* Creates a stream for `config`. On failure *stream is null and, when
 * `message` is not null, a one-line reason is written into it (at most
 * message_size bytes, terminated). */
STROVEX_STREAM_API int strovex_stream_create(const StrovexStreamConfig* config, StrovexStream** stream, char* message,
                                             size_t message_size);
STROVEX_STREAM_API void strovex_stream_destroy(StrovexStream* stream);

/* Applies `config` to the frames pushed after it. A change of format or
 * size first flushes (the frames pushed so far get their outputs). On
 * failure the stream keeps its configuration. */
STROVEX_STREAM_API int strovex_stream_configure(StrovexStream* stream, const StrovexStreamConfig* config);

/* The message of the last failed call on `stream` ("" when none failed). */
STROVEX_STREAM_API const char* strovex_stream_last_error(const StrovexStream* stream);

#define STROVEX_STREAM_FRAME_INTERLACED 1u /* the frame holds two fields */
#define STROVEX_STREAM_FRAME_TFF 2u        /* its top field comes first in time */
/* The stream does not say the frame's field order (TFF is a guess): order
 * DETECT then takes the content's order without asking for confidence. */
#define STROVEX_STREAM_FRAME_UNTAGGED 4u

typedef struct StrovexStreamFrame {
  size_t size;              /* sizeof(StrovexStreamFrame) of the caller */
  const uint8_t* planes[3]; /* in memory order; unused ones null */
  int32_t strides[3];       /* bytes from one line of a plane to the next */
  uint32_t flags;           /* STROVEX_STREAM_FRAME_* */
  int64_t pts, duration;    /* STROVEX_STREAM_NO_TIME where unknown */
  void* user;               /* handed back in the outputs and to load and release */
  /* With `release` null the bytes are copied before push returns. With
   * it, the library may keep reading the planes until it calls
   * release(user), once, on any thread, when no output needs them. */
  void (*release)(void* user);
  /* Optional, with `release` only: called once, on any thread, before the
   * planes are first read (so a front-end may fill them late, e.g. read
   * them from a file on a worker thread). Nonzero: the frame's bytes cannot
   * be had, and rendering any output that needs them fails with
   * STROVEX_STREAM_ERROR_LOAD. */
  int (*load)(void* user);
} StrovexStreamFrame;

/* Takes one frame. Its outputs can be pulled after this push, or a later
 * one, or the next flush (see Neighbours and Timestamps above). On failure
 * the frame is not taken (release is not called). */
STROVEX_STREAM_API int strovex_stream_push(StrovexStream* stream, const StrovexStreamFrame* frame);

/* Every frame pushed gets its outputs; a new run of frames starts. */
STROVEX_STREAM_API int strovex_stream_flush(StrovexStream* stream);

/* Drops frames waiting and outputs not pulled; a new run starts. */
STROVEX_STREAM_API int strovex_stream_reset(StrovexStream* stream);

/* Outputs */

typedef struct StrovexStreamOutput StrovexStreamOutput;

typedef struct StrovexStreamOutputInfo {
  int64_t pts, duration; /* see Timestamps above */
  void* user;            /* the source frame's */
  int64_t frame_number;  /* of the source frame, counted from 0 at create */
  int32_t index;         /* 0 or 1: which of the frame's outputs */
  int32_t count;         /* the frame's outputs: 1 or 2 */
  int32_t deinterlaced;  /* 0: the frame's own bytes */
  int32_t top_field;     /* deinterlaced: 1 keeps the top field (even lines), 0 the bottom */
  int32_t chroma_step;   /* deinterlaced: whether the chroma step runs after the method */
} StrovexStreamOutputInfo;

/* The next output in order: STROVEX_STREAM_OK with *output set, or
 * STROVEX_STREAM_AGAIN with *output null when none is ready. */
STROVEX_STREAM_API int strovex_stream_pull(StrovexStream* stream, StrovexStreamOutput** output);

STROVEX_STREAM_API const StrovexStreamOutputInfo* strovex_stream_output_info(const StrovexStreamOutput* output);

/* Writes the output frame into `planes` and `strides` (the stream's format
 * and size, in memory order, positive strides of at least a line's bytes).
 * Only the frame's bytes of each line are written, no byte between lines.
 * May run on any thread (see Threads). */
STROVEX_STREAM_API int strovex_stream_render(StrovexStreamOutput* output, uint8_t* const planes[3],
                                             const int32_t strides[3]);

/* The message of the last failed render of `output` ("" when none failed). */
STROVEX_STREAM_API const char* strovex_stream_output_error(const StrovexStreamOutput* output);

/* Frees an output (on any thread); its frames' bytes are released when no
 * other output needs them. */
STROVEX_STREAM_API void strovex_stream_output_free(StrovexStreamOutput* output);

#ifdef __cplusplus
}
#endif

#endif
