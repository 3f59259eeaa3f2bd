// What the members beyond the published properties do: string lists with
// objects, streams, lists of components, components reached through their
// owner, named colours, collections, fills of any kind; and what a template's
// scripts may do with files under each file access policy.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "report_fixture.h"
#include "script/host_registration.h"
#include "script/interpreter.h"
#include "tests/support/test_files.h"

namespace fr {
namespace {

namespace fs = std::filesystem;
using testing::ReportFixture;
using testing::TestFolder;

// A report (Page1 > MasterData1 > Memo1, frxUserDataSet1 with the fields
// Param and Visible) read from a file in a folder of its own, and a program
// run beside its script as the application would run one.
struct ScriptWorld : ReportFixture {
  // Every path the tests use lies under this folder: the template folder, and a sibling
  // "elsewhere" folder for names that point outside it.
  TestFolder root;
  // The report file is placed here, and the file-access cases expect a relative name such as
  // 'out.xml' to land in this folder.
  fs::path folder = root / "template";
  testing::FixedMemoLayout layout;

  ScriptWorld() {
    // The picture view is named Pic so that the "picture read" case can reach it from script.
    auto* pic = new TfrxPictureView;
    pic->SetParent(band);
    pic->SetName("Pic");
    fs::create_directories(folder);
    // This folder is the target of '../elsewhere/...' names and of the link, so files outside the
    // template folder really exist.
    fs::create_directories(root / "elsewhere");
    // The report's file name fixes the template folder against which the script's file names are
    // judged.
    report.SetFileName((folder / "t.xml").string());
    report.Calc("0");
  }

