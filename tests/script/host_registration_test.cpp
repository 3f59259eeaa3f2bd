// A host exposing its own classes and objects to scripts, and the script
// object's programming interface.
#include <gtest/gtest.h>

#include <map>

#include "script/host_registration.h"
#include "script/interpreter.h"
#include "tests/script/script_runner.h"

namespace fr {
namespace {

// A plain host object that the script only reaches through the callbacks registered in Host.
// className is what OnGetObjectClass reports, and clickHandler is filled in when a script assigns
// OnClick.
struct Component {
  std::string className;
  std::string name;
  bool visible = true;
  int height = 10;
  std::vector<std::string> lines;
  std::string onClick;
  TfsProcVariable* clickHandler = nullptr;
};

// The host: two classes, one object of each, a Get function and a macro.
class Host {
 public:
  // Registers the built-in library, then a base class with the members shared by both kinds of
  // object, then the two derived classes. Objects, enums, a constant and two functions follow. The
  // classes are registered before the objects that are declared as their instances.
  Host() {
    band.className = "TfrxMasterData";
    band.name = "MasterData1";
    memo.className = "TfrxMemoView";
    memo.name = "Memo1";
    memo.lines = {"first", "second"};
    script.Extended = true;
    script.AddRTTI();
    // Every object pointer given to this script must point to a Component, because the class name
    // is read through this cast.
    script.OnGetObjectClass = [](const void* o) { return static_cast<const Component*>(o)->className; };
    // The lambda captures this, so a Host must not be copied or moved once built; a copy would
    // still write to the original's out.
    script.AddMethod("procedure WriteLn(v: Variant)", [this](void*, TfsClassVariable*, const std::string&, TfsMethodHelper& c) {
      out += c.Param(0).toString() + "\n";
      return Variant::Null();
    });
    TfsClassVariable* comp = script.AddClass("TfrxComponent", "TPersistent");
    // With only a getter, Name is read-only, which the "read-only property" case expects as a
    // compile error.
    comp->AddProperty("Name", "String", [](void* i, TfsClassVariable*, const std::string&) {
      return Variant(static_cast<Component*>(i)->name);
    });
    comp->AddProperty(
        "Visible", "Boolean",
        [](void* i, TfsClassVariable*, const std::string&) { return Variant(static_cast<Component*>(i)->visible ? 1 : 0); },
        [](void* i, TfsClassVariable*, const std::string&, const Variant& v) {
          static_cast<Component*>(i)->visible = v.toBool();
        });
    comp->AddProperty(
        "Height", "Integer",
        [](void* i, TfsClassVariable*, const std::string&) { return Variant(static_cast<Component*>(i)->height); },
        [](void* i, TfsClassVariable*, const std::string&, const Variant& v) {
          static_cast<Component*>(i)->height = v.toInt();
        });
    comp->AddMethod("procedure SetBounds(ALeft, ATop, AWidth, AHeight: Extended)",
                    [](void* i, TfsClassVariable*, const std::string& name, TfsMethodHelper& c) {
                      // The fourth argument becomes the height, and the returned name shows up in
                      // upper case ("SETBOUNDS") in the method case.
                      static_cast<Component*>(i)->height = c.Param(3).toInt();
                      return Variant(name);
                    });
    // The script's handler is only stored here; the events test calls it later through this
    // pointer.
    comp->AddEvent("OnClick", [](void* i, TfsProcVariable* handler) {
      static_cast<Component*>(i)->clickHandler = handler;
    });
    script.AddClass("TfrxMasterData", "TfrxComponent");
    TfsClassVariable* memoClass = script.AddClass("TfrxMemoView", "TfrxComponent");
    // One callback serves both reading and writing. A write arrives under the name "LINES.SET",
    // with the new text in c.Value.
    memoClass->AddDefaultProperty(
        "Lines", "Integer", "String",
        [](void* i, TfsClassVariable*, const std::string& name, TfsMethodHelper& c) {
          auto& lines = static_cast<Component*>(i)->lines;
          const int index = c.Param(0).toInt();
          // This error is thrown from the host but can be caught by a script's try/except, where
          // ExceptionMessage gives the same text.
          if (index < 0 || index >= static_cast<int>(lines.size())) throw EfsScriptError("List index out of bounds");
          if (name == "LINES.SET") {
            lines[static_cast<size_t>(index)] = c.Value.toString();
            return Variant::Null();
          }
          return Variant(lines[static_cast<size_t>(index)]);
        });
    script.AddObject("MasterData1", &band, "TfrxMasterData");
    script.AddObject("Memo1", &memo, "TfrxMemoView");
    // Enum values count from 0, so haCenter is 2.
    script.AddEnum("TfrxHAlign", "haLeft, haRight, haCenter, haBlock");
    // Set members are bit values: ftLeft 1, ftRight 2, ftTop 4, as the enum case prints.
    script.AddEnumSet("TfrxFrameTypes", "ftLeft, ftRight, ftTop, ftBottom");
    script.AddConst("fr1cm", "Extended", Variant(37.7953));
    script.AddMethod("function Get(Name: String): Variant",
                     [this](void*, TfsClassVariable*, const std::string&, TfsMethodHelper& c) {
                       // Records every name asked for. std::map's operator[] returns a Null
                       // Variant for a name with no field and adds that name to the map.
                       gets.push_back(c.Param(0).toString());
                       return fields[c.Param(0).toString()];
                     });
    // A macro gets the text of its arguments, not their values. So IIF(1 = 2, 'a', 3 + 4) prints
    // "1 = 2|'a'|3 + 4".
    script.AddMethod("macrofunction IIF(Expr: Boolean; TrueValue, FalseValue: Variant): Variant",
                     [](void*, TfsClassVariable*, const std::string&, TfsMethodHelper& c) {
                       return Variant(c.Param(0).toString() + "|" + c.Param(1).toString() + "|" + c.Param(2).toString());
                     });
  }

