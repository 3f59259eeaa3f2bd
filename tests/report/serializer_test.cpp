// Objects to attribute text and back, whole report trees, and what happens
// to broken or foreign input.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <sstream>

#include "report/xml_serializer.h"
#include "report/report.h"
#include "report/resources.h"

namespace fr {
namespace {

// Tests the XML serializer at two levels. At the object level, PropertiesToText, TextToProperties
// and AssignProperties turn objects into attribute text and back; at the report level,
// SaveToString and LoadFromString write and read whole reports. Most tests build an object or
// report, write it, read it into a fresh one, and then compare either property values or the text
// saved again. Bad values, unknown names and broken references are collected in an Errors list
// while loading continues; only text that cannot be parsed as XML throws TfrxInvalidXMLException.
// Named references such as Child, FlowTo and DataSet are resolved only after the whole tree has
// been read.
std::string wrap(const std::string& body) { return "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + body; }

// Returning the text lets tests compare two saves directly or pass one straight to LoadFromString.
std::string saved(TfrxReport& r) {
  std::string s;
  r.SaveToString(s);
  return s;
}

TEST(PropertyText, DefaultsAndAncestorsDecideWhatIsWritten) {
  TfrxXMLSerializer s;
  TfrxMemoView m;
  std::string fresh = s.PropertiesToText(objRef(&m));
  // Floats are always written without an ancestor; empty strings never.
  EXPECT_NE(fresh.find(" Left=\"0\""), std::string::npos);
  EXPECT_NE(fresh.find(" GapX=\"2\""), std::string::npos);
  EXPECT_EQ(fresh.find("TagStr"), std::string::npos);
  EXPECT_EQ(fresh.find("Text="), std::string::npos);
  EXPECT_EQ(fresh.find("HAlign"), std::string::npos);
  EXPECT_EQ(fresh.find("Font."), std::string::npos);  // the font follows the parent

  // With an ancestor, a value is written only when it differs from the ancestor's. Left at
  // 0.0000001 against 0 is left out, so floats are compared with some tolerance, while 0.5 is
  // written.
  TfrxMemoView ancestor;
  m.SetLeft(0.0000001);
  m.HAlign = haCenter;
  m.SetText("x");
  EXPECT_EQ(s.PropertiesToText(objRef(&m), "", objRef(&ancestor)), " HAlign=\"haCenter\" Text=\"x\"");
  m.SetLeft(0.5);
  EXPECT_EQ(s.PropertiesToText(objRef(&m), "", objRef(&ancestor)), " Left=\"0.5\" HAlign=\"haCenter\" Text=\"x\"");
  // WriteAllValues overrides both the default and the ancestor rule, so even the empty TagStr is
  // written.
  s.WriteAllValues = true;
  EXPECT_NE(s.PropertiesToText(objRef(&m)).find(" TagStr=\"\""), std::string::npos);
}

// Each attribute is read into a fresh memo and the property is then turned back into text, so
// expected is the normal form. A comma decimal, spaces between digit groups, an enum index (2 →
// haCenter), 0 for False, $FF for 255 and character references in Text all arrive in that form.
TEST(PropertyText, ValuesReadBackByKind) {
  struct Case {
    const char* attr;
    const char* path;
    std::string expected;  // the property's text form after reading
  };
  // In the Frame rows, Frame.Color sets the colour of every line, and Frame.LeftLine.Color after
  // it changes only the left line, so TopLine stays 255 while LeftLine becomes 0.
  const Case cases[] = {
      {" Left=\"12,5\"", "Left", "12.5"},
      {" Left=\"12.5\"", "Left", "12.5"},
      {" Left=\" 1 234,5 \"", "Left", "1234.5"},
      {" HAlign=\"haRight\"", "HAlign", "haRight"},
      {" HAlign=\"2\"", "HAlign", "haCenter"},
      {" WordWrap=\"False\"", "WordWrap", "False"},
      {" WordWrap=\"0\"", "WordWrap", "False"},
      {" Frame.Typ=\"15\"", "Frame.Typ", "15"},
      {" Frame.Color=\"255\" Frame.LeftLine.Color=\"0\"", "Frame.LeftLine.Color", "0"},
      {" Frame.Color=\"255\" Frame.LeftLine.Color=\"0\"", "Frame.TopLine.Color", "255"},
      {" Font.Color=\"$FF\"", "Font.Color", "255"},
      {" Fill.BackColor=\"-1\"", "Fill.BackColor", "-1"},
      {" Text=\"a&#13;&#10;b\"", "Text", "a\r\nb"},
      {" Text=\"&#13;&#10;\"", "Text", "\r\n"},
      {" TagStr=\"&lt;&#38;&gt;\"", "TagStr", "<&>"},
      {" DisplayFormat.Kind=\"fkNumeric\" DisplayFormat.FormatStr=\"%2.2f\"", "DisplayFormat.FormatStr", "%2.2f"},
  };
  for (const Case& c : cases) {
    TfrxXMLSerializer s;
    TfrxMemoView m;
    s.TextToProperties(c.attr, objRef(&m));
    EXPECT_TRUE(s.Errors.empty()) << c.attr << ": " << (s.Errors.empty() ? "" : s.Errors.front());
    ObjRef holder;
    // FindProperty follows a dotted path into nested objects and puts the owner of the last
    // segment in holder, which GetPropText needs.
    const PropInfo* p = FindProperty(objRef(&m), c.path, &holder);
    ASSERT_NE(p, nullptr) << c.path;
    EXPECT_EQ(GetPropText(holder, *p), c.expected) << c.attr;
  }
}

// Each bad value, unknown name or too-deep path adds exactly one error, and Top is still read
// afterwards, so one bad attribute never stops the rest. nan is refused even though it parses as a
// float, and so is an integer too large for Tag.
TEST(PropertyText, BadValuesAreListedAndTheRestIsRead) {
  struct Case {
    const char* attr;
    const char* errorPart;
  };
  const Case cases[] = {
      {" Left=\"abc\" Top=\"7\"", "Left"},
      {" Left=\"nan\" Top=\"7\"", "Left"},
      {" HAlign=\"haNowhere\" Top=\"7\"", "HAlign"},
      {" HAlign=\"9\" Top=\"7\"", "HAlign"},
      {" Bogus=\"1\" Top=\"7\"", "Bogus"},
      {" Frame.Bogus.Deeper=\"1\" Top=\"7\"", "Frame.Bogus"},
      {" Font.Name.Size=\"1\" Top=\"7\"", "Font.Name"},
      {" PropData=\"ZZ\" Top=\"7\"", "PropData"},
      {" Tag=\"99999999999\" Top=\"7\"", "Tag"},
  };
  for (const Case& c : cases) {
    TfrxXMLSerializer s;
    TfrxMemoView m;
    s.TextToProperties(c.attr, objRef(&m));
    ASSERT_EQ(s.Errors.size(), 1u) << c.attr;
    // The message must contain the first segment of the path that does not resolve: Frame.Bogus
    // for Frame.Bogus.Deeper, and Font.Name for Font.Name.Size, because Name has no members.
    EXPECT_NE(s.Errors[0].find(c.errorPart), std::string::npos) << s.Errors[0];
    EXPECT_DOUBLE_EQ(m.Top(), 7) << c.attr;
  }
  // Text that is cut off stops quietly at the break.
  TfrxXMLSerializer s;
  TfrxMemoView m;
  // Left's value has no closing quote: Top, which comes first, is still set, and the cut-off
  // attribute adds one error.
  s.TextToProperties(" Top=\"3\" Left=\"4", objRef(&m));
  EXPECT_DOUBLE_EQ(m.Top(), 3);
  EXPECT_EQ(s.Errors.size(), 1u);
}

// The single-letter keys l, t, w and h set Left, Top, Width and Height, and t accepts a comma
// decimal as well.
TEST(PropertyText, CompactDifferenceKeys) {
  TfrxXMLSerializer s;
  TfrxMemoView m;
  s.TextToProperties(" l=\"1\" t=\"2,5\" w=\"3\" h=\"4\" u=\"Привет&#13;&#10;мир\"", objRef(&m));
  EXPECT_DOUBLE_EQ(m.Left(), 1);
  EXPECT_DOUBLE_EQ(m.Top(), 2.5);
  EXPECT_DOUBLE_EQ(m.Width(), 3);
  EXPECT_DOUBLE_EQ(m.Height(), 4);
  // A CR LF in the u value splits it into separate entries of Memo.Lines.
  EXPECT_EQ(m.Memo.Lines, (std::vector<std::string>{"Привет", "мир"}));
  s.TextToProperties(" x=\"\xCF\xF0\xE8\xE2\xE5\xF2\"", objRef(&m));  // single-byte Windows-1251
  EXPECT_EQ(m.Text(), "Привет");
}

// A null value, an empty string and a quoted string must each come back unchanged; the single
// quotes in 'x' stay part of the value.
TEST(PropertyText, NullVariablesStayNullAndEmptyTextsStayEmpty) {
  TfrxReport r;
  r.Variables.Set("a", Variant::Null());
  r.Variables.Set("b", Variant(std::string()));
  r.Variables.Set("c", Variant("'x'"));
  TfrxReport back;
  back.LoadFromString(saved(r));
  ASSERT_EQ(back.Variables.Count(), 3);
  EXPECT_TRUE(back.Variables.Get("a").isNull());
  EXPECT_TRUE(back.Variables.Get("b").identical(Variant(std::string())));
  EXPECT_EQ(back.Variables.Get("c").toString(), "'x'");
}

// Empty lines at the start, in the middle and at the end must all survive, so the line count after
// reloading equals the count before, trailing empty lines included.
TEST(PropertyText, LinesSurviveEvenWhenTheLastIsEmpty) {
  for (std::vector<std::string> lines :
       {std::vector<std::string>{"a", ""}, std::vector<std::string>{"", "b"}, std::vector<std::string>{"a", "", ""},
        std::vector<std::string>{"x"}}) {
    TfrxReport r;
    r.ScriptText.Lines = lines;
    TfrxReport back;
    back.LoadFromString(saved(r));
    EXPECT_EQ(back.ScriptText.Lines, lines);
  }
}

TEST(PropertyText, LegacySingleByteStringsAreReadAsWindows1251) {
  // "Отчёт" in Windows-1251, as an older template would carry it.
  std::string legacy = "\xCE\xF2\xF7\xB8\xF2";
  TfrxReport r;
  // A report option and a memo's Text carry the same bytes, and loading adds no error: bytes that
  // are not valid UTF-8 are read as Windows-1251 instead of being reported.
  r.LoadFromString(wrap("<TfrxReport ReportOptions.Author=\"" + legacy +
                        "\"><TfrxReportPage Name=\"Page1\"><TfrxChild Name=\"C\"><TfrxMemoView Name=\"M\" Text=\"" +
                        legacy + "\"/></TfrxChild></TfrxReportPage></TfrxReport>"));
  EXPECT_TRUE(r.Errors().empty());
  EXPECT_EQ(r.ReportOptions.Author, "Отчёт");
  auto* m = dynamic_cast<TfrxMemoView*>(r.FindObject("M"));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Text(), "Отчёт");
}

// Four errors are expected: the unknown class TfrxFancyView, a TfrxReport nested inside a page,
// and two unknown attributes named as Class.Property. An unknown element is skipped along with its
// children, so Hidden never exists, while C1 keeps its valid Height next to the bad Shine.
TEST(ReportLoading, UnknownClassesAndPropertiesAreListedAndSkipped) {
  TfrxReport r;
  r.LoadFromString(wrap(
      "<TfrxReport Colour=\"1\"><TfrxReportPage Name=\"Page1\">"
      "<TfrxFancyView Name=\"F\"><TfrxMemoView Name=\"Hidden\"/></TfrxFancyView>"
      "<TfrxChild Name=\"C1\" Height=\"20\" Shine=\"9\"><TfrxMemoView Name=\"M1\" Text=\"ok\"/></TfrxChild>"
      "<TfrxReport Name=\"Nested\"/>"
      "</TfrxReportPage></TfrxReport>"));
  // Messages are built from resource text, so the expected parts come from the same resource and
  // not from fixed wording.
  const std::string cantFind = frxResources().Get("xrCantFindClass");
  EXPECT_EQ(r.Errors().size(), 4u);
  auto has = [&](const std::string& part) {
    for (const auto& e : r.Errors())
      if (e.find(part) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(has(cantFind + " TfrxFancyView"));
  EXPECT_TRUE(has(cantFind + " TfrxReport"));
  EXPECT_TRUE(has("TfrxReport.Colour"));
  EXPECT_TRUE(has("TfrxChild.Shine"));
  EXPECT_EQ(r.FindObject("Hidden"), nullptr);
  auto* c1 = dynamic_cast<TfrxChild*>(r.FindObject("C1"));
  ASSERT_NE(c1, nullptr);
  EXPECT_DOUBLE_EQ(c1->Height(), 20);
  EXPECT_NE(r.FindObject("M1"), nullptr);
}

// Child and FlowTo names are looked up after every element exists, so A can name B before B has
// been read. The link that would close the loop A → B → C → A stays null, and so do a link to a
// memo and a link from E to e, which counts as the band itself because names match without regard
// to case.
TEST(ReportLoading, ReferencesResolveAfterTheWholeTree) {
  TfrxReport r;
  r.LoadFromString(wrap(
      "<TfrxReport><TfrxReportPage Name=\"Page1\">"
      "<TfrxChild Name=\"A\" Child=\"B\"/><TfrxChild Name=\"B\" Child=\"C\"/><TfrxChild Name=\"C\" Child=\"A\"/>"
      "<TfrxChild Name=\"D\" Child=\"M\"><TfrxMemoView Name=\"M\" FlowTo=\"Nowhere\"/></TfrxChild>"
      "<TfrxChild Name=\"E\" Child=\"e\"/>"
      "</TfrxReportPage></TfrxReport>"));
  auto band = [&](const char* n) { return dynamic_cast<TfrxBand*>(r.FindObject(n)); };
  EXPECT_EQ(band("A")->Child(), band("B"));
  EXPECT_EQ(band("B")->Child(), band("C"));
  EXPECT_EQ(band("C")->Child(), nullptr);  // would close a circle
  EXPECT_EQ(band("D")->Child(), nullptr);  // a memo is no band
  EXPECT_EQ(band("E")->Child(), nullptr);  // itself
  EXPECT_EQ(dynamic_cast<TfrxMemoView*>(r.FindObject("M"))->FlowTo(), nullptr);
  // The two circles give one message (the list holds each text once), the memo another.
  EXPECT_EQ(r.Errors().size(), 2u);
}

// A damaged template that uses a name twice keeps both objects (nothing
// typed into the second is lost) and says so; the first keeps the name, and
// an element never takes over its own ancestor, so no tree can loop.
TEST(ReportLoading, DuplicateNamesAreWarnedAndNestingCannotLoop) {
  // The two X elements, Y and y, and the memo named like the page all stay in the tree, and every
  // error must contain the duplicate-name message.
  TfrxReport r;
  r.LoadFromString(wrap(
      "<TfrxReport><TfrxReportPage Name=\"Page1\">"
      "<TfrxChild Name=\"X\"><TfrxChild Name=\"X\"><TfrxMemoView Name=\"Page1\"/></TfrxChild></TfrxChild>"
      "<TfrxChild Name=\"Y\"/><TfrxChild Name=\"y\" Height=\"5\"/>"
      "</TfrxReportPage></TfrxReport>"));
  ASSERT_FALSE(r.Errors().empty());
  for (const std::string& e : r.Errors()) EXPECT_NE(e.find(frxResources().Get("prDupl")), std::string::npos) << e;
  std::map<std::string, int> holders;
  int depth = 0;
  for (TfrxComponent* c : r.AllObjects()) {
    // Names are lower-cased before counting, so X and x, and Y and y, fall into the same count.
    ++holders[LowerAscii(c->Name())];
    int d = 0;
    // The count runs up to the root, the report included, so the deepest object allowed here, the
    // memo, gives 5.
    for (TfrxComponent* p = c; p; p = p->Parent()) ++d;
    depth = std::max(depth, d);
  }
  EXPECT_EQ(holders["x"], 2);
  EXPECT_EQ(holders["y"], 2);
  EXPECT_EQ(holders["page1"], 2);
  EXPECT_LE(depth, 5);  // report, page, X, X, memo
  // Page1 still finds the page, not the memo read later under the same name.
  EXPECT_TRUE(dynamic_cast<TfrxReportPage*>(r.FindObject("Page1")));
  EXPECT_DOUBLE_EQ(r.FindObject("Y")->Height(), 0);  // the first keeps the name
}

TEST(ReportLoading, MalformedFilesSayInvalidFileFormat) {
  // Plain text, a document cut off before its closing tags, and a raw < inside an attribute must
  // each throw with this exact message; a load that returns normally counts as a failure.
  for (const char* text : {"not xml at all", "<?xml version=\"1.0\"?><TfrxReport><TfrxReportPage>",
                           "<?xml version=\"1.0\"?><TfrxReport a=\"<\"/>"}) {
    TfrxReport r;
    try {
      r.LoadFromString(text);
      ADD_FAILURE() << text;
    } catch (const TfrxInvalidXMLException& e) {
      EXPECT_STREQ(e.what(), "Invalid file format");
    }
  }
}

// One stores DisplayFormat as dotted attributes, while Two's Formats and Highlights are written as
// nested elements. After reloading, One also reports one Formats entry, and its Kind is still
// fkNumeric.
TEST(ReportLoading, CollectionsRoundTrip) {
  TfrxReport r;
  auto* page = new TfrxReportPage;
  page->SetParent(&r);
  page->SetName("Page1");
  auto* band = new TfrxMasterData;
  band->SetParent(page);
  band->SetName("Band");
  auto* one = new TfrxMemoView;
  one->SetParent(band);
  one->SetName("One");
  one->DisplayFormat().Kind = fkNumeric;
  one->DisplayFormat().FormatStr = "%2.2f";
  auto* two = new TfrxMemoView;
  two->SetParent(band);
  two->SetName("Two");
  two->Formats.Add()->FormatStr = "a";
  two->Formats.Add()->FormatStr = "b";
  two->Highlights.Add()->Condition = "<x> > 1";
  two->Highlights.Add()->Condition = "<x> < 0";
  two->Highlights.At(1)->Font.Style = fsBold;
  std::string text = saved(r);
  EXPECT_NE(text.find("DisplayFormat.FormatStr=\"%2.2f\""), std::string::npos);
  EXPECT_NE(text.find("<Formats>"), std::string::npos);
  EXPECT_NE(text.find("<Highlights>"), std::string::npos);
  TfrxReport back;
  back.LoadFromString(text);
  EXPECT_TRUE(back.Errors().empty());
  auto* o = dynamic_cast<TfrxMemoView*>(back.FindObject("One"));
  auto* t = dynamic_cast<TfrxMemoView*>(back.FindObject("Two"));
  ASSERT_TRUE(o && t);
  EXPECT_EQ(o->Formats.Count(), 1);
  EXPECT_EQ(o->DisplayFormat().Kind, fkNumeric);
  ASSERT_EQ(t->Formats.Count(), 2);
  EXPECT_EQ(t->Formats.At(1)->FormatStr, "b");
  ASSERT_EQ(t->Highlights.Count(), 2);
  EXPECT_EQ(t->Highlights.At(0)->Condition, "<x> > 1");
  EXPECT_EQ(t->Highlights.At(1)->Font.Style, fsBold);
  // Saving the reloaded report again must give exactly the first text, so nothing in a collection
  // is lost or reordered.
  EXPECT_EQ(saved(back), text);
}

TEST(ReportLoading, BinaryDataTravelsAsCheckedHex) {
  TfrxReport r;
  auto* page = new TfrxReportPage;
  page->SetParent(&r);
  page->SetName("Page1");
  auto* pic = new TfrxPictureView;
  pic->SetParent(page);
  pic->SetName("Pic");
  pic->Picture = std::string("\x89PNG\0\x01\xFF", 7);
  TfrxXMLSerializer s;
  std::string text = s.PropertiesToText(objRef(pic));
  EXPECT_NE(text.find(" PropData=\"0750696374757265070000008950"), std::string::npos) << text;
  TfrxPictureView same;
  same.Picture = pic->Picture;
  // Compared with an ancestor that holds the same picture bytes, PropData is left out entirely.
  EXPECT_EQ(s.PropertiesToText(objRef(pic), "", objRef(&same)).find("PropData"), std::string::npos);
  TfrxReport back;
  back.LoadFromString(saved(r));
  auto* p2 = dynamic_cast<TfrxPictureView*>(back.FindObject("Pic"));
  ASSERT_NE(p2, nullptr);
  EXPECT_EQ(p2->Picture, pic->Picture);
  // A block cut short is refused with a message, not read past its end.
  TfrxXMLSerializer bad;
  TfrxPictureView target;
  bad.TextToProperties(" PropData=\"0750696374757265FF000000\"", objRef(&target));
  EXPECT_EQ(bad.Errors.size(), 1u);
  EXPECT_TRUE(target.Picture.empty());
  // 0xCBF43926 is the standard CRC-32 check value for the ASCII digits 1 to 9, which pins down the
  // variant that Crc32 computes.
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
}

// A value of the property's kind unlike its default; `salt` varies it.
std::string sample(const PropInfo& p, int salt) {
  switch (p.Kind) {
    // A Bool with a true default gets False and any other Bool gets True. An Int adds salt to 3,
    // so the property at salt 5 gets 8. A String mixes a Cyrillic letter with characters that XML
    // must escape.
    case PropKind::Bool: return p.HasDefault && p.Default.toBool() ? "False" : "True";
    case PropKind::Enum: return p.Enum->Names.back();
    case PropKind::Set: return "1";
    case PropKind::Int: return std::to_string(3 + salt);
    case PropKind::Float: return "12.5";
    case PropKind::String: return "Ж<&\"x" + std::to_string(salt);
    // The empty middle line checks that line lists survive the text form.
    case PropKind::StringList: return "a\r\n\r\nb";
    case PropKind::Variant: return "v";
    // Kinds that have no sample get empty text.
    default: return {};
  }
}

// Every stored property of the object and its nested objects set to a
// sample value.
void fillWithSamples(ObjRef obj, int depth = 0) {
  // salt counts every property, skipped ones included, so the number a property gets does not
  // depend on which others are skipped.
  int salt = 0;
  for (const PropInfo& p : obj.Class->Props) {
    ++salt;
    if (!p.Stored || p.ReadOnly || p.Name == "DataSetName" || p.Name == "UserName") continue;
    if (p.Kind == PropKind::Object) {
      // Nested objects are filled down to three levels below the top object; afterwards the
      // property's Changed hook, when it has one, runs on the owner.
      if (depth < 3) fillWithSamples(p.Object(obj.Obj), depth + 1);
      if (p.Changed) p.Changed(obj.Obj);
    } else if (p.Kind != PropKind::Component && p.Kind != PropKind::Collection) {
      SetPropText(obj, p, sample(p, salt));
    }
  }
}

// Every class that may appear in a template keeps every stored property
// through a save and a load.
TEST(ReportLoading, EveryClassKeepsEveryStoredProperty) {
  // Walks the stored properties of both objects side by side and goes into nested objects with a
  // dotted path for the messages. Plain values are compared by their text form; Component and
  // Collection properties are not compared.
  std::function<void(ObjRef, ObjRef, const std::string&)> compare = [&](ObjRef a, ObjRef b, const std::string& path) {
    ASSERT_EQ(a.Class, b.Class) << path;
    for (const PropInfo& p : a.Class->Props) {
      if (!p.Stored) continue;
      if (p.Kind == PropKind::Object) {
        compare(p.Object(a.Obj), b.Class->Find(p.Name)->Object(b.Obj), path + p.Name + ".");
      } else if (p.Kind != PropKind::Component && p.Kind != PropKind::Collection) {
        EXPECT_EQ(GetPropText(a, p), GetPropText(b, *b.Class->Find(p.Name))) << path << p.Name;
      }
    }
  };
  int classes = 0;
  for (const ClassInfo* ci : AllClasses()) {
    // Classes that cannot be created are skipped and not counted.
    if (!ci->Create) continue;
    ++classes;
    SCOPED_TRACE(ci->Name);
    TfrxReport r;
    TfrxComponent* c = ci->Create();
    c->SetParent(&r);
    c->SetName("Object1");
    // Each object sits directly under the report, not on a page.
    fillWithSamples(objRef(c));
    TfrxReport back;
    back.LoadFromString(saved(r));
    // No class may produce a load error, so every sample value must be one that the reader
    // accepts.
    EXPECT_TRUE(back.Errors().empty()) << (back.Errors().empty() ? "" : back.Errors().front());
    TfrxComponent* d = back.FindObject("Object1");
    ASSERT_NE(d, nullptr);
    compare(objRef(c), objRef(d), "");
  }
  // The floor of 30 makes the test fail if the class list ever shrinks to a few entries, when the
  // loop would pass while checking little.
  EXPECT_GE(classes, 30);
}

// Copying properties without the text sets exactly what writing them and
// reading them back would: each class with sample values, values the text
// form changes on the way (15 digits, escaping quirks, single-byte text),
// references and binary data.
TEST(PropertyText, AssigningWithoutTheTextSetsWhatTheTextWould) {
  // WriteAllValues makes the dump list every property, defaults included, so two dumps match only
  // when all values match.
  auto dump = [](ObjRef obj) {
    TfrxXMLSerializer s;
    s.WriteAllValues = true;
    return s.PropertiesToText(obj);
  };
  // Found by the fix-ups through the process-wide list of data sources.
  TfrxUserDataSet rows;
  rows.SetName("AssignRows");
  int compared = 0;
  for (const ClassInfo* ci : AllClasses()) {
    if (!ci->Create) continue;
    SCOPED_TRACE(ci->Name);
    TfrxReport r;
    TfrxComponent* from = ci->Create();
    from->SetParent(&r);
    from->SetName("Object1");
    fillWithSamples(objRef(from));
    // These values may change on their way through text: 0.1 + 0.2 has more significant digits
    // than the text keeps, and the description holds a NUL byte within its first 48 bytes, text
    // that looks like an entity, and two bytes that are not valid UTF-8.
    from->SetLeft(0.1 + 0.2);
    from->Description = std::string("nul\0inside a text long enough for the long path", 48) + " &quot; \xC0\xE1";
    // When the class has a DataSet reference, it points at rows, so reference handling is compared
    // as well.
    if (const PropInfo* p = ci->Find("DataSet"); p && p->Kind == PropKind::Component) p->SetRef(objRef(from).Obj, &rows);
    if (auto* pic = dynamic_cast<TfrxPictureView*>(from)) pic->Picture = std::string("\x89PNG\0\x01", 6);
    // Three fresh targets of the same class: one filled through text, one by AssignProperties, and
    // one from an object description.
    std::unique_ptr<TfrxComponent> byText(ci->Create()), direct(ci->Create()), described(ci->Create());
    TfrxXMLSerializer t, d, e;
    t.TextToProperties(t.PropertiesToText(objRef(from)), objRef(byText.get()));
    d.AssignProperties(objRef(from), objRef(direct.get()));
    // A description taken from the object, given to an object twice: the
    // second time replays what the first one settled.
    TfrxObjectDescription description = TfrxObjectDescription::FromObject(*from);
    description.ApplyTo(e, objRef(described.get()));
    std::unique_ptr<TfrxComponent> again(ci->Create());
    description.ApplyTo(e, objRef(again.get()));
    // References are resolved only after all targets are filled, and each serializer resolves its
    // own.
    for (TfrxXMLSerializer* s : {&t, &d, &e}) s->Fixup();
    // The text route sets the expected result; the other routes must produce the same dump and the
    // same error list.
    const std::string want = dump(objRef(byText.get()));
    EXPECT_EQ(dump(objRef(direct.get())), want);
    EXPECT_EQ(dump(objRef(described.get())), want);
    EXPECT_EQ(dump(objRef(again.get())), want);
    EXPECT_EQ(d.Errors, t.Errors);
    EXPECT_EQ(e.Errors, t.Errors);
    ++compared;
  }
  EXPECT_GT(compared, 0);
}

}  // namespace
}  // namespace fr
