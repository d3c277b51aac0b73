/*
 * Turns YUV4MPEG2 header lines and two option texts into checked values, and writes header lines
 * back from them. A stream header is split into tokens, checked field by field, and kept both as
 * values and as the tokens themselves, so that the output line can be rebuilt from the tokens with
 * the interlace tag, and on request the rate, exchanged. Headers for streams without one are built
 * as text and sent through the same parser. Frame lines go the same way, and their interlace
 * letters are combined with the stream's tag to decide how a frame is treated. No state is kept
 * between calls; bad input ends in an exception.
 */
#include "y4m.h"

#include <limits>
#include <numeric>

#include "common.h"

namespace strovex_cli {

namespace {

const char kMagic[] = "YUV4MPEG2";

// Splits at spaces from `start` on. Runs of spaces and spaces at either end yield nothing, so no
// token is empty and callers may read t[0] unchecked.
std::vector<std::string> SplitFields(const std::string& line, size_t start) {
  std::vector<std::string> out;
  size_t i = start;
  while (i < line.size()) {
    if (line[i] == ' ') {
      ++i;
      continue;
    }
    size_t end = line.find(' ', i);
    if (end == std::string::npos) end = line.size();
    out.push_back(line.substr(i, end - i));
    i = end;
  }
  return out;
}

// Decimal digits only, no sign, at most a 32-bit signed value.
bool ParseCount(const std::string& text, int64_t* value) {
  // Ten digits are enough for 2147483647 and keep `v` far from overflowing 64 bits. Leading zeros
  // count towards the ten. `*value` is written on success only.
  if (text.empty() || text.size() > 10) return false;
  int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > std::numeric_limits<int32_t>::max()) return false;
  *value = v;
  return true;
}

// May leave `r->num` set when the second term fails, so `*r` means something only after true.
bool ParseRatio(const std::string& text, Rational* r) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  return ParseCount(text.substr(0, colon), &r->num) && ParseCount(text.substr(colon + 1), &r->den);
}

// Unlike ParseCount it sets no limit on length, which lets RatioProblem tell a number that is too
// large from text that is no number.
bool AllDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Parses N:D into `*r`; returns what is wrong with `text` ("is not N:D",
// "is out of range ..."), or "" when it is a ratio of counts.
std::string RatioProblem(const std::string& text, Rational* r) {
  // Splits at the first colon, so 1:2:3 leaves "2:3" as the second term and is reported as not
  // N:D.
  const size_t colon = text.find(':');
  if (colon == std::string::npos || !AllDigits(text.substr(0, colon)) || !AllDigits(text.substr(colon + 1)))
    return "is not N:D";
  if (!ParseRatio(text, r))
    return "is out of range (each term up to " + std::to_string(std::numeric_limits<int32_t>::max()) + ")";
  return "";
}

std::string FormatRatio(const Rational& r) { return std::to_string(r.num) + ":" + std::to_string(r.den); }

[[noreturn]] void Malformed(const std::string& why) { throw CliError("malformed stream header: " + why); }

}  // namespace

size_t StreamHeader::FrameBytes() const {
  // Chroma planes are half the size, rounded up.
  const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
  // With odd sizes the last column or row still has its chroma sample: 5x5 in 4:2:0 has 3x3 chroma
  // planes, 25 + 2 * 9 = 43 bytes; in 4:2:2 they are 3x5, giving 55.
  const size_t cw = (w + 1) / 2;
  const size_t ch = chroma == Chroma::k420 ? (h + 1) / 2 : h;
  return w * h + 2 * cw * ch;
}