  // Compiles and runs; the output, or the compile error.
  std::string run(const std::string& source) {
    script.Lines = source;
    // fsPosText gives the error position as "line:col", for example "1:22".
    if (!script.Compile()) return "error " + fsPosText(script.ErrorPos) + ": " + script.ErrorMsg;
    try {
      script.Execute();
    } catch (const std::exception& e) {
      // Output written before the exception is kept ahead of the message.
      return out + "exception: " + e.what();
    }
    return out;
  }

  Component band, memo;
  std::map<std::string, Variant> fields;
  std::vector<std::string> gets;
  std::string out;
  // The script is declared last, so it is destroyed first, before the objects and strings its
  // registrations point to.
  TfsScript script;
};

TEST(HostRegistration, PropertiesMethodsAndDefaultProperty) {
  struct Case {
    const char* name;
    const char* source;
    const char* want;
  } cases[] = {
      {"read a property", "begin WriteLn(MasterData1.Name); end.", "MasterData1\n"},
      {"boolean property reads as Boolean", "begin WriteLn(MasterData1.Visible); end.", "True\n"},
      {"write a property", "begin MasterData1.Height := 42; WriteLn(MasterData1.Height); end.", "42\n"},
      {"method with arguments", "begin WriteLn(MasterData1.SetBounds(0, 0, 1, 7)); WriteLn(MasterData1.Height); end.",
       "SETBOUNDS\n7\n"},
      {"default indexed property", "begin WriteLn(Memo1[1]); Memo1[0] := 'changed'; WriteLn(Memo1.Lines[0]); end.",
       "second\nchanged\n"},
      {"host error reaches the script", "begin try WriteLn(Memo1[5]); except WriteLn(ExceptionMessage); end; end.",
       "List index out of bounds\n"},
      {"type cast through the class", "var o: Variant; begin o := Memo1; WriteLn(TfrxMemoView(o)[0]); end.", "first\n"},
      {"inherited member", "begin WriteLn(Memo1.Name); end.", "Memo1\n"},
      {"is", "begin WriteLn(Memo1 is TfrxComponent); WriteLn(MasterData1 is TfrxMemoView); end.", "True\nFalse\n"},
      {"with", "begin with MasterData1 do begin Height := 5; WriteLn(Name); end; WriteLn(MasterData1.Height); end.",
       "MasterData1\n5\n"},
      {"enumerations and sets", "begin WriteLn(haCenter); WriteLn(ftTop); WriteLn(fr1cm); end.", "2\n4\n37.7953\n"},
      {"late binding on a Variant", "var o: Variant; begin o := MasterData1; WriteLn(o.Name); end.", "MasterData1\n"},
      {"macro receives the source texts", "begin WriteLn(IIF(1 = 2, 'a', 3 + 4)); end.", "1 = 2|'a'|3 + 4\n"},
      {"unknown member", "begin MasterData1.Foo := 1; end.", "error 1:22: Undeclared identifier: 'Foo'"},
      {"read-only property", "begin MasterData1.Name := 'x'; end.", "error 1:7: Left side cannot be assigned to"},
      {"index required", "begin WriteLn(Memo1.Lines); end.", "error 1:20: Index required"},
      {"no default property", "begin WriteLn(MasterData1[0]); end.",
       "error 1:27: Class TfrxMasterData does not have a default property"},
      {"class argument kinds", "procedure P(c: TfrxMemoView); begin end; begin P(MasterData1); end.",
       "error 1:49: Incompatible types: 'TfrxMemoView', 'TfrxMasterData'"},
  };
  // Each case gets a fresh Host, so a property set by one case starts again at its default in the
  // next.
  for (const Case& c : cases) {
    Host h;
    EXPECT_EQ(h.run(c.source), c.want) << "case " << c.name;
  }
}

// The handler reads a data field through <frxUserDataSet1."Visible">, and the host's Get function
// sees the text inside the brackets as its name. The main block is empty, so run gives "". Each
// CallFunction reads the field once, which makes gets hold exactly two names.
TEST(HostRegistration, QuestionnaireHandlerCompilesAndRuns) {
  Host h;
  const std::string source =
      "procedure MasterData1OnBeforePrint(Sender: TfrxComponent);\n"
      "begin\n"
      "  MasterData1.Visible := <frxUserDataSet1.\"Visible\">;                    \n"
      "end;\n"
      "\n"
      "begin\n"
      "\n"
      "end.";
  ASSERT_EQ(h.run(source), "");
  h.fields["frxUserDataSet1.\"Visible\""] = Variant(false);
  h.script.CallFunction("MasterData1OnBeforePrint", Variant::ArrayOf({Variant::Object(&h.band)}), true);
  EXPECT_FALSE(h.band.visible);
  // The string "1" must turn into True when assigned to the Boolean Visible, just as false turned
  // into False above.
  h.fields["frxUserDataSet1.\"Visible\""] = Variant("1");
  h.script.CallFunction("MasterData1OnBeforePrint", Variant::ArrayOf({Variant::Object(&h.band)}), true);
  EXPECT_TRUE(h.band.visible);
  ASSERT_EQ(h.gets.size(), 2u);
  EXPECT_EQ(h.gets[0], "frxUserDataSet1.\"Visible\"");
}

// Assigning a procedure's name to OnClick passes the handler to the AddEvent callback. A later
// Call with the memo as argument runs the script procedure with that object as Sender.
TEST(HostRegistration, EventsHookScriptProcedures) {
  Host h;
  ASSERT_EQ(h.run("procedure Clicked(Sender: Variant); begin WriteLn('clicked ' + Sender.Name); end;\n"
                  "begin Memo1.OnClick := 'Clicked'; end."),
            "");
  ASSERT_NE(h.memo.clickHandler, nullptr);
  Variant args[1] = {Variant::Object(&h.memo)};
  h.memo.clickHandler->Call(args, 1);
  EXPECT_EQ(h.out, "clicked Memo1\n");

  Host bad;
  // Naming a variable instead of a procedure fails at run time, not at compile time.
  EXPECT_EQ(bad.run("var x: Integer; begin Memo1.OnClick := 'x'; end."), "exception: Event handler must be a procedure");
}

// Twice(21) gives 42 and raises Counter to 1. The two calls that follow name no procedure, and
// Counter still reads 1 afterwards.
TEST(HostRegistration, ScriptInterface) {
  Host h;
  ASSERT_EQ(h.run("var Counter: Integer;\n"
                  "function Twice(x: Integer): Integer; begin Counter := Counter + 1; Result := x * 2; end;\n"
                  "procedure Bump(var x: Integer); begin x := x + 1; end;\n"
                  "begin Counter := 0; end."),
            "");
  EXPECT_TRUE(h.script.CallFunction("Twice", Variant::ArrayOf({Variant(21)})).identical(Variant(42)));
  // A name that is not a procedure runs nothing.
  EXPECT_TRUE(h.script.CallFunction("Counter", Variant::Null(), true).isNull());
  EXPECT_TRUE(h.script.CallFunction("NoSuchThing", Variant::Null(), true).isNull());
  EXPECT_EQ(h.script.Find("Counter")->Value.toInt(), 1);

  Variant params = Variant::ArrayOf({Variant(5)});
  // Bump takes a var parameter, and the changed value comes back in the array passed in: 5 becomes
  // 6.
  h.script.CallFunction1("Bump", params, true);
  EXPECT_EQ(params.element({0}).toInt(), 6) << "var parameter read back";

  h.script.SetVariable("Counter", Variant(10));
  EXPECT_EQ(h.script.Find("Counter")->Value.toInt(), 10);
  // SetVariable also creates a name that did not exist, and the Find below shows that names ignore
  // case.
  h.script.SetVariable("Brand new", Variant("v"));
  ASSERT_NE(h.script.Find("brand NEW"), nullptr) << "names ignore case";

  // Clear keeps the registrations of the modules but drops the program.
  h.script.Clear();
  EXPECT_EQ(h.script.Find("Twice"), nullptr);
  // Twice came from the program, while IntToStr came from AddRTTI's registrations.
  EXPECT_NE(h.script.Find("IntToStr"), nullptr);
}

// Items added while AddedBy points to an owner are tagged with it, and ClearItems removes only
// those. Adding the variable again after clearing must leave exactly one item whose upper-case
// name is VALUE.
TEST(HostRegistration, ClearItemsRemovesOneOwnersItems) {
  TfsScript s;
  s.AddRTTI();
  int owner = 0;
  s.AddedBy = &owner;
  s.AddVariable("Value", "Variant", Variant::Null());
  s.AddedBy = nullptr;
  s.Lines = "begin Value := 1; end.";
  ASSERT_TRUE(s.Compile()) << s.ErrorMsg;
  s.ClearItems(&owner);
  EXPECT_EQ(s.Find("Value"), nullptr);
  s.AddedBy = &owner;
  s.AddVariable("Value", "Variant", Variant::Null());
  int count = 0;
  for (int i = 0; i < s.Count(); ++i) count += s.Items(i).UppercaseName == "VALUE";
  EXPECT_EQ(count, 1) << "preparing twice leaves one set of items";
}

TEST(HostRegistration, RunLineTerminateAndVariableHook) {
  TfsScript s;
  s.AddRTTI();
  std::vector<std::string> lines;
  s.OnRunLine = [&](TfsScript& sender, const std::string&, const std::string& pos) {
    lines.push_back(pos);
    if (pos.rfind("4:", 0) == 0) sender.Terminate();
  };
  s.Lines = "var i: Integer;\nbegin\n  i := 1;\n  i := 2;\n  i := 3;\nend.";
  ASSERT_TRUE(s.Compile()) << s.ErrorMsg;
  s.Execute();
  EXPECT_EQ(s.Find("i")->Value.toInt(), 1) << "terminated before the second assignment ran";
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(s.UnitLines[""], (std::vector<int>{3, 4, 5}));

  TfsScript v;
  v.AddRTTI();
  // The hook gives Host its value. For every other name it returns Null, and Plain keeps its
  // stored value, so r becomes "from host stored".
  v.OnGetVarValue = [](const std::string& name, TfsVarType, const Variant&) {
    return name == "Host" ? Variant("from host") : Variant::Null();
  };
  v.AddVariable("Host", "String", Variant(""));
  v.AddVariable("Plain", "String", Variant("stored"));
  v.Lines = "var r: String; begin r := Host + ' ' + Plain; end.";
  ASSERT_TRUE(v.Compile()) << v.ErrorMsg;
  v.Execute();
  EXPECT_EQ(v.Find("r")->Value.toString(), "from host stored");
}

// A parameter with a default is optional, var marks a parameter passed by reference, and the
// default -2 is parsed with the parameter's type. A procedure with no parentheses has no
// parameters, and each malformed text in the loop throws EfsScriptError.
TEST(HostRegistration, DeclarationTexts) {
  TfsScript s;
  s.AddRTTI();
  auto m = fsParseMethodSyntax("function SUM(Expr: Variant; Band: Variant = 0; var Flags: Integer = -2): Variant", s);
  ASSERT_EQ(m->Count(), 3);
  EXPECT_EQ(m->Name, "SUM");
  EXPECT_EQ(m->Typ, fvtVariant);
  EXPECT_FALSE(m->Params(0).IsOptional);
  EXPECT_TRUE(m->Params(1).IsOptional);
  EXPECT_TRUE(m->Params(2).IsVarParam);
  EXPECT_EQ(m->Params(2).DefValue.toInt(), -2);
  EXPECT_EQ(m->Params(2).Typ, fvtInt);
  auto macro = fsParseMethodSyntax("macrofunction IIF(Expr: Boolean; TrueValue, FalseValue: Variant): Variant", s);
  EXPECT_TRUE(macro->IsMacro);
  EXPECT_EQ(macro->Count(), 3);
  auto proc = fsParseMethodSyntax("procedure Randomize", s);
  EXPECT_EQ(proc->Count(), 0);
  for (const char* bad : {"", "function", "function F(a: ): Integer", "function F(a Integer)", "function F(a: Integer"})
    EXPECT_THROW(fsParseMethodSyntax(bad, s), EfsScriptError) << bad;
}

}  // namespace
}  // namespace fr

