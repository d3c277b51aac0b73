// YUV4MPEG2 stream and frame headers: parsing, validation and the headers
// the tool writes.
#ifndef STROVEX_TOOLS_Y4M_H
#define STROVEX_TOOLS_Y4M_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace strovex_cli {

// Longest stream or frame header line the reader accepts.
constexpr size_t kMaxHeaderLine = 8192;
// Largest width or height accepted.
constexpr int32_t kMaxDimension = 16384;

enum class Chroma { k420, k422 };

struct Rational {
  int64_t num = 0;
  int64_t den = 0;
};

// What a stream header says. `tokens` keeps every field after the magic
// word verbatim, in order, so that the output header repeats them.
struct StreamHeader {
  int32_t width = 0;
  int32_t height = 0;
  Chroma chroma = Chroma::k420;
  char interlace = 0;  // 'p', 't', 'b', 'm', '?', or 0 when the tag is absent
  bool has_rate = false;
  Rational rate;
  std::vector<std::string> tokens;

  // Bytes of one frame's picture data (after its FRAME line).
  size_t FrameBytes() const;
};

// Parses a stream header line without its newline. Throws CliError with a
// one-line reason ("malformed stream header: ...", "unsupported ...").
StreamHeader ParseStreamHeader(const std::string& line);

// The header line (with newline) of the progressive output: every field of
// `in` in its order, the interlace tag replaced by (or, when absent, added
// as) Ip, and the frame rate doubled when `double_rate` (reduced where the
// terms would otherwise not fit). Throws CliError for a rate that cannot be
// doubled and for a line longer than kMaxHeaderLine.
std::string FormatStreamHeader(const StreamHeader& in, bool double_rate);

// A header for a stream the tool starts itself (raw input, the demo).
StreamHeader MakeStreamHeader(int32_t width, int32_t height, Chroma chroma, char interlace, Rational rate);

// A FRAME line. `params` holds every parameter but the interlace one.
struct FrameHeader {
  std::vector<std::string> params;
  char presentation = 0;  // first letter of the I parameter, 0 when absent
  char sampling = 0;      // second letter: 'p' progressive, 'i' interlaced
};

// Parses a frame header line without its newline; `frame` (counted from 1)
// goes into the error message (a MalformedInput).
FrameHeader ParseFrameHeader(const std::string& line, int64_t frame);
// The FRAME line (with newline) for `params`.
std::string FormatFrameHeader(const std::vector<std::string>& params);

// kDetect: the order from the content (the stream library's analysis),
// the tag's where the content says nothing; frames are treated as kAuto.
enum class FieldChoice { kAuto, kTop, kBottom, kDetect };

struct FrameTreatment {
  bool deinterlace = false;  // interlaced; false: progressive
  bool top_first = true;     // the top field (even lines) comes first in time
  bool order_tagged = true;  // the stream says the order (It, Ib, Im's t/T/b/B); else top_first is a guess
};

// What the stream's interlace tag and the frame's own I parameter (used in
// mixed streams) say of a frame, as the stream library's frame flags take
// it:
//   mixed (Im): a frame whose I parameter says progressive is progressive;
//     any other frame is interlaced, its field order from the parameter
//     (t/T top first, b/B bottom first, otherwise top first);
//   Ip: progressive, unless --field names a field: then the user says the
//     tag is wrong and every frame is interlaced;
//   It, Ib: interlaced in that order; I? or no tag: interlaced, top first.
// The order is tagged by It, Ib and a mixed frame's t, T, b or B only.
// What becomes of each frame (passed through, deinterlaced in which order)
// is the stream library's decision, from these flags and the configuration
// the options give (a --field top or bottom there overrides the order).
FrameTreatment DecideFrame(char stream_interlace, const FrameHeader& frame, FieldChoice choice);

// "WIDTHxHEIGHT", each 1..kMaxDimension; throws UsageError otherwise.
void ParseSize(const std::string& text, int32_t* width, int32_t* height);
// A frame rate as --fps takes it: "N:D" or "N/D" with N, D positive, "N",
// or a decimal ("12.5" is 25:2; a decimal that is N x 1000/1001 rounded,
// as 29.97 or 23.976, is that exact fraction). Throws UsageError otherwise.
Rational ParseRate(const std::string& text);

}  // namespace strovex_cli

#endif
