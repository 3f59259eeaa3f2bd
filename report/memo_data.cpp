// What views and text boxes show for the current row: bracketed expressions,
// data fields, formats, highlights, suppression of repeated values and flow.
#include <algorithm>
#include <string>

#include "report/datasets.h"
#include "report/report.h"
#include "report/views.h"

namespace fr {

namespace {

std::string lowerAsciiCopy(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

// Bytes up to the space character, control characters included, are stripped from both ends.
std::string trimmedCopy(std::string s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.erase(0, 1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.pop_back();
  return s;
}

// An empty delimiter never matches, so with an empty close delimiter an expression runs to the end
// of the text.
bool startsAt(const std::string& text, std::size_t at, const std::string& what) {
  return !what.empty() && text.compare(at, what.size(), what) == 0;
}

// Every occurrence of `token` (ASCII case ignored) replaced by `by`.
std::string replaceNoCase(const std::string& text, const std::string& token, const std::string& by) {
  // Matches are found in lowered copies. Lowering keeps lengths, so the positions also index the
  // original text, whose unmatched parts are copied unchanged.
  const std::string lower = lowerAsciiCopy(text), key = lowerAsciiCopy(token);
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = lower.find(key); at != std::string::npos; at = lower.find(key, from)) {
    out.append(text, from, at - from);
    out += by;
    from = at + key.size();
  }
  out.append(text, from, std::string::npos);
  return out;
}

// A string result of a hyperlink expression as a literal of the script language.
std::string quotedForLanguage(const std::string& s, const std::string& language) {
  std::string out;
  // PascalScript gets single quotes with embedded ones doubled. Any other language gets double
  // quotes with embedded ones backslash-escaped, so a"b becomes "a\"b".
  if (language == "PascalScript") {
    out = "'";
    for (char c : s) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
  }
  out = "\"";
  for (char c : s) out += c == '"' ? std::string("\\\"") : std::string(1, c);
  return out + "\"";
}

bool isZero(const Variant& v) {
  // Strings (even "0"), nulls, empties and arrays never count as zero; a numeric value that fails
  // to convert is not zero either.
  if (v.isString() || v.isNullOrEmpty() || v.isArray()) return false;
  if (!v.isNumeric() && !v.isOrdinal()) return false;
  try {
    return v.toDouble() == 0;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

std::size_t BracketedExpressionEnd(const std::string& text, std::size_t open, const std::string& openDelim,
                                   const std::string& closeDelim) {
  // Returns the position of the close delimiter that brings the nesting depth back to zero, and
  // npos when unbalanced. Delimiters inside single or double quotes are ignored. For "[a[b]c]"
  // from 0, depth goes 1, 2, 1, 0, giving 6.
  int depth = 0;
  bool inDouble = false, inSingle = false;
  for (std::size_t j = open; j < text.size(); ++j) {
    if (!inDouble && !inSingle) {
      if (startsAt(text, j, openDelim)) {
        ++depth;
      } else if (startsAt(text, j, closeDelim)) {
        if (--depth == 0) return j;
      }
    }
    if (text[j] == '"' && !inSingle) inDouble = !inDouble;
    else if (text[j] == '\'' && !inDouble) inSingle = !inSingle;
  }
  return std::string::npos;
}

std::string ExpandExpressions(const std::string& text, const std::string& openDelim, const std::string& closeDelim,
                              const std::function<std::string(const std::string&, int)>& calc) {
  // Each expression is replaced by calc of its inner text and its 0-based index; other text is
  // copied. For "a[x]b[y]", calc gets ("x",0) then ("y",1). An unclosed expression hands the rest
  // of the text to calc and ends the expansion.
  if (openDelim.empty() || text.find(openDelim) == std::string::npos) return text;
  std::string out;
  int index = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!startsAt(text, i, openDelim)) {
      out += text[i++];
      continue;
    }
    const std::size_t end = BracketedExpressionEnd(text, i, openDelim, closeDelim);
    const std::size_t start = i + openDelim.size();
    if (end == std::string::npos) {
      out += calc(text.substr(start), index++);
      break;
    }
    out += calc(text.substr(start, end - start), index++);
    i = end + closeDelim.size();
  }
  return out;
}

// ---------------------------------------------------------------- view

void TfrxView::GetData() {
  TfrxReport* report = Report();
  if (!report) return;
  // The tag and hyperlink value have their [ ] expressions evaluated. A hyperlink expression then
  // overrides the value, with a string result quoted as a literal of the report's script language.
  auto expand = [report](const std::string& text) {
    return ExpandExpressions(text, "[", "]", [report](const std::string& expr, int) {
      return report->Calc(expr).toString();
    });
  };
  if (TagStr.find('[') != std::string::npos) TagStr = expand(TagStr);
  if (Hyperlink.Value.find('[') != std::string::npos) Hyperlink.Value = expand(Hyperlink.Value);
  if (!Hyperlink.Expression.empty()) {
    const Variant v = report->Calc(Hyperlink.Expression);
    Hyperlink.Value = v.isString() ? quotedForLanguage(v.toString(), report->ScriptLanguage) : v.toString();
  }
}

// ---------------------------------------------------------------- memo

std::string TfrxCustomMemoView::CalcExpression(const std::string& expression, const TfrxFormat* format) {
  std::string expr = expression;
  TfrxFormat inlineFormat;
  // A " #" suffix gives an inline format overriding `format`; the letter after # picks the kind
  // and the rest is the format string. "<Price> #n%2,2n" evaluates "<Price>" with "%2.2n" and
  // decimal separator ",". Any of , - . becomes "." for the formatter, and the last one seen is
  // kept as the separator.
  const auto hash = expr.find(" #");
  if (hash != std::string::npos) {
    std::string s = expr.substr(hash + 2);
    // A ")" means the " #" belongs to the expression (a string or a call).
    if (s.find(')') == std::string::npos) {
      expr.erase(hash);
      const char kind = s.empty() ? '\0' : s[0];
      if (kind == 'B' || kind == 'b') {
        inlineFormat.Kind = fkBoolean;
      } else if (kind == 'D' || kind == 'd' || kind == 'T' || kind == 't') {
        inlineFormat.Kind = fkDateTime;
      } else if (kind == 'N' || kind == 'n') {
        inlineFormat.Kind = fkNumeric;
        for (char& c : s)
          if (c == ',' || c == '-' || c == '.') {
            inlineFormat.DecimalSeparator = std::string(1, c);
            c = '.';
          }
      }
      inlineFormat.FormatStr = s.size() > 1 ? s.substr(1) : std::string();
      format = &inlineFormat;
    }
  }
  const std::string key = lowerAsciiCopy(trimmedCopy(expr));
  // These two are returned as placeholders, which ExpandDrawPlaceholders fills in when drawing.
  if (key == "totalpages#") return "[TotalPages#]";
  if (key == "copyname#") return "[CopyName#]";
  TfrxReport* report = Report();
  if (!report) throw EReportError("The text box " + Name() + " has no report");
  Value = report->Calc(expr);
  if (HideZeros && isZero(Value)) return {};
  return FormatData(Value, format);
}

void TfrxCustomMemoView::GetData() {
  TfrxView::GetData();
  DisplayFormat();
  TfrxReport* report = Report();
  if (IsDataField()) {
    TfrxDataSet* ds = DataSet();
    if (ds->IsBlobField(DataField)) {
      std::string blob;
      ds->AssignBlobTo(DataField, blob);
      SetText(blob);
    } else {
      Value = ds->Value(DataField);
      SetText(DisplayFormat().Kind != fkText ? FormatData(Value) : ds->DisplayText(DataField));
      if (HideZeros && isZero(Value)) Memo.Clear();
    }
  } else if (AllowExpressions && report) {
    // ExpressionDelimiters holds the open and close strings separated by a comma, as in "[,]".
    // Without a comma the close is empty, so each expression runs to the end of the text.
    const auto comma = ExpressionDelimiters.find(',');
    const std::string open = ExpressionDelimiters.substr(0, comma);
    const std::string close = comma == std::string::npos ? std::string() : ExpressionDelimiters.substr(comma + 1);
    const std::string text = Text();
    if (!open.empty() && text.find(open) != std::string::npos) {
      SetText(ExpandExpressions(text, open, close, [this](const std::string& expr, int index) {
        const int last = Formats.Count() - 1;
        return CalcExpression(expr, Formats.At(std::min(index, last)));
      }));
    }
  }
  if (!report) return;
  report->SetScriptValue(Value);

  // Highlights are tried in order, and only the first whose condition equals true is applied. A
  // result that cannot be compared with true counts as false.
  for (int i = 0; i < Highlights.Count(); ++i) {
    TfrxHighlight& h = *Highlights.At(i);
    if (h.Condition.empty()) continue;
    const Variant v = report->Calc(h.Condition);
    bool yes = false;
    try {
      yes = varEquals(v, Variant(true));
    } catch (const std::exception&) {
      yes = false;
    }
    if (yes) {
      ApplyHighlight(h);
      break;
    }
  }

  // The final text is compared with the previous row's. A repeat clears the memo and leaves
  // LastValue as it is, so a run of equal rows shows only its first.
  if (SuppressRepeated) {
    const std::string text = Text();
    if (LastValue.isString() && LastValue.toString() == text) Memo.Clear();
    else LastValue = Variant(text);
  }

  // PartMemo, as filled by InitPart and DrawPart, becomes the next box's text. Its expressions are
  // turned off so that text already expanded here is not evaluated again.
  if (TfrxCustomMemoView* next = FlowTo()) {
    InitPart();
    DrawPart();
    next->SetText(PartMemo.Joined());
    next->AllowExpressions = false;
  }
}

// Case is ignored. [totalpages#] becomes the page count, and [copyname#] the global variable
// CopyName<copyNo> (CopyName2 for copy 2), or nothing when it is absent.
std::string TfrxCustomMemoView::ExpandDrawPlaceholders(const std::string& text, int totalPages, int copyNo) {
  std::string out = text;
  if (lowerAsciiCopy(out).find("[totalpages#]") != std::string::npos)
    out = replaceNoCase(out, "[TOTALPAGES#]", std::to_string(totalPages));
  if (lowerAsciiCopy(out).find("[copyname#]") != std::string::npos) {
    const TfrxVariable* v = frxGlobalVariables().Find("CopyName" + std::to_string(copyNo));
    out = replaceNoCase(out, "[COPYNAME#]", v ? v->Value.toString() : std::string());
  }
  return out;
}

void TfrxCustomMemoView::ExpandDrawPlaceholders() {
  // In design mode, or with expressions off, the placeholders stay as literal text.
  if (!AllowExpressions || IsDesigning) return;
  for (std::string& line : Memo.Lines) line = ExpandDrawPlaceholders(line, TotalPages, CopyNo);
}

}  // namespace fr
