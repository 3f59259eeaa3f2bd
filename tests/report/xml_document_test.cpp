// The report XML element tree and its text form.
#include <gtest/gtest.h>

#include <sstream>

#include "base/xml_document.h"

namespace fr {
namespace {

// The characters <, >, ", &, CR, LF and NUL become decimal references. An existing "&quot;" is
// turned into "&#34;", while "&lt;" has its ampersand escaped. Non-ASCII UTF-8 passes through.
TEST(XmlEscape, SpecialCharactersBecomeNumericReferences) {
  struct Case {
    std::string in, out;
  };
  // The 40-character prefix sends the input down the longer-input path. The rows after it repeat
  // the short-path checks there, where NUL becomes a blank.
  const std::string longPrefix(40, 'a');
  const Case cases[] = {
      {"a<b", "a&#60;b"},
      {"x>y\"z", "x&#62;y&#34;z"},
      {"a&b", "a&#38;b"},
      {"&lt;", "&#38;lt;"},
      {"&quot;", "&#34;"},
      {"\r\n", "&#13;&#10;"},
      {std::string("a\0b", 3), "a&#0;b"},
      {longPrefix + "&<", longPrefix + "&#38;&#60;"},
      {longPrefix + std::string("\0", 1), longPrefix + " "},  // the long path writes NUL as a blank
      {longPrefix + "&quot;", longPrefix + "&#34;"},
      {"Тест", "Тест"},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeText(c.in), c.out) << c.in;
}

// Decimal and hexadecimal references (x or X) are decoded, including values beyond ASCII, as are
// the named entities shown. Unknown names, a bare &, empty or unterminated references and numbers
// too large to decode are left exactly as written.
TEST(XmlEscape, ReadingUndoesWriting) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"&#65;&#1071;", "AЯ"},
      {"&amp;&lt;&gt;&quot;", "&<>\""},
      {"&foo; & &#; &#12", "&foo; & &#; &#12"},
      {"&#99999999999;", "&#99999999999;"},
      // What other XML tools write: hexadecimal references and the apostrophe.
      {"&#x27;&#X41;&#x42f;&apos;", "'AЯ'"},
      {"&#x; &#xFFFFFFFFF; &#xg;", "&#x; &#xFFFFFFFFF; &#xg;"},
      {"plain", "plain"},
  };
  for (const Case& c : cases) EXPECT_EQ(UnescapeText(c.in), c.out) << c.in;
  // For these inputs, including one long enough for the other escape path, unescaping undoes
  // escaping exactly.
  for (std::string s : {std::string("&lt;"), std::string(40, 'x') + "&lt;&amp;", std::string("<a href=\"x\">")})
    EXPECT_EQ(UnescapeText(EscapeText(s)), s);
  // Documented quirk of the format: "&quot;" in a value comes back as a quote.
  EXPECT_EQ(UnescapeText(EscapeText("say &quot;hi&quot;")), "say \"hi\"");
}

// Attribute names match without regard to case, and a missing attribute reads as empty. SetProp
// replaces a value in place and takes the name's spelling from the caller ("LEFT"). New attributes
// are appended after a space with the value escaped, and Prop unescapes it again.
TEST(XmlItem, AttributesReadAndReplaceInPlace) {
  TfrxXMLItem item;
  item.Text = " Name=\"Memo1\" Left=\"10\"";
  EXPECT_EQ(item.Prop("name"), "Memo1");
  EXPECT_EQ(item.Prop("Top"), "");
  item.SetProp("LEFT", "20");
  EXPECT_EQ(item.Text, " Name=\"Memo1\" LEFT=\"20\"");
  item.SetProp("Text", "a<b");
  EXPECT_EQ(item.Text, " Name=\"Memo1\" LEFT=\"20\" Text=\"a&#60;b\"");
  EXPECT_EQ(item.Prop("Text"), "a<b");
  // Even on an item with empty Text, the first attribute gets the leading space.
  TfrxXMLItem empty;
  empty.SetProp("A", "1");
  EXPECT_EQ(empty.Text, " A=\"1\"");
}

