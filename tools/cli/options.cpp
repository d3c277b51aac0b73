/*
 * Turns the command line into a CliOptions and builds the help and version texts. ParseArguments
 * walks the arguments once through ArgumentWalker, which separates option names from attached
 * values, and converts the values with helpers such as ParseInteger and Choose. Checks that
 * involve several options wait until the walk is over, because the options concerned may come in
 * either order. Method names, method parameters and their ranges are read from the stream
 * library's tables both for parsing and for the help, so the two stay in step. What is refused
 * here leaves as a UsageError, and no partly filled CliOptions is returned.
 */
#include "options.h"

#include <initializer_list>
#include <limits>
#include <utility>
#include <vector>

#include "common.h"
#include "strovex_stream.h"

#ifndef STROVEX_VERSION
// Used when the build defines no version. A definition from the build has to be a string too,
// since VersionText appends it to one.
#define STROVEX_VERSION "unknown"
#endif

namespace strovex_cli {

namespace {

// "double, blend, ..." of the stream library's methods.
std::string AvailableMethodNames() {
  // The separator goes before each name but the first, so one method gives no comma and an empty
  // table gives an empty string.
  std::string out;
  for (int m = 0; m < strovex_stream_method_count(); ++m)
    out += std::string(m > 0 ? ", " : "") + strovex_stream_method(m)->name;
  return out;
}

// Reads `text` as a decimal number with an optional sign and accepts it only within `lo` to `hi`,
// both included. The whole text must be digits after the sign: "4x", " 4", "+" and the empty
// string are all refused with the same message, which quotes the text as given.
int64_t ParseInteger(const std::string& option, const std::string& text, int64_t lo, int64_t hi) {
  // Builds the error without throwing it; each caller below writes the `throw` itself.
  auto bad = [&] {
    return UsageError(option + " needs a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                      ", not '" + text + "'");
  };
  size_t i = 0;
  bool negative = false;
  // Steps over one sign of either kind, but only '-' sets `negative`. A lone sign leaves `i` at
  // the end, which the next line refuses.
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // At most 12 digits may follow the sign, so `v` stays below 10^12 and neither the multiplication
  // below nor the negation can overflow 64 bits. Leading zeros count towards the 12.
  if (i == text.size() || text.size() - i > 12) throw bad();
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') throw bad();
    // For "250", `v` goes 2, 25, 250.
    v = v * 10 + (text[i] - '0');
  }
  if (negative) v = -v;
  // The range is tested after the sign is applied, so "-5" is compared as -5 and "-0" passes as 0.
  if (v < lo || v > hi) throw bad();
  return v;
}

// The value of `option` among `choices` ("--rate needs frame or field").
template <typename T>
T Choose(const std::string& option, const std::string& value,
         std::initializer_list<std::pair<const char*, T>> choices) {
  // Collects the names passed over, so that the full list is ready for the message if no choice
  // matches. A match returns early and drops it. The comparison is exact: case matters and
  // abbreviations are not taken.
  std::string names;
  size_t k = 0;
  for (const auto& c : choices) {
    if (value == c.first) return c.second;
    // The last name is joined with " or ", those before it with commas: three choices read "all,
    // interlaced or combed", two read "frame or field".
    if (k > 0) names += k + 1 == choices.size() ? " or " : ", ";
    names += c.first;
    ++k;
  }
  throw UsageError(option + " needs " + names + ", not '" + value + "'");
}

// Walks the arguments, splitting "--name=value" and "-jN".
class ArgumentWalker {
 public:
  // Keeps a reference, not a copy: the vector must outlive the walker and stay unchanged while it
  // is in use.
  explicit ArgumentWalker(const std::vector<std::string>& args) : args_(args) {}
  // Looks at the arguments only, not at an attached value still pending. That is enough as long as
  // the caller settles each option with Value() or NoValue() before it asks again.
  bool Done() const { return index_ >= args_.size(); }

