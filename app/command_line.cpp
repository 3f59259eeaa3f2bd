/*
 * Turns the program's arguments into a TParsedCommandLine. No arguments mean window mode. A
 * leading --extract with exactly one file means extract mode. Anything else is read left to right
 * as outputs and actions for a headless run. Parser walks args_ with the cursor pos_; whenever a
 * flag takes a value, the cursor is advanced past that value, so the loop's own increment lands on
 * the next flag. Every error leaves through Fail, which names the offending argument and leaves Ok
 * false.
 */
#include "app/command_line.h"

#include <charconv>
#include <string_view>

#include "app/catalogue.h"
#include "base/utf8.h"

namespace fr {
namespace {

struct OutputFlag {
  std::string_view flag;
  TOutputKind kind;
  bool takesFile;
};
// takesFile decides whether the next argument is consumed as the output's file name.
constexpr OutputFlag kOutputs[] = {
    {"--state", TOutputKind::State, false},
    {"--pdf", TOutputKind::Pdf, true},
    {"--save-state", TOutputKind::SaveState, true},
};

constexpr std::string_view kExtractFlag = "--extract";
// Only membership is checked here; ParseAction dispatches on the string itself, and "--quantity"
// is the branch left over at its end.
constexpr std::string_view kActionFlags[] = {"--series", "--click", "--key", "--text", "--quantity", "--load"};
// The order must match TListKey, since ParseAction and ListKeyName convert between an index into
// this table and the enum.
constexpr std::string_view kKeyNames[] = {"Up", "Down", "Left", "Right", "Home", "End", "Space", "Enter"};
constexpr std::string_view kEditNames[] = {"Edit2", "Edit3", "Edit4", "Edit5", "Edit6"};
// The note is a text box without a length limit; the others are edit boxes.
constexpr std::string_view kNoteName = "Edit6";

// Succeeds only if the whole string is one decimal integer that fits in int: "12a", " 5" and an
// overflowing value fail, "-3" parses, and "+3" fails because from_chars takes no plus sign.
bool ParseInt(std::string_view s, int& out) {
  if (s.empty()) return false;
  const char* end = s.data() + s.size();
  auto [ptr, ec] = std::from_chars(s.data(), end, out);
  return ec == std::errc() && ptr == end;
}

// At most `max` bytes of UTF-8 text, cut before a character, "..." marking the cut.
std::string Shortened(const std::string& s, std::size_t max) {
  if (s.size() <= max) return s;
  // Starting at byte `max`, steps back over UTF-8 continuation bytes (10xxxxxx) so the cut falls
  // before a lead byte. If byte 60 is the second byte of a two-byte character, the text keeps 59
  // bytes.
  std::size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return s.substr(0, end) + "...";
}

// A value that is missing, or is the next flag, means the value was forgotten.
bool LooksLikeValue(const std::string& s) { return !s.empty() && !s.starts_with("--"); }

class Parser {
 public:
  explicit Parser(const std::vector<std::string>& args) : args_(args) {}

  // Outputs and actions may be interleaved, but all actions run before any output, in their given
  // order.
  TParsedCommandLine Run() {
    TParsedCommandLine result;
    if (args_.empty()) {
      result.Ok = true;
      return result;
    }
    // --extract is recognised only as the first argument; anywhere later it is refused below.
    if (args_[0] == kExtractFlag) {
      if (args_.size() != 2 || !LooksLikeValue(args_[1]))
        return Fail(args_[0], "expected one file and nothing else: questionnaire --extract ORDER.pdf");
      result.Line.Mode = TRunMode::Extract;
      result.Line.ExtractFile = args_[1];
      result.Ok = true;
      return result;
    }
    result.Line.Mode = TRunMode::Headless;
    for (pos_ = 0; pos_ < args_.size(); ++pos_) {
      const std::string& flag = args_[pos_];
      if (const OutputFlag* out = FindOutput(flag)) {
        TOutput o;
        o.Kind = out->kind;
        // Argument records the flag and its file together, so messages quote what was typed.
        o.Argument = flag;
        if (out->takesFile) {
          if (pos_ + 1 >= args_.size() || !LooksLikeValue(args_[pos_ + 1]))
            return Fail(flag, "expected a file name after " + flag);
          o.File = args_[++pos_];
          o.Argument += " " + o.File;
        }
        result.Line.Outputs.push_back(std::move(o));
        continue;
      }
      if (flag == kExtractFlag) return Fail(flag, "stands alone: questionnaire --extract ORDER.pdf");
      bool action = false;
      for (std::string_view a : kActionFlags) action = action || flag == a;
      if (!action)
        return Fail(flag, "unknown argument (expected --state, --pdf FILE, --save-state FILE or an action)");
      TUserAction a;
      std::string error;
      if (!ParseAction(a, error)) return Fail(a.Argument, error);
      result.Line.Actions.push_back(std::move(a));
    }
    // This is reached only after at least one action was added, because each pass of the loop adds
    // an output, adds an action, or returns.
    if (result.Line.Outputs.empty())
      return Fail(result.Line.Actions.front().Argument,
                  "actions need an output: --state, --pdf FILE or --save-state FILE");
    result.Ok = true;
    return result;
  }

