// Parsing the command line: outputs, actions and the messages for bad ones.
#include <gtest/gtest.h>

#include "app/catalogue.h"
#include "app/command_line.h"

namespace fr {
namespace {

// One row of the table: the arguments handed to ParseCommandLine, and either nullptr for a line
// that must be accepted or a text the error message has to begin with, so a row can pin down only
// the part of the message that matters.
struct Case {
  std::vector<std::string> args;
  const char* error;  // nullptr when the line is accepted; else the start of the message
};

// An error message starts with the argument as typed, its value quoted verbatim, then ": " and the
// reason. So "2:" gives "--click 2:: …" and " 2:1" gives two blanks after "--click". Ranges come
// from the table: series 0 to 1, group 1 to 20, quantity 1 to 999999, and each group has its own
// option range (group 2 has 0 to 6, group 4 only 0). Actions with no output are refused. An empty
// line is accepted. --extract must come first and take exactly one file.
const Case kCases[] = {
    {{}, nullptr},
    {{"--state"}, nullptr},
    {{"--state", "--series", "0", "--series", "1", "--click", "20:1", "--click", "2:6", "--key", "16:Space", "--key",
      "1:Home", "--text", "Edit3=ООО \"Ромашка\"", "--text", "Edit2=", "--text", "Edit6=a=b", "--quantity", "999999"},
     nullptr},
    // Outputs and actions come in any order; actions apply in theirs.
    {{"--load", "a.json", "--pdf", "out.pdf"}, nullptr},
    {{"--click", "2:3", "--save-state", "b.json", "--state", "--pdf", "c.pdf"}, nullptr},
    {{"--bogus"}, "--bogus: unknown argument"},
    {{"--click", "1:0"}, "--click 1:0: actions need an output"},
    {{"--pdf"}, "--pdf: expected a file name"},
    {{"--pdf", "--series", "1"}, "--pdf: expected a file name"},
    {{"--save-state"}, "--save-state: expected a file name"},
    {{"--state", "--load"}, "--load: missing value"},
    {{"--state", "--load", "--pdf"}, "--load --pdf: expected a file name"},
    {{"--state", "--series", "2"}, "--series 2: series must be 0 to 1"},
    {{"--state", "--series", "-1"}, "--series -1: series must be 0 to 1"},
    {{"--state", "--series", "x"}, "--series x: series must be 0 to 1"},
    {{"--state", "--series"}, "--series: missing value"},
    {{"--state", "--click", "21:0"}, "--click 21:0: group must be 1 to 20"},
    {{"--state", "--click", "0:0"}, "--click 0:0: group must be 1 to 20"},
    {{"--state", "--click", "4:1"}, "--click 4:1: group 4 has options 0 to 0"},
    {{"--state", "--click", "2:7"}, "--click 2:7: group 2 has options 0 to 6"},
    {{"--state", "--click", "2"}, "--click 2: expected GROUP:OPTION"},
    {{"--state", "--click", "2:"}, "--click 2:: group 2 has options"},
    {{"--state", "--click", " 2:1"}, "--click  2:1: group must be"},
    {{"--state", "--click", "99999999999:1"}, "--click 99999999999:1: group must be"},
    {{"--state", "--key", "2:PageDown"}, "--key 2:PageDown: unknown key"},
    {{"--state", "--key", "2:space"}, "--key 2:space: unknown key"},
    {{"--state", "--key", "21:Up"}, "--key 21:Up: group must be 1 to 20"},
    {{"--state", "--text", "Edit1=x"}, "--text Edit1=x: expected NAME=VALUE"},
    {{"--state", "--text", "Edit3"}, "--text Edit3: expected NAME=VALUE"},
    {{"--state", "--quantity", "0"}, "--quantity 0: quantity must be 1 to 999999"},
    {{"--state", "--quantity", "1000000"}, "--quantity 1000000: quantity must be 1 to 999999"},
    {{"--state", "--quantity", "5x"}, "--quantity 5x: quantity must be"},
    {{"--state", "--series", "1", "--frobnicate"}, "--frobnicate: unknown argument"},
    {{"--state", "1"}, "1: unknown argument"},
    // Reading the order out of a PDF is a command of its own.
    {{"--extract", "order.pdf"}, nullptr},
    {{"--extract"}, "--extract: expected one file"},
    {{"--extract", "--state"}, "--extract: expected one file"},
    {{"--extract", "a.pdf", "b.pdf"}, "--extract: expected one file"},
    {{"--extract", "a.pdf", "--state"}, "--extract: expected one file"},
    {{"--state", "--extract", "a.pdf"}, "--extract: stands alone"},
};

// The edit boxes hold 32767 UTF-16 code units: a longer text is refused whole
// instead of being cut short; the note takes any length.
TEST(CommandLine, TextLengthLimits) {
  // Each 'x' is one UTF-16 code unit, so this text sits exactly at the limit and one more letter
  // goes over it.
  const std::string fits(TextFieldMaxLength, 'x');
  // U+1F600 takes two code units: 16384 of them do not fit, 16383 do.
  std::string wide;
  // Four UTF-8 bytes per character, two code units each: wide is 65536 bytes and 32768 units, one
  // over the limit. wide.substr(4) drops one character, leaving 32766 units, which fits.
  for (int i = 0; i < 16384; ++i) wide += "\xF0\x9F\x98\x80";
  struct Case {
    std::string text;
    bool accepted;
  };
  // Edit2 and Edit3 are both held to the limit, while Edit6 gets twice the limit and must still
  // pass.
  const Case cases[] = {
      {"Edit3=" + fits, true},
      {"Edit3=" + fits + "y", false},
      {"Edit2=" + fits + "y", false},
      {"Edit4=" + wide.substr(4), true},
      {"Edit5=" + wide, false},
      {"Edit6=" + fits + fits, true},
  };
  for (const Case& c : cases) {
    // Each text is the only action after --state, so its length is the only thing that can make
    // the line fail.
    const TParsedCommandLine p = ParseCommandLine({"--state", "--text", c.text});
    // Only the first 8 bytes and the size are printed, because the texts run to tens of kilobytes.
    EXPECT_EQ(p.Ok, c.accepted) << c.text.substr(0, 8) << " " << c.text.size();
    if (!c.accepted) {
      EXPECT_NE(p.Error.find("too long"), std::string::npos) << p.Error;
      EXPECT_LT(p.Error.size(), 200u) << "the message quotes only the start of the text";
    }
  }
  // "a" is one byte and one unit, the two-byte Cyrillic letter is one unit, and the four-byte
  // emoji is two units: 7 bytes count as 4.
  EXPECT_EQ(Utf16Length("a\xD0\x96\xF0\x9F\x98\x80"), 4u);
}

TEST(CommandLine, AcceptsOrNamesTheArgument) {
  for (const Case& c : kCases) {
    std::string joined;
    // The arguments are joined with blanks only to name the case in a failure message.
    for (const auto& a : c.args) joined += a + " ";
    const TParsedCommandLine p = ParseCommandLine(c.args);
    if (!c.error) {
      EXPECT_TRUE(p.Ok) << joined << "-> " << p.Error;
    } else {
      EXPECT_FALSE(p.Ok) << joined;
      // rfind with a start position of 0 can only match at index 0, so this checks that the
      // message begins with the expected prefix.
      EXPECT_EQ(p.Error.rfind(c.error, 0), 0u) << joined << "-> " << p.Error;
      // The message must fit on one line.
      EXPECT_EQ(p.Error.find('\n'), std::string::npos);
    }
  }
}

TEST(CommandLine, ActionsInOrder) {
  // --state is an output, so it does not appear among the actions. The other five arguments become
  // actions in the order given. Index holds the series for Series, the option for Click and the
  // count for Quantity.
  const TParsedCommandLine p = ParseCommandLine(
      {"--state", "--series", "1", "--click", "7:3", "--key", "19:End", "--text", "Edit6=x=y", "--quantity", "12"});
  ASSERT_TRUE(p.Ok) << p.Error;
  // An output with no window gives Headless; an empty line gives Window, checked below.
  EXPECT_EQ(p.Line.Mode, TRunMode::Headless);
  const auto& a = p.Line.Actions;
  ASSERT_EQ(a.size(), 5u);
  EXPECT_EQ(a[0].Kind, TActionKind::Series);
  EXPECT_EQ(a[0].Index, 1);
  EXPECT_EQ(a[1].Kind, TActionKind::Click);
  EXPECT_EQ(a[1].Group, 7);
  EXPECT_EQ(a[1].Index, 3);
  EXPECT_EQ(a[2].Kind, TActionKind::Key);
  EXPECT_EQ(a[2].Group, 19);
  EXPECT_EQ(a[2].Key, TListKey::End);
  EXPECT_EQ(a[3].Kind, TActionKind::Text);
  EXPECT_EQ(a[3].Name, "Edit6");
  EXPECT_EQ(a[3].Value, "x=y");
  EXPECT_EQ(a[4].Kind, TActionKind::Quantity);
  EXPECT_EQ(a[4].Index, 12);
  EXPECT_EQ(ParseCommandLine({}).Line.Mode, TRunMode::Window);
  // The file name after --extract is kept whole, with its blank and its Cyrillic letters.
  const TParsedCommandLine extract = ParseCommandLine({"--extract", "Заказ 1.pdf"});
  EXPECT_EQ(extract.Line.Mode, TRunMode::Extract);
  EXPECT_EQ(extract.Line.ExtractFile, "Заказ 1.pdf");
}

TEST(CommandLine, OutputsInOrder) {
  // --load is an action, not an output: it comes first in Actions because it is the first action
  // on the line, even though --save-state precedes it. The three outputs keep their own order.
  const TParsedCommandLine p =
      ParseCommandLine({"--save-state", "s.json", "--load", "in.json", "--state", "--pdf", "o.pdf", "--quantity", "3"});
  ASSERT_TRUE(p.Ok) << p.Error;
  ASSERT_EQ(p.Line.Outputs.size(), 3u);
  EXPECT_EQ(p.Line.Outputs[0].Kind, TOutputKind::SaveState);
  EXPECT_EQ(p.Line.Outputs[0].File, "s.json");
  EXPECT_EQ(p.Line.Outputs[1].Kind, TOutputKind::State);
  EXPECT_EQ(p.Line.Outputs[2].Kind, TOutputKind::Pdf);
  EXPECT_EQ(p.Line.Outputs[2].File, "o.pdf");
  ASSERT_EQ(p.Line.Actions.size(), 2u);
  EXPECT_EQ(p.Line.Actions[0].Kind, TActionKind::Load);
  EXPECT_EQ(p.Line.Actions[0].Name, "in.json");
  EXPECT_EQ(p.Line.Actions[1].Kind, TActionKind::Quantity);
}

}  // namespace
}  // namespace fr
