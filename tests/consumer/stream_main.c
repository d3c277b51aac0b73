/* A C host of the stream library: includes strovex_stream.h, links
 * libstrovex_stream (and through it libstrovex), deinterlaces two I420
 * frames at double rate and checks the outputs' count, timestamps and a
 * picture whose result is the same on every path. Built against the build
 * tree (test stream_c_host), by tests/install_consumer.sh against an
 * installed copy through pkg-config and find_package(Strovex), and in the
 * 64-bit Windows build against strovex_stream.dll. */
#include <stdio.h>
#include <string.h>

#include "strovex_stream.h"

enum { W = 16, H = 8 };

static int fail(const char* what) {
  fprintf(stderr, "stream C host: %s\n", what);
  return 1;
}

int main(void) {
  static uint8_t frame[W * H * 3 / 2], out[W * H * 3 / 2];
  size_t offsets[3], bytes = 0;
  int32_t strides[3];
  StrovexStreamConfig config;
  StrovexStream* stream = NULL;
  StrovexStreamOutput* output = NULL;
  char message[128];
  int n = 0, i;
  strovex_stream_config_init(&config);
  config.width = W;
  config.height = H;
  config.method = strovex_stream_find_method("double");
  if (config.method < 0) return fail("no method double");
  if (strovex_stream_frame_layout(STROVEX_STREAM_FORMAT_I420, W, H, offsets, strides, &bytes) != STROVEX_STREAM_OK ||
      bytes != sizeof frame)
    return fail("frame layout");
  if (strovex_stream_create(&config, &stream, message, sizeof message) != STROVEX_STREAM_OK) return fail(message);
  /* Even lines 100, odd lines 200, chroma 128: keeping the top field gives
   * 100 everywhere, keeping the bottom field 200. */
  memset(frame, 128, sizeof frame);
  for (i = 0; i < W * H; ++i) frame[i] = (uint8_t)((i / W) % 2 ? 200 : 100);
  for (n = 0; n < 2; ++n) {
    StrovexStreamFrame f;
    memset(&f, 0, sizeof f);
    f.size = sizeof f;
    for (i = 0; i < 3; ++i) {
      f.planes[i] = frame + offsets[i];
      f.strides[i] = strides[i];
    }
    f.flags = STROVEX_STREAM_FRAME_INTERLACED | STROVEX_STREAM_FRAME_TFF;
    f.pts = (int64_t)40 * n;
    f.duration = 40;
    if (strovex_stream_push(stream, &f) != STROVEX_STREAM_OK) return fail(strovex_stream_last_error(stream));
  }
  strovex_stream_flush(stream);
  for (n = 0; strovex_stream_pull(stream, &output) == STROVEX_STREAM_OK; ++n) {
    const StrovexStreamOutputInfo* info = strovex_stream_output_info(output);
    uint8_t* planes[3] = {out + offsets[0], out + offsets[1], out + offsets[2]};
    const uint8_t luma = (uint8_t)(n % 2 ? 200 : 100);
    if (info->pts != (int64_t)20 * n || info->duration != 20) return fail("timestamps");
    if (strovex_stream_render(output, planes, strides) != STROVEX_STREAM_OK)
      return fail(strovex_stream_output_error(output));
    for (i = 0; i < W * H; ++i)
      if (out[i] != luma) return fail("picture");
    strovex_stream_output_free(output);
  }
  strovex_stream_destroy(stream);
  if (n != 4) return fail("output count");
  printf("stream C host: strovex_stream %s gave the expected outputs\n", strovex_stream_version());
  return 0;
}