  // The next argument; sets `*is_option` when it is an option name.
  std::string Next(bool* is_option) {
    // Needs Done() to be false, as the index is not checked here.
    std::string a = args_[index_++];
    *is_option = false;
    // A lone "-" stands for standard input or output, so it is a positional argument and not an
    // option. An empty argument has to be caught before a[0] is looked at.
    if (only_positional_ || a == "-" || a.empty() || a[0] != '-') return a;
    if (a == "--") {
      // From here on every argument is positional, so "-- -x.y4m" can name a file that begins with
      // a dash. The "--" itself is reported as an option so that the caller can tell it from a
      // file name and skip it; a second "--" comes back as a positional argument.
      only_positional_ = true;
      *is_option = true;
      return a;
    }
    *is_option = true;
    if (a[1] == '-') {
      // Splits at the first '=', so later ones stay in the value: "--out=a=b" gives "--out" and
      // "a=b".
      const size_t eq = a.find('=');
      if (eq != std::string::npos) {
        pending_ = a.substr(eq + 1);
        // A flag of its own, because the value may be empty: "--out=" has a value, the empty
        // string, while "--out" has none and takes the next argument.
        has_pending_ = true;
        return a.substr(0, eq);
      }
      return a;
    }
    // "-j4" becomes "-j" with the value "4". Short flags therefore cannot be bundled: "-qh" is
    // "-q" with the value "h", which NoValue refuses. An '=' is not removed either, so "-j=4"
    // hands "=4" to ParseInteger, which rejects it.
    if (a.size() > 2) {
      pending_ = a.substr(2);
      has_pending_ = true;
      return a.substr(0, 2);
    }
    return a;
  }

  // Hands out the value of the option Next() just returned: the attached one if there is one,
  // otherwise the next argument, which is consumed. That argument is taken whatever it looks like,
  // so that "--analyze-log -" works. Call it once per option, since a second call would take a
  // further argument.
  std::string Value(const std::string& option) {
    // Recorded before the flag is cleared below; afterwards the two cases could no longer be told
    // apart.
    value_was_next_ = !has_pending_;
    if (has_pending_) {
      has_pending_ = false;
      std::string v = std::move(pending_);
      // A moved-from string holds an unspecified value, so it is emptied explicitly.
      pending_.clear();
      return v;
    }
    if (index_ >= args_.size()) throw UsageError(option + " needs a value");
    return args_[index_++];
  }

  // Whether the last Value() was the argument after the option (not
  // "--name=value" or "-mNAME").
  bool ValueWasNext() const { return value_was_next_; }

  // An option that takes no value must not have been given "=value".
  void NoValue(const std::string& option) {
    // Tests the flag and not the text, so "--quiet=" is refused as well. Without this check the
    // value would stay pending and be handed to a later option.
    if (has_pending_) throw UsageError(option + " takes no value");
  }