  // Wraps the body in begin/end, with an optional var section. For example, vars "L: TStringList"
  // gives "var L: TStringList;\nbegin\n<body>\nend.". Returns the WriteLn output, a compile error
  // alone, or the output so far followed by "exception: " and the message.
  std::string run(const std::string& body, const std::string& vars = "") {
    // The program is built on the report's script, which is why bodies can name Memo1, Page1,
    // MasterData1 and Report without declaring them.
    TfsScript program(&report.Script());
    std::string out;
    // The lambda captures out by reference; program is a local that dies before out, so the
    // capture never dangles.
    program.AddMethod("procedure WriteLn(V: Variant)", [&](void*, TfsClassVariable*, const std::string&, TfsMethodHelper& m) {
      out += m.Param(0).toString() + "\n";
      return Variant::Null();
    });
    program.Lines = (vars.empty() ? "" : "var " + vars + ";\n") + "begin\n" + body + "\nend.";
    // A compile error returns at once with only the message, so none of the case's statements run.
    if (!program.Compile()) return "compile error: " + program.ErrorMsg;
    try {
      program.Execute();
    } catch (const std::exception& e) {
      // Output written before the throw is kept. In the fill case, "255\n" comes before the
      // exception text because the first WriteLn ran before the failing assignment.
      out += "exception: " + std::string(e.what());
    }
    return out;
  }
};

// Each row of the table runs in a fresh ScriptWorld, so a case that changes Memo1 or the report
// cannot affect the next one.
TEST(ScriptObjects, MembersDoWhatTheModelDoes) {
  // Each expected text is WriteLn's output, one "\n" per call, and L.Text ends every line with
  // "\r\n". In the first case, AddObject('a', Memo1), Add('b') and Insert(0, 'z') give [z,
  // a+Memo1, b], so Count is 3 and Objects[1] is Memo1. Delete(1) then leaves "z\r\nb\r\n". In the
  // descendants case, Page1's only child is MasterData1. AllObjects has Memo1 at index 1, but
  // Page1.Objects does not hold it, so its IndexOf gives -1.
  const struct {
    const char* name;
    const char* vars;
    const char* body;
    std::string expected;
  } cases[] = {
      {"a string list carries objects beside its lines", "L: TStringList",
       "L := TStringList.Create; L.AddObject('a', Memo1); L.Add('b'); L.Insert(0, 'z');\n"
       "WriteLn(L.Count); WriteLn(TfrxMemoView(L.Objects[1]).Name); L.Delete(1); WriteLn(L.Text);",
       "3\nMemo1\nz\r\nb\r\n\n"},
      {"an object stays with its line when lines move", "L: TStringList",
       "L := TStringList.Create; L.Add('a'); L.AddObject('b', Page1); L.Insert(0, 'c'); L.Delete(1);\n"
       "WriteLn(TfrxComponent(L.Objects[1]).Name);",
       "Page1\n"},
      {"memo lines read from a stream", "S: TStringStream",
       "S := TStringStream.Create('one' + #13#10 + 'two'); Memo1.Lines.LoadFromStream(S); WriteLn(Memo1.Lines.Count);\n"
       "WriteLn(Memo1.Lines[1]);",
       "2\ntwo\n"},
      {"a component saved to a stream and read back", "M: TMemoryStream",
       "M := TMemoryStream.Create; Memo1.Text := 'saved'; Memo1.SaveToStream(M); Memo1.Text := 'changed';\n"
       "M.Position := 0; Memo1.LoadFromStream(M); WriteLn(Memo1.Text); WriteLn(M.Size > 0);",
       "saved\nTrue\n"},
      {"the children and all descendants as lists", "",
       "WriteLn(Page1.Objects.Count); WriteLn(TfrxComponent(Page1.AllObjects[1]).Name);\n"
       "WriteLn(Page1.AllObjects.IndexOf(Memo1)); WriteLn(Page1.Objects.IndexOf(Memo1));",
       "1\nMemo1\n1\n-1\n"},
      {"components reached through their owner", "",
       "Report.Memo1.Text := 'via the report'; WriteLn(Page1.Memo1.Text); WriteLn(MasterData1.Memo1.Name);",
       "via the report\nMemo1\n"},
      {"a component that is not inside the owner", "", "WriteLn(Memo1.Page1.Name);",
       "exception: \"Page1\" is not inside Memo1"},
      {"named colours", "", "WriteLn(clRed); WriteLn(clNavy); WriteLn(clNone = clTransparent); Memo1.Color := clYellow;\n"
                            "WriteLn(Memo1.Color);",
       "255\n8388608\nTrue\n65535\n"},
      {"a data source's field list", "L: TStringList",
       "L := TStringList.Create; L.Add('old'); frxUserDataSet1.GetFieldList(L); WriteLn(L.Text);",
       "Param\r\nVisible\r\n\n"},
      {"text measuring", "", "WriteLn(Memo1.CalcHeight + Memo1.CalcWidth);", "59\n"},
      {"the model's collections", "",
       "Memo1.DisplayFormat.FormatStr := '%2.2f'; WriteLn(Memo1.Formats.Count); WriteLn(Memo1.Formats[0].FormatStr);\n"
       "WriteLn(Report.Datasets[0].DataSetName); WriteLn(Report.Variables.Items[0].Name);",
       "1\n%2.2f\nfrxUserDataSet1\nv\n"},
      {"a fill of any kind", "",
       "Memo1.FillType := ftGradient; Memo1.Fill.StartColor := clRed; WriteLn(Memo1.Fill.StartColor);\n"
       "Memo1.FillType := ftBrush; Memo1.Fill.StartColor := 1;",
       "255\nexception: Unknown property TfrxBrushFill.StartColor"},
      {"one kind of handle is not taken for another", "V: Variant",
       "V := TStringList.Create; Memo1.SaveToStream(V);", "exception: Not a stream"},
      {"no preview", "", "Report.ShowReport;", "exception: ShowReport: this program has no report preview"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptWorld w;
    // "v" is the report's first variable, which the collections case reads back as
    // Report.Variables.Items[0].Name.
    w.report.Variables.Set("v", Variant(1));
    EXPECT_EQ(w.run(c.body, c.vars), c.expected);
  }
}

// ---------------------------------------------------------------- file access

TEST(ScriptFileAccess, EveryFileMethodAsksThePolicy) {
  // Each operation is either a write or a read, and it names a file either inside or outside the
  // template folder. Together with a policy, these two facts decide whether it must succeed.
  const struct {
    const char* name;
    const char* vars;
    const char* body;
    // True for every save, for fmCreate, and for opening an existing file with fmOpenWrite, even
    // if nothing is then written.
    bool writes;
    bool outside;         // names a file outside the template's folder
    const char* created;  // the file a write makes, relative to the root folder
  } operations[] = {
      {"report saved", "", "Report.SaveToFile('out.xml')", true, false, "template/out.xml"},
      {"report saved outside", "", "Report.SaveToFile('../elsewhere/out.xml')", true, true, "elsewhere/out.xml"},
      {"string list saved", "L: TStringList", "L := TStringList.Create; L.SaveToFile('out.txt')", true, false,
       "template/out.txt"},
      {"memory stream saved", "M: TMemoryStream", "M := TMemoryStream.Create; M.SaveToFile('out.bin')", true, false,
       "template/out.bin"},
      {"file stream created", "F: TFileStream", "F := TFileStream.Create('out.bin', fmCreate)", true, false,
       "template/out.bin"},
      {"file stream opened for writing", "F: TFileStream", "F := TFileStream.Create('in.txt', fmOpenWrite)", true, false,
       ""},
      {"style sheet saved", "", "Report.Styles.SaveToFile('out.xml')", true, false, "template/out.xml"},
      {"string list read", "L: TStringList", "L := TStringList.Create; L.LoadFromFile('in.txt'); WriteLn(L.Text)", false,
       false, ""},
      {"memory stream read", "M: TMemoryStream", "M := TMemoryStream.Create; M.LoadFromFile('in.txt'); WriteLn(M.Size)",
       false, false, ""},
      {"file stream read", "F: TFileStream", "F := TFileStream.Create('in.txt', fmOpenRead); WriteLn(F.Size)", false,
       false, ""},
      {"picture read", "", "TfrxPictureView(Pic).LoadFromFile('in.txt')", false, false, ""},
      {"style sheet read", "", "Report.Styles.LoadFromFile('sheet.xml')", false, false, ""},
      {"read outside by a relative name", "L: TStringList",
       "L := TStringList.Create; L.LoadFromFile('../elsewhere/secret.txt'); WriteLn(L.Text)", false, true, ""},
      {"read outside by a link in the folder", "L: TStringList",
       "L := TStringList.Create; L.LoadFromFile('link.txt'); WriteLn(L.Text)", false, true, ""},
      {"read outside by an absolute name", "L: TStringList",
       "L := TStringList.Create; L.LoadFromFile(<AbsoluteSecret>); WriteLn(L.Text)", false, true, ""},
  };
  // Each row lists what the policy allows. sfaFull allows all three kinds of access.
  // sfaReadTemplateFolder allows reads inside the folder only, and sfaNone allows none.
  const struct {
    int policy;
    bool reads, readsOutside, writes;
  } policies[] = {{sfaFull, true, true, true}, {sfaReadTemplateFolder, true, false, false}, {sfaNone, false, false, false}};
  // There are 3 policies times 15 operations, so 45 runs, each in a fresh world with freshly
  // written files.
  for (const auto& pol : policies) {
    for (const auto& op : operations) {
      SCOPED_TRACE(std::string(op.name) + " under policy " + std::to_string(pol.policy));
      ScriptWorld w;
      // The file is the target of in-folder reads, and also the file whose content is checked
      // after every run to show that writes left it alone.
      std::ofstream(w.folder / "in.txt") << "inside\r\n";
      std::ofstream(w.root / "elsewhere" / "secret.txt") << "classified\r\n";
      // The link sits in the template folder but points at the secret, so the policy must judge
      // where a name leads, not where it seems to be. std::filesystem::create_symlink throws if
      // the link cannot be made.
      fs::create_symlink(w.root / "elsewhere" / "secret.txt", w.folder / "link.txt");
      w.report.Styles.Add()->Name = "S";
      // The sheet is saved before the policy is set, so the style-sheet read always has a real
      // file to find.
      w.report.Styles.SaveToFile((w.folder / "sheet.xml").string());
      // The path is wrapped in single quotes because the script takes it through <AbsoluteSecret>
      // where a quoted file name would stand.
      w.report.Variables.Set("AbsoluteSecret", Variant("'" + (w.root / "elsewhere" / "secret.txt").string() + "'"));
      w.report.ScriptFileAccess = pol.policy;
      const std::string out = w.run(op.body, op.vars);
      // Writes are judged only by pol.writes, whether they point inside or outside. So "report
      // saved outside" is refused under sfaReadTemplateFolder, while "read outside by a link" is
      // allowed under sfaFull and must then print "classified".
      const bool allowed = op.writes ? pol.writes : op.outside ? pol.readsOutside : pol.reads;
      if (allowed) {
        EXPECT_EQ(out.find("exception"), std::string::npos) << out;
        // An allowed outside read must actually return the secret's text, so a read that quietly
        // returns nothing does not pass.
        if (!op.writes && op.outside) {
          EXPECT_NE(out.find("classified"), std::string::npos) << out;
        }
      } else {
        // A refused operation must report the policy's message and must not leak the secret's
        // text.
        EXPECT_NE(out.find("is not allowed"), std::string::npos) << out;
        EXPECT_EQ(out.find("classified"), std::string::npos) << out;
      }
      // An empty created entry means the operation makes no new file. fmOpenWrite on the existing
      // in.txt is such a case.
      if (*op.created) {
        // The file must exist exactly when the operation was allowed. Two operations both make
        // template/out.xml, but each run has its own folder, so they never see each other's file.
        EXPECT_EQ(fs::exists(w.root / op.created), allowed) << op.created;
      }
      // A refused write leaves what was there.
      std::ifstream in(w.folder / "in.txt");
      // This holds in every run, including when fmOpenWrite is allowed, because opening a file
      // without writing must not change it.
      EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "inside\r\n");
    }
  }
}

// A unit named in the script's uses clause is a file read when the report is prepared. So it is
// checked like any other read: inside the folder it is allowed only by a policy that reads, and
// outside it is refused under sfaReadTemplateFolder.
TEST(ScriptFileAccess, UnitsOfTheReportsScriptFollowThePolicy) {
  const struct {
    const char* unit;
    int policy;
    bool compiles;
  } cases[] = {
      {"lib.pas", sfaReadTemplateFolder, true},
      {"../elsewhere/lib.pas", sfaReadTemplateFolder, false},
      {"lib.pas", sfaNone, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.unit) + " under policy " + std::to_string(c.policy));
    ScriptWorld w;
    // The same unit text is written inside and outside, so the only difference between the cases
    // is where the named file lies.
    const char* lib = "procedure FromLib;\nbegin\n  Memo1.Text := 'from the unit';\nend;\nbegin\nend.";
    std::ofstream(w.folder / "lib.pas") << lib;
    std::ofstream(w.root / "elsewhere" / "lib.pas") << lib;
    w.report.ScriptFileAccess = c.policy;
    w.report.ScriptText.SetJoined(std::string("uses '") + c.unit + "';\r\nbegin\r\n  FromLib;\r\nend.");
    // Prepare's result is whether the script compiled; the fixture's error text is shown when that
    // differs from what was expected.
    EXPECT_EQ(w.report.Prepare(), c.compiles) << w.errors();
    if (!c.compiles) {
      // A failure must come from the policy's refusal, not from some other compile error.
      EXPECT_NE(w.errors().find("is not allowed"), std::string::npos) << w.errors();
    }
  }
}

}  // namespace
}  // namespace fr
