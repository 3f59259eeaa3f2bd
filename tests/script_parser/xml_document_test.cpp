/*
 * Tests TfsXMLDocument and TfsXMLItem by their visible behaviour: loading from strings, streams
 * and files, rejecting malformed input, reading and writing attribute text kept raw in an item's
 * Text, editing children, deep copying, and saving compact or indented output. Most checks compare
 * a tree with the outline helper's rendering, so one string shows names, raw attribute text and
 * child order together. Each test builds its own documents, so no state passes between tests.
 */
#include "script/xml_document.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fr {
namespace {

// A compact outline of a tree: name{text}[children...].
std::string outline(const TfsXMLItem& item) {
  // Recursive rendering: Name, then Text in braces only when non-empty, then children in brackets.
  // For example, element a with x="1" and one child b gives a{x="1"}[b]. An empty root renders as
  // "", which is what the header-only case expects.
  std::string s = item.Name;
  if (!item.Text.empty()) s += "{" + item.Text + "}";
  if (item.Count() > 0) {
    s += "[";
    for (int i = 0; i < item.Count(); ++i) s += (i ? "," : "") + outline(item[i]);
    s += "]";
  }
  return s;
}

TEST(ScriptXMLDocument, ReadsElementsAttributesAndComments) {
  struct Case {
    std::string text, expected;
  };
  const std::vector<Case> cases = {
      {"<?xml version=\"1.0\"?><a/>", "a"},
      {"<?xml version=\"1.0\"?>\n<a x=\"1\">\n  <b/>\n  <c y=\"2\" z=\"3\"/>\n</a>", "a{x=\"1\"}[b,c{y=\"2\" z=\"3\"}]"},
      {"  <?xml?><a>text is ignored<b>more</b></a>", "a[b]"},
      {"<?xml?><!-- a <comment> --><a><!-- x --><b/><!----></a>", "a[b]"},
      {"<?xml?><a><b></B></A>", "a[b]"},  // closing tags match without regard to case
      {"<?xml?><a><b x=\"1\" / ></a>", "a[b{x=\"1\"}]"},
      {"<?xml?><a/><ignored>", "a"},  // nothing after the root is read
      {"<?xml?><!DOCTYPE x><a/>", "a"},
      {"<?xml?>", ""},
      {"<?XML?><a>\r\n\t<b\tx=\"1\"\r\n  y=\"2\"/></a>", "a[b{x=\"1\"\r\n  y=\"2\"}]"},
  };
  // Each case loads into a fresh document, and the input text is streamed into the failure message
  // so a failing case names itself.
  for (const auto& c : cases) {
    TfsXMLDocument doc;
    doc.LoadFromString(c.text);
    EXPECT_EQ(outline(doc.Root()), c.expected) << c.text;
  }
}

TEST(ScriptXMLDocument, RejectsMalformedInput) {
  const std::vector<std::string> cases = {
      "",
      "<a/>",                      // no header
      "<?xml?><a></b>",            // closing tag of another element
      "<?xml?><a><b></a></b>",
      "<?xml?><a <b/></a>",        // '<' inside a tag
      "<?xml?><a",                 // unterminated tag
      "<?xml?><a>",                // unclosed element
      "<?xml?><a><!-- never closed </a>",
      "<?xml?><a></>",
      "<?xml?><>",
      "<?xml?></a>",
  };
  for (const auto& text : cases) {
    TfsXMLDocument doc;
    // A name is set before loading so the checks after the try can show that a rejected read
    // empties the tree instead of leaving earlier content.
    doc.Root().Name = "stale";
    try {
      doc.LoadFromString(text);
      ADD_FAILURE() << "accepted: " << text;
    } catch (const EfsXMLError& e) {
      // Every malformed case must report this same message, so the test does not tell kinds of
      // error apart.
      EXPECT_STREQ(e.what(), "Invalid file format") << text;
    }
    EXPECT_EQ(doc.Root().Name, "") << "a failed read leaves an empty tree: " << text;
    EXPECT_EQ(doc.Root().Count(), 0) << text;
  }
}

TEST(ScriptXMLDocument, ReadsAttributes) {
  struct Case {
    std::string text, name, expected;
  };
  const std::vector<Case> cases = {
      {"text=\"X\" pos=\"3:5\"", "pos", "3:5"},
      {"text=\"X\" pos=\"3:5\"", "TEXT", "X"},
      {"xtext=\"1\" text=\"2\"", "text", "2"},  // a name must follow a blank
      {"text=\"a&#34;b&#60;&#62;&#13;&#10;\"", "text", "a\"b<>\r\n"},
      {"text=\"&quot;q&quot;\"", "text", "\"q\""},
      {"text=\"&#1055;\"", "text", "\xD0\x9F"},
      {"text=\"a & b &#x; &#;\"", "text", "a & b &#x; &#;"},  // not references: kept as written
      {"text=\"unterminated", "text", "unterminated"},
      {"text=\"X\"", "missing", ""},
      {"text = \"X\"", "text", ""},
      {"", "text", ""},
  };
  // Prop parses the raw attribute string passed as the constructor's second argument. The cases
  // show that names match without regard to case, that a name counts only at the start or after a
  // blank, and that blanks around '=' make the attribute unfound.
  for (const auto& c : cases) {
    TfsXMLItem item("i", c.text);
    EXPECT_EQ(item.Prop(c.name), c.expected) << c.text << " / " << c.name;
  }
}

TEST(ScriptXMLDocument, WritesAttributesSoThatEveryValueReadsBack) {
  struct Case {
    std::string value, encoded;
  };
  const std::vector<Case> cases = {
      {"plain", "plain"},
      {"a\"b", "a&#34;b"},
      {"<x>", "&#60;x&#62;"},
      {"l1\r\nl2", "l1&#13;&#10;l2"},
      {"'frxUserDataSet1.\"Visible\"'", "'frxUserDataSet1.&#34;Visible&#34;'"},
      // '&' is always a reference, so text that looks like one survives.
      {"&quot;", "&#38;quot;"},
      {"&#65;", "&#38;#65;"},
      {"a & b", "a &#38; b"},
      {"Опросный лист", "Опросный лист"},
      {"", ""},
  };
  // Each value is checked twice: the encoded form stored in Text, and that Prop decodes it back,
  // so writing and reading are tested as a round trip. For example, "a & b" is stored as a &#38; b
  // and read back unchanged.
  for (const auto& c : cases) {
    TfsXMLItem item("i");
    item.SetProp("text", c.value);
    EXPECT_EQ(item.Text, "text=\"" + c.encoded + "\"") << c.value;
    EXPECT_EQ(item.Prop("text"), c.value);
  }
}

TEST(ScriptXMLDocument, SetPropReplacesInPlaceOrAppends) {
  // SetProp edits Text in place. A match found regardless of case keeps its position and its
  // written name ("a", not "A"). A new attribute is appended after one blank. An empty value still
  // leaves b="" in the text.
  TfsXMLItem item("i", "a=\"1\" b=\"2\"");
  item.SetProp("A", "xyz");
  EXPECT_EQ(item.Text, "a=\"xyz\" b=\"2\"");
  item.SetProp("c", "3");
  EXPECT_EQ(item.Text, "a=\"xyz\" b=\"2\" c=\"3\"");
  item.SetProp("b", "");
  EXPECT_EQ(item.Text, "a=\"xyz\" b=\"\" c=\"3\"");
}

TEST(ScriptXMLDocument, ItemOperations) {
  TfsXMLItem root("root");
  root.Add("a");
  root.Add("b", "x=\"1\"");
  // Insert returns the new item so it can be named. InsertItem at 99 on three children appends
  // instead of failing, as the outline below shows.
  root.Insert(0).Name = "first";
  root.InsertItem(99, std::make_unique<TfsXMLItem>("last"));
  EXPECT_EQ(outline(root), "root[first,a,b{x=\"1\"},last]");
  EXPECT_EQ(root.Find("B"), 2);
  EXPECT_EQ(root.Find("none"), -1);
  EXPECT_EQ(root.FindItem("none"), nullptr);
  EXPECT_EQ(root.FindItem("A")->Parent(), &root);
  // With four children, Items throws out_of_range both for index 4, equal to Count, and for -1.
  EXPECT_THROW(root.Items(4), std::out_of_range);
  EXPECT_THROW(root.Items(-1), std::out_of_range);
  // Extract hands back ownership and clears the item's parent. After "first" is taken the children
  // are a,b,last, so Delete(2) removes "last".
  auto taken = root.Extract(0);
  EXPECT_EQ(taken->Parent(), nullptr);
  root.Delete(2);
  EXPECT_EQ(outline(root), "root[a,b{x=\"1\"}]");
}

TEST(ScriptXMLDocument, AssignMakesAnIndependentDeepCopy) {
  TfsXMLDocument doc;
  doc.LoadFromString("<?xml?><a k=\"v\"><b><c/></b><d/></a>");
  int marker = 0;
  // Data is an untyped pointer. The copy is expected to hold the same pointer value, not a copy of
  // the int.
  doc.Root()[0].Data = &marker;

  TfsXMLItem copy;
  // This existing child shows that Assign replaces the target's children instead of adding to
  // them.
  copy.Add("old");
  copy.Assign(doc.Root());
  EXPECT_EQ(outline(copy), "a{k=\"v\"}[b[c],d]");
  EXPECT_EQ(copy[0].Data, &marker);
  EXPECT_EQ(copy[0][0].Parent(), &copy[0]);
  // Renaming in the source after copying shows that the copy owns separate items.
  doc.Root()[0].Name = "changed";
  EXPECT_EQ(copy[0].Name, "b");

  // Assigning a descendant to its ancestor must not read freed items.
  copy.Assign(copy[0]);
  EXPECT_EQ(outline(copy), "b[c]");
  // The moved-up child's parent must be re-linked to the target itself.
  EXPECT_EQ(copy[0].Parent(), &copy);
}

TEST(ScriptXMLDocument, WritesCompactOrIndented) {
  TfsXMLDocument doc;
  doc.LoadFromString("<?xml?><program><a x=\"1\"><b/></a><c/></program>");
  // The header is written with version="1.0" even though the input header had none, and no
  // whitespace separates elements.
  EXPECT_EQ(doc.SaveToString(), "<?xml version=\"1.0\"?><program><a x=\"1\"><b/></a><c/></program>");
  doc.AutoIndent = true;
  EXPECT_EQ(doc.SaveToString(),
            "<?xml version=\"1.0\"?>\r\n<program>\r\n  <a x=\"1\">\r\n    <b/>\r\n  </a>\r\n  <c/>\r\n</program>\r\n");
  TfsXMLDocument again;
  // Reloading the indented output gives the same tree, so the added line breaks and spaces are not
  // read as content.
  again.LoadFromString(doc.SaveToString());
  EXPECT_EQ(outline(again.Root()), "program[a{x=\"1\"}[b],c]");
}

// Tags and references cut by the reader's 4096-byte buffer boundaries.
TEST(ScriptXMLDocument, LargeDocumentsReadTheSameFromStreamAndString) {
  TfsXMLDocument doc;
  doc.Root().Name = "list";
  // Every value holds a quote, '<' and '&', so every item's text contains references; the size
  // assertion below keeps the premise that the text spans more than three buffers.
  for (int i = 0; i < 3000; ++i) doc.Root().Add("item").SetProp("text", "value \"" + std::to_string(i) + "\" <&>");
  std::string text = doc.SaveToString();
  ASSERT_GT(text.size(), 3 * 4096u);

  TfsXMLDocument fromString, fromStream;
  fromString.LoadFromString(text);
  std::istringstream in(text);
  fromStream.LoadFromStream(in);
  for (const TfsXMLDocument* d : {&fromString, &fromStream}) {
    ASSERT_EQ(d->Root().Count(), 3000);
    EXPECT_EQ(d->Root()[1234].Prop("text"), "value \"1234\" <&>");
    // Both reloaded documents must save back to exactly the original bytes.
    EXPECT_EQ(d->SaveToString(), text);
  }
}

// A very deep tree is read, written, copied and freed without exhausting the stack.
TEST(ScriptXMLDocument, DeepNestingDoesNotExhaustTheStack) {
  const int depth = 200000;
  std::string text = "<?xml?>";
  for (int i = 0; i < depth; ++i) text += "<n>";
  for (int i = 0; i < depth; ++i) text += "</n>";
  TfsXMLDocument doc;
  doc.LoadFromString(text);
  TfsXMLItem copy;
  copy.Assign(doc.Root());
  const TfsXMLItem* p = &copy;
  // Counting starts at 1 for the copy's root and follows first children, so depth nested n
  // elements give depth levels.
  int levels = 1;
  while (p->Count() > 0) {
    p = &(*p)[0];
    ++levels;
  }
  EXPECT_EQ(levels, depth);
  // Each level writes "<n>" and "</n>", 7 characters, but the innermost empty element is written
  // as "<n/>", 3 characters fewer. With depth 1 that is 7 - 3 = 4, the length of "<n/>".
  EXPECT_EQ(doc.SaveToString().size(), std::string("<?xml version=\"1.0\"?>").size() + depth * 7 - 3);
}

TEST(ScriptXMLDocument, FilesAreWrittenWholeOrNotAtAll) {
  namespace fs = std::filesystem;
  // The process id in the folder name keeps concurrent runs of this test apart.
  fs::path dir = fs::temp_directory_path() / ("xml_doc_test_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  TfsXMLDocument doc;
  doc.Root().Name = "r";
  doc.Root().Add("x").SetProp("v", "1");
  std::string file = (dir / "a.xml").string();
  doc.SaveToFile(file);
  TfsXMLDocument back;
  back.LoadFromFile(file);
  EXPECT_EQ(back.Root()[0].Prop("v"), "1");
  // A successful save leaves no sibling ".tmp" file behind.
  EXPECT_FALSE(fs::exists(file + ".tmp"));

  std::string bad = (dir / "no_such_dir" / "b.xml").string();
  // Saving into a directory that does not exist throws EfsXMLError and creates no file. Loading
  // that same path also throws EfsXMLError.
  EXPECT_THROW(doc.SaveToFile(bad), EfsXMLError);
  EXPECT_FALSE(fs::exists(bad));
  EXPECT_THROW(back.LoadFromFile(bad), EfsXMLError);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace fr