 private:
  const std::vector<std::string>& args_;
  size_t index_ = 0;
  std::string pending_;
  bool has_pending_ = false;
  bool value_was_next_ = false;
  bool only_positional_ = false;
};

}  // namespace

// Works in three stages: recognise "demo", walk the arguments and store what each one says, then
// check the combination. An option given twice keeps its last value. The order of the final checks
// decides which message a command line with several mistakes gets.
CliOptions ParseArguments(const std::vector<std::string>& args) {
  CliOptions o;
  std::vector<std::string> positional;
  // Kept as a name until the walk is over, so that the default and a name given with -m go through
  // the same lookup.
  std::string method_name = strovex_stream_method(strovex_stream_default_method())->name;
  std::string method_option;  // as given, when its value was the next argument
  std::string param_given;    // the first method parameter option given
  bool format_given = false, fps_given = false;
  size_t first = 0;
  // "demo" is a command only as the very first argument; anywhere else it is an ordinary file
  // name.
  if (!args.empty() && args[0] == "demo") {
    o.command = Command::kDemo;
    first = 1;
  }
  // A copy without the command word. It is a named variable because the walker refers to it
  // throughout the loop.
  const std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(first), args.end());
  ArgumentWalker w(rest);
  while (!w.Done()) {
    bool is_option = false;
    const std::string a = w.Next(&is_option);
    if (!is_option) {
      positional.push_back(a);
      continue;
    }
    if (a == "--") continue;
    // --analyze is refused once the command is demo, so demo mode cannot be left except through
    // help or version.
    const bool demo = o.command == Command::kDemo;
    if (a == "-h" || a == "--help") {
      w.NoValue(a);
      // Returns at once: later arguments are not looked at and no INPUT is required. A mistake
      // before this option has already been reported.
      o.command = Command::kHelp;
      return o;
    } else if (a == "--version") {
      w.NoValue(a);
      o.command = Command::kVersion;
      return o;
    } else if (a == "-q" || a == "--quiet") {
      w.NoValue(a);
      o.quiet = true;
    } else if (!demo && a == "--allow-truncated") {
      // In demo mode the condition above fails and the option falls through to the demo refusal
      // below.
      w.NoValue(a);
      o.allow_truncated = true;
    } else if (demo && a == "--out") {
      o.demo_out = w.Value(a);
      // Reached with an empty value by "--out=" or by an empty argument after "--out".
      if (o.demo_out.empty()) throw UsageError("--out needs a directory");
    } else if (demo) {
      // Catches whatever demo does not take. It must stay after the options demo shares and before
      // those for a normal run, which rely on it and do not test `demo` themselves.
      throw UsageError("unknown option '" + a + "' for strovex demo (it takes --out DIR and -q)");
    } else if (a == "-m" || a == "--method") {
      method_name = w.Value(a);
      // Remembered only when the value was a separate argument, since only then can a file name
      // have been swallowed. With "-mNAME" or "--method=NAME" this is cleared, also after an
      // earlier "-m NAME".
      method_option = w.ValueWasNext() ? a : "";
    } else if (a == "--chroma-fix") {
      w.NoValue(a);
      o.stream.chroma = STROVEX_STREAM_CHROMA_ON;
    } else if (a == "--no-chroma-fix") {
      w.NoValue(a);
      o.stream.chroma = STROVEX_STREAM_CHROMA_OFF;
    } else if (a == "--field") {
      o.field = Choose<FieldChoice>(a, w.Value(a),
                                    {{"top", FieldChoice::kTop},
                                     {"bottom", FieldChoice::kBottom},
                                     {"auto", FieldChoice::kAuto},
                                     {"detect", FieldChoice::kDetect}});
    } else if (a == "--deint") {
      o.deint = Choose<Deint>(a, w.Value(a),
                              {{"all", Deint::kAll}, {"interlaced", Deint::kInterlaced}, {"combed", Deint::kCombed}});
    } else if (a == "--analyze") {
      w.NoValue(a);
      o.command = Command::kAnalyze;
    } else if (a == "--analyze-log") {
      o.analysis_log = w.Value(a);
      if (o.analysis_log.empty()) throw UsageError("--analyze-log needs a file name (or - for standard output)");
    } else if (a == "--rate") {
      o.rate = Choose<Rate>(a, w.Value(a), {{"frame", Rate::kFrame}, {"field", Rate::kField}});
    } else if (a.compare(0, 2, "--") == 0 && strovex_stream_find_param(a.c_str() + 2) >= 0) {
      // A method parameter, named and ranged by the stream library.
      const int id = strovex_stream_find_param(a.c_str() + 2);
      // `id` is valid here, as the branch condition has just found the same name. This branch
      // follows the fixed options tested above, so one of those would win over a parameter of the
      // same name.
      const StrovexStreamParam* param = strovex_stream_param(id);
      // The range is checked on 64 bits before the value is narrowed.
      o.stream.params[id] = static_cast<int32_t>(ParseInteger(a, w.Value(a), param->minimum, param->maximum));
      if (param_given.empty()) param_given = a;
    } else if (a == "-j" || a == "--threads") {
      o.threads = static_cast<int>(ParseInteger(a, w.Value(a), 1, kMaxThreads));
    } else if (a == "--frames") {
      // 0 is accepted and reads no frames. "No limit" is the default of -1, which cannot be given
      // here.
      o.max_frames = ParseInteger(a, w.Value(a), 0, std::numeric_limits<int32_t>::max());
    } else if (a == "--raw") {
      ParseSize(w.Value(a), &o.raw_width, &o.raw_height);
      o.raw = true;
    } else if (a == "--format") {
      o.raw_format = Choose<RawFormat>(a, w.Value(a), {{"i420", RawFormat::kI420}, {"yuy2", RawFormat::kYuy2}});
      // Noted separately because "--format i420" stores the value the field has anyway, and
      // because --raw may still follow.
      format_given = true;
    } else if (a == "--fps") {
      o.raw_rate = ParseRate(w.Value(a));
      fps_given = true;
    } else {
      throw UsageError("unknown option '" + a + "'");
    }
  }
  if (o.command == Command::kDemo) {
    // The checks below concern a run on files, so demo returns before them.
    if (!positional.empty()) throw UsageError("strovex demo takes no file arguments (use --out DIR)");
    return o;
  }
  // "-m in.y4m out.y4m": the method was left out and INPUT taken for it.
  const int method = strovex_stream_find_method(method_name.c_str());
  // In that example `method_name` is "in.y4m" and one positional argument is left. This has to
  // come before the count check, which would otherwise report a missing OUTPUT and hide the real
  // mistake. With two files present the unknown name is reported further down instead.
  if (!method_option.empty() && positional.size() < 2 && method < 0)
    throw UsageError(method_option + " needs a method name before INPUT (methods: " + AvailableMethodNames() +
                     "), not '" + method_name + "'");
  const size_t wanted = o.command == Command::kAnalyze ? 1 : 2;
  // The indexing in the messages relies on this test: with one file wanted and the list not empty
  // there are at least two, and with two wanted and not fewer there are at least three.
  if (positional.size() != wanted)
    throw UsageError(o.command == Command::kAnalyze
                         ? (positional.empty()
                                ? "--analyze needs an INPUT (a file or -)"
                                : "--analyze writes no video: one INPUT only, not '" + positional[1] + "'")
                     : positional.size() < 2 ? "needs an INPUT and an OUTPUT (a file or - for each)"
                                             : "too many arguments: '" + positional[2] + "'");
  o.input = positional[0];
  // With --analyze `output` stays empty, so "--analyze-log -" passes the next check; the summary
  // then goes to standard error.
  if (wanted == 2) o.output = positional[1];
  if (o.analysis_log == "-" && o.output == "-")
    throw UsageError("--analyze-log - and OUTPUT - would both write to standard output");
  if (!o.analysis_log.empty() && o.analysis_log == o.output)
    throw UsageError("--analyze-log names the OUTPUT file '" + o.output + "'");
  // From here on `method` is a valid index, which the parameter check below needs for its table
  // lookup.
  if (method < 0) throw UsageError("unknown method '" + method_name + "' (methods: " + AvailableMethodNames() + ")");
  o.stream.method = method;
  if (!param_given.empty()) {
    const int id = strovex_stream_find_param(param_given.c_str() + 2);
    // Bit `id` of a method's `params` mask is set when the method takes that parameter: id 3 is
    // tested with 1u << 3 = 8.
    if ((strovex_stream_method(method)->params & (1u << id)) == 0) {
      // Lists the methods that do take the parameter, in table order, so the message tells which
      // -m to choose.
      std::string takers;
      for (int m = 0; m < strovex_stream_method_count(); ++m)
        if ((strovex_stream_method(m)->params & (1u << id)) != 0)
          takers += std::string(takers.empty() ? "" : " and ") + "-m " + strovex_stream_method(m)->name;
      throw UsageError(param_given + " applies to " + takers + " only");
    }
  }
  // Checked after the walk, since --raw may come after --format or --fps. When both were given,
  // the message names --format.
  if ((format_given || fps_given) && !o.raw)
    throw UsageError(std::string(format_given ? "--format" : "--fps") + " applies to --raw input only");
  // (A yuy2 line is made of whole pixel pairs.)
  if (o.raw && o.raw_format == RawFormat::kYuy2 && o.raw_width % 2 != 0)
    throw UsageError("--format yuy2 needs an even width, not --raw " + std::to_string(o.raw_width) + "x" +
                     std::to_string(o.raw_height));
  return o;
}

