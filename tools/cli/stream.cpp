#include "stream.h"

#include <vector>

#include "strovex_stream.h"

namespace strovex_cli {

FrameGeometry GeometryFor(Chroma chroma, int32_t width, int32_t height) {
  FrameGeometry g;
  g.chroma = chroma;
  g.format = chroma == Chroma::k420 ? STROVEX_STREAM_FORMAT_I420 : STROVEX_STREAM_FORMAT_I422;
  g.width = width;
  g.height = height;
  if (strovex_stream_frame_layout(g.format, width, height, g.offsets, g.strides, &g.frame_bytes) != STROVEX_STREAM_OK)
    throw CliError("unsupported size " + std::to_string(width) + "x" + std::to_string(height));
  return g;
}

namespace {

std::string Truncated(int64_t number, size_t got, size_t want) {
  return "truncated input: frame " + std::to_string(number) + " has " + std::to_string(got) + " of " +
         std::to_string(want) + " bytes (" + std::to_string(want - got) + " missing)";
}

// The next `bytes` of `source` as frame `number`: read now, or with
// deferred reading from a regular file, skipped over and read later.
// Returns how many bytes the input still held (less than `bytes` only at
// its end); `*picture` or `*deferred` is set when all were there.
size_t TakePicture(ByteSource& source, bool deferred_ok, int64_t number, BufferPool& pool,
                   std::shared_ptr<const AlignedBuffer>* picture, std::shared_ptr<DeferredPicture>* deferred) {
  const size_t bytes = pool.size();
  std::shared_ptr<AlignedBuffer> buffer = pool.Get();
  if (deferred_ok && source.IsFile()) {
    const int64_t offset = source.Position();
    const size_t got = source.Skip(bytes);
    if (got == bytes) *deferred = std::make_shared<DeferredPicture>(source, offset, number, std::move(buffer));
    return got;
  }
  const size_t got = source.Read(buffer->data(), bytes);
  if (got == bytes) *picture = std::move(buffer);
  return got;
}

class Y4mReader : public FrameReader {
 public:
  explicit Y4mReader(ByteSource& source) : source_(source) {
    // The magic word first, so that input of another kind (or endless
    // bytes, as /dev/zero) is named for what it is, not for its length.
    const std::string magic = "YUV4MPEG2 ";
    std::string line(magic.size(), '\0');
    line.resize(source_.Read(reinterpret_cast<uint8_t*>(&line[0]), magic.size()));
    if (line.empty()) throw CliError("empty input: " + source_.name() + " holds no YUV4MPEG2 stream header");
    if (line == "YUV4MPEG2\n") {
      line.pop_back();
    } else if (line.size() < magic.size() && magic.compare(0, line.size(), line) == 0) {
      throw CliError("stream header: the input ends inside it");
    } else if (line == magic) {
      std::string rest;
      if (!source_.ReadLine(&rest, kMaxHeaderLine, "stream header", magic.size()))
        throw CliError("stream header: the input ends inside it");
      line += rest;
    } else {
      ParseStreamHeader(line);  // throws: not a YUV4MPEG2 stream
    }
    header_ = ParseStreamHeader(line);
    geometry_ = GeometryFor(header_.chroma, header_.width, header_.height);
    header_bytes_ = static_cast<int64_t>(line.size()) + 1;
    pool_ = BufferPool::Create(geometry_.frame_bytes);
  }

  bool Next(InputFrame* frame) override {
    const int64_t number = frames_ + 1;
    std::string line;
    try {
      if (!source_.ReadLine(&line, kMaxHeaderLine, "frame " + std::to_string(number) + " header")) return false;
    } catch (const MalformedInput& e) {
      if (!source_.Ended()) throw;
      // Cut off in its header: the picture is missing too.
      throw MalformedInput(std::string(e.what()) + " (all " + std::to_string(geometry_.frame_bytes) +
                           " bytes of the frame missing)");
    }
    frame->number = number;
    frame->header = ParseFrameHeader(line, number);
    frame->picture.reset();
    frame->deferred.reset();
    const size_t got = TakePicture(source_, allow_deferred_, number, *pool_, &frame->picture, &frame->deferred);
    if (got != geometry_.frame_bytes) throw MalformedInput(Truncated(number, got, geometry_.frame_bytes));
    frames_ = number;
    return true;
  }

