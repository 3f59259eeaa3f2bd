// The grammar documents are data that the generic matcher trusts: a misspelt
// element is a rule reference that only fails when reached, a misspelt error
// id records nothing, and a keyword typed in capitals never matches in a
// case-sensitive language. These checks walk every rule of every grammar.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "script/il_parser.h"
#include "script/xml_document.h"

namespace fr {
namespace {

// PascalScript is not listed, so its grammar is not walked by these checks.
const char* const kLanguages[] = {"D++Uvodur", "VivovEduvid", "JScript"};

// Element names the matcher knows. Any other element name inside a rule must be a rule reference.
const std::set<std::string> kElementKinds = {
    "char", "keyword", "ident", "number", "string", "frstring", "eol",
    "sequence", "switch", "optionalswitch", "optional", "loop", "optionalloop"};
const std::set<std::string> kAttributes = {"text", "err", "term", "skip", "node", "add", "addtext"};
const std::set<std::string> kSettings = {
    "identchars", "commentline1", "commentline2", "commentblock1", "commentblock2", "stringquotes",
    "hexsequence", "specstrchar", "declarevars", "skipeol", "skipchar", "casesensitive"};

// True only for printable ASCII characters that are not letters, digits or space.
bool IsPunctuation(unsigned char c) {
  return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
}

// Attribute names of an item's raw attribute text (`a="1" b="2"`).
std::vector<std::string> AttributeNames(const std::string& text) {
  // Example: a="1" b="2" gives a and b. The loop stops at the first name without '=' or at a value
  // with no closing quote, and returns the names found so far.
  std::vector<std::string> names;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    const size_t eq = text.find('=', i);
    if (eq == std::string::npos) break;
    names.push_back(text.substr(i, eq - i));
    const size_t open = text.find('"', eq);
    const size_t close = open == std::string::npos ? open : text.find('"', open + 1);
    if (close == std::string::npos) break;
    i = close + 1;
  }
  return names;
}

class GrammarDataTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // An ASSERT failure here stops the test before its body runs. This is why the bodies can
    // dereference parser_ and its keywords and errors items without checks.
    ASSERT_NO_THROW(doc_.LoadFromString(fsGetLanguage(GetParam())));
    root_ = &doc_.Root();
    parser_ = root_->FindItem("parser");
    ASSERT_NE(parser_, nullptr);
    ASSERT_NE(parser_->FindItem("keywords"), nullptr);
    ASSERT_NE(parser_->FindItem("errors"), nullptr);
    // Only an item whose text property is exactly "1" makes the grammar case-sensitive. A missing
    // item means case-insensitive.
    caseSensitive_ = parser_->FindItem("casesensitive") && parser_->FindItem("casesensitive")->Prop("text") == "1";
    for (int i = 0; i < root_->Count(); ++i) {
      const std::string& n = (*root_)[i].Name;
      // `empty` is a placeholder: a reference to it reads nothing and always matches.
      if (n != "parser" && n != "types") rules_.insert(n);
    }
  }

  // Every element below a rule definition, with the path that leads to it.
  void Walk(const TfsXMLItem& item, const std::string& path) {
    // Depth-first, each element is checked before its children. The path gains the name and the
    // sibling index, as in program/sequence[0]/keyword[2], so a failure points at one element.
    for (int i = 0; i < item.Count(); ++i) {
      const TfsXMLItem& e = item[i];
      const std::string where = path + "/" + e.Name + "[" + std::to_string(i) + "]";
      Check(e, where);
      Walk(e, where);
    }
  }

  void Check(const TfsXMLItem& e, const std::string& where) {
    const bool kind = kElementKinds.count(e.Name) > 0;
    // A misspelt kind that matches no rule fails here instead of failing only when the matcher
    // reaches it.
    EXPECT_TRUE(kind || rules_.count(e.Name)) << where << ": neither an element kind nor a rule";
    if (!kind) {
      EXPECT_EQ(e.Count(), 0) << where << ": a rule reference has no body of its own";
    }
    for (const std::string& a : AttributeNames(e.Text))
      EXPECT_TRUE(kAttributes.count(a)) << where << ": unknown attribute " << a;
    // A non-empty err must name an item under the errors list, or the error would record nothing.
    const std::string err = e.Prop("err");
    if (!err.empty()) {
      EXPECT_NE(parser_->FindItem("errors")->FindItem(err), nullptr) << where << ": no error text " << err;
    }
    const std::string text = e.Prop("text");
    // char needs a text. For loop and optionalloop the text is optional, but when present it must
    // be one punctuation character.
    if (e.Name == "char" || e.Name == "loop" || e.Name == "optionalloop") {
      if (e.Name == "char") {
        EXPECT_FALSE(text.empty()) << where;
      }
      if (!text.empty()) {
        EXPECT_TRUE(text.size() == 1 && IsPunctuation(static_cast<unsigned char>(text[0])))
            << where << ": '" << text << "' is not one punctuation character";
      }
    }
    if (e.Name == "keyword" && !text.empty()) {
      for (char c : text) {
        EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(c))) << where << ": keyword text " << text;
        // In a case-sensitive grammar every letter must be lower case. A capital letter is
        // reported at each character where it occurs.
        if (caseSensitive_) {
          EXPECT_TRUE(std::islower(static_cast<unsigned char>(c)))
              << where << ": keyword text " << text << " can never match exactly";
        }
      }
    }
    const std::string skip = e.Prop("skip");
    if (!skip.empty()) {
      // skip is accepted only on the three kinds that take a punctuation text, and only as 0 or 1.
      EXPECT_TRUE(e.Name == "char" || e.Name == "loop" || e.Name == "optionalloop") << where << ": skip on " << e.Name;
      EXPECT_TRUE(skip == "0" || skip == "1") << where;
    }
    if (!e.Prop("addtext").empty()) {
      EXPECT_FALSE(e.Prop("add").empty()) << where << ": addtext without add";
    }
  }

  TfsXMLDocument doc_;
  TfsXMLItem* root_ = nullptr;
  TfsXMLItem* parser_ = nullptr;
  bool caseSensitive_ = false;
  // Holds every top-level item name except parser and types. empty is included, so a reference to
  // it passes Check.
  std::set<std::string> rules_;
};