 private:
  static const OutputFlag* FindOutput(const std::string& flag) {
    for (const OutputFlag& o : kOutputs)
      if (flag == o.flag) return &o;
    return nullptr;
  }

  // Returns a fresh result, so outputs and actions gathered before the error are dropped.
  TParsedCommandLine Fail(const std::string& argument, const std::string& why) {
    TParsedCommandLine r;
    r.Error = argument + ": " + why;
    return r;
  }

  bool ParseAction(TUserAction& a, std::string& error) {
    const std::string& flag = args_[pos_];
    a.Argument = flag;
    // When the value is missing, Argument is still just the flag.
    if (pos_ + 1 >= args_.size()) {
      error = "missing value";
      return false;
    }
    const std::string& value = args_[++pos_];
    // Texts are echoed cut short: a message stays one readable line.
    a.Argument = flag + " " + Shortened(value, 60);
    if (flag == "--series") {
      a.Kind = TActionKind::Series;
      // The index counts only the series offered for choice: valid values are 0 to count - 1.
      const int count = SeriesCount - FirstVisibleSeries;
      if (!ParseInt(value, a.Index) || a.Index < 0 || a.Index >= count) {
        error = "series must be 0 to " + std::to_string(count - 1);
        return false;
      }
      return true;
    }
    if (flag == "--click" || flag == "--key") {
      a.Kind = flag == "--click" ? TActionKind::Click : TActionKind::Key;
      // The text before the first colon is the group and the rest is the option or key: "3:2"
      // gives Group 3 and Index 2.
      const auto colon = value.find(':');
      if (colon == std::string::npos) {
        error = "expected GROUP:" + std::string(a.Kind == TActionKind::Click ? "OPTION" : "KEY");
        return false;
      }
      // Group is 1-based; OptionGroups() is indexed with Group - 1 below.
      if (!ParseInt(std::string_view(value).substr(0, colon), a.Group) || a.Group < 1 || a.Group > GroupCount) {
        error = "group must be 1 to " + std::to_string(GroupCount);
        return false;
      }
      const std::string_view rest = std::string_view(value).substr(colon + 1);
      if (a.Kind == TActionKind::Click) {
        const int options = static_cast<int>(OptionGroups()[a.Group - 1].Options.size());
        if (!ParseInt(rest, a.Index) || a.Index < 0 || a.Index >= options) {
          error = "group " + std::to_string(a.Group) + " has options 0 to " + std::to_string(options - 1);
          return false;
        }
        return true;
      }
      // Names match exactly and case-sensitively; the matching position k becomes the TListKey.
      for (std::size_t k = 0; k < std::size(kKeyNames); ++k)
        if (rest == kKeyNames[k]) {
          a.Key = static_cast<TListKey>(k);
          return true;
        }
      error = "unknown key (Up, Down, Left, Right, Home, End, Space or Enter)";
      return false;
    }
    if (flag == "--text") {
      a.Kind = TActionKind::Text;
      // With no '=', substr(0, npos) takes the whole value as Name. The eq check below then
      // refuses it, even when the name is known.
      const auto eq = value.find('=');
      a.Name = value.substr(0, eq);
      bool known = false;
      for (std::string_view n : kEditNames) known = known || a.Name == n;
      if (eq == std::string::npos || !known) {
        error = "expected NAME=VALUE with NAME Edit2 to Edit6";
        return false;
      }
      // An empty value, as in "Edit3=", is accepted and clears the box.
      a.Value = value.substr(eq + 1);
      // The edit box would cut a longer text short; what it cannot hold is refused whole.
      if (a.Name != kNoteName && Utf16Length(a.Value) > static_cast<std::size_t>(TextFieldMaxLength)) {
        error = "text too long for " + a.Name + " (" + std::to_string(Utf16Length(a.Value)) +
                " characters; it holds at most " + std::to_string(TextFieldMaxLength) + ")";
        return false;
      }
      return true;
    }
    // Only --load refuses a value beginning with "--"; --text and the others accept it.
    if (flag == "--load") {
      a.Kind = TActionKind::Load;
      if (!LooksLikeValue(value)) {
        error = "expected a file name after --load";
        return false;
      }
      a.Name = value;
      return true;
    }
    // Only --quantity reaches here, because Run admits only the flags in kActionFlags.
    a.Kind = TActionKind::Quantity;
    if (!ParseInt(value, a.Index) || a.Index < QuantityMin || a.Index > QuantityMax) {
      error = "quantity must be " + std::to_string(QuantityMin) + " to " + std::to_string(QuantityMax);
      return false;
    }
    return true;
  }

  // A reference: the vector must outlive the Parser, which ParseCommandLine's temporary does.
  const std::vector<std::string>& args_;
  std::size_t pos_ = 0;
};

}  // namespace

TParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) { return Parser(args).Run(); }

// data() is a terminated C string here because every entry of kKeyNames is a string literal.
const char* ListKeyName(TListKey key) { return kKeyNames[static_cast<int>(key)].data(); }

std::size_t Utf16Length(std::string_view utf8) {
  std::size_t n = 0;
  // A code point above 0xFFFF needs a surrogate pair. For example, "a" followed by U+1F600 gives
  // 3.
  for (char32_t c : Utf8ToU32(utf8)) n += c > 0xFFFF ? 2 : 1;
  return n;
}

}  // namespace fr
