// Fuzz target for the command-line tool's stream reading (tools/cli): the
// YUV4MPEG2 stream header, FRAME lines and frames read from a file (at
// once or deferred) or a pipe, raw input of a size the input chooses, and
// the text of --raw and --fps. Whatever the input, the reader either gives
// frames or throws CliError; every header the tool would write parses back
// to the same stream, every FRAME line it would write to the same
// parameters, and every frame has the size of its stream's layout.
//
// Input: byte 0 chooses the mode (low two bits), the rest is the data:
//   0: a YUV4MPEG2 stream in a regular file, frames read at once
//   1: the same with deferred reading (frames read later at their offset)
//   2: the same through a pipe
//   3: raw input: bytes 1-2 width and height (1..64), byte 3 bit 0 the
//      format (i420, yuy2), then the frames
// and with bit 2 of byte 0 set, the data is also given to ParseSize,
// ParseRate and ParseFrameHeader as text.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "cli/common.h"
#include "cli/io.h"
#include "cli/stream.h"
#include "cli/y4m.h"

namespace {

// Frames larger than this are not read (the header is still checked).
constexpr size_t kMaxFrameBytes = size_t{1} << 22;
constexpr int kMaxFrames = 16;

[[noreturn]] void Fail(const std::string& what) {
  fprintf(stderr, "*** finding: %s\n", what.c_str());
  abort();
}

// A file descriptor that holds `bytes`: a memory file, or the read end of
// a pipe already filled and closed for writing. -1 when the system refuses.
int Holding(const uint8_t* bytes, size_t size, bool pipe_end) {
  if (pipe_end) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    // The pipe's buffer (64 KiB) holds any input libFuzzer passes here.
    size_t done = 0;
    while (done < size) {
      const ssize_t n = write(fds[1], bytes + done, size - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    close(fds[1]);
    return fds[0];
  }
  const int fd = memfd_create("fuzz-stream", 0);
  if (fd < 0) return -1;
  if (size > 0 && write(fd, bytes, size) != static_cast<ssize_t>(size)) {
    close(fd);
    return -1;
  }
  return fd;
}

bool SameRate(const strovex_cli::Rational& a, const strovex_cli::Rational& b, int64_t factor) {
  return a.num * b.den == factor * b.num * a.den;
}

// The header the tool writes for `in` parses back to the same stream.
void CheckHeaderRoundTrip(const strovex_cli::StreamHeader& in) {
  for (const bool doubled : {false, true}) {
    std::string out;
    try {
      out = strovex_cli::FormatStreamHeader(in, doubled);
    } catch (const strovex_cli::CliError&) {
      continue;  // a rate that cannot be doubled, a header too long
    }
    if (out.empty() || out.back() != '\n' || out.size() - 1 > strovex_cli::kMaxHeaderLine)
      Fail("written header is not one line the reader takes: " + out);
    strovex_cli::StreamHeader back;
    try {
      back = strovex_cli::ParseStreamHeader(out.substr(0, out.size() - 1));
    } catch (const strovex_cli::CliError& e) {
      Fail(std::string("written header does not parse: ") + e.what() + ": " + out);
    }
    if (back.width != in.width || back.height != in.height || back.chroma != in.chroma || back.interlace != 'p' ||
        back.FrameBytes() != in.FrameBytes() || back.has_rate != in.has_rate)
      Fail("written header says another stream: " + out);
    if (in.has_rate && !SameRate(back.rate, in.rate, doubled ? 2 : 1)) Fail("written header has another rate: " + out);
    const size_t added = in.interlace == 0 ? 1 : 0;
    if (back.tokens.size() != in.tokens.size() + added) Fail("written header has other fields: " + out);
  }
}

void CheckFrameHeaderRoundTrip(const strovex_cli::FrameHeader& f, int64_t number) {
  const std::string line = strovex_cli::FormatFrameHeader(f.params);
  if (line.back() != '\n' || line.size() - 1 > strovex_cli::kMaxHeaderLine) Fail("written FRAME line too long");
  strovex_cli::FrameHeader back;
  try {
    back = strovex_cli::ParseFrameHeader(line.substr(0, line.size() - 1), number);
  } catch (const strovex_cli::CliError& e) {
    Fail(std::string("written FRAME line does not parse: ") + e.what());
  }
  if (back.params != f.params || back.presentation != 0) Fail("written FRAME line has other parameters: " + line);
}

// Reads every frame (up to kMaxFrames) and checks each one.
void ReadFrames(strovex_cli::FrameReader& reader, bool deferred) {
  const strovex_cli::FrameGeometry& g = reader.geometry();
  if (deferred) reader.AllowDeferred();
  strovex_cli::InputFrame f;
  for (int i = 0; i < kMaxFrames && reader.Next(&f); ++i) {
    CheckFrameHeaderRoundTrip(f.header, f.number);
    std::shared_ptr<const strovex_cli::AlignedBuffer> picture = f.picture ? f.picture : f.deferred->Get();
    if (!picture || picture->size() != g.frame_bytes) Fail("frame of the wrong size");
  }
}

void RunY4m(const uint8_t* data, size_t size, int mode) {
  // The header alone first, so that a huge declared frame is not read.
  const uint8_t* nl = static_cast<const uint8_t*>(memchr(data, '\n', size));
  bool read_frames = true;
  if (nl != nullptr) {
    try {
      const strovex_cli::StreamHeader h = strovex_cli::ParseStreamHeader(
          std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(nl - data)));
      CheckHeaderRoundTrip(h);
      read_frames = h.FrameBytes() <= kMaxFrameBytes;
    } catch (const strovex_cli::CliError&) {
    }
  }
  if (!read_frames) return;
  const int fd = Holding(data, size, mode == 2);
  if (fd < 0) return;
  try {
    strovex_cli::ByteSource source("/proc/self/fd/" + std::to_string(fd));
    std::unique_ptr<strovex_cli::FrameReader> reader = strovex_cli::OpenY4mReader(source);
    CheckHeaderRoundTrip(reader->header());
    ReadFrames(*reader, mode == 1);
  } catch (const strovex_cli::CliError&) {
  }
  close(fd);
}

void RunRaw(const uint8_t* data, size_t size) {
  if (size < 3) return;
  const int32_t width = 1 + data[0] % 64, height = 1 + data[1] % 64;
  const strovex_cli::RawFormat format = data[2] & 1 ? strovex_cli::RawFormat::kYuy2 : strovex_cli::RawFormat::kI420;
  const int fd = Holding(data + 3, size - 3, false);
  if (fd < 0) return;
  try {
    strovex_cli::ByteSource source("/proc/self/fd/" + std::to_string(fd));
    std::unique_ptr<strovex_cli::FrameReader> reader =
        strovex_cli::OpenRawReader(source, format, width, height, strovex_cli::Rational{25, 1});
    CheckHeaderRoundTrip(reader->header());
    ReadFrames(*reader, (data[2] & 2) != 0);
  } catch (const strovex_cli::CliError&) {
  }
  close(fd);
}

void RunText(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    int32_t w = 0, h = 0;
    strovex_cli::ParseSize(text, &w, &h);
    if (w < 1 || h < 1 || w > strovex_cli::kMaxDimension || h > strovex_cli::kMaxDimension) Fail("size out of range");
  } catch (const strovex_cli::CliError&) {
  }
  try {
    const strovex_cli::Rational r = strovex_cli::ParseRate(text);
    if (r.num < 1 || r.den < 1 || r.num > 2147483647 || r.den > 2147483647) Fail("rate out of range: " + text);
  } catch (const strovex_cli::CliError&) {
  }
  try {
    CheckFrameHeaderRoundTrip(strovex_cli::ParseFrameHeader(text, 1), 1);
  } catch (const strovex_cli::CliError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int mode = data[0] & 3;
  if (data[0] & 4) RunText(data + 1, size - 1);
  if (mode == 3) {
    RunRaw(data + 1, size - 1);
  } else {
    RunY4m(data + 1, size - 1, mode);
  }
  return 0;
}