TEST_P(GrammarDataTest, RootNamesTheLanguage) {
  EXPECT_EQ(root_->Name, "language");
  EXPECT_EQ(root_->Prop("text"), GetParam());
  EXPECT_TRUE(rules_.count("program")) << "no start rule";
  EXPECT_NE(root_->FindItem("empty"), nullptr) << "no placeholder";
}

TEST_P(GrammarDataTest, SettingsAreKnown) {
  for (int i = 0; i < parser_->Count(); ++i) {
    const TfsXMLItem& s = (*parser_)[i];
    if (s.Name == "keywords" || s.Name == "errors") continue;
    EXPECT_TRUE(kSettings.count(s.Name)) << "unknown setting " << s.Name;
  }
}

TEST_P(GrammarDataTest, ReservedWordsAreDistinctWords) {
  const TfsXMLItem& kw = *parser_->FindItem("keywords");
  std::set<std::string> seen;
  for (int i = 0; i < kw.Count(); ++i) {
    std::string w = kw[i].Name;
    // Lower-casing before the insert makes If and if count as duplicates, even in a case-sensitive
    // grammar.
    for (char& c : w) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(seen.insert(w).second) << "duplicate reserved word " << w;
    for (char c : w) EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(c))) << "reserved word " << w;
  }
}

TEST_P(GrammarDataTest, EveryRuleElementIsWellFormed) {
  for (int i = 0; i < root_->Count(); ++i) {
    const TfsXMLItem& r = (*root_)[i];
    // A rule definition may carry only node. Its elements are walked with the rule name as the
    // root of the path.
    if (r.Name == "parser" || r.Name == "types" || r.Name == "empty") continue;
    for (const std::string& a : AttributeNames(r.Text))
      EXPECT_EQ(a, "node") << r.Name << ": a rule definition takes only node";
    Walk(r, r.Name);
  }
}

TEST_P(GrammarDataTest, EveryRuleIsReachableFromProgram) {
  std::set<std::string> reached{"program"};
  std::vector<const TfsXMLItem*> todo{root_->FindItem("program")};
  std::vector<const TfsXMLItem*> stack;
  while (!todo.empty()) {
    const TfsXMLItem* rule = todo.back();
    todo.pop_back();
    stack.assign(1, rule);
    while (!stack.empty()) {
      const TfsXMLItem* e = stack.back();
      stack.pop_back();
      for (int i = 0; i < e->Count(); ++i) {
        const TfsXMLItem& c = (*e)[i];
        if (!kElementKinds.count(c.Name) && rules_.count(c.Name) && reached.insert(c.Name).second)
          todo.push_back(root_->FindItem(c.Name));
        stack.push_back(&c);
      }
    }
  }
  for (const std::string& r : rules_) {
    if (r == "empty") continue;  // the placeholder may go unused
    EXPECT_TRUE(reached.count(r)) << "rule " << r << " is never used";
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, GrammarDataTest, ::testing::ValuesIn(kLanguages),
                         [](const auto& info) {
                           // gtest test names may hold only letters, digits and underscores, so
                           // D++Uvodur becomes DUvodur.
                           std::string n = info.param;
                           std::string out;
                           for (char c : n) if (std::isalnum(static_cast<unsigned char>(c))) out += c;
                           return out;
                         });

}  // namespace
}  // namespace fr
