// Parsing the command line: modes, actions and the messages for bad ones.
#include <gtest/gtest.h>

#include "app/command_line.h"

namespace fr {
namespace {

struct Case {
  std::vector<std::string> args;
  const char* error;  // nullptr when the line is accepted; else the start of the message
};

const Case kCases[] = {
    {{}, nullptr},
    {{"--state"}, nullptr},
    {{"--state", "--series", "0", "--series", "1", "--click", "20:1", "--click", "2:6", "--key", "16:Space", "--key",
      "1:Home", "--text", "Edit3=ООО \"Ромашка\"", "--text", "Edit2=", "--text", "Edit6=a=b", "--quantity", "999999"},
     nullptr},
    {{"--bogus"}, "--bogus: unknown argument"},
    {{"--click", "1:0"}, "--click: unknown argument"},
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
    {{"--state", "--series", "1", "--frobnicate"}, "--frobnicate: unknown action"},
    {{"--state", "1"}, "1: unknown action"},
};

TEST(CommandLine, AcceptsOrNamesTheArgument) {
  for (const Case& c : kCases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    const TParsedCommandLine p = ParseCommandLine(c.args);
    if (!c.error) {
      EXPECT_TRUE(p.Ok) << joined << "-> " << p.Error;
    } else {
      EXPECT_FALSE(p.Ok) << joined;
      EXPECT_EQ(p.Error.rfind(c.error, 0), 0u) << joined << "-> " << p.Error;
      EXPECT_EQ(p.Error.find('\n'), std::string::npos);
    }
  }
}

TEST(CommandLine, ActionsInOrder) {
  const TParsedCommandLine p = ParseCommandLine(
      {"--state", "--series", "1", "--click", "7:3", "--key", "19:End", "--text", "Edit6=x=y", "--quantity", "12"});
  ASSERT_TRUE(p.Ok) << p.Error;
  EXPECT_EQ(p.Line.Mode, TRunMode::State);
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
}

}  // namespace
}  // namespace fr
