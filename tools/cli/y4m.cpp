#include "y4m.h"

#include <limits>

#include "common.h"

namespace strovex_cli {

namespace {

const char kMagic[] = "YUV4MPEG2";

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

bool ParseRatio(const std::string& text, Rational* r) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  return ParseCount(text.substr(0, colon), &r->num) && ParseCount(text.substr(colon + 1), &r->den);
}

std::string FormatRatio(const Rational& r) { return std::to_string(r.num) + ":" + std::to_string(r.den); }

[[noreturn]] void Malformed(const std::string& why) { throw CliError("malformed stream header: " + why); }

}  // namespace

size_t StreamHeader::FrameBytes() const {
  const size_t luma = static_cast<size_t>(width) * static_cast<size_t>(height);
  return chroma == Chroma::k420 ? luma * 3 / 2 : luma * 2;
}

StreamHeader ParseStreamHeader(const std::string& line) {
  const size_t magic = sizeof(kMagic) - 1;
  if (line.compare(0, magic, kMagic) != 0 || (line.size() > magic && line[magic] != ' '))
    throw CliError("not a YUV4MPEG2 stream (the input does not start with \"YUV4MPEG2 \")");
  StreamHeader h;
  h.tokens = SplitFields(line, magic);
  bool have_w = false, have_h = false, have_c = false;
  std::string colourspace;
  for (const std::string& t : h.tokens) {
    const std::string value = t.substr(1);
    switch (t[0]) {
      case 'W':
      case 'H': {
        int64_t v = 0;
        if ((t[0] == 'W' ? have_w : have_h)) Malformed(std::string("field ") + t[0] + " given twice");
        if (!ParseCount(value, &v) || v < 1 || v > kMaxDimension)
          Malformed(std::string(t[0] == 'W' ? "width" : "height") + " '" + value + "' is not a number from 1 to " +
                    std::to_string(kMaxDimension));
        (t[0] == 'W' ? h.width : h.height) = static_cast<int32_t>(v);
        (t[0] == 'W' ? have_w : have_h) = true;
        break;
      }
      case 'F':
        if (!ParseRatio(value, &h.rate) || (h.rate.den == 0 && h.rate.num != 0))
          Malformed("frame rate '" + value + "' is not N:D");
        h.has_rate = h.rate.den != 0;
        break;
      case 'A': {
        Rational a;
        if (!ParseRatio(value, &a)) Malformed("pixel aspect '" + value + "' is not N:D");
        break;
      }
      case 'I':
        if (value.size() != 1 || value.find_first_of("ptbm?") != 0)
          Malformed("interlace tag 'I" + value + "' is not one of Ip, It, Ib, Im, I?");
        h.interlace = value[0];
        break;
      case 'C':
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
  if (!have_c || colourspace == "420" || colourspace == "420jpeg" || colourspace == "420mpeg2" ||
      colourspace == "420paldv") {
    h.chroma = Chroma::k420;
  } else if (colourspace == "422") {
    h.chroma = Chroma::k422;
  } else {
    throw CliError("unsupported colourspace C" + colourspace +
                   " (supported: 8-bit 4:2:0 as C420, C420jpeg, C420mpeg2, C420paldv or no tag, and 8-bit C422)");
  }
  if (h.chroma == Chroma::k420 && (h.width % 2 != 0 || h.height % 2 != 0))
    throw CliError("unsupported size " + std::to_string(h.width) + "x" + std::to_string(h.height) +
                   ": 4:2:0 needs an even width and height");
  if (h.chroma == Chroma::k422 && h.width % 2 != 0)
    throw CliError("unsupported size " + std::to_string(h.width) + "x" + std::to_string(h.height) +
                   ": 4:2:2 needs an even width");
  return h;
}

std::string FormatStreamHeader(const StreamHeader& in, bool double_rate) {
  std::string out = kMagic;
  bool wrote_interlace = false;
  for (const std::string& t : in.tokens) {
    out += ' ';
    if (t[0] == 'I') {
      out += "Ip";
      wrote_interlace = true;
    } else if (t[0] == 'F' && double_rate && in.has_rate) {
      Rational r = in.rate;
      if (r.num <= std::numeric_limits<int32_t>::max() / 2 || r.den % 2 != 0) {
        r.num *= 2;
      } else {
        r.den /= 2;
      }
      out += "F" + FormatRatio(r);
    } else {
      out += t;
    }
  }
  if (!wrote_interlace) out += " Ip";
  return out + "\n";
}

StreamHeader MakeStreamHeader(int32_t width, int32_t height, Chroma chroma, char interlace, Rational rate) {
  std::string line = std::string(kMagic) + " W" + std::to_string(width) + " H" + std::to_string(height) + " F" +
                     FormatRatio(rate) + " I" + interlace + " A1:1 " + (chroma == Chroma::k420 ? "C420jpeg" : "C422");
  return ParseStreamHeader(line);
}

FrameHeader ParseFrameHeader(const std::string& line, int64_t frame) {
  const std::string where = "frame " + std::to_string(frame) + ": ";
  if (line.compare(0, 5, "FRAME") != 0 || (line.size() > 5 && line[5] != ' '))
    throw CliError(where + "expected a FRAME line, found '" + line.substr(0, 16) + "'");
  FrameHeader f;
  for (std::string& t : SplitFields(line, 5)) {
    if (t[0] == 'I') {
      const std::string v = t.substr(1);
      if (v.size() != 3 || std::string("tTbB123").find(v[0]) == std::string::npos || (v[1] != 'p' && v[1] != 'i') ||
          std::string("pi?").find(v[2]) == std::string::npos)
        throw CliError(std::string(where).append("malformed interlace parameter '").append(t).append("'"));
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

FrameTreatment DecideFrame(char stream_interlace, const FrameHeader& frame, FieldChoice choice) {
  FrameTreatment t;
  switch (stream_interlace) {
    case 'm':
      if (frame.sampling == 'p') return t;
      t.deinterlace = true;
      t.top_first = frame.presentation != 'b' && frame.presentation != 'B';
      break;
    case 'p':
      if (choice == FieldChoice::kAuto) return t;
      t.deinterlace = true;
      break;
    case 'b':
      t.deinterlace = true;
      t.top_first = false;
      break;
    default:  // 't', '?', no tag
      t.deinterlace = true;
      break;
  }
  if (choice != FieldChoice::kAuto) t.top_first = choice == FieldChoice::kTop;
  return t;
}

void ParseSize(const std::string& text, int32_t* width, int32_t* height) {
  const size_t x = text.find('x');
  int64_t w = 0, h = 0;
  if (x == std::string::npos || !ParseCount(text.substr(0, x), &w) || !ParseCount(text.substr(x + 1), &h) || w < 1 ||
      h < 1 || w > kMaxDimension || h > kMaxDimension)
    throw UsageError("--raw needs WIDTHxHEIGHT with each from 1 to " + std::to_string(kMaxDimension) + ", not '" +
                     text + "'");
  *width = static_cast<int32_t>(w);
  *height = static_cast<int32_t>(h);
}

Rational ParseRate(const std::string& text) {
  Rational r;
  if (!ParseRatio(text, &r) || r.num == 0 || r.den == 0) throw UsageError("--fps needs N:D, not '" + text + "'");
  return r;
}

}  // namespace strovex_cli