StreamHeader ParseStreamHeader(const std::string& line) {
  const size_t magic = sizeof(kMagic) - 1;
  // The character after the magic word must be a space, or a longer word beginning with it would
  // pass. The magic word alone passes here and fails below for want of a width.
  if (line.compare(0, magic, kMagic) != 0 || (line.size() > magic && line[magic] != ' '))
    throw CliError("not a YUV4MPEG2 stream (the input does not start with \"YUV4MPEG2 \")");
  // Checked before splitting, as the carriage return would otherwise stick to the last field and
  // be reported as a fault of that field's value.
  if (!line.empty() && line.back() == '\r')
    Malformed(
        "it ends in CR LF (a carriage return before the newline, as a text conversion leaves); "
        "YUV4MPEG2 lines end in a newline alone");
  StreamHeader h;
  h.tokens = SplitFields(line, magic);
  bool have_w = false, have_h = false, have_c = false;
  std::string colourspace;
  // Each field but X (extensions) may be given once.
  std::string seen;
  for (const std::string& t : h.tokens) {
    // `seen` collects the first letter of each field so far.
    if (t[0] != 'X' && seen.find(t[0]) != std::string::npos) Malformed(std::string("field ") + t[0] + " given twice");
    seen += t[0];
    const std::string value = t.substr(1);
    switch (t[0]) {
      case 'W':
      case 'H': {
        int64_t v = 0;
        if (!ParseCount(value, &v) || v < 1 || v > kMaxDimension)
          Malformed(std::string(t[0] == 'W' ? "width" : "height") + " '" + value + "' is not a number from 1 to " +
                    std::to_string(kMaxDimension));
        (t[0] == 'W' ? h.width : h.height) = static_cast<int32_t>(v);
        (t[0] == 'W' ? have_w : have_h) = true;
        break;
      }
      case 'F': {
        const std::string problem = RatioProblem(value, &h.rate);
        // + binds tighter than +=, so `problem` is appended to the finished temporary string.
        if (!problem.empty()) Malformed("frame rate '" + value + "' " += problem);
        if (h.rate.den == 0 && h.rate.num != 0)
          Malformed("frame rate '" + value + "' has a zero denominator (F0:0 says the rate is unknown)");
        h.has_rate = h.rate.den != 0;
        break;
      }
      case 'A': {
        // The aspect is only checked; its value reaches the output through `tokens`.
        Rational a;
        const std::string problem = RatioProblem(value, &a);
        if (!problem.empty()) Malformed("pixel aspect '" + value + "' " += problem);
        break;
      }
      case 'I':
        if (value.size() != 1 || value.find_first_of("ptbm?") != 0)
          Malformed("interlace tag 'I" + value + "' is not one of Ip, It, Ib, Im, I?");
        h.interlace = value[0];
        break;
      case 'C':
        // Judged after the loop, so a missing width or height is reported ahead of an unsupported
        // colourspace.
        have_c = true;
        colourspace = value;
        break;
      case 'X':
        break;  // extensions pass through unread
      default:
        Malformed("unknown field '" + t + "'");
    }
  }
  if (!have_w) Malformed("no width (W)");
  if (!have_h) Malformed("no height (H)");
  // The accepted 4:2:0 names share one plane layout here, and the name itself survives in
  // `tokens`. The match is exact: a bare C, or a name with a further suffix, is refused.
  if (!have_c || colourspace == "420" || colourspace == "420jpeg" || colourspace == "420mpeg2" ||
      colourspace == "420paldv") {
    h.chroma = Chroma::k420;
  } else if (colourspace == "422") {
    h.chroma = Chroma::k422;
  } else if (colourspace == "411") {
    throw CliError(
        "unsupported colourspace C411 (4:1:1, as NTSC DV decodes to): convert it to 4:2:2 first, e.g. ffmpeg -i "
        "in.dv -pix_fmt yuv422p -f yuv4mpegpipe - | strovex - out.y4m");
  } else {
    throw CliError("unsupported colourspace C" + colourspace +
                   " (supported: 8-bit 4:2:0 as C420, C420jpeg, C420mpeg2, C420paldv or no tag, and 8-bit C422); "
                   "convert it first, e.g. with ffmpeg's -pix_fmt yuv420p or yuv422p");
  }
  return h;
}

