// Fuzz target for the stream library: a configuration (format, size,
// method, fields, order, mode, chroma) and a sequence of pushes (frames at
// random strides, flags and times, copied or borrowed), pulls, renders
// (at random strides), flushes, resets and configures, all from the input.
// Every plane lies in its own heap block of exactly its bytes, so the
// sanitizers see any access outside a frame; every call must succeed or
// fail with a status, every output must render, and a frame's release
// must come once.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <vector>

#include "strovex_stream.h"

namespace {

struct Input {
  const uint8_t* p;
  size_t n;
  uint8_t Byte() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
};

[[noreturn]] void Fail(const char* what) {
  fprintf(stderr, "*** finding: %s\n", what);
  abort();
}

struct Planes {
  std::vector<std::unique_ptr<uint8_t[]>> blocks;
  const uint8_t* planes[3] = {nullptr, nullptr, nullptr};
  int32_t strides[3] = {0, 0, 0};
  int released = 0;
};

// Planes of a frame of the layout `strides0`/`rows` with `extra` bytes of
// stride beyond each line, in blocks of exactly their size.
void MakePlanes(Planes* f, const int32_t line[3], const size_t rows[3], int extra, Input& in) {
  for (int p = 0; p < 3; ++p) {
    if (line[p] == 0) continue;
    const int32_t stride = line[p] + extra;
    const size_t bytes = static_cast<size_t>(stride) * (rows[p] - 1) + static_cast<size_t>(line[p]);
    std::unique_ptr<uint8_t[]> b(new uint8_t[bytes]);
    for (size_t i = 0; i < bytes; ++i) b[i] = static_cast<uint8_t>(in.Byte() ^ (i * 13));
    f->planes[p] = b.get();
    f->strides[p] = stride;
    f->blocks.push_back(std::move(b));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  StrovexStreamConfig c;
  strovex_stream_config_init(&c);
  c.format = in.Byte() % 7;
  c.width = 1 + in.Byte() % 48;
  c.height = 1 + in.Byte() % 24;
  c.method = in.Byte() % strovex_stream_method_count();
  c.fields = in.Byte() % 4;
  c.order = in.Byte() % 4;  // DETECT and mode COMBED run the field analysis
  c.mode = in.Byte() % 4;
  c.chroma = in.Byte() % 3;
  c.repeat_progressive = in.Byte() % 2;
  c.frame_duration = in.Byte() % 3 == 0 ? 40 : 0;
  StrovexStream* s = nullptr;
  if (strovex_stream_create(&c, &s, nullptr, 0) != STROVEX_STREAM_OK) Fail("a valid configuration was refused");
  size_t offsets[3], bytes = 0;
  int32_t line[3];
  if (strovex_stream_frame_layout(c.format, c.width, c.height, offsets, line, &bytes) != STROVEX_STREAM_OK)
    Fail("no layout for a valid configuration");
  size_t rows[3] = {0, 0, 0};
  for (int p = 0; p < 3; ++p)
    if (line[p] > 0) rows[p] = ((p + 1 < 3 && line[p + 1] > 0 ? offsets[p + 1] : bytes) - offsets[p]) / line[p];
  std::vector<std::unique_ptr<Planes>> frames;
  int64_t pts = 0;
  for (int step = 0; step < 24 && in.n > 0; ++step) {
    const uint8_t op = in.Byte() % 8;
    if (op < 4) {
      auto f = std::make_unique<Planes>();
      MakePlanes(f.get(), line, rows, in.Byte() % 5, in);
      StrovexStreamFrame fr{};
      fr.size = sizeof(fr);
      for (int p = 0; p < 3; ++p) {
        fr.planes[p] = f->planes[p];
        fr.strides[p] = f->strides[p];
      }
      fr.flags = in.Byte() % 8;
      pts += in.Byte() % 50;
      fr.pts = in.Byte() % 5 == 0 ? STROVEX_STREAM_NO_TIME : pts;
      fr.duration = in.Byte() % 2 == 0 ? STROVEX_STREAM_NO_TIME : 40;
      const bool borrowed = op >= 2;
      if (borrowed) {
        fr.user = f.get();
        fr.release = [](void* u) { ++static_cast<Planes*>(u)->released; };
      }
      if (strovex_stream_push(s, &fr) != STROVEX_STREAM_OK) Fail("a valid frame was refused");
      frames.push_back(std::move(f));
    } else if (op < 6) {
      StrovexStreamOutput* o = nullptr;
      while (strovex_stream_pull(s, &o) == STROVEX_STREAM_OK) {
        Planes out;
        const int extra = in.Byte() % 5;
        std::vector<std::unique_ptr<uint8_t[]>> blocks;
        uint8_t* planes[3] = {nullptr, nullptr, nullptr};
        int32_t strides[3] = {0, 0, 0};
        for (int p = 0; p < 3; ++p) {
          if (line[p] == 0) continue;
          strides[p] = line[p] + extra;
          blocks.emplace_back(new uint8_t[static_cast<size_t>(strides[p]) * (rows[p] - 1) + line[p]]);
          planes[p] = blocks.back().get();
        }
        if (strovex_stream_render(o, planes, strides) != STROVEX_STREAM_OK) Fail("an output did not render");
        strovex_stream_output_free(o);
      }
    } else if (op == 6) {
      strovex_stream_flush(s);
    } else {
      if (in.Byte() % 2 == 0) {
        strovex_stream_reset(s);
      } else {
        StrovexStreamConfig other = c;
        other.method = in.Byte() % strovex_stream_method_count();
        other.fields = in.Byte() % 4;
        other.mode = in.Byte() % 4;
        if (strovex_stream_configure(s, &other) != STROVEX_STREAM_OK) Fail("a valid configure was refused");
      }
    }
  }
  strovex_stream_destroy(s);
  for (const auto& f : frames)
    if (f->released > 1) Fail("a frame was released more than once");
  return 0;
}
