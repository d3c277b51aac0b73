/* The stream library: deinterlacing of video streams on top of the six
 * picture functions of strovex.h. */
#ifndef STROVEX_STREAM_H
#define STROVEX_STREAM_H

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

#ifdef __cplusplus
}
#endif

#endif
