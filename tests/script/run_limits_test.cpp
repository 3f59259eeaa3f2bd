// What stops a running script from the outside: its time limit, and memory
// running out inside it. Both reach the host as script errors and leave the
// script usable.
#include <gtest/gtest.h>

#include <chrono>
#include <new>

#include "script/host_registration.h"
#include "script/interpreter.h"
#include "tests/script/script_runner.h"

namespace fr {
namespace {

using Clock = std::chrono::steady_clock;

// A script with WriteLn collecting into out, compiled from source.
struct Runner {
  // Registers both host methods before compiling, because the source calls WriteLn and Exhaust by
  // name; the language defaults to PascalScript.
  explicit Runner(const std::string& source, const std::string& language = "PascalScript") {
    script.AddRTTI();
    // WriteLn appends the argument's text and a newline to this Runner's out and returns Null, so
    // each script run adds to out and never replaces it.
    script.AddMethod("procedure WriteLn(v: Variant)", [this](void*, TfsClassVariable*, const std::string&, TfsMethodHelper& c) {
      out += c.Param(0).toString() + "\n";
      return Variant::Null();
    });
    // Exhaust throws std::bad_alloc from inside a host call, as a failed allocation in the host
    // would; the memory test expects the script to see this as EOutOfMemory.
    script.AddMethod("procedure Exhaust", [](void*, TfsClassVariable*, const std::string&, TfsMethodHelper&) -> Variant {
      throw std::bad_alloc();
    });
    script.SyntaxType = language;
    script.Lines = source;
    // The result is kept rather than asserted here, so each test can assert it and print
    // script.ErrorMsg when it fails.
    compiled = script.Compile();
  }

  // Runs the main block: the output, then "error: " and the message if it failed.
  std::string run() {
    // Only EfsScriptError is caught, so any other exception escapes run() and fails the test; an
    // expected "error: ..." result therefore also shows the failure arrived as a script error.
    try {
      script.Execute();
    } catch (const EfsScriptError& e) {
      return out + "error: " + e.what();
    }
    return out;
  }