  int64_t EstimatedFrames() const override {
    if (source_.FileSize() < 0) return -1;
    // Assumes bare FRAME lines, which is what nearly every writer produces.
    return (source_.FileSize() - header_bytes_) / static_cast<int64_t>(geometry_.frame_bytes + 6);
  }

 private:
  ByteSource& source_;
  int64_t header_bytes_ = 0;
  int64_t frames_ = 0;
  std::shared_ptr<BufferPool> pool_;
};

class RawReader : public FrameReader {
 public:
  RawReader(ByteSource& source, RawFormat format, int32_t width, int32_t height, Rational rate) : source_(source) {
    const Chroma chroma = format == RawFormat::kI420 ? Chroma::k420 : Chroma::k422;
    // (A yuy2 line is made of whole pixel pairs.)
    if (chroma == Chroma::k422 && width % 2 != 0)
      throw CliError("unsupported size " + std::to_string(width) + "x" + std::to_string(height) +
                     ": yuy2 needs an even width");
    header_ = MakeStreamHeader(width, height, chroma, '?', rate);
    geometry_ = GeometryFor(chroma, width, height);
    pool_ = BufferPool::Create(geometry_.frame_bytes);
    // The output's 4:2:2 is planar, as YUV4MPEG2 has it: packed lines are
    // split into planes as they are read.
    if (chroma == Chroma::k422) packed_line_.resize(2 * static_cast<size_t>(width));
  }

  bool Next(InputFrame* frame) override {
    const int64_t number = frames_ + 1;
    frame->picture.reset();
    frame->deferred.reset();
    const size_t got = packed_line_.empty()
                           ? TakePicture(source_, allow_deferred_, number, *pool_, &frame->picture, &frame->deferred)
                           : TakePacked(&frame->picture);
    if (got == 0 && frames_ == 0) throw CliError("empty input: " + source_.name() + " holds no frame");
    if (got == 0) return false;
    if (got != geometry_.frame_bytes) throw MalformedInput(Truncated(number, got, geometry_.frame_bytes));
    frame->number = number;
    frame->header = FrameHeader();
    frames_ = number;
    return true;
  }

  int64_t EstimatedFrames() const override {
    return source_.FileSize() < 0 ? -1 : source_.FileSize() / static_cast<int64_t>(geometry_.frame_bytes);
  }

 private:
  // A yuy2 frame read line by line into the planes of a 4:2:2 frame.
  // Returns the bytes the input still held, as TakePicture.
  size_t TakePacked(std::shared_ptr<const AlignedBuffer>* picture) {
    std::shared_ptr<AlignedBuffer> buffer = pool_->Get();
    const size_t w = static_cast<size_t>(geometry_.width), cw = w / 2;
    uint8_t* y = buffer->data() + geometry_.offsets[0];
    uint8_t* u = buffer->data() + geometry_.offsets[1];
    uint8_t* v = buffer->data() + geometry_.offsets[2];
    size_t got = 0;
    for (int32_t line = 0; line < geometry_.height; ++line) {
      const size_t n = source_.Read(packed_line_.data(), packed_line_.size());
      got += n;
      if (n != packed_line_.size()) return got;
      for (size_t k = 0; k < cw; ++k) {
        y[2 * k] = packed_line_[4 * k];
        u[k] = packed_line_[4 * k + 1];
        y[2 * k + 1] = packed_line_[4 * k + 2];
        v[k] = packed_line_[4 * k + 3];
      }
      y += w;
      u += cw;
      v += cw;
    }
    *picture = std::move(buffer);
    return got;
  }

  ByteSource& source_;
  int64_t frames_ = 0;
  std::vector<uint8_t> packed_line_;
  std::shared_ptr<BufferPool> pool_;
};

}  // namespace

std::shared_ptr<const AlignedBuffer> DeferredPicture::Get() {
  std::call_once(loaded_, [this] {
    const size_t got = source_.ReadAt(offset_, buffer_->data(), buffer_->size());
    // (The reader saw the whole picture: the file has become shorter.)
    if (got != buffer_->size()) throw CliError(Truncated(number_, got, buffer_->size()));
  });
  return buffer_;
}

std::unique_ptr<FrameReader> OpenY4mReader(ByteSource& source) { return std::make_unique<Y4mReader>(source); }

std::unique_ptr<FrameReader> OpenRawReader(ByteSource& source, RawFormat format, int32_t width, int32_t height,
                                           Rational rate) {
  return std::make_unique<RawReader>(source, format, width, height, rate);
}

}  // namespace strovex_cli