namespace {

// `text` in lines of at most 79 columns: the first after `first`, the rest
// indented by `indent` spaces.
std::string Wrapped(const std::string& first, size_t indent, const std::string& text) {
  // The line break is not counted in the 79 columns.
  constexpr size_t kWidth = 79;
  std::string out, line = first;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = text.find(' ', i);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(i, end - i);
    i = end + 1;
    // True when nothing but the indent or a padded label is on the line, in which case no space is
    // put before the word. A label such as "  Chroma:" with an indent of 2 is longer than the
    // indent and ends in ':', so its first word does get a space.
    const bool starts = line.size() <= indent || line.back() == ' ';
    // The 1 is the space before the word. Words are not split: one longer than the room after the
    // indent gets a line of its own and runs past the width.
    if (!starts && line.size() + 1 + word.size() > kWidth) {
      out += line + "\n";
      line = std::string(indent, ' ');
    } else if (!starts) {
      line += ' ';
    }
    line += word;
  }
  // The last line is still held in `line`, so it is added here; with an empty `text` the result is
  // `first` alone.
  return out + line + "\n";
}

// "blend and mocomp": the methods of the stream library's table that
// rebuild 4:2:0 chroma themselves (no STROVEX_STREAM_METHOD_WOVEN_CHROMA),
// after which no chroma step runs.
std::string ChromaRebuildingMethods() {
  // The names are collected first because the separator depends on how many there are.
  std::vector<std::string> names;
  for (int m = 0; m < strovex_stream_method_count(); ++m)
    if ((strovex_stream_method(m)->flags & STROVEX_STREAM_METHOD_WOVEN_CHROMA) == 0)
      names.emplace_back(strovex_stream_method(m)->name);
  std::string out;
  // Three names give "a, b and c", two give "a and b", one stands alone. With none the result is
  // empty, which HelpText tests for.
  for (size_t i = 0; i < names.size(); ++i) out += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  return out;
}