// Find matches names without regard to case and returns -1 when nothing matches. AddItem moves a
// child, updating both counts and Parent(). FindItem creates a missing child. Placing an item
// under its own descendant throws invalid_argument, and a bad index throws out_of_range.
TEST(XmlItem, ChildrenMoveBetweenParents) {
  TfrxXMLItem a, b;
  TfrxXMLItem& c = a.Add("child");
  a.Add("Other");
  EXPECT_EQ(a.Find("OTHER"), 1);
  EXPECT_EQ(a.Find("none"), -1);
  b.AddItem(&c);
  EXPECT_EQ(a.Count(), 1);
  EXPECT_EQ(b.Count(), 1);
  EXPECT_EQ(c.Parent(), &b);
  EXPECT_EQ(&b.FindItem("child"), &c);
  EXPECT_EQ(b.FindItem("new").Name, "new");
  EXPECT_EQ(b.Count(), 2);
  EXPECT_THROW(c.AddItem(&b), std::invalid_argument);
  EXPECT_THROW(b.Items(5), std::out_of_range);
  // Deleting a child removes it from its parent's list, so b goes from 2 items to 1.
  delete &c;
  EXPECT_EQ(b.Count(), 1);
}

// Every malformed input, including a missing header or root, a tag or comment left open, and a
// mismatched close, throws TfrxInvalidXMLException with the same message.
TEST(XmlReader, MalformedTextIsRefused) {
  const char* bad[] = {
      "",
      "<root/>",                                           // no header
      "<?xml version=\"1.0\"?><root a=\"<\"/>",            // '<' inside a tag
      "<?xml version=\"1.0\"?><root",                      // unterminated tag
      "<?xml version=\"1.0\"?><root><a></b></root>",       // mismatched closing tag
      "<?xml version=\"1.0\"?><root><a/>",                 // element never closed
      "<?xml version=\"1.0\"?>",                           // no root element
      "<?xml version=\"1.0\"?><!-- never closed",
  };
  for (const char* text : bad) {
    TfrxXMLDocument doc;
    try {
      doc.LoadFromString(text);
      // Reached only if loading did not throw.
      ADD_FAILURE() << "accepted: " << text;
    } catch (const TfrxInvalidXMLException& e) {
      EXPECT_STREQ(e.what(), "Invalid file format");
    }
  }
}

// 100000 nested opening tags, none closed. Loading must end in TfrxInvalidXMLException.
TEST(XmlReader, DeepNestingIsRefusedNotRecursedInto) {
  std::string text = "<?xml version=\"1.0\"?>";
  for (int i = 0; i < 100000; ++i) text += "<a>";
  TfrxXMLDocument doc;
  EXPECT_THROW(doc.LoadFromString(text), TfrxInvalidXMLException);
}

// A BOM and CRLF are accepted. Text between tags and comments is dropped, even a comment
// containing angle brackets. Attributes stay as raw Text with a leading space. Empty elements may
// have a space before "/>". Closing tags match without regard to case, and the opening spelling is
// kept.
TEST(XmlReader, ElementsCommentsAndEmptyForms) {
  TfrxXMLDocument doc;
  doc.LoadFromString(
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
      "<root a=\"1\">text is dropped<!-- a <comment> -->\r\n"
      "  <one/><two b=\"2\"/><three c=\"3\" /><Four></FOUR>"
      "</root>");
  TfrxXMLItem& r = doc.Root();
  EXPECT_EQ(r.Name, "root");
  EXPECT_EQ(r.Text, " a=\"1\"");
  ASSERT_EQ(r.Count(), 4);
  EXPECT_EQ(r[0].Name, "one");
  EXPECT_EQ(r[1].Prop("b"), "2");
  EXPECT_EQ(r[2].Prop("c"), "3");
  EXPECT_EQ(r[3].Name, "Four");
  EXPECT_EQ(r[3].Count(), 0);
}

// Of these headers, LegacyEncoding is true only for the one that declares encoding utf-8.
TEST(XmlReader, HeaderDecidesTheStringEncoding) {
  struct Case {
    const char* header;
    bool legacy;
  };
  for (Case c : {Case{"<?xml version=\"1.0\" encoding=\"utf-8\"?>", true},
                 Case{"<?xml version=\"1.0\" standalone=\"no\"?>", false},
                 Case{"<?xml version=\"1.1\"?>", false}, Case{"<?xml?>", false}}) {
    TfrxXMLDocument doc;
    doc.LoadFromString(std::string(c.header) + "<r/>");
    EXPECT_EQ(doc.LegacyEncoding, c.legacy) << c.header;
  }
}