namespace {

// Twice `r` as a rate the header can hold (each term at most 2^31 - 1):
// the denominator halved where it is even, else the numerator doubled,
// else the same after reducing the fraction. Throws CliError when no such
// rate exists.
Rational DoubledRate(Rational r) {
  // Callers must pass a nonzero denominator. 50:2 becomes 50:1, and 30000:1001 becomes 60000:1001.
  // 2147483646:3 cannot be doubled as it stands, but the first pass reduces it to 715827882:1 and
  // the second returns 1431655764:1.
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (r.den % 2 == 0) return Rational{r.num, r.den / 2};
    if (r.num <= kMax / 2) return Rational{r.num * 2, r.den};
    const int64_t g = std::gcd(r.num, r.den);
    r.num /= g;
    r.den /= g;
  }
  throw CliError("the frame rate " + FormatRatio(r) +
                 " cannot be doubled for --rate field: twice it has no numerator up to " + std::to_string(kMax));
}

}  // namespace

std::string FormatStreamHeader(const StreamHeader& in, bool double_rate) {
  std::string out = kMagic;
  bool wrote_interlace = false;
  for (const std::string& t : in.tokens) {
    out += ' ';
    // The tag is replaced where it stood, which keeps the order of the fields. An unknown rate
    // (F0:0) falls through to the last branch and is repeated even when doubling is asked for.
    if (t[0] == 'I') {
      out += "Ip";
      wrote_interlace = true;
    } else if (t[0] == 'F' && double_rate && in.has_rate) {
      out += "F" + FormatRatio(DoubledRate(in.rate));
    } else {
      out += t;
    }
  }
  if (!wrote_interlace) out += " Ip";
  // What this tool writes, it (and any reader with its limit) must read.
  if (out.size() > kMaxHeaderLine)
    throw CliError("the output stream header would be " + std::to_string(out.size()) + " bytes, longer than the " +
                   std::to_string(kMaxHeaderLine) + " a stream header may have");
  return out + "\n";
}

StreamHeader MakeStreamHeader(int32_t width, int32_t height, Chroma chroma, char interlace, Rational rate) {
  std::string line = std::string(kMagic) + " W" + std::to_string(width) + " H" + std::to_string(height) + " F" +
                     FormatRatio(rate) + " I" + interlace + " A1:1 " + (chroma == Chroma::k420 ? "C420jpeg" : "C422");
  // Parsing the text fills `tokens`, which FormatStreamHeader needs, and applies the usual checks:
  // a size out of range or an unknown interlace letter throws CliError.
  return ParseStreamHeader(line);
}

FrameHeader ParseFrameHeader(const std::string& line, int64_t frame) {
  const std::string where = "frame " + std::to_string(frame) + ": ";
  if (!line.empty() && line.back() == '\r')
    throw MalformedInput(where +
                         "the FRAME line ends in CR LF (a carriage return before the newline, as a text conversion "
                         "leaves); YUV4MPEG2 lines end in a newline alone");
  if (line.compare(0, 5, "FRAME") != 0 || (line.size() > 5 && line[5] != ' '))
    throw MalformedInput(where + "expected a FRAME line, found '" + line.substr(0, 16) + "'");
  FrameHeader f;
  for (std::string& t : SplitFields(line, 5)) {
    if (t[0] == 'I') {
      const std::string v = t.substr(1);
      // The length is tested first, which makes the three index reads valid. The third letter is
      // checked but not stored: Iti? gives presentation 't' and sampling 'i'.
      if (v.size() != 3 || std::string("tTbB123").find(v[0]) == std::string::npos || (v[1] != 'p' && v[1] != 'i') ||
          std::string("pi?").find(v[2]) == std::string::npos)
        throw MalformedInput(std::string(where).append("malformed interlace parameter '").append(t).append("'"));
      f.presentation = v[0];
      f.sampling = v[1];
    } else {
      f.params.push_back(std::move(t));
    }
  }
  return f;
}

std::string FormatFrameHeader(const std::vector<std::string>& params) {
  std::string out = "FRAME";
  for (const std::string& p : params) out += " " + p;
  return out + "\n";
}

