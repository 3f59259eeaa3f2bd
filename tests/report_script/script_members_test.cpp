// Every member a script can reach on every report class: one access each,
// compiled and run in PascalScript and in JScript against a report holding
// one object of every class.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "report/dialogs.h"
#include "report/script_classes.h"
#include "report/styles.h"
#include "report_fixture.h"
#include "script/interpreter.h"
#include "tests/support/test_files.h"

namespace fr {
namespace {

namespace fs = std::filesystem;
using testing::RuntimeScope;

// The name given to the one object of a class, e.g. "XTfrxMemoView" for TfrxMemoView; instanceOf
// builds its references with the same rule.
std::string objectName(const std::string& cls) { return "X" + cls; }

// A report with one object of every class a template may hold, in a folder of its own.
struct World {
  // runtime is built first so the fake engine and preview pages factories are in place before
  // report; layout gives memos fixed sizes while scripts measure them.
  RuntimeScope runtime;
  testing::FixedMemoLayout layout;
  fs::path dir;
  TfrxUserDataSet data;
  TfrxReport report;

  // Each tag gets its own folder, so the two languages' runs never read or overwrite each other's
  // files.
  explicit World(const std::string& tag) {
    dir = testing::currentTestFolder() / tag;
    fs::create_directories(dir);
    report.SetFileName((dir / "t.xml").string());
    report.EngineOptions.NewSilentMode = simSilent;
    data.SetName("Data1");
    data.Fields.Add("a");
    report.DataSets.Add(&data);
    // One variable and a style named "Title" give Report.Variables.Items[0] and Report.Styles[0]
    // an item. argument() passes 'Title' for any parameter called Name.
    report.Variables.Set("v", Variant(1));
    report.Styles.Add()->Name = "Title";
    auto* page = new TfrxReportPage;
    page->SetParent(&report);
    page->SetName("Page1");
    auto* band = new TfrxMasterData;
    band->SetParent(page);
    band->SetName("Band1");
    auto* dialog = new TfrxDialogPage;
    dialog->SetParent(&report);
    dialog->SetName("Dialog1");
    // One object per class that has a Create function: pages go under the report, bands under
    // Page1, dialog controls under Dialog1 and everything else under Band1. Each is named with
    // objectName, and memos get the text "a".
    for (const ClassInfo* ci : AllClasses()) {
      if (!ci->Create) continue;
      TfrxComponent* c = ci->Create();
      const bool isPage = dynamic_cast<TfrxPage*>(c) != nullptr;
      const bool isBand = dynamic_cast<TfrxBand*>(c) != nullptr;
      const bool isControl = dynamic_cast<TfrxDialogControl*>(c) != nullptr;
      c->SetParent(isPage ? static_cast<TfrxComponent*>(&report)
                          : isBand ? static_cast<TfrxComponent*>(page)
                                   : isControl ? static_cast<TfrxComponent*>(dialog) : band);
      c->SetName(objectName(ci->Name));
      if (auto* m = dynamic_cast<TfrxCustomMemoView*>(c)) m->SetText("a");
    }
    auto& memo = dynamic_cast<TfrxCustomMemoView&>(*report.FindObject(objectName("TfrxMemoView")));
    // The memo's DisplayFormat and Highlight are read here, before any script runs, because
    // instanceOf reaches TfrxFormat and TfrxHighlight through them.
    memo.DisplayFormat();
    memo.Highlight();
    // The shape gets a gradient fill and the picture a glass fill, matching the TfrxGradientFill
    // and TfrxGlassFill entries in instanceOf.
    dynamic_cast<TfrxView&>(*report.FindObject(objectName("TfrxShapeView"))).FillHolder.SetFillType(ftGradient);
    dynamic_cast<TfrxView&>(*report.FindObject(objectName("TfrxPictureView"))).FillHolder.SetFillType(ftGlass);
    // These files are what the LoadFromFile accesses read: lines.txt is the default file argument,
    // and pic.png, styles.xml and report.xml are the kFileArguments entries. The style sheet and
    // the report are saved from the world itself.
    std::ofstream(dir / "lines.txt") << "one\r\ntwo\r\n";
    std::ofstream(dir / "pic.png") << "bytes";
    std::ostringstream sheet;
    report.Styles.SaveToStream(sheet);
    std::ofstream(dir / "styles.xml") << sheet.str();
    std::ostringstream self;
    report.SaveToStream(self);
    std::ofstream(dir / "report.xml") << self.str();
    // The report registers its objects, Engine and Outline in its script.
    report.Calc("0");
  }
};

// How one language writes the few statement forms the accesses need.
struct Language {
  std::string Name;
  std::function<std::string(const std::string&)> Quote;
  std::function<std::string(const std::string& lhs, const std::string& rhs)> Assign;
  std::function<std::string(const std::string& call)> Call;  // a call without arguments keeps its parentheses
  // Wraps one access so that a failure calls Fail with "id: message" and the rest of the program
  // still runs.
  std::function<std::string(const std::string& id, const std::string& stmt)> Guard;
  std::function<std::string(const std::string& prelude, const std::string& body)> Program;
};

const Language kPascal{
    "PascalScript",
    [](const std::string& s) { return "'" + s + "'"; },
    [](const std::string& l, const std::string& r) { return l + " := " + r; },
    [](const std::string& c) { return c; },
    [](const std::string& id, const std::string& s) {
      return "try\n  " + s + ";\nexcept\n  Fail('" + id + ": ' + ExceptionMessage);\nend;\n";
    },
    [](const std::string& prelude, const std::string& body) {
      // Declares every variable the prelude fills and the accesses use: V receives each value
      // read, and L, MS, SS, FS and A stand in for the streams, lists and arrays.
      return "var V: Variant; L: TStringList; MS: TMemoryStream; SS: TStringStream; FS: TFileStream; A: TfrxArray;\n"
             "begin\n" + prelude + body + "end.";
    }};

// JScript calls always need parentheses, so a call written without any gets "()" added. Its
// variables are declared by the prelude, so the program is just prelude plus body.
const Language kJScript{
    "JScript",
    [](const std::string& s) { return "\"" + s + "\""; },
    [](const std::string& l, const std::string& r) { return l + " = " + r; },
    [](const std::string& c) { return c.find('(') == std::string::npos ? c + "()" : c; },
    [](const std::string& id, const std::string& s) {
      return "try {\n  " + s + ";\n} except {\n  Fail(\"" + id + ": \" + ExceptionMessage);\n}\n";
    },
    [](const std::string& prelude, const std::string& body) { return prelude + body; }};

// Creates the helper objects the accesses pass or reach. SS starts with "text", FS creates fs.bin,
// and L gets one line "a", so an index argument of 0 (argument's choice for Integer) finds an
// item.
std::string prelude(const Language& lang) {
  std::string p;
  for (auto [var, ctor] : {std::pair{"L", "TStringList.Create"}, std::pair{"MS", "TMemoryStream.Create"},
                           std::pair{"A", "TfrxArray.Create"}})
    p += lang.Assign(var, lang.Call(ctor)) + ";\n";
  p += lang.Assign("SS", "TStringStream.Create(" + lang.Quote("text") + ")") + ";\n";
  p += lang.Assign("FS", "TFileStream.Create(" + lang.Quote("fs.bin") + ", fmCreate)") + ";\n";
  p += lang.Call("L.Add(" + lang.Quote("a") + ")") + ";\n";
  // JScript has no var section in Program, so the variables are declared at the top of the
  // prelude.
  if (lang.Name == "JScript") p = "var V; var L; var MS; var SS; var FS; var A;\n" + p;
  return p;
}

// The ancestor a class has for scripts (a data set descends from TComponent
// there, not from the model's dialog component).
std::string scriptAncestor(const std::string& cls) {
  // Built once from the registration. The registration's ancestor wins; otherwise the model's
  // parent is used. An unknown class or a root gives an empty string, which ends inherits' walk.
  static const std::map<std::string, std::string> ancestors = [] {
    std::map<std::string, std::string> m;
    for (const auto& [c, a] : TfrxScriptClasses::Classes()) m[c] = a;
    return m;
  }();
  if (auto it = ancestors.find(cls); it != ancestors.end()) return it->second;
  const ClassInfo* ci = FindClass(cls);
  return ci && ci->Parent ? ci->Parent->Name : std::string();
}

// Where a script finds an object of each class.
std::string instanceOf(const std::string& cls) {
  // Classes with no object of their own are reached through a member of one of the world's objects
  // or a prelude variable.
  static const std::map<std::string, std::string> nested = {
      {"TFont", "XTfrxMemoView.Font"},
      {"TfrxFrame", "XTfrxMemoView.Frame"},
      {"TfrxFrameLine", "XTfrxMemoView.Frame.LeftLine"},
      {"TfrxCustomFill", "XTfrxMemoView.Fill"},
      {"TfrxBrushFill", "XTfrxMemoView.Fill"},
      {"TfrxGradientFill", "XTfrxShapeView.Fill"},
      {"TfrxGlassFill", "XTfrxPictureView.Fill"},
      {"TfrxHyperlink", "XTfrxMemoView.Hyperlink"},
      {"TfrxFormat", "XTfrxMemoView.DisplayFormat"},
      {"TfrxHighlight", "XTfrxMemoView.Highlight"},
      {"TfrxFillGaps", "XTfrxMasterData.FillGap"},
      {"TfrxEngineOptions", "Report.EngineOptions"},
      {"TfrxPrintOptions", "Report.PrintOptions"},
      {"TfrxPreviewOptions", "Report.PreviewOptions"},
      {"TfrxReportOptions", "Report.ReportOptions"},
      {"TfrxDataSetItem", "Report.Datasets[0]"},
      {"TfrxVariable", "Report.Variables.Items[0]"},
      {"TfrxStyleItem", "Report.Styles[0]"},
      {"TfrxVariables", "Report.Variables"},
      {"TfrxArray", "A"},
      {"TfrxStyles", "Report.Styles"},
      {"TCollection", "XTfrxMemoView.Formats"},
      {"TfrxReportDataSets", "Report.Datasets"},
      {"TfrxFormatCollection", "XTfrxMemoView.Formats"},
      {"TfrxHighlightCollection", "XTfrxMemoView.Highlights"},
      {"TfrxReport", "Report"},
      {"TfrxCustomEngine", "Engine"},
      {"TfrxEngine", "Engine"},
      {"TfrxCustomOutline", "Outline"},
      {"TfrxOutline", "Outline"},
      {"TWideStrings", "XTfrxMemoView.Lines"},
      {"TStrings", "L"},
      {"TStringList", "L"},
      {"TStream", "MS"},
      {"TMemoryStream", "MS"},
      {"TFileStream", "FS"},
      {"TStringStream", "SS"},
      {"TList", "Page1.AllObjects"},
  };
  // Lookup order: the fixed paths first, then the class's own object if it can be created, then a
  // creatable descendant in the scripts' view of descent, and last a model descendant cast to the
  // class. An empty result means no object was found.
  if (auto it = nested.find(cls); it != nested.end()) return it->second;
  const ClassInfo* info = FindClass(cls);
  if (!info) return {};
  if (info->Create) return objectName(cls);
  // A descendant as scripts see descent.
  auto inherits = [&](std::string c) {
    for (int depth = 0; !c.empty() && depth < 32; ++depth, c = scriptAncestor(c))
      if (c == cls) return true;
    return false;
  };
  for (const ClassInfo* ci : AllClasses())
    if (ci->Create && inherits(ci->Name)) return objectName(ci->Name);
  // Otherwise an object of the model's descendant, cast to the class.
  for (const ClassInfo* ci : AllClasses())
    if (ci->Create && ci->InheritsFrom(*info)) return cls + "(" + objectName(ci->Name) + ")";
  return {};
}

// An argument for a parameter of that name and type.
std::string argument(const Language& lang, const std::string& name, const std::string& type) {
  // Types are matched first, case-insensitively; names are only checked for the remaining types.
  // So a String parameter called FileName gets 'lines.txt', one called Name gets 'Title', and any
  // other gets 'a'.
  const std::string t = LowerAscii(type), n = LowerAscii(name);
  if (t == "integer" || t == "extended") return "0";
  if (t == "boolean") return lang.Name == "JScript" ? "true" : "True";
  if (t == "tstream") return "MS";
  if (t == "tstrings") return "L";
  if (t == "tfrxband") return "Band1";
  if (t == "tfrxreport" || t == "tobject") return "Report";
  if (n == "filename") return lang.Quote("lines.txt");
  if (n == "name") return lang.Quote("Title");
  return lang.Quote("a");
}

// The parameters of a registration text: (name, type) in order.
std::vector<std::pair<std::string, std::string>> parameters(const std::string& syntax) {
  // Splits the text between the first "(" and the last ")" at ";" and then at ",". Example:
  // "function F(const A, B: Integer; C: String = 'x'): Boolean" gives (A, Integer), (B, Integer),
  // (C, String), since "const " is dropped and the default after "=" is cut off. Without
  // parentheses, or with an empty list, nothing is returned.
  std::vector<std::pair<std::string, std::string>> out;
  auto open = syntax.find('('), close = syntax.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return out;
  std::stringstream groups(syntax.substr(open + 1, close - open - 1));
  for (std::string group; std::getline(groups, group, ';');) {
    auto colon = group.find(':');
    std::string names = group.substr(0, colon), type = group.substr(colon + 1);
    type = type.substr(0, type.find('='));
    auto trim = [](std::string s) {
      s.erase(0, s.find_first_not_of(' '));
      s.erase(s.find_last_not_of(' ') + 1);
      return s;
    };
    for (const char* word : {"const ", "var "})
      if (trim(names).rfind(word, 0) == 0) names = trim(names).substr(std::string(word).size());
    std::stringstream each(names);
    for (std::string n; std::getline(each, n, ',');) out.emplace_back(trim(n), trim(type));
  }
  return out;
}

// Files, where the argument above would not do.
const std::map<std::string, std::string> kFileArguments = {
    {"TfrxReport.LoadFromFile", "report.xml"}, {"TfrxReport.SaveToFile", "saved.xml"},
    {"TfrxStyles.LoadFromFile", "styles.xml"}, {"TfrxStyles.SaveToFile", "saved_styles.xml"},
    {"TfrxPictureView.LoadFromFile", "pic.png"}, {"TStrings.SaveToFile", "saved_lines.txt"},
    {"TWideStrings.SaveToFile", "saved_lines.txt"}, {"TMemoryStream.SaveToFile", "saved.bin"},
};

// Members whose one access ends in a script error by design.
const std::map<std::string, std::string> kRefusals = {
    {"TfrxReport.ShowReport", "no report preview"},
};

// The statements that access one member of `cls` on `object`.
std::vector<std::pair<std::string, std::string>> accessesOf(const Language& lang, const std::string& cls,
                                                              const std::string& object) {
  // Pairs of (id, statement) in order. seen holds the member names already added, so published
  // properties are not tried twice.
  std::vector<std::pair<std::string, std::string>> out;  // (id, statement)
  std::set<std::string> seen;
  const ClassInfo* info = FindClass(cls);
  auto add = [&](const std::string& member, const std::string& stmt) {
    out.emplace_back(cls + "." + member, stmt);
    seen.insert(member);
  };
  // Reading a member and writing back what was read.
  std::vector<TfrxScriptMemberInfo> members;
  for (const TfrxScriptMemberInfo& m : TfrxScriptClasses::Members())
    if (m.Class == cls) members.push_back(m);
  // What would free or replace the objects the other accesses use goes last.
  std::stable_partition(members.begin(), members.end(), [](const TfrxScriptMemberInfo& m) {
    return m.Name != "LoadFromFile" && m.Name != "LoadFromStream" && m.Name != "Clear";
  });
  for (const TfrxScriptMemberInfo& m : members) {
    const std::string target = object + "." + m.Name;
    switch (m.Kind) {
      case TfrxScriptMemberInfo::Method:
      case TfrxScriptMemberInfo::Constructor: {
        std::string args;
        for (const auto& [name, type] : parameters(m.Syntax)) {
          std::string a = argument(lang, name, type);
          // For the listed members every String parameter takes the named file instead of the
          // default argument.
          if (auto f = kFileArguments.find(cls + "." + m.Name); f != kFileArguments.end() && LowerAscii(type) == "string")
            a = lang.Quote(f->second);
          args += (args.empty() ? "" : ", ") + a;
        }
        // Constructors are called on the class name and everything else on the object. Functions
        // and constructors have their result stored in V; procedures are called as statements.
        const std::string call = (m.Kind == TfrxScriptMemberInfo::Constructor ? cls : object) + "." + m.Name +
                                 (args.empty() ? "" : "(" + args + ")");
        std::string stmt = m.Kind == TfrxScriptMemberInfo::Method && m.Syntax.rfind("function", 0) == 0
                               ? lang.Assign("V", lang.Call(call))
                               : m.Kind == TfrxScriptMemberInfo::Constructor ? lang.Assign("V", lang.Call(call))
                                                                             : lang.Call(call);
        // A stream read back must hold what the same object wrote.
        if (m.Name == "LoadFromStream")
          stmt = lang.Call("MS.Clear") + "; " + lang.Call(object + ".SaveToStream(MS)") + "; " +
                 lang.Assign("MS.Position", "0") + "; " + stmt;
        add(m.Name, stmt);
        break;
      }
      case TfrxScriptMemberInfo::Property:
        // A property is read into V and, unless it is read-only, V is written back, so the write
        // stores the value the read gave.
        add(m.Name, lang.Assign("V", target) + (m.ReadOnly ? "" : "; " + lang.Assign(target, "V")));
        break;
      case TfrxScriptMemberInfo::IndexProperty:
      case TfrxScriptMemberInfo::DefaultProperty: {
        // The index comes from argument() with no name, e.g. 0 for an Integer index, which finds
        // the single item the world and prelude put into the lists.
        const std::string index = target + "[" + argument(lang, "", m.IndexTypes) + "]";
        add(m.Name, lang.Assign("V", index) + (m.ReadOnly ? "" : "; " + lang.Assign(index, "V")));
        break;
      }
    }
  }
  // The published properties the class adds to those of its ancestor (the
  // inherited ones were tried on the ancestor).
  const ClassInfo* ancestor = FindClass(scriptAncestor(cls));
  if (info)
    for (const PropInfo& p : info->Props) {
      // Skips members already tried and properties the ancestor publishes. Object and collection
      // properties are only read, never assigned.
      if (seen.count(p.Name) || (ancestor && ancestor->Find(p.Name))) continue;
      const std::string target = object + "." + p.Name;
      const bool writable = !p.ReadOnly && p.Kind != PropKind::Object && p.Kind != PropKind::Collection;
      add(p.Name, lang.Assign("V", target) + (writable ? "; " + lang.Assign(target, "V") : ""));
    }
  return out;
}

// Every class scripts know: the registration's and the model's.
std::vector<std::string> allClasses() {
  // Registration classes come first in their own order, then model classes the registration does
  // not name, each once.
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const auto& [cls, ancestor] : TfrxScriptClasses::Classes())
    if (seen.insert(cls).second) out.push_back(cls);
  for (const ClassInfo* ci : AllClasses())
    if (seen.insert(ci->Name).second) out.push_back(ci->Name);
  // The report's own accesses replace its whole tree: they go last.
  std::stable_partition(out.begin(), out.end(), [](const std::string& c) { return c != "TfrxReport"; });
  return out;
}

TEST(ScriptMembers, EveryMemberOfEveryClassCompilesAndRuns) {
  for (const Language* lang : {&kPascal, &kJScript}) {
    SCOPED_TRACE(lang->Name);
    // One world for all: each class's accesses that free or replace objects
    // touch only the object they are tried on, and the report's come last.
    World w(lang->Name);
    bool reachedAny = false;
    for (const std::string& cls : allClasses()) {
      // A class without accesses is skipped. A class that has accesses but no object to reach them
      // on fails the test at once.
      const std::string object = instanceOf(cls);
      auto accesses = accessesOf(*lang, cls, object);
      if (accesses.empty()) continue;
      ASSERT_FALSE(object.empty()) << cls << " has members but no object to reach them on";
      std::string body;
      for (const auto& [id, stmt] : accesses) body += lang->Guard(id, stmt);
      // The program is built on the report's script, which report.Calc filled with the report's
      // objects, Engine and Outline, so the accesses can name them.
      TfsScript program(&w.report.Script());
      std::vector<std::string> failures;
      // Collects every guarded failure instead of stopping the run, so one program reports all of
      // a class's failing accesses.
      program.AddMethod("procedure Fail(S: String)", [&](void*, TfsClassVariable*, const std::string&, TfsMethodHelper& m) {
        failures.push_back(m.Param(0).toString());
        return Variant::Null();
      });
      program.SyntaxType = lang->Name;
      program.Lines = lang->Program(prelude(*lang), body);
      // A compile failure stops the test and prints the class, message, position and the whole
      // program text.
      ASSERT_TRUE(program.Compile()) << cls << ": " << program.ErrorMsg << " at " << fsPosText(program.ErrorPos) << "\n"
                                     << program.Lines;
      program.Execute();
      // The id is the text before the first colon, e.g. "TfrxReport.ShowReport". A failure passes
      // only when its id is in kRefusals and its message contains the listed reason, such as "no
      // report preview".
      for (const std::string& f : failures) {
        const std::string id = f.substr(0, f.find(':'));
        auto refusal = kRefusals.find(id);
        EXPECT_TRUE(refusal != kRefusals.end() && f.find(refusal->second) != std::string::npos) << f;
      }
      reachedAny = true;
    }
    // Fails if no class produced any access, so an empty registration cannot pass unnoticed.
    EXPECT_TRUE(reachedAny);
  }
}

}  // namespace
}  // namespace fr