// A Value is written only on an element without children: "v<" on child does not appear, while
// "shown" does. Root Text given without a leading space gets one. Indented output uses CRLF and
// two spaces per level, with a trailing CRLF.
TEST(XmlWriter, IndentationValuesAndOneLineForm) {
  TfrxXMLDocument doc;
  doc.Root().Name = "root";
  doc.Root().Text = "a=\"1\"";
  TfrxXMLItem& child = doc.Root().Add("child");
  child.Value = "v<";
  child.Add("leaf").Text = " x=\"2\"";
  TfrxXMLItem& valued = doc.Root().Add("valued");
  valued.Value = "shown";
  EXPECT_EQ(doc.SaveToString(),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><root a=\"1\"><child><leaf x=\"2\"/></child>"
            "<valued>shown</valued></root>");
  doc.Indented = true;
  EXPECT_EQ(doc.SaveToString(),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<root a=\"1\">\r\n  <child>\r\n    <leaf x=\"2\"/>\r\n"
            "  </child>\r\n  <valued>shown</valued>\r\n</root>\r\n");
  // The value is not read back.
  TfrxXMLDocument again;
  again.LoadFromString(doc.SaveToString());
  EXPECT_EQ(again.Root()[1].Value, "");
  EXPECT_EQ(again.Root()[1].Count(), 0);
}

// SwapOut empties a Swappable element and clears InMemory. Saving still writes its full content
// but leaves it empty afterwards. SwapIn restores the children with their attributes intact.
TEST(XmlCache, SwappedElementsComeBackWhole) {
  TfrxXMLDocument doc;
  doc.Root().Name = "pages";
  TfrxXMLItem& page = doc.Root().Add("page0");
  page.Swappable = true;
  page.Add("m").Text = " t=\"Привет\"";
  page.Add("m").Text = " t=\"2\"";
  // Captured while the page is still in memory, so the swapped-out save can be compared with it.
  std::string before = doc.SaveToString();
  doc.SwapOut(page);
  EXPECT_FALSE(page.InMemory);
  EXPECT_EQ(page.Count(), 0);
  // Writing a swapped-out element reads it back for the moment.
  EXPECT_EQ(doc.SaveToString(), before);
  EXPECT_EQ(page.Count(), 0);
  doc.SwapIn(page);
  EXPECT_TRUE(page.InMemory);
  ASSERT_EQ(page.Count(), 2);
  EXPECT_EQ(page[0].Prop("t"), "Привет");
  EXPECT_EQ(page.Text, "");
}

// With partial loading, an element carrying the ld="0" marker becomes Swappable. It is not in
// memory, has no children and no marker left in its Text, and its children load only through
// SwapIn. An element without the marker loads normally.
TEST(XmlCache, PartialLoadingLeavesMarkedElementsOnDisk) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><pages><page0 ld=\"0\"><m a=\"1\"/></page0><page1 a=\"x\"><m/></page1></pages>";
  TfrxXMLDocument doc;
  std::istringstream in(text);
  // The second argument turns partial loading on.
  doc.LoadFromStream(in, true);
  TfrxXMLItem& p0 = doc.Root()[0];
  EXPECT_TRUE(p0.Swappable);
  EXPECT_FALSE(p0.InMemory);
  EXPECT_EQ(p0.Count(), 0);
  EXPECT_EQ(p0.Text, "");
  EXPECT_EQ(doc.Root()[1].Count(), 1);
  doc.SwapIn(p0);
  ASSERT_EQ(p0.Count(), 1);
  EXPECT_EQ(p0[0].Prop("a"), "1");
  // Without partial loading the marker is only dropped.
  TfrxXMLDocument whole;
  whole.LoadFromString(text);
  EXPECT_FALSE(whole.Root()[0].Swappable);
  EXPECT_EQ(whole.Root()[0].Count(), 1);
}

}  // namespace
}  // namespace fr