// `choice` matters for Ip streams alone; for the other tags the result depends on the tag and,
// with Im, on the frame.
FrameTreatment DecideFrame(char stream_interlace, const FrameHeader& frame, FieldChoice choice) {
  FrameTreatment t;
  switch (stream_interlace) {
    case 'm':
      t.order_tagged = std::string("tTbB").find(frame.presentation) != std::string::npos && frame.presentation != 0;
      // Progressive sampling outweighs the presentation letter, so a frame marked t and p has no
      // tagged order.
      if (frame.sampling == 'p') {
        t.order_tagged = false;
        return t;
      }
      t.deinterlace = true;
      t.top_first = frame.presentation != 'b' && frame.presentation != 'B';
      break;
    case 'p':
      t.order_tagged = false;
      // Past this point the user has named a field. `top_first` stays at its default even for
      // kBottom, and the order is marked as untagged.
      if (choice == FieldChoice::kAuto || choice == FieldChoice::kDetect) return t;
      t.deinterlace = true;
      break;
    case 'b':
      t.deinterlace = true;
      t.top_first = false;
      break;
    case 't':
      t.deinterlace = true;
      break;
    default:  // '?', no tag
      t.deinterlace = true;
      t.order_tagged = false;
      break;
  }
  return t;
}

void ParseSize(const std::string& text, int32_t* width, int32_t* height) {
  const size_t x = text.find('x');
  int64_t w = 0, h = 0;
  // The range is tested on the 64-bit values before they are narrowed, and the outputs stay
  // untouched when this throws.
  if (x == std::string::npos || !ParseCount(text.substr(0, x), &w) || !ParseCount(text.substr(x + 1), &h) || w < 1 ||
      h < 1 || w > kMaxDimension || h > kMaxDimension)
    throw UsageError("--raw needs WIDTHxHEIGHT with each from 1 to " + std::to_string(kMaxDimension) + ", not '" +
                     text + "'");
  *width = static_cast<int32_t>(w);
  *height = static_cast<int32_t>(h);
}

Rational ParseRate(const std::string& text) {
  const auto bad = [&text] {
    return UsageError("--fps needs N:D, N/D, N or a decimal such as 29.97 (each term up to 2147483647), not '" + text +
                      "'");
  };
  Rational r;
  const size_t split = text.find_first_of(":/");
  // A ratio is returned as typed, not reduced: 50/2 stays 50:2.
  if (split != std::string::npos) {
    if (!ParseCount(text.substr(0, split), &r.num) || !ParseCount(text.substr(split + 1), &r.den) || r.num == 0 ||
        r.den == 0)
      throw bad();
    return r;
  }
  const size_t dot = text.find('.');
  // Without a dot, `dot` is npos and substr takes the whole text; `scale` then stays 1, so 25 ends
  // as 25:1.
  const std::string whole = text.substr(0, dot);
  const std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
  int64_t w = 0, f = 0;
  // Digits are needed on both sides of a dot, so "25." and ".5" are refused. Six decimals at most
  // keep w * scale + f within 64 bits.
  if (!ParseCount(whole, &w) || (dot != std::string::npos && (fraction.size() > 6 || !ParseCount(fraction, &f))))
    throw bad();
  int64_t scale = 1;
  for (size_t i = 0; i < fraction.size(); ++i) scale *= 10;
  const int64_t num = w * scale + f;
  if (num == 0 || num > std::numeric_limits<int32_t>::max()) throw bad();
  // A zero fraction must skip this: 30.0 has n = 30, and 30000/1001 rounded to one decimal is 30.0
  // again, so a plain 30 would turn into 29.97.
  if (f != 0) {
    // The broadcast rates N x 1000/1001 (29.97, 23.976, 59.94) as their
    // exact fraction, when the decimal is that rate rounded.
    const int64_t n = (num * 1001 + scale * 500) / (scale * 1000);
    // Rounds n * 1000/1001 to the decimals typed, by doubling and adding half the divisor. For
    // 29.97, num is 2997 and scale 100; n comes to 30 and `rounded` to 2997, a match, so the
    // result is 30000:1001. For 12.5, n is 13 and `rounded` 130, not 125, so it goes on to be
    // reduced.
    const int64_t rounded = (n * 1000 * scale * 2 + 1001) / int64_t{2002};
    if (n > 0 && n * 1000 <= std::numeric_limits<int32_t>::max() && rounded == num && n * 1000 % 1001 != 0)
      return Rational{n * 1000, 1001};
  }
  const int64_t g = std::gcd(num, scale);
  return Rational{num / g, scale / g};
}

}  // namespace strovex_cli