namespace fr {
namespace {

// Constructors, destructors and the C-style new and delete.
TEST(HostRegistration, ConstructorsAndDelete) {
  struct Counter {
    int start = 0;
  };
  // alive is static so the lambdas, which capture nothing, can count objects; it is reset so a
  // repeated test run starts from 0.
  static int alive = 0;
  alive = 0;
  auto setup = [](TfsScript& s, std::string& out) {
    s.Extended = true;
    s.AddRTTI();
    // Every object is reported as TCounter, because that is the only class this script creates.
    s.OnGetObjectClass = [](const void*) { return std::string("TCounter"); };
    s.AddMethod("procedure WriteLn(v: Variant)", [&out](void*, TfsClassVariable*, const std::string&, TfsMethodHelper& c) {
      out += c.Param(0).toString() + "\n";
      return Variant::Null();
    });
    TfsClassVariable* cls = s.AddClass("TCounter", "TObject");
    // Start defaults to 0 when omitted. Each Create allocates a Counter, and only the script's
    // Free deletes it, so alive back at 0 shows that Free ran.
    cls->AddConstructor("constructor Create(Start: Integer = 0)",
                        [](void*, TfsClassVariable*, const std::string&, TfsMethodHelper& c) {
                          ++alive;
                          auto* o = new Counter;
                          o->start = c.Param(0).toInt();
                          return Variant::Object(o);
                        });
    cls->AddMethod("procedure Free", [](void* i, TfsClassVariable*, const std::string&, TfsMethodHelper&) {
      --alive;
      delete static_cast<Counter*>(i);
      return Variant::Null();
    });
    cls->AddProperty("Start", "Integer", [](void* i, TfsClassVariable*, const std::string&) {
      return Variant(static_cast<Counter*>(i)->start);
    });
  };
  {
    TfsScript s;
    std::string out;
    setup(s, out);
    s.Lines = "var c: TCounter; begin c := TCounter.Create(7); WriteLn(c.Start); c.Free; end.";
    ASSERT_TRUE(s.Compile()) << s.ErrorPos << " " << s.ErrorMsg;
    s.Execute();
    EXPECT_EQ(out, "7\n");
    EXPECT_EQ(alive, 0);
  }
  {
    TfsScript s;
    std::string out;
    setup(s, out);
    // In this grammar, "new TCounter(3)" reaches the same constructor and "delete c" reaches Free,
    // as the count of 0 shows.
    s.SyntaxType = "D++Uvodur";
    s.Lines = "{ TCounter c = new TCounter(3); WriteLn(c.Start); delete c; }";
    ASSERT_TRUE(s.Compile()) << s.ErrorPos << " " << s.ErrorMsg;
    s.Execute();
    EXPECT_EQ(out, "3\n");
    EXPECT_EQ(alive, 0);
  }
  {
    TfsScript s;
    std::string out;
    setup(s, out);
    s.SyntaxType = "D++Uvodur";
    // new applied to a name that is not a class fails at compile time.
    s.Lines = "{ int i = new i; }";
    EXPECT_FALSE(s.Compile());
    EXPECT_EQ(s.ErrorMsg, "Class type required");
  }
}

TEST(HostRegistration, LoopsOfTheOtherGrammars) {
  Host h;
  // Counting from 5 down to 1 with Step -2 gives 5, 3 and 1.
  h.script.SyntaxType = "VivovEduvid";
  EXPECT_EQ(h.run("For i = 5 To 1 Step -2\n  WriteLn(i)\nNext\n"), "5\n3\n1\n");
  Host c;
  c.script.SyntaxType = "D++Uvodur";
  // continue skips 1 and break leaves at 3, so only 0 and 2 are printed.
  EXPECT_EQ(c.run("{ int i; for (i = 0; i < 5; i++) { if (i == 1) continue; if (i == 3) break; WriteLn(i); } }"),
            "0\n2\n");
}

}  // namespace
}  // namespace fr

