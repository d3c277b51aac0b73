// Frame readers for YUV4MPEG2 and raw streams, giving library pictures.
#ifndef STROVEX_TOOLS_STREAM_H
#define STROVEX_TOOLS_STREAM_H

#include <stdint.h>

#include <memory>
#include <mutex>
#include <string>

#include "common.h"
#include "io.h"
#include "y4m.h"

namespace strovex_cli {

// A stream's frames as they lie in the stream: the stream library's format
// and its plane layout without padding (strovex_stream_frame_layout).
struct FrameGeometry {
  Chroma chroma = Chroma::k420;
  int format = 0;  // StrovexStreamFormat
  int32_t width = 0, height = 0;
  size_t frame_bytes = 0;
  size_t offsets[3] = {0, 0, 0};
  int32_t strides[3] = {0, 0, 0};
};
// For frames of `width` x `height`: 4:2:0 as I420, 4:2:2 as I422 (the
// planar layouts of YUV4MPEG2; raw yuy2 is split into planes when read).
FrameGeometry GeometryFor(Chroma chroma, int32_t width, int32_t height);

// An input picture whose bytes are read from its file when first asked
// for, by whichever thread asks first, so that several threads read
// pictures at the same time.
class DeferredPicture {
 public:
  DeferredPicture(const ByteSource& source, int64_t offset, int64_t number, std::shared_ptr<AlignedBuffer> buffer)
      : source_(source), offset_(offset), number_(number), buffer_(std::move(buffer)) {}
  // Throws CliError when the file cannot be read or has become shorter.
  std::shared_ptr<const AlignedBuffer> Get();
  // Where the bytes will be, before they are read.
  const uint8_t* Data() const { return buffer_->data(); }

 private:
  const ByteSource& source_;
  const int64_t offset_;
  const int64_t number_;
  std::shared_ptr<AlignedBuffer> buffer_;
  std::once_flag loaded_;
};

struct InputFrame {
  int64_t number = 0;  // counted from 1
  FrameHeader header;
  // The frame's bytes as they lie in the stream. With deferred reading, a
  // frame may come with `deferred` set instead.
  std::shared_ptr<const AlignedBuffer> picture;
  std::shared_ptr<DeferredPicture> deferred;
};

class FrameReader {
 public:
  virtual ~FrameReader() = default;
  const StreamHeader& header() const { return header_; }
  const FrameGeometry& geometry() const { return geometry_; }
  // The next frame; false at the end of the stream. Throws MalformedInput
  // for a malformed or truncated frame (every frame before it was good),
  // CliError for a failed read.
  virtual bool Next(InputFrame* frame) = 0;
  // Frames in the input when that can be told from its size, else -1.
  virtual int64_t EstimatedFrames() const = 0;
  // Lets Next() hand out pictures of a regular file as DeferredPictures,
  // to be read later by other threads (while the reader exists).
  void AllowDeferred() { allow_deferred_ = true; }

 protected:
  StreamHeader header_;
  FrameGeometry geometry_;
  bool allow_deferred_ = false;
};

// Reads the stream header at once (throws CliError when it is malformed or
// unsupported).
std::unique_ptr<FrameReader> OpenY4mReader(ByteSource& source);

enum class RawFormat { kI420, kYuy2 };
// Raw frames without headers: i420 (Y, U, V planes) or yuy2 (packed
// Y U Y V). The stream header the tool writes for them says `rate`.
std::unique_ptr<FrameReader> OpenRawReader(ByteSource& source, RawFormat format, int32_t width, int32_t height,
                                           Rational rate);

}  // namespace strovex_cli

#endif
