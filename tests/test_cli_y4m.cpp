// The tool's YUV4MPEG2 headers: a table of stream headers (valid ones with
// what they say and the header written for them, malformed and unsupported
// ones with their error), frame headers, and how each frame is treated.
#include <gtest/gtest.h>

#include <string>

#include "cli/common.h"
#include "cli/y4m.h"

namespace strovex_cli {
namespace {

// One row ties an input line to the values the parser must report and to the two headers written
// from them. The input has no newline, because ParseStreamHeader takes the line without it, while
// both expected outputs end in one.
struct ValidHeader {
  const char* line;
  int32_t width, height;
  Chroma chroma;
  char interlace;
  const char* out_frame_rate;  // header written with --rate frame
  const char* out_field_rate;  // with --rate field
};

// Written fields keep the order and spelling of the input, and only the interlace tag and, for
// field rate, the F term change. With --rate frame the fraction is copied unreduced. With --rate
// field F1500000000:3 becomes 500000000:1 and then 1000000000:1, since doubling the unreduced
// numerator would give 3000000000, above the largest term of 2147483647.
const ValidHeader kValid[] = {
    {"YUV4MPEG2 W720 H576 F25:1 It A16:15 C420jpeg XYSCSS=420JPEG", 720, 576, Chroma::k420, 't',
     "YUV4MPEG2 W720 H576 F25:1 Ip A16:15 C420jpeg XYSCSS=420JPEG\n",
     "YUV4MPEG2 W720 H576 F50:1 Ip A16:15 C420jpeg XYSCSS=420JPEG\n"},
    {"YUV4MPEG2 W720 H480 F30000:1001 Ib A10:11 C420mpeg2", 720, 480, Chroma::k420, 'b',
     "YUV4MPEG2 W720 H480 F30000:1001 Ip A10:11 C420mpeg2\n", "YUV4MPEG2 W720 H480 F60000:1001 Ip A10:11 C420mpeg2\n"},
    {"YUV4MPEG2 W352 H288 C420paldv Im F25:1", 352, 288, Chroma::k420, 'm', "YUV4MPEG2 W352 H288 C420paldv Ip F25:1\n",
     "YUV4MPEG2 W352 H288 C420paldv Ip F50:1\n"},
    {"YUV4MPEG2 W16 H2 C420 I?", 16, 2, Chroma::k420, '?', "YUV4MPEG2 W16 H2 C420 Ip\n", "YUV4MPEG2 W16 H2 C420 Ip\n"},
    // No colourspace is 4:2:0; no interlace tag gets Ip added.
    {"YUV4MPEG2 W64 H48 F24:1", 64, 48, Chroma::k420, 0, "YUV4MPEG2 W64 H48 F24:1 Ip\n",
     "YUV4MPEG2 W64 H48 F48:1 Ip\n"},
    // 4:2:2 may have an odd height.
    {"YUV4MPEG2 W1920 H1081 F30:1 It C422", 1920, 1081, Chroma::k422, 't', "YUV4MPEG2 W1920 H1081 F30:1 Ip C422\n",
     "YUV4MPEG2 W1920 H1081 F60:1 Ip C422\n"},
    // A numerator too large to double halves the denominator instead.
    {"YUV4MPEG2 W8 H8 F2000000000:1000 Ip", 8, 8, Chroma::k420, 'p', "YUV4MPEG2 W8 H8 F2000000000:1000 Ip\n",
     "YUV4MPEG2 W8 H8 F2000000000:500 Ip\n"},
    // Neither: the fraction is reduced first.
    {"YUV4MPEG2 W8 H8 F2147483647:2147483647 Ip", 8, 8, Chroma::k420, 'p',
     "YUV4MPEG2 W8 H8 F2147483647:2147483647 Ip\n", "YUV4MPEG2 W8 H8 F2:1 Ip\n"},
    {"YUV4MPEG2 W8 H8 F1500000000:3 Ip", 8, 8, Chroma::k420, 'p', "YUV4MPEG2 W8 H8 F1500000000:3 Ip\n",
     "YUV4MPEG2 W8 H8 F1000000000:1 Ip\n"},
    // An unknown rate stays unknown; extra spaces are tolerated.
    {"YUV4MPEG2  W8 H8  F0:0 It", 8, 8, Chroma::k420, 't', "YUV4MPEG2 W8 H8 F0:0 Ip\n", "YUV4MPEG2 W8 H8 F0:0 Ip\n"},
    {"YUV4MPEG2 W16384 H16384", 16384, 16384, Chroma::k420, 0, "YUV4MPEG2 W16384 H16384 Ip\n",
     "YUV4MPEG2 W16384 H16384 Ip\n"},
};

// Both output headers are made from the same parsed header, so a row also shows that formatting
// for frame rate leaves nothing behind that alters the field-rate result.
TEST(CliY4mHeader, ValidHeadersAndTheHeaderWritten) {
  for (const ValidHeader& c : kValid) {
    SCOPED_TRACE(c.line);
    const StreamHeader h = ParseStreamHeader(c.line);
    EXPECT_EQ(h.width, c.width);
    EXPECT_EQ(h.height, c.height);
    EXPECT_EQ(h.chroma, c.chroma);
    EXPECT_EQ(h.interlace, c.interlace);
    EXPECT_EQ(FormatStreamHeader(h, false), c.out_frame_rate);
    EXPECT_EQ(FormatStreamHeader(h, true), c.out_field_rate);
    // These short formulas hold only for rows whose subsampled dimensions are even: width and
    // height for 4:2:0, width alone for 4:2:2. A 9x9 4:2:0 row would get 81 * 3 / 2 = 121 here,
    // while the real size is 81 + 2 * 5 * 5 = 131. Such sizes belong in the table of odd sizes
    // below.
    const size_t luma = static_cast<size_t>(c.width) * c.height;
    EXPECT_EQ(h.FrameBytes(), c.chroma == Chroma::k420 ? luma * 3 / 2 : luma * 2);
  }
}

// Odd sizes: the chroma planes are half the size rounded up.
TEST(CliY4mHeader, OddSizesHaveChromaRoundedUp) {
  // The byte counts are spelled out as luma plus two chroma planes. In 4:2:0 both chroma
  // dimensions are halved, so height 287 gives 144 chroma lines; in 4:2:2 only the width is, so W3
  // H5 takes 15 + 2 * 2 * 5 = 35 bytes. Rounding down would leave the 1x1 picture with no chroma
  // at all.
  const struct {
    const char* line;
    size_t bytes;
  } cases[] = {
      {"YUV4MPEG2 W352 H287", 352 * 287 + 2 * 176 * 144},
      {"YUV4MPEG2 W351 H288 C420jpeg", 351 * 288 + 2 * 176 * 144},
      {"YUV4MPEG2 W719 H574", 719 * 574 + 2 * 360 * 287},
      {"YUV4MPEG2 W1 H1", 1 + 2 * 1 * 1},
      {"YUV4MPEG2 W719 H576 C422", 719 * 576 + 2 * 360 * 576},
      {"YUV4MPEG2 W3 H5 C422", 3 * 5 + 2 * 2 * 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ParseStreamHeader(c.line).FrameBytes(), c.bytes);
  }
}

// A rate whose double has no numerator the format allows is refused, and
// so is an output header longer than the reader accepts; every header
// written parses back.
TEST(CliY4mHeader, OutputHeadersStayReadable) {
  // Each doubled numerator exceeds 2147483647, each denominator is odd and so cannot be halved,
  // and no fraction can be reduced. The last one misses narrowly: 2 * 1073741825 is 2147483650.
  for (const char* rate : {"F2147483647:1", "F2147483645:2147483647", "F1073741825:1"}) {
    SCOPED_TRACE(rate);
    const StreamHeader h = ParseStreamHeader(std::string("YUV4MPEG2 W8 H8 ") + rate);
    // The undoubled rate is within range, so the same header must still be writable with --rate
    // frame. That pins the refusal on the doubling and not on the parsed rate.
    EXPECT_NO_THROW(FormatStreamHeader(h, false));
    try {
      FormatStreamHeader(h, true);
      ADD_FAILURE() << "no error";
    } catch (const CliError& e) {
      EXPECT_NE(std::string(e.what()).find("cannot be doubled for --rate field"), std::string::npos) << e.what();
    }
  }
  // The line ends in an open X field, so padding it with 'x' reaches any wanted length without
  // adding a field or making the header invalid.
  const std::string start = "YUV4MPEG2 W8 H8 F25:1 X";
  // The added " Ip" takes three characters, so the first length gives an output of exactly
  // kMaxHeaderLine, the second one character more, and the third is the longest input tried. All
  // three inputs must parse, since an exception from the parser would fail the test.
  for (const size_t length : {kMaxHeaderLine - 3, kMaxHeaderLine - 2, kMaxHeaderLine}) {
    SCOPED_TRACE(length);
    // No interlace tag: the output adds " Ip".
    const StreamHeader h = ParseStreamHeader(start + std::string(length - start.size(), 'x'));
    if (length + 3 <= kMaxHeaderLine) {
      // Going from F25:1 to F50:1 does not change the length, so only the added tag counts against
      // the limit. The newline is not counted, and it is cut off before the line is parsed again.
      const std::string out = FormatStreamHeader(h, true);
      EXPECT_EQ(ParseStreamHeader(out.substr(0, out.size() - 1)).rate.num, 50);
    } else {
      // Formatted at frame rate, so the error can only come from the length and not from doubling
      // the rate.
      EXPECT_THROW(FormatStreamHeader(h, false), CliError);
    }
  }
}

// A line that must be refused with a CliError. The message is looked up as a substring, so a row
// can pin the whole reason or just its telling part.
struct BadHeader {
  const char* line;
  const char* message;  // a part of the error message
};

// Near misses matter here: "YUV4MPEG2W720" shows that a space must follow the signature, and
// "720x" that a number must use up its whole field. Terms too large for 32 bits must be reported
// with their original digits and not wrap round to some other value.
const BadHeader kBad[] = {
    {"", "not a YUV4MPEG2 stream"},
    {"YUV4MPEG W720 H576", "not a YUV4MPEG2 stream"},
    {"YUV4MPEG2W720 H576", "not a YUV4MPEG2 stream"},
    {"RIFF\x01\x02", "not a YUV4MPEG2 stream"},
    {"YUV4MPEG2 H576 C420", "malformed stream header: no width (W)"},
    {"YUV4MPEG2 W720", "malformed stream header: no height (H)"},
    {"YUV4MPEG2 W0 H576", "width '0' is not a number from 1 to 16384"},
    {"YUV4MPEG2 W-720 H576", "width '-720' is not a number"},
    {"YUV4MPEG2 W720x H576", "width '720x' is not a number"},
    {"YUV4MPEG2 W H576", "width '' is not a number"},
    {"YUV4MPEG2 W720 H16386", "height '16386' is not a number from 1 to 16384"},
    {"YUV4MPEG2 W720 H99999999999", "height '99999999999' is not a number"},
    {"YUV4MPEG2 W720 W720 H576", "field W given twice"},
    {"YUV4MPEG2 W720 H576 H576", "field H given twice"},
    {"YUV4MPEG2 W720 H576 C420jpeg C420jpeg", "field C given twice"},
    {"YUV4MPEG2 W720 H576 It Ib", "field I given twice"},
    {"YUV4MPEG2 W720 H576 F25:1 F30:1", "field F given twice"},
    {"YUV4MPEG2 W720 H576 A1:1 A16:15", "field A given twice"},
    {"YUV4MPEG2 W720 H576 C420jpeg\r", "ends in CR LF"},
    {"YUV4MPEG2 W720 H576 F25", "frame rate '25' is not N:D"},
    {"YUV4MPEG2 W720 H576 F25:0", "frame rate '25:0' has a zero denominator"},
    {"YUV4MPEG2 W720 H576 F4294967295:1", "frame rate '4294967295:1' is out of range (each term up to 2147483647)"},
    {"YUV4MPEG2 W720 H576 F25:1x", "frame rate '25:1x' is not N:D"},
    {"YUV4MPEG2 W720 H576 A1:99999999999", "pixel aspect '1:99999999999' is out of range"},
    {"YUV4MPEG2 W720 H576 Ax", "pixel aspect 'x' is not N:D"},
    {"YUV4MPEG2 W720 H576 Ix", "interlace tag 'Ix' is not one of"},
    {"YUV4MPEG2 W720 H576 Itb", "interlace tag 'Itb'"},
    {"YUV4MPEG2 W720 H576 Z1", "unknown field 'Z1'"},
    {"YUV4MPEG2 W720 H576 C444", "unsupported colourspace C444"},
    {"YUV4MPEG2 W720 H576 C444alpha", "unsupported colourspace C444alpha"},
    {"YUV4MPEG2 W720 H576 Cmono", "unsupported colourspace Cmono"},
    {"YUV4MPEG2 W720 H576 C411", "unsupported colourspace C411"},
    {"YUV4MPEG2 W720 H576 C420p10 XYSCSS=420P10", "unsupported colourspace C420p10"},
    {"YUV4MPEG2 W720 H576 C422p16", "unsupported colourspace C422p16"},
};

TEST(CliY4mHeader, MalformedAndUnsupportedHeadersAreRejectedWithTheirReason) {
  for (const BadHeader& c : kBad) {
    SCOPED_TRACE(c.line);
    try {
      ParseStreamHeader(c.line);
      ADD_FAILURE() << "accepted";
    } catch (const CliError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      // The message must stay on one line even when it quotes pieces of the input.
      EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << "not one line: " << e.what();
    }
  }
}

TEST(CliY4mFrame, ParametersPassThroughButTheInterlaceOne) {
  const FrameHeader plain = ParseFrameHeader("FRAME", 1);
  EXPECT_TRUE(plain.params.empty());
  EXPECT_EQ(plain.presentation, 0);
  EXPECT_EQ(FormatFrameHeader(plain.params), "FRAME\n");

  const FrameHeader f = ParseFrameHeader("FRAME Ibip Xcolour=7 Xa", 3);
  EXPECT_EQ(f.presentation, 'b');
  EXPECT_EQ(f.sampling, 'i');
  EXPECT_EQ(FormatFrameHeader(f.params), "FRAME Xcolour=7 Xa\n");

  // The last three rows spoil one position each of the three-letter parameter, so every letter has
  // to be checked. "Ix" is too short, and "FRAMES" shows that the keyword must end after FRAME.
  const struct {
    const char* line;
    const char* message;
  } bad[] = {
      {"FRAM", "frame 4: expected a FRAME line, found 'FRAM'"},
      {"FRAMES", "frame 4: expected a FRAME line"},
      {"YUV4MPEG2 W8 H8", "frame 4: expected a FRAME line"},
      {"FRAME Ix", "frame 4: malformed interlace parameter 'Ix'"},
      {"FRAME Ixpp", "malformed interlace parameter"},
      {"FRAME Itxp", "malformed interlace parameter"},
      {"FRAME Itpx", "malformed interlace parameter"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.line);
    try {
      // The second argument is the frame number that the messages quote, hence "frame 4" in the
      // table.
      ParseFrameHeader(c.line, 4);
      ADD_FAILURE() << "accepted";
    } catch (const CliError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

// In a mixed stream the sampling letter decides: 'p' leaves the frame alone and 'i' has it
// deinterlaced. There a named field does not override a progressive frame ("I1pp" with kTop),
// although it does override the tag of an Ip stream. A mixed frame without a parameter is
// deinterlaced, top field first.
TEST(CliY4mFrame, TreatmentFromStreamTagFrameParameterAndFieldChoice) {
  const struct {
    // The stream's interlace letter as StreamHeader holds it, 0 meaning no tag.
    char stream;
    const char* frame;
    FieldChoice choice;
    // In rows with deinterlace false, top_first is only a filler, because the loop does not
    // compare it.
    bool deinterlace, top_first;
  } cases[] = {
      {'t', "FRAME", FieldChoice::kAuto, true, true},
      {'b', "FRAME", FieldChoice::kAuto, true, false},
      {'?', "FRAME", FieldChoice::kAuto, true, true},
      {0, "FRAME", FieldChoice::kAuto, true, true},
      {'p', "FRAME", FieldChoice::kAuto, false, true},
      // A named field makes an Ip stream interlaced; the order it names is
      // the stream library's to apply (the flags keep the tag's).
      {'p', "FRAME", FieldChoice::kBottom, true, true},
      {'p', "FRAME", FieldChoice::kDetect, false, true},
      {'t', "FRAME", FieldChoice::kBottom, true, true},
      {'b', "FRAME", FieldChoice::kTop, true, false},
      // Mixed streams: each frame's own parameter.
      {'m', "FRAME Itpp", FieldChoice::kAuto, false, true},
      {'m', "FRAME I1pp", FieldChoice::kTop, false, true},
      {'m', "FRAME Itii", FieldChoice::kAuto, true, true},
      {'m', "FRAME ITi?", FieldChoice::kAuto, true, true},
      {'m', "FRAME Ibii", FieldChoice::kAuto, true, false},
      {'m', "FRAME IBip", FieldChoice::kAuto, true, false},
      {'m', "FRAME Ibii", FieldChoice::kTop, true, false},
      {'m', "FRAME", FieldChoice::kAuto, true, true},
      // In a stream that is not mixed, a frame's parameter is not read.
      {'t', "FRAME Ibpp", FieldChoice::kAuto, true, true},
  };
  for (const auto& c : cases) {
    // A missing tag is shown as '-', which keeps a NUL character out of the trace text.
    SCOPED_TRACE(std::string("stream I") + (c.stream ? c.stream : '-') + ", " + c.frame + ", choice " +
                 std::to_string(static_cast<int>(c.choice)));
    const FrameTreatment t = DecideFrame(c.stream, ParseFrameHeader(c.frame, 1), c.choice);
    EXPECT_EQ(t.deinterlace, c.deinterlace);
    // Field order has a meaning only for a frame that is deinterlaced.
    if (c.deinterlace) {
      EXPECT_EQ(t.top_first, c.top_first);
    }
  }
}

TEST(CliY4mSizes, RawSizeAndRate) {
  int32_t w = 0, h = 0;
  ParseSize("720x576", &w, &h);
  EXPECT_EQ(w, 720);
  EXPECT_EQ(h, 576);
  // 16385 is one above the largest size. Bad sizes and rates are expected as UsageError, where the
  // header tests above expect CliError.
  for (const char* bad : {"720", "720x", "x576", "0x576", "720x0", "720*576", "-720x576", "16385x8"})
    EXPECT_THROW(ParseSize(bad, &w, &h), UsageError) << bad;
  // Decimals that abbreviate a rate over 1001 map to the exact fraction: 30000 / 1001 is 29.97003,
  // so "29.97" gives 30000:1001, and a trailing zero makes no difference. Other decimals are taken
  // literally and reduced: "12.5" is 125:10, then 25:2, and "29.9" stays 299:10.
  const struct {
    const char* text;
    int64_t num, den;
  } rates[] = {
      {"30000:1001", 30000, 1001},
      {"25", 25, 1},
      {"25/1", 25, 1},
      {"25:1", 25, 1},
      {"29.97", 30000, 1001},
      {"23.976", 24000, 1001},
      {"59.94", 60000, 1001},
      {"119.88", 120000, 1001},
      {"29.970", 30000, 1001},
      {"12.5", 25, 2},
      {"25.0", 25, 1},
      {"50.00", 50, 1},
      {"29.9", 299, 10},
      {"0.5", 1, 2},
      {"2147483647", 2147483647, 1},
  };
  for (const auto& c : rates) {
    SCOPED_TRACE(c.text);
    // Numerator and denominator are compared separately, so an equal but unreduced result such as
    // 50:2 would fail.
    const Rational r = ParseRate(c.text);
    EXPECT_EQ(r.num, c.num);
    EXPECT_EQ(r.den, c.den);
  }
  // A zero rate is refused here, though a stream header may say F0:0. "2147483648" is one above
  // the largest term, and "1.2345678" is refused even though 12345678 and 10000000 would both fit.
  for (const char* bad :
       {"0:1", "25:0", "a:b", "", "0", "0.0", "-25", "25.", ".5", "25:1:1", "2147483648", "29.97x", "1.2345678", "25 "})
    EXPECT_THROW(ParseRate(bad), UsageError) << bad;
}

}  // namespace
}  // namespace strovex_cli
