/*
 * Gives hosts the version string compiled into the library, not their header's.
 */
#include "strovex_stream.h"

extern "C" const char* strovex_stream_version(void) { return STROVEX_STREAM_VERSION; }
