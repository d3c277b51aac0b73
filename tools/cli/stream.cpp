#include "stream.h"

#include <vector>

namespace strovex_cli {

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

// The next frame of `source` in stream layout (`scratch`, g.frame_bytes),
// converted into a picture from `pool`. Returns how many bytes the input
// still held, as TakePicture.
size_t ConvertPicture(ByteSource& source, const PictureGeometry& g, std::vector<uint8_t>& scratch, BufferPool& pool,
                      std::shared_ptr<const AlignedBuffer>* picture) {
  const size_t got = source.Read(scratch.data(), g.frame_bytes);
  if (got != g.frame_bytes) return got;
  std::shared_ptr<AlignedBuffer> converted = pool.Get();
  FrameToPicture(g, scratch.data(), converted->data());
  *picture = std::move(converted);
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
    direct_ = geometry_.FrameIsPicture();
    if (!direct_) scratch_.resize(geometry_.frame_bytes);
    pool_ = BufferPool::Create(geometry_.bytes);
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
    // A 4:2:0 frame of even size is a library picture as it stands.
    const size_t got = direct_
                           ? TakePicture(source_, allow_deferred_, number, *pool_, &frame->picture, &frame->deferred)
                           : ConvertPicture(source_, geometry_, scratch_, *pool_, &frame->picture);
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
  bool direct_ = true;
  int64_t header_bytes_ = 0;
  int64_t frames_ = 0;
  std::vector<uint8_t> scratch_;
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
    // yuy2 is a Packed422 picture as it stands, i420 of even size too.
    direct_ = chroma == Chroma::k422 || !geometry_.Extended();
    if (!direct_) scratch_.resize(geometry_.frame_bytes);
    pool_ = BufferPool::Create(geometry_.bytes);
  }

  bool Next(InputFrame* frame) override {
    const int64_t number = frames_ + 1;
    frame->picture.reset();
    frame->deferred.reset();
    const size_t got = direct_
                           ? TakePicture(source_, allow_deferred_, number, *pool_, &frame->picture, &frame->deferred)
                           : ConvertPicture(source_, geometry_, scratch_, *pool_, &frame->picture);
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
  ByteSource& source_;
  bool direct_ = true;
  int64_t frames_ = 0;
  std::vector<uint8_t> scratch_;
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