  TfsScript script;
  std::string out;
  bool compiled = false;
};

// None of these scripts ends on its own, so only the deadline can stop them. The cases include
// inside except, inside finally, a loop within finally, and all four syntaxes.
TEST(ScriptTimeLimit, StopsEveryKindOfEndlessRun) {
  // The except case expects neither 'caught' nor 'after', because the time-limit error passes over
  // except blocks; the finally case expects finally to write its line before the error.
  const LanguageCase cases[] = {
      {"while", "PascalScript", "begin while True do ; end.", "error: Script time limit exceeded"},
      {"repeat", "PascalScript", "begin repeat until False; end.", "error: Script time limit exceeded"},
      {"for over a long range", "PascalScript", "var i: Integer; begin for i := 1 to 2000000000 do ; end.",
       "error: Script time limit exceeded"},
      {"calls in a loop", "PascalScript", "procedure P; begin end; begin while True do P; end.",
       "error: Script time limit exceeded"},
      {"except does not catch it", "PascalScript",
       "begin try while True do ; except WriteLn('caught'); end; WriteLn('after'); end.",
       "error: Script time limit exceeded"},
      {"finally still runs", "PascalScript", "begin try while True do ; finally WriteLn('finally'); end; end.",
       "finally\nerror: Script time limit exceeded"},
      {"a loop in finally stops too", "PascalScript", "begin try while True do ; finally while True do ; end; end.",
       "error: Script time limit exceeded"},
      {"C-style for", "D++Uvodur", "{ int i; for (i = 0; i >= 0; i = 1) { } }", "error: Script time limit exceeded"},
      {"JScript while", "JScript", "while (true) { }", "error: Script time limit exceeded"},
      {"Basic For with a zero step", "VivovEduvid", "For i = 1 To 2 Step 0\nNext\n", "error: Script time limit exceeded"},
  };
  for (const LanguageCase& c : cases) {
    Runner r(c.source, c.language);
    ASSERT_TRUE(r.compiled) << c.name << ": " << r.script.ErrorMsg;
    // Already past: the clock is read at the first steps.
    r.script.SetDeadline(Clock::now() - std::chrono::seconds(1));
    EXPECT_EQ(r.run(), c.want) << "case " << c.name;
  }
}

// SetTimeLimit takes seconds, so 0.05 means 50 ms counted from this call; run() must not report
// the limit before that much time has passed.
TEST(ScriptTimeLimit, CountsFromWhenItIsSet) {
  Runner r("var n: Integer; begin n := 0; while True do n := n + 1; end.");
  ASSERT_TRUE(r.compiled);
  r.script.SetTimeLimit(0.05);
  const auto start = Clock::now();
  EXPECT_EQ(r.run(), "error: Script time limit exceeded");
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(50));
}

// One script's deadline also covers calls the host makes into it and scripts created with it as
// parent.
TEST(ScriptTimeLimit, CoversHostCallsAndChildScopesAndCanBeLifted) {
  Runner r("var n: Integer; procedure Spin; begin while True do ; end;\n"
           "function Count(k: Integer): Integer; var i: Integer; begin Result := 0; for i := 1 to k do Result := Result + 1; end;\n"
           "begin n := 0; end.");
  ASSERT_TRUE(r.compiled);
  r.script.SetDeadline(Clock::now() - std::chrono::seconds(1));
  // Called directly rather than through run(), the failure comes out as EfsTimeLimitError.
  EXPECT_THROW(r.script.CallFunction("Spin", Variant()), EfsTimeLimitError);
  // Once out of time, even a short call stops.
  EXPECT_THROW(r.script.CallFunction("Count", Variant::ArrayOf({Variant(1)})), EfsTimeLimitError);

  // A script whose parent has the limit (a report's expression script) stops too.
  TfsScript child(&r.script);
  child.Lines = "begin while True do ; end.";
  ASSERT_TRUE(child.Compile()) << child.ErrorMsg;
  // No limit was set on the child itself; it stops because its parent's deadline has passed.
  EXPECT_THROW(child.Execute(), EfsTimeLimitError);

  // After the limit is lifted, all 100000 loop passes run to the end.
  r.script.ClearTimeLimit();
  EXPECT_EQ(r.script.CallFunction("Count", Variant::ArrayOf({Variant(100000)})).toInt(), 100000);
  r.script.SetTimeLimit(0);  // zero is no limit
  EXPECT_EQ(r.script.CallFunction("Count", Variant::ArrayOf({Variant(3)})).toInt(), 3);
  // An hour is far more than the empty main block needs, so run() returns no output and no error.
  r.script.SetTimeLimit(3600);
  EXPECT_EQ(r.run(), "");
}

TEST(ScriptOutOfMemory, ReachesTheHostAsAScriptErrorAndTheScriptStaysUsable) {
  Runner r("procedure Handler; begin Exhaust; end;\n"
           "begin try Exhaust; except WriteLn(ExceptionClassName + ': ' + ExceptionMessage); end; Exhaust; end.");
  ASSERT_TRUE(r.compiled);
  // The except block prints the class and message; then the second, uncaught Exhaust ends the main
  // block as a script error.
  EXPECT_EQ(r.run(), "EOutOfMemory: Out of memory\nerror: Out of memory");
  // Through CallFunction the same failure comes out as EfsOutOfMemory; ADD_FAILURE marks the case
  // where nothing was thrown.
  try {
    r.script.CallFunction("Handler", Variant());
    ADD_FAILURE() << "no error";
  } catch (const EfsOutOfMemory& e) {
    EXPECT_STREQ(e.what(), "Out of memory");
  }
  // out is cleared so the second run's text can be compared with the first; the same result shows
  // that the earlier failure left the script runnable.
  r.out.clear();
  EXPECT_EQ(r.run(), "EOutOfMemory: Out of memory\nerror: Out of memory") << "runs again";
}

}  // namespace
}  // namespace fr