namespace fr {
namespace {

// Names inside `with` over an object held in a Variant resolve when the
// statement runs, against the object's class; the names the scope knows stay
// the scope's.
TEST(HostRegistration, WithOverAnObjectInAVariant) {
  // Inside "with o", Height and Name are members of the object in o, unless the scope has a name
  // of its own. In the third case the variable Height takes 3 and Memo1 keeps 10. In the nested
  // case the inner with wins, so 7 goes to Memo1 and MasterData1 keeps 10. An unknown name is only
  // found at run time, unlike the compile error for MasterData1.Foo.
  const LanguageCase cases[] = {
      {"assignment and read", "PascalScript",
       "var o: Variant; begin o := Memo1; with o do begin Height := 5; WriteLn(Name); end; WriteLn(Memo1.Height); end.",
       "Memo1\n5\n"},
      {"one statement, the questionnaire's form", "PascalScript",
       "var o: Variant; begin o := MasterData1; with o do Visible := False; WriteLn(MasterData1.Visible); end.",
       "False\n"},
      {"scope names win over members", "PascalScript",
       "var o: Variant; Height: Integer; begin o := Memo1; with o do Height := 3; WriteLn(Height); WriteLn(Memo1.Height); end.",
       "3\n10\n"},
      {"nested inside a with over a class", "PascalScript",
       "var o: Variant; begin o := Memo1; with MasterData1 do with o do begin Height := 7; WriteLn(Name); end;\n"
       "WriteLn(MasterData1.Height); WriteLn(Memo1.Height); end.",
       "Memo1\n10\n7\n"},
      {"a name neither has", "PascalScript", "var o: Variant; begin o := Memo1; with o do Foo := 1; end.",
       "exception: Undeclared identifier: 'Foo'"},
      {"JScript", "JScript", "var o = Memo1; with (o) { Height = 6; WriteLn(Name); } WriteLn(Memo1.Height);",
       "Memo1\n6\n"},
  };
  // Each case sets its own grammar on a fresh Host before running.
  for (const LanguageCase& c : cases) {
    Host h;
    h.script.SyntaxType = c.language;
    EXPECT_EQ(h.run(c.source), c.want) << "case " << c.name;
  }
}

}  // namespace
}  // namespace fr
