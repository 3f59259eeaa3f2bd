/*
 * Finds the aggregate calls in a report page's memo expressions, keeps one accumulator item per
 * call, and updates those items as the band engine runs. AddItems walks each master band's
 * footers, group footers, child chains and details, then the page footer, column footer and
 * summary chains, and reads each memo's delimited expressions with CallScanner, which also follows
 * report variables into their value texts. AddValue folds the current row into every item whose
 * Band is the band being shown. GetValue looks up an item by the band it is shown on, the
 * function, the expression, the band and the flags, and derives the result from it. The Last and
 * Keep fields hold one row of history and a separate total for page footers, which RollBack,
 * StartKeep and EndKeep use.
 */
#include "engine/aggregates.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "report/bands.h"
#include "report/page.h"
#include "report/report.h"
#include "report/views.h"
#include "base/unicode_text.h"

namespace fr {

namespace {

// Size the per-column arrays get on their first column value, giving columns 0..1000. A larger
// column index makes the arrays larger than this.
constexpr size_t kColumnSlots = 1001;

// Every byte up to the space character counts as blank. UTF-8 lead and continuation bytes are 0x80
// or above, so they are never trimmed. The result views the input, which must outlive it.
std::string_view trimView(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

// Only a-z are changed and bytes from 0x80 up pass through unchanged, so only ASCII spellings of
// the function names can match. Any letter case works, e.g. "Sum" becomes "SUM".
std::string asciiUpper(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

// Letters outside ASCII are taken as identifier characters so that Cyrillic
// variable names are recognised.
bool isIdentStart(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80; }
bool isIdentChar(unsigned char c) { return isIdentStart(c) || (c >= '0' && c <= '9'); }

// Exact match against the uppercased name. On a miss `kind` is left unwritten.
bool functionKind(std::string_view upperName, TfrxAggregateFunction& kind) {
  static constexpr std::pair<std::string_view, TfrxAggregateFunction> kNames[] = {
      {"SUM", agSum}, {"AVG", agAvg}, {"MIN", agMin}, {"MAX", agMax}, {"COUNT", agCount}};
  for (const auto& [n, k] : kNames)
    if (n == upperName) {
      kind = k;
      return true;
    }
  return false;
}

// Index just past the quoted string that starts at `i` (the end when unclosed).
size_t skipQuoted(std::string_view s, size_t i) {
  // A doubled quote inside a literal ends one quoted run and starts the next, so the whole literal
  // is still skipped.
  const char q = s[i];
  size_t j = s.find(q, i + 1);
  return j == std::string_view::npos ? s.size() : j + 1;
}

// Index of the parenthesis closing the one at `open`, quotes respected; the
// text's size when it is never closed.
size_t matchingParen(std::string_view s, size_t open) {
  // The parenthesis at `open` raises depth to 1, and the first ')' that brings it back to 0 is the
  // match.
  int depth = 0;
  for (size_t j = open; j < s.size();) {
    const char c = s[j];
    if (c == '\'' || c == '"') {
      j = skipQuoted(s, j);
      continue;
    }
    if (c == '(') ++depth;
    if (c == ')' && --depth == 0) return j;
    ++j;
  }
  return s.size();
}

// Splits only at commas outside quotes and nested parentheses, e.g. "a, f(b, c), 'x,y'" gives "a",
// "f(b, c)" and "'x,y'". Empty input gives one empty argument, and a trailing comma gives an empty
// last argument.
std::vector<std::string> splitArguments(std::string_view s) {
  std::vector<std::string> args;
  int depth = 0;
  size_t start = 0;
  for (size_t j = 0; j < s.size();) {
    const char c = s[j];
    if (c == '\'' || c == '"') {
      j = skipQuoted(s, j);
      continue;
    }
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == ',' && depth == 0) {
      args.emplace_back(trimView(s.substr(start, j - start)));
      start = j + 1;
    }
    ++j;
  }
  args.emplace_back(trimView(s.substr(start)));
  return args;
}

struct FoundCall {
  TfrxAggregateFunction Kind;
  std::vector<std::string> Args;
  // The call as written, from the function name through its closing parenthesis, trimmed.
  std::string Text;
};

// Finds the aggregate calls of one expression, following report variables
// whose value texts may hide further calls.
class CallScanner {
 public:
  explicit CallScanner(const TfrxVariables& vars) : FVars(vars) {}

  // Once a call is recorded, scanning resumes past its closing parenthesis, so an aggregate nested
  // in another's arguments is not recorded on its own. An aggregate name not followed by '(' is
  // skipped without a variable lookup.
  void Scan(std::string_view e, std::vector<FoundCall>& out) {
    size_t k = 0;
    while (k < e.size()) {
      const unsigned char c = static_cast<unsigned char>(e[k]);
      if (c == '\'' || c == '"') {
        k = skipQuoted(e, k);
        continue;
      }
      if (c >= '0' && c <= '9') {
        // A number ("1e5", "$1F") is not an identifier even when letters follow.
        while (k < e.size() && (isIdentChar(static_cast<unsigned char>(e[k])) || e[k] == '$')) ++k;
        continue;
      }
      if (!isIdentStart(c)) {
        ++k;
        continue;
      }
      size_t m = k;
      while (m < e.size() && isIdentChar(static_cast<unsigned char>(e[m]))) ++m;
      const std::string_view ident = e.substr(k, m - k);
      TfrxAggregateFunction kind;
      if (functionKind(asciiUpper(ident), kind)) {
        size_t p = m;
        while (p < e.size() && (e[p] == ' ' || e[p] == '\t' || e[p] == '\r' || e[p] == '\n')) ++p;
        if (p < e.size() && e[p] == '(') {
          const size_t q = matchingParen(e, p);
          const size_t inner = q > p ? q - p - 1 : 0;
          std::vector<std::string> args = splitArguments(e.substr(p + 1, inner));
          // At most three arguments are kept: expression, band and flags, or band and flags for
          // COUNT.
          if (args.size() > 3) args.resize(3);
          // When the call is never closed, it runs to the end of the text.
          const size_t end = q < e.size() ? q + 1 : e.size();
          out.push_back({kind, std::move(args), std::string(trimView(e.substr(k, end - k)))});
          k = end;
          continue;
        }
      } else {
        ScanVariable(ident, out);
      }
      k = m;
    }
  }

 private:
  void ScanVariable(std::string_view name, std::vector<FoundCall>& out) {
    const TfrxVariable* var = FVars.Find(name);
    // Only expression texts are evaluated; a text with a line break is shown
    // as it is (the report's value request treats it so), so nothing in it
    // is a call.
    if (!var || !var->Value.isString() || var->Value.rawString().find("\r\n") != std::string::npos) return;
    // A variable that refers to itself, directly or through others, is
    // examined once per chain instead of forever.
    if (std::find(FOpen.begin(), FOpen.end(), var) != FOpen.end()) return;
    // FOpen holds only the chain being expanded right now. "V + V" therefore scans V twice and
    // records its calls twice.
    FOpen.push_back(var);
    Scan(var->Value.rawString(), out);
    FOpen.pop_back();
  }

  // The scanner keeps a reference to the variables, so it must not outlive them.
  const TfrxVariables& FVars;
  std::vector<const TfrxVariable*> FOpen;
};

// Climbs past containers that are not bands to the nearest band ancestor, returning null when
// there is none.
TfrxBand* enclosingBand(const TfrxComponent* c) {
  for (TfrxComponent* p = c->Parent(); p; p = p->Parent())
    if (auto* band = dynamic_cast<TfrxBand*>(p)) return band;
  return nullptr;
}

bool isFooterKind(const TfrxBand* b) {
  return dynamic_cast<const TfrxFooter*>(b) || dynamic_cast<const TfrxGroupFooter*>(b);
}

// The band the engine names as current while the memo is evaluated: a memo
// lent to a vertical band is evaluated for the band it came from, except on
// vertical footers, which are current themselves.
TfrxBand* evaluatingBand(const TfrxCustomMemoView& memo) {
  TfrxBand* band = enclosingBand(&memo);
  if (memo.SourceBand && band && band->Vertical && !isFooterKind(band)) return memo.SourceBand;
  return band;
}

// Empty text gives 0 and an integer literal is read directly. A non-numeric result or a thrown
// exception gives 0. For example "3" sets both bits, CountInvisible and DontReset.
int flagsFrom(TfrxReport& report, const std::string& text) {
  if (text.empty()) return 0;
  std::int64_t n = 0;
  if (TryStrToInt64(text, n)) return static_cast<int>(n);
  // The expression engine evaluates the argument; an expression such as
  // "1 or 2" must give the same flags here.
  try {
    const Variant v = report.Calc(text);
    return v.isNumeric() || v.isOrdinal() ? v.toInt() : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

// Folds one value into an accumulated one by the function's rule.
void combine(TfrxAggregateFunction kind, Variant& value, const Variant& v) {
  // Null or empty rows are ignored and the first non-empty one is taken as is. COUNT never changes
  // the value, only the count.
  if (v.isNullOrEmpty()) return;
  if (value.isNullOrEmpty()) {
    value = v;
    return;
  }
  switch (kind) {
    case agSum:
    case agAvg: value = varAdd(value, v); break;
    case agMin:
      if (varCompare(v, value) < 0) value = v;
      break;
    case agMax:
      if (varCompare(v, value) > 0) value = v;
      break;
    case agCount: break;
  }
}

// Every row is counted except null rows for AVG, so AVG divides by non-null rows. For example 4,
// null, 6 gives count 2 and value 10, hence 5.
void accumulate(TfrxAggregateFunction kind, Variant& value, int& count, const Variant& v) {
  if (kind != agAvg || !v.isNullOrEmpty()) ++count;
  combine(kind, value, v);
}

// Leaves the Last and Keep fields alone; ClearValues clears those too.
void resetItem(TfrxAggregateItem& item) {
  item.Count = 0;
  item.Value = Variant::Null();
  item.ColumnValues.clear();
  item.ColumnCounts.clear();
}

}  // namespace

// The report is held by reference and must outlive the list.
TfrxAggregateList::TfrxAggregateList(TfrxReport& report) : FReport(report) {}

TfrxAggregateList::~TfrxAggregateList() = default;

void TfrxAggregateList::Clear() { FItems.clear(); }

void TfrxAggregateList::AddItems(TfrxReportPage& page) {
  CallScanner scanner(FReport.Variables);

  // Memos lent to vertical bands, by the band that lent them: they count as
  // that band's and are scanned once, by the first scan that reaches them.
  std::unordered_map<TfrxBand*, std::vector<TfrxCustomMemoView*>> lent;
  std::unordered_set<const TfrxCustomMemoView*> lentScanned;
  // Groups the memos on vertical bands that carry a SourceBand under that SourceBand, so scanning
  // the lending band also reaches them.
  for (TfrxComponent* c : page.Objects())
    if (auto* v = dynamic_cast<TfrxBand*>(c); v && v->Vertical)
      for (TfrxComponent* o : v->Objects())
        if (auto* m = dynamic_cast<TfrxCustomMemoView*>(o); m && m->SourceBand) lent[m->SourceBand].push_back(m);

  auto scanMemo = [&](TfrxCustomMemoView& memo, TfrxBand* defaultBand) {
    if (!memo.AllowExpressions) return;
    if (memo.SourceBand && !lentScanned.insert(&memo).second) return;
    std::vector<FoundCall> calls;
    const std::string& delims = memo.ExpressionDelimiters;
    // Delimiters are written "open,close", e.g. "[,]" gives "[" and "]". Without a comma the whole
    // string opens and close is empty.
    const size_t comma = delims.find(',');
    const std::string open = delims.substr(0, comma);
    const std::string close = comma == std::string::npos ? std::string() : delims.substr(comma + 1);
    // The memo's own expansion locates the expressions, so both agree on
    // where each one starts and ends.
    ExpandExpressions(memo.Text(), open, close, [&](const std::string& expr, int) {
      scanner.Scan(expr, calls);
      // The expansion's output is discarded; only the scan matters.
      return std::string();
    });
    for (FoundCall& call : calls) {
      auto item = std::make_unique<TfrxAggregateItem>();
      item->Kind = call.Kind;
      const bool isCount = call.Kind == agCount;
      auto arg = [&](size_t i) -> const std::string& {
        static const std::string kNone;
        return i < call.Args.size() ? call.Args[i] : kNone;
      };
      // COUNT takes no expression, so its band and flags come one position earlier, e.g.
      // COUNT(Band1, 2) against SUM(x, Band1, 2).
      if (!isCount) item->Expression = arg(0);
      const std::string& bandName = arg(isCount ? 0 : 1);
      TfrxBand* band = nullptr;
      // A name that is not found, or that names something other than a band, falls back to
      // defaultBand.
      if (!bandName.empty()) band = dynamic_cast<TfrxBand*>(FReport.FindObject(bandName));
      item->Band = band ? band : defaultBand;
      // Set before the flags are evaluated, so the expression engine treats this memo as current.
      FReport.CurObject = memo.Name();
      const int flags = flagsFrom(FReport, arg(isCount ? 1 : 2));
      item->CountInvisible = (flags & 1) != 0;
      item->DontReset = (flags & 2) != 0;
      // The band where the result is read; GetValue matches this against its current band.
      item->ParentBand = evaluatingBand(memo);
      item->IsPageFooter = dynamic_cast<TfrxPageFooter*>(item->ParentBand) != nullptr;
      item->CallText = std::move(call.Text);
      item->MemoName = memo.Name();
      resetItem(*item);
      FItems.push_back(std::move(item));
    }
  };

  // Scans every memo nested anywhere in the band, then the memos lent from it, all with the
  // caller's default band.
  auto scanBand = [&](TfrxBand* band, TfrxBand* defaultBand) {
    for (TfrxComponent* c : band->AllObjects())
      if (auto* memo = dynamic_cast<TfrxCustomMemoView*>(c)) scanMemo(*memo, defaultBand);
    if (auto it = lent.find(band); it != lent.end())
      for (TfrxCustomMemoView* memo : it->second) scanMemo(*memo, defaultBand);
  };

  auto scanChain = [&](TfrxBand* band, TfrxBand* defaultBand) {
    std::unordered_set<TfrxBand*> seen;
    // The seen set ends a Child chain that loops back on itself.
    for (; band && seen.insert(band).second; band = band->Child()) scanBand(band, defaultBand);
  };

  std::unordered_set<TfrxBand*> visited;
  auto scanMaster = [&](auto& self, TfrxBand* master) -> void {
    if (!master || !visited.insert(master).second) return;
    // A master's own memos are scanned only when it is vertical; otherwise its calls come from
    // footers, group footers and details.
    if (master->Vertical) scanBand(master, master);
    scanChain(master->Footer, master);
    // Group names the first group header and its SubBands add the others, with duplicates dropped
    // so each footer chain is scanned once.
    if (TfrxBand* first = master->Group) {
      std::vector<TfrxBand*> headers{first};
      for (TfrxBand* h : first->SubBands)
        if (std::find(headers.begin(), headers.end(), h) == headers.end()) headers.push_back(h);
      for (TfrxBand* h : headers) scanChain(h->Footer, master);
    }
    for (TfrxBand* detail : master->SubBands) self(self, detail);
  };
  for (TfrxBand* m : page.SubBands) scanMaster(scanMaster, m);
  for (TfrxBand* m : page.VSubBands) scanMaster(scanMaster, m);

  // Page-level footers and the summary default to the first master, preferring horizontal masters
  // over vertical ones.
  TfrxBand* first = !page.SubBands.empty() ? page.SubBands.front()
                    : !page.VSubBands.empty() ? page.VSubBands.front()
                                              : nullptr;
  if (!first) return;
  for (const ClassInfo* kind :
       {&TfrxPageFooter::StaticClass(), &TfrxColumnFooter::StaticClass(), &TfrxReportSummary::StaticClass()})
    scanChain(page.FindBand(*kind), first);
}

// VColumn is recorded even when the row is skipped. A row of an invisible band is skipped unless
// the item counts invisible rows.
void TfrxAggregateList::AddValue(TfrxBand* band, int vColumn) {
  for (auto& p : FItems) {
    TfrxAggregateItem& item = *p;
    if (item.Band != band) continue;
    item.VColumn = vColumn;
    if (!band->Visible() && !item.CountInvisible) continue;

    FReport.CurObject = item.MemoName;
    Variant v = item.Kind == agCount ? Variant::Null() : FReport.Calc(item.Expression);
    // A true result is folded in as the number 1.
    if (v.type() == VarType::Bool && v.rawBool()) v = Variant(1);

    // Column totals have no Last slot, so RollBack never undoes them. A column of 0 or below uses
    // the running totals instead.
    if (vColumn >= 1) {
      const size_t c = static_cast<size_t>(vColumn);
      // More columns than the usual 0..1000 grow the arrays rather than lose rows.
      const size_t size = std::max(kColumnSlots, c + 1);
      if (item.ColumnValues.size() < size) {
        item.ColumnValues.resize(size, Variant::Null());
        item.ColumnCounts.resize(size, 0);
      }
      accumulate(item.Kind, item.ColumnValues[c], item.ColumnCounts[c], v);
    } else if (item.Keeping) {
      item.KeepLastValue = item.KeepValue;
      item.KeepLastCount = item.KeepCount;
      accumulate(item.Kind, item.KeepValue, item.KeepCount, v);
    } else {
      // The state before this row is saved so RollBack can take back exactly one row.
      item.LastValue = item.Value;
      item.LastCount = item.Count;
      accumulate(item.Kind, item.Value, item.Count, v);
    }
  }
}

// An unknown function name, or no matching item, gives Null. The first item that matches wins.
Variant TfrxAggregateList::GetValue(TfrxBand* currentBand, int vColumn, const std::string& name,
                                    const std::string& expression, TfrxBand* band, int flags) {
  TfrxAggregateFunction kind;
  if (!functionKind(asciiUpper(trimView(name)), kind)) return Variant::Null();
  const std::string_view expr = trimView(expression);
  // The flags must equal those of the registered call, because calls that differ only in flags are
  // separate items.
  const bool countInvisible = (flags & 1) != 0, dontReset = (flags & 2) != 0;
  for (auto& p : FItems) {
    TfrxAggregateItem& item = *p;
    if (item.ParentBand != currentBand || item.Kind != kind) continue;
    if (utf8::compareText(item.Expression, expr) != 0) continue;
    if (band && item.Band != band) continue;
    if (item.CountInvisible != countInvisible || item.DontReset != dontReset) continue;

    item.VColumn = vColumn;
    Variant value = item.Value;
    int count = item.Count;
    // Outside a vertical column (0) the running total over all rows counts.
    if (!item.ColumnValues.empty() && vColumn >= 1) {
      // A column past the arrays' end reads as null with count 0.
      const size_t c = static_cast<size_t>(std::max(0, item.VColumn));
      value = c < item.ColumnValues.size() ? item.ColumnValues[c] : Variant::Null();
      count = c < item.ColumnCounts.size() ? item.ColumnCounts[c] : 0;
    }
    Variant result;
    if (kind == agAvg)
      result = count > 0 && !value.isNullOrEmpty() ? varDiv(value, Variant(count)) : Variant::Null();
    else if (kind == agCount)
      result = Variant(count);
    else
      result = value;
    // An empty total shows as 0 rather than blank, e.g. a footer with no rows.
    return result.isNullOrEmpty() ? Variant(0) : result;
  }
  return Variant::Null();
}

// DontReset spares only items that have counted something; one with count 0 is reset anyway.
// Column arrays are cleared as well.
void TfrxAggregateList::Reset(TfrxBand* band) {
  for (auto& p : FItems)
    if (p->ParentBand == band && !(p->DontReset && p->Count != 0)) resetItem(*p);
}

// Clears history and keep totals too, and ends any keeping.
void TfrxAggregateList::ClearValues() {
  for (auto& p : FItems) {
    TfrxAggregateItem& item = *p;
    resetItem(item);
    item.LastValue = item.KeepValue = item.KeepLastValue = Variant::Null();
    item.LastCount = item.KeepCount = item.KeepLastCount = 0;
    item.Keeping = false;
  }
}

// Only page-footer items start keeping. An item already keeping is left as is, so a repeated call
// does not discard its kept rows.
void TfrxAggregateList::StartKeep() {
  for (auto& p : FItems) {
    TfrxAggregateItem& item = *p;
    if (!item.IsPageFooter || item.Keeping) continue;
    item.Keeping = true;
    item.KeepValue = item.KeepLastValue = Variant::Null();
    item.KeepCount = item.KeepLastCount = 0;
  }
}

// Adds the kept rows into the running totals. combine ignores a null KeepValue, and for MIN and
// MAX it keeps the more extreme of the two values.
void TfrxAggregateList::EndKeep() {
  for (auto& p : FItems) {
    TfrxAggregateItem& item = *p;
    if (!item.Keeping) continue;
    item.Keeping = false;
    item.Count += item.KeepCount;
    combine(item.Kind, item.Value, item.KeepValue);
  }
}

// Only one step of history is held, so a second RollBack without an AddValue in between restores
// the same state again.
void TfrxAggregateList::RollBack(TfrxBand* band) {
  for (auto& p : FItems) {
    TfrxAggregateItem& item = *p;
    if (item.Band != band) continue;
    if (item.Keeping) {
      item.KeepValue = item.KeepLastValue;
      item.KeepCount = item.KeepLastCount;
    } else {
      item.Value = item.LastValue;
      item.Count = item.LastCount;
    }
  }
}

}  // namespace fr