// The method parameters' options, from the stream library's table: each
// one "--NAME N", the methods that take it, its range and default.
std::string ParamHelp() {
  // A parameter added to the library's table appears in the help without a change here, just as
  // ParseArguments accepts it by name.
  std::string out;
  for (int id = 0; id < strovex_stream_param_count(); ++id) {
    const StrovexStreamParam* p = strovex_stream_param(id);
    std::string methods;
    for (int m = 0; m < strovex_stream_method_count(); ++m)
      if ((strovex_stream_method(m)->params & (1u << id)) != 0)
        methods += std::string(methods.empty() ? "" : ", ") + "-m " + strovex_stream_method(m)->name;
    std::string first = std::string("  --") + p->name + " N";
    // Pads the option to the column where descriptions start. One that already fills 25 columns
    // gets a single space more, so that it does not run into the text: 24 characters become 25,
    // and 25 become 26.
    first.resize(first.size() < 25 ? 25 : first.size() + 1, ' ');
    out += Wrapped(first, 25,
                   methods + ": " + p->description + " (" + std::to_string(p->minimum) + " to " +
                       std::to_string(p->maximum) + ", default " + std::to_string(p->default_value) + ")");
  }
  return out;
}

}  // namespace

// The generated parts (methods, the chroma paragraph, method parameters) are built from the
// library's tables and wrapped by Wrapped; the rest is fixed text broken by hand.
std::string HelpText() {
  const std::string rebuilders = ChromaRebuildingMethods();
  std::string methods;
  for (int i = 0; i < strovex_stream_method_count(); ++i) {
    const StrovexStreamMethod* m = strovex_stream_method(i);
    std::string first = std::string("    ") + m->name;
    // Four spaces of indent leave ten columns for the name and the gap after it. resize also
    // shortens, so a method name of more than nine characters needs a wider column, here and in
    // the Wrapped call below.
    first.resize(14, ' ');
    std::string summary = m->summary;
    // Added before wrapping, so that the mark counts towards the line width.
    if (i == strovex_stream_default_method()) summary += " [default]";
    methods += Wrapped(first, 14, summary);
  }
  // The defaults named in this fixed text, such as interlaced, auto, frame, i420, 25:1 and
  // demo-out, are written out by hand and have to be changed together with the initial values in
  // CliOptions. Lines added here must be kept within the width by hand too.
  return "Usage: strovex [options] INPUT OUTPUT\n"
         "       strovex --analyze [options] INPUT\n"
         "       strovex demo [--out DIR] [-q]\n"
         "\n"
         "Deinterlaces a YUV4MPEG2 stream. INPUT and OUTPUT are files, or - for\n"
         "standard input and output (OUTPUT may not be INPUT, by any name, nor a\n"
         "terminal). The output is written as a new file and put in place of OUTPUT\n"
         "when complete (see the manual for hard links and read-only directories).\n"
         "\n"
         "Input: 8-bit 4:2:0 (C420, C420jpeg, C420mpeg2, C420paldv or no C tag) or\n"
         "4:2:2 (C422); convert other layouts first (see the examples). The output\n"
         "repeats the input's header, marked progressive (Ip). Frames of odd width or\n"
         "height (chroma half the size, rounded up) are extended to the next even size\n"
         "(the added column repeats the last one; the added line continues the field\n"
         "of the line below which it lies, repeating the line two above it),\n"
         "deinterlaced, and written back in their own size.\n"
         "\n"
         "Options:\n"
         "  -m, --method NAME      deinterlacing method:\n" +
         methods +
         Wrapped("  Chroma:", 2,
                 (rebuilders.empty() ? "every method" : "every method but " + rebuilders) +
                     " leaves 4:2:0 chroma lines woven, so moving edges keep combed colour. By default a "
                     "motion-adaptive chroma step follows those methods on 4:2:0: each chroma sample of the field "
                     "not kept is rebuilt from the kept field's chroma as far as it changed against the neighbouring "
                     "frame, and kept where it is still. 4:2:2 methods rebuild chroma with luma.") +
         "  --no-chroma-fix        leave the chroma as the method gives it\n"
         "  --chroma-fix           ChromaCorrection after every method and layout: the\n"
         "                         other field's chroma lines rebuilt everywhere, also\n"
         "                         where the picture is still\n"
         "  --deint interlaced|all|combed\n"
         "                         which frames are deinterlaced: interlaced (the\n"
         "                         default) those the stream tags interlaced (see\n"
         "                         --field); all: every frame; combed: those the field\n"
         "                         analysis finds combed (fields of two instants of a\n"
         "                         moving picture), whatever the tags; the others pass\n"
         "                         through unchanged\n"
         "  --field top|bottom|auto|detect\n"
         "                         field order (auto, the default: from the stream's\n"
         "                         interlace tag; It or I? or none: top field first, Ib:\n"
         "                         bottom first, Ip: frames pass through unchanged, Im:\n"
         "                         each frame's own I parameter). top or bottom overrides\n"
         "                         the order of every interlaced frame. detect: the order\n"
         "                         the field analysis finds in the pictures, the tag's\n"
         "                         where they do not tell (still pictures); against an It\n"
         "                         or Ib tag from the first frame whose own evidence is\n"
         "                         strong, at once where the stream has no order (I?,\n"
         "                         none, Ip)\n"
         "  --rate frame|field     frame (default): one frame per input frame, keeping\n"
         "                         the field that comes first in time; field: one frame\n"
         "                         per field, in temporal order, at twice the frame rate\n"
         "                         (frames that pass through are written twice; a rate\n"
         "                         that cannot be doubled in N:D is refused)\n" +
         ParamHelp() +
         "  --analyze              write no video: run the field analysis over INPUT\n"
         "                         and print a summary (frames by verdict, combed\n"
         "                         frames, repeated fields, the field order and its\n"
         "                         confidence, the cadence: 3:2 pulldown or 2:2 shifted\n"
         "                         by a field)\n"
         "  --analyze-log FILE     the field analysis of every input frame into FILE (-\n"
         "                         for standard output; with --analyze the summary then\n"
         "                         goes to standard error), as CSV: a header line, then\n"
         "                         one line per frame in order: frame (from 0), scan\n"
         "                         (progressive, tff, bff or undetermined), repeated\n"
         "                         (none, top or bottom), combed (0 or 1) and the scores\n"
         "                         (see the manual)\n"
         "  -j, --threads N        frames processed in parallel (default: one per\n"
         "                         processor the process may run on; 1 runs in one\n"
         "                         thread)\n"
         "  --frames N             stop after N input frames\n"
         "  --allow-truncated      input that breaks off (a cut-off last frame, a\n"
         "                         malformed frame header after good frames) is\n"
         "                         expected: exit 0 (see Exit status)\n"
         "  --raw WxH              raw input of that size instead of YUV4MPEG2 (yuy2:\n"
         "                         an even width)\n"
         "  --format i420|yuy2     layout of raw input (default i420)\n"
         "  --fps RATE             frame rate written for raw input: N:D, N/D, N or a\n"
         "                         decimal (29.97 is 30000:1001, 23.976 24000:1001;\n"
         "                         default 25:1)\n"
         "  -q, --quiet            no progress or notes on standard error\n"
         "  -h, --help             this text\n"
         "  --version              the version\n"
         "\n"
         "Examples:\n"
         "  ffmpeg -i in.mkv -f yuv4mpegpipe - | strovex - - | ffmpeg -i - out.mkv\n"
         "      between a decoder and an encoder, with the default method\n"
         "  strovex --rate field in.y4m out.y4m\n"
         "      one frame per field: 25 interlaced frames a second become 50\n"
         "  strovex --field bottom dv.y4m out.y4m\n"
         "      a bottom-field-first file (DV) whose header does not say Ib\n"
         "  strovex --deint combed --field detect in.y4m out.y4m\n"
         "      deinterlace only the combed frames, in the order the pictures show\n"
         "  strovex --analyze --analyze-log fields.csv in.y4m\n"
         "      what the pictures are (progressive, interlaced, telecined), no video\n"
         "  ffmpeg -i ntsc.dv -pix_fmt yuv422p -f yuv4mpegpipe - | strovex - out.y4m\n"
         "      NTSC DV decodes to 4:1:1 (C411): convert it to 4:2:2 first\n"
         "  strovex --raw 720x576 --format yuy2 --fps 25 capture.yuv out.y4m\n"
         "      raw frames without headers\n"
         "  ffmpeg -i in.dv -f yuv4mpegpipe - | strovex - - |\n"
         "    ffmpeg -i - -i in.dv -map 0:v -map 1:a -c:a copy out.mkv\n"
         "      keeping the audio, which YUV4MPEG2 does not carry\n"
         "\n"
         "Progress: with standard error on a terminal (and no -q), one line rewritten\n"
         "in place, the total and the time left where the input's size tells them:\n"
         "  strovex: 1200/4500 frames  48.3 fps  1:08 left\n"
         "\n"
         "Exit status: 0 when done, 1 for bad input or a failed read or write, 2 for a\n"
         "bad command line. Input that breaks off after good frames (a cut-off last\n"
         "frame) gives a warning naming the frame and the bytes missing; the frames\n"
         "before it are written, and the status is 1, or 0 with --allow-truncated.\n"
         "When the reader of standard output goes away (| head) the run ends quietly\n"
         "on SIGPIPE, as other filters do (status 141 in a shell). A signal the tool\n"
         "is started with ignored (nohup's SIGHUP) stays ignored.\n"
         "\n"
         "strovex demo [--out DIR] [-q] generates a test clip with known ground truth,\n"
         "runs every method on it and writes the clips and a contact sheet into DIR\n"
         "(default demo-out; only DIR itself is created, its parent must exist),\n"
         "printing each method's luma and chroma PSNR and speed.\n";
}

// One line with its own line break, like the help text, so it can be printed as it is.
std::string VersionText() { return std::string("strovex ") + STROVEX_VERSION + "\n"; }

}  // namespace strovex_cli
