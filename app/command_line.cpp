#include "app/command_line.h"

#include <charconv>
#include <string_view>

#include "app/catalogue.h"

namespace fr {
namespace {

struct ModeFlag {
  std::string_view flag;
  TRunMode mode;
  bool takesFile;
};
// Every headless mode takes the same actions after its own flag (and file).
constexpr ModeFlag kModes[] = {
    {"--state", TRunMode::State, false},
    {"--pdf", TRunMode::Pdf, true},
};

constexpr std::string_view kKeyNames[] = {"Up", "Down", "Left", "Right", "Home", "End", "Space"};
constexpr std::string_view kEditNames[] = {"Edit2", "Edit3", "Edit4", "Edit5", "Edit6"};

constexpr int kQuantityMin = 1;
constexpr int kQuantityMax = 999999;

bool ParseInt(std::string_view s, int& out) {
  if (s.empty()) return false;
  const char* end = s.data() + s.size();
  auto [ptr, ec] = std::from_chars(s.data(), end, out);
  return ec == std::errc() && ptr == end;
}

class Parser {
 public:
  explicit Parser(const std::vector<std::string>& args) : args_(args) {}

  TParsedCommandLine Run() {
    TParsedCommandLine result;
    if (args_.empty()) {
      result.Ok = true;
      return result;
    }
    const ModeFlag* mode = nullptr;
    for (const ModeFlag& m : kModes)
      if (args_[0] == m.flag) mode = &m;
    if (!mode) return Fail(args_[0], "unknown argument (expected --state or --pdf FILE)");
    result.Line.Mode = mode->mode;
    pos_ = 1;
    if (mode->takesFile) {
      // An action flag here means the file was forgotten, not a file named "--series".
      if (args_.size() < 2 || args_[1].empty() || args_[1].starts_with("--"))
        return Fail(args_[0], "expected a file name after " + std::string(mode->flag));
      result.Line.OutputFile = args_[1];
      pos_ = 2;
    }
    for (; pos_ < args_.size(); ++pos_) {
      TUserAction action;
      std::string error;
      if (!ParseAction(action, error)) return Fail(action.Argument, error);
      result.Line.Actions.push_back(std::move(action));
    }
    result.Ok = true;
    return result;
  }

 private:
  TParsedCommandLine Fail(const std::string& argument, const std::string& why) {
    TParsedCommandLine r;
    r.Error = argument + ": " + why;
    return r;
  }

  bool ParseAction(TUserAction& a, std::string& error) {
    const std::string& flag = args_[pos_];
    a.Argument = flag;
    if (flag != "--series" && flag != "--click" && flag != "--key" && flag != "--text" && flag != "--quantity") {
      error = "unknown action";
      return false;
    }
    if (pos_ + 1 >= args_.size()) {
      error = "missing value";
      return false;
    }
    const std::string& value = args_[++pos_];
    a.Argument = flag + " " + value;
    if (flag == "--series") {
      a.Kind = TActionKind::Series;
      const int count = SeriesCount - FirstVisibleSeries;
      if (!ParseInt(value, a.Index) || a.Index < 0 || a.Index >= count) {
        error = "series must be 0 to " + std::to_string(count - 1);
        return false;
      }
      return true;
    }
    if (flag == "--click" || flag == "--key") {
      a.Kind = flag == "--click" ? TActionKind::Click : TActionKind::Key;
      const auto colon = value.find(':');
      if (colon == std::string::npos) {
        error = "expected GROUP:" + std::string(a.Kind == TActionKind::Click ? "OPTION" : "KEY");
        return false;
      }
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
      for (std::size_t k = 0; k < std::size(kKeyNames); ++k)
        if (rest == kKeyNames[k]) {
          a.Key = static_cast<TListKey>(k);
          return true;
        }
      error = "unknown key (Up, Down, Left, Right, Home, End or Space)";
      return false;
    }
    if (flag == "--text") {
      a.Kind = TActionKind::Text;
      const auto eq = value.find('=');
      a.Name = value.substr(0, eq);
      bool known = false;
      for (std::string_view n : kEditNames) known = known || a.Name == n;
      if (eq == std::string::npos || !known) {
        error = "expected NAME=VALUE with NAME Edit2 to Edit6";
        return false;
      }
      a.Value = value.substr(eq + 1);
      return true;
    }
    a.Kind = TActionKind::Quantity;
    if (!ParseInt(value, a.Index) || a.Index < kQuantityMin || a.Index > kQuantityMax) {
      error = "quantity must be " + std::to_string(kQuantityMin) + " to " + std::to_string(kQuantityMax);
      return false;
    }
    return true;
  }

  const std::vector<std::string>& args_;
  std::size_t pos_ = 0;
};

}  // namespace

TParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) { return Parser(args).Run(); }

const char* ListKeyName(TListKey key) { return kKeyNames[static_cast<int>(key)].data(); }

}  // namespace fr
