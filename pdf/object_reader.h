// Reading the objects of a PDF file: a lexer for objects (also the operands
// of content streams), stream filters, and a document with its cross-reference
// tables or streams, object streams and the standard security handler (RC4).
// Shared by every reader of PDF files here: attachments and page replay.
//
// The input is untrusted: every read is bounds-checked, nesting and chains
// are bounded, and inflated data is capped; a damaged file throws EBroken.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "pdf/md5.h"
#include "pdf/rc4.h"

namespace fr::pdfread {

// Every way a file can be broken ends here, with a reason for the user.
class EBroken : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parse throws when depth passes this number, so an object may have at most 49 levels counting the
// outermost. DecryptStrings stops quietly at the same depth.
constexpr int kMaxDepth = 48;                       // nesting of arrays and dictionaries
// Checked after each 64 KiB chunk, so the output exceeds this limit by at most one chunk before
// inflate throws.
constexpr std::size_t kMaxInflated = 256u << 20;    // bytes one stream may inflate to
// The number of Prev links ReadXrefChain follows. Together with its set of offsets already seen,
// this ends a chain that loops.
constexpr int kMaxXrefSections = 64;

// One tagged value for every kind, with only the fields of its K filled. Number holds Bool as 1 or
// 0 and Num. Text holds Str and Name. Items holds Arr. Keys and Values hold Dic, and a Stream
// keeps its dictionary's entries there too. RefNum and RefGen hold Ref, and Data holds the
// Stream's bytes.
struct Obj {
  enum Kind { Null, Bool, Num, Str, Name, Arr, Dic, Ref, Stream } K = Null;
  double Number = 0;
  std::string Text;  // string bytes or name
  std::vector<Obj> Items;
  std::vector<std::string> Keys;  // a dictionary: Keys[i] names Values[i]
  std::vector<Obj> Values;
  int RefNum = 0, RefGen = 0;
  std::string Data;  // stream bytes as stored

  // A linear search in which the first match wins. Put appends without checking, so a duplicate
  // key in the file leaves both entries and the earlier one is found. Returns null when the key is
  // absent.
  const Obj* Get(std::string_view key) const {
    for (std::size_t i = 0; i < Keys.size(); ++i)
      if (Keys[i] == key) return &Values[i];
    return nullptr;
  }
  void Put(std::string key, Obj value) {
    Keys.push_back(std::move(key));
    Values.push_back(std::move(value));
  }
};

// A position or count read from the file as a number, held inside 0..limit.
inline std::size_t toIndex(double v, std::size_t limit) {
  // The negated test also catches NaN, so every input maps into 0..limit: -5 gives 0, 3.7 gives 3
  // and 1e30 gives limit.
  if (!(v > 0)) return 0;
  return v >= static_cast<double>(limit) ? limit : static_cast<std::size_t>(v);
}

inline bool isWhite(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }
inline bool isDelim(char c) { return std::string_view("()<>[]{}/%").find(c) != std::string_view::npos; }
inline bool isRegular(char c) { return !isWhite(c) && !isDelim(c); }

inline int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Objects from bytes; positions are bounds-checked, errors are EBroken.
class Lexer {
 public:
  Lexer(std::string_view data, std::size_t pos) : D(data), P(std::min(pos, data.size())) {}
  std::size_t Pos() const { return P; }
  void Seek(std::size_t p) { P = std::min(p, D.size()); }
  bool AtEnd() const { return P >= D.size(); }
  char Peek() const { return P < D.size() ? D[P] : '\0'; }

  void SkipWhite() {
    while (P < D.size()) {
      if (isWhite(D[P])) ++P;
      else if (D[P] == '%')
        while (P < D.size() && D[P] != '\n' && D[P] != '\r') ++P;
      else break;
    }
  }
  // Returns an empty view, without moving, when the next byte is a delimiter or the data is at its
  // end. Integer then yields -1.
  std::string_view Word() {
    SkipWhite();
    const std::size_t s = P;
    while (P < D.size() && isRegular(D[P])) ++P;
    return D.substr(s, P - s);
  }
  // Compares whole words, so "R" does not match "Rx". On a mismatch the position goes back to
  // where it was, whitespace included.
  bool Keyword(std::string_view k) {
    const std::size_t s = P;
    if (Word() == k) return true;
    P = s;
    return false;
  }
  // A non-negative integer, or -1.
  long long Integer() {
    // At most 15 digits keeps stoll from overflowing. Signs, points and empty words give -1, and
    // the lexer is then left after the word.
    const std::string_view w = Word();
    if (w.empty() || w.size() > 15 || !std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return -1;
    return std::stoll(std::string(w));
  }

  Obj Parse(int depth = 0) {
    if (depth > kMaxDepth) throw EBroken("objects nested too deeply");
    SkipWhite();
    if (P >= D.size()) throw EBroken("unexpected end of the file");
    const char c = D[P];
    if (c == '/') return NameObj();
    if (c == '(') return Literal();
    // "<<" is tested before the single "<", which begins a hex string.
    if (c == '<' && P + 1 < D.size() && D[P + 1] == '<') return DictObj(depth);
    if (c == '<') return HexString();
    if (c == '[') return Array(depth);
    // A sign or a point can only start a number; a reference always starts with a digit.
    if (c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9')) return NumberOrRef();
    const std::string_view w = Word();
    Obj o;
    if (w == "true" || w == "false") {
      o.K = Obj::Bool;
      o.Number = w == "true";
    } else if (w != "null") {
      // Only the first 20 bytes of the unexpected word go into the message.
      throw EBroken("unexpected \"" + std::string(w.substr(0, 20)) + "\"");
    }
    return o;
  }

 private:
  Obj NameObj() {
    ++P;
    Obj o;
    o.K = Obj::Name;
    while (P < D.size() && isRegular(D[P])) {
      // A "#" followed by two hex digits is decoded into one byte. A "#" without them is kept as
      // it stands.
      if (D[P] == '#' && P + 2 < D.size() && hexValue(D[P + 1]) >= 0 && hexValue(D[P + 2]) >= 0) {
        o.Text += static_cast<char>(hexValue(D[P + 1]) * 16 + hexValue(D[P + 2]));
        P += 3;
      } else {
        o.Text += D[P++];
      }
    }
    return o;
  }
  Obj Literal() {
    ++P;
    Obj o;
    o.K = Obj::Str;
    // Counts unescaped parentheses, so a balanced pair inside stays in the text: "(a(b)c)" gives
    // "a(b)c".
    int level = 1;
    while (P < D.size()) {
      char c = D[P++];
      if (c == '(') ++level;
      if (c == ')' && --level == 0) return o;
      if (c == '\\' && P < D.size()) {
        c = D[P++];
        switch (c) {
          case 'n': o.Text += '\n'; break;
          case 'r': o.Text += '\r'; break;
          case 't': o.Text += '\t'; break;
          case 'b': o.Text += '\b'; break;
          case 'f': o.Text += '\f'; break;
          // A backslash before a line end continues the string and adds nothing; CR LF is consumed
          // as one line end.
          case '\r':
            if (P < D.size() && D[P] == '\n') ++P;
            break;
          case '\n': break;
          default:
            // Up to three octal digits make one byte, for example \101 gives 65. Larger values are
            // truncated by the cast to char.
            if (c >= '0' && c <= '7') {
              int v = c - '0';
              for (int k = 0; k < 2 && P < D.size() && D[P] >= '0' && D[P] <= '7'; ++k) v = v * 8 + (D[P++] - '0');
              o.Text += static_cast<char>(v);
            } else {
              o.Text += c;
            }
        }
        continue;
      }
      o.Text += c;
    }
    throw EBroken("unterminated string");
  }
  Obj HexString() {
    ++P;
    Obj o;
    o.K = Obj::Str;
    int high = -1;
    while (P < D.size() && D[P] != '>') {
      const int v = hexValue(D[P++]);
      // Whitespace and any other non-hex bytes between the digits are skipped.
      if (v < 0) continue;
      if (high < 0) {
        high = v;
      } else {
        o.Text += static_cast<char>(high * 16 + v);
        high = -1;
      }
    }
    if (P >= D.size()) throw EBroken("unterminated string");
    ++P;
    // An odd digit count takes the last digit as the high half of a byte: <ABC> gives 0xAB 0xC0.
    if (high >= 0) o.Text += static_cast<char>(high * 16);
    return o;
  }
  Obj Array(int depth) {
    ++P;
    Obj o;
    o.K = Obj::Arr;
    for (;;) {
      SkipWhite();
      if (P >= D.size()) throw EBroken("unterminated array");
      if (D[P] == ']') {
        ++P;
        return o;
      }
      o.Items.push_back(Parse(depth + 1));
    }
  }
  Obj DictObj(int depth) {
    P += 2;
    Obj o;
    o.K = Obj::Dic;
    for (;;) {
      SkipWhite();
      // The closing ">>" is tested before a key is required, so an empty dictionary parses.
      if (P + 1 < D.size() && D[P] == '>' && D[P + 1] == '>') {
        P += 2;
        return o;
      }
      if (P >= D.size() || D[P] != '/') throw EBroken("broken dictionary");
      // Keys go through NameObj, so #xx escapes in them are decoded too.
      std::string key = NameObj().Text;
      o.Put(std::move(key), Parse(depth + 1));
    }
  }
  Obj NumberOrRef() {
    const std::size_t start = P;
    const std::string_view w = Word();
    Obj o;
    o.K = Obj::Num;
    try {
      // stod reads the longest number at the front of the word and throws only if there is none.
      o.Number = std::stod(std::string(w));
    } catch (const std::exception&) {
      o.Number = 0;  // a malformed number reads as 0, as readers do
    }
    // "n g R" is a reference.
    const bool whole = !w.empty() && std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; });
    // At most nine digits, so stoi cannot overflow. If "gen R" does not follow, the lexer goes
    // back to just after the first number, and that second number is parsed as an object of its
    // own.
    if (whole && w.size() <= 9) {
      const std::size_t after = P;
      const long long gen = Integer();
      if (gen >= 0 && gen <= 65535 && Keyword("R")) {
        o.K = Obj::Ref;
        o.RefNum = std::stoi(std::string(w));
        o.RefGen = static_cast<int>(gen);
        return o;
      }
      P = after;
    }
    if (w.empty()) P = start + 1;
    return o;
  }

  std::string_view D;
  std::size_t P;
};

// Inflates in 64 KiB chunks, appending each one to the output.
inline std::string inflate(std::string_view data) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw EBroken("cannot inflate");
  std::string out;
  char buf[65536];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = ::inflate(&z, Z_NO_FLUSH);
    out.append(buf, sizeof buf - z.avail_out);
    if (out.size() > kMaxInflated) {
      inflateEnd(&z);
      throw EBroken("a stream inflates beyond any sane size");
    }
    // Data cut short or damaged at the end: keep what came out, as readers do.
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    // No input left while the output chunk was not filled means zlib cannot go on: the data ended
    // before the stream's end.
    if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) break;
  }
  inflateEnd(&z);
  // A stream fails only when nothing at all came out of it.
  if (out.empty() && rc != Z_STREAM_END) throw EBroken("a compressed stream is damaged");
  return out;
}

// PNG row filters as the cross-reference streams of other writers use them.
inline std::string unpredict(const std::string& data, int columns) {
  // Each row is one filter-type byte followed by columns data bytes. A partial row at the end is
  // dropped, and an unknown type adds nothing. The left neighbour is the previous byte of the row.
  // Example with columns 3: row 02 01 01 01 under a previous row 05 05 05 gives 06 06 06.
  if (columns <= 0 || columns > 1 << 20) throw EBroken("bad predictor columns");
  const std::size_t row = static_cast<std::size_t>(columns);
  std::string out, prev(row, '\0');
  for (std::size_t at = 0; at + row + 1 <= data.size(); at += row + 1) {
    const int type = static_cast<std::uint8_t>(data[at]);
    std::string cur = data.substr(at + 1, row);
    for (std::size_t i = 0; i < row; ++i) {
      const int a = i > 0 ? static_cast<std::uint8_t>(cur[i - 1]) : 0, b = static_cast<std::uint8_t>(prev[i]);
      const int c = i > 0 ? static_cast<std::uint8_t>(prev[i - 1]) : 0;
      int add = 0;
      if (type == 1) add = a;
      else if (type == 2) add = b;
      else if (type == 3) add = (a + b) / 2;
      else if (type == 4) {
        // The Paeth choice: with a = 10, b = 20, c = 15, p is 15, the distances are 5, 5 and 0,
        // and c is taken.
        const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        add = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      // The sum wraps modulo 256 through the uint8_t cast.
      cur[i] = static_cast<char>(static_cast<std::uint8_t>(cur[i]) + add);
    }
    out += cur;
    prev = std::move(cur);
  }
  return out;
}

inline std::string textOf(const std::string& bytes) {
  // Strings that start with the bytes FE FF are read as big-endian UTF-16 and returned as UTF-8.
  // All other strings come back byte for byte.
  if (bytes.size() >= 2 && static_cast<std::uint8_t>(bytes[0]) == 0xFE && static_cast<std::uint8_t>(bytes[1]) == 0xFF) {
    std::u32string s;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      char32_t u = static_cast<std::uint8_t>(bytes[i]) << 8 | static_cast<std::uint8_t>(bytes[i + 1]);
      if (u >= 0xD800 && u < 0xDC00 && i + 3 < bytes.size()) {
        const char32_t lo = static_cast<std::uint8_t>(bytes[i + 2]) << 8 | static_cast<std::uint8_t>(bytes[i + 3]);
        if (lo >= 0xDC00 && lo < 0xE000) {
          // A high and a low surrogate are joined: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
          // = 0x1F600. An unpaired surrogate is kept as it stands, and an odd last byte is
          // dropped.
          u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
          i += 2;
        }
      }
      s += u;
    }
    return U32ToUtf8(s);
  }
  return bytes;
}

// The length is given explicitly because the bytes contain NUL, which would end the literal early.
inline const std::string kPadding("\x28\xBF\x4E\x5E\x4E\x75\x8A\x41\x64\x00\x4E\x56\xFF\xFA\x01\x08"
                           "\x2E\x2E\x00\xB6\xD0\x68\x3E\x80\x2F\x0C\xA9\xFE\x64\x53\x69\x7A",
                           32);

inline std::string padded(std::string_view password) {
  // Exactly 32 bytes: a 5-byte password keeps its 5 bytes followed by the first 27 bytes of
  // kPadding, and a longer one is cut to 32.
  std::string p(password.substr(0, 32));
  p += kPadding.substr(0, 32 - p.size());
  return p;
}

inline std::string digest(std::string_view data) {
  const TfrxMD5Digest d = MD5Digest(data);
  // The 16 MD5 bytes as a string, so they can be cut with substr and appended.
  return std::string(reinterpret_cast<const char*>(d.data()), d.size());
}

// RC4 with the key, then (revision 3) 19 more passes with the key's bytes XORed with 1..19.
inline std::string rc4Passes(const std::string& key, std::string data, int revision, bool reverse) {
  // Revision 2 is one pass with the key itself. The pass with XOR value 0 in the loop also uses
  // the plain key.
  if (revision < 3) return RC4Crypt(key, data);
  for (int n = 0; n < 20; ++n) {
    // Reverse runs the XOR values from 19 down to 0, undoing the forward order. It is used to
    // recover the user password from O.
    const int i = reverse ? 19 - n : n;
    std::string k = key;
    for (char& c : k) c = static_cast<char>(c ^ i);
    data = RC4Crypt(k, data);
  }
  return data;
}

// Holds only a view of the file, so the bytes must outlive the Document. Call Load before anything
// else: it fills the table, the Trailer and, for a protected file, the key that ParseAt decrypts
// with.
class Document {
 public:
  explicit Document(std::string_view pdf) : F(pdf) {}

  void Load(std::string_view password) {
    // The header is looked for only in the first 1024 bytes.
    if (F.substr(0, std::min<std::size_t>(F.size(), 1024)).find("%PDF-") == std::string_view::npos)
      throw EBroken("not a PDF file");
    ReadXrefTables();
    // A chain that parsed but gave no Root still falls back to scanning the whole file.
    if (!Trailer.Get("Root")) Rebuild();
    // The Encrypt dictionary is resolved while Key is still empty, so it is read without
    // decryption.
    if (const Obj* enc = Trailer.Get("Encrypt")) PrepareDecryption(Resolve(*enc), password);
  }

  // Follows references, at most a few steps.
  Obj Resolve(const Obj& o, int depth = 0) {
    if (o.K != Obj::Ref) return o;
    // Only chains of references to references count here, at most 8 steps. A reference to a
    // missing object resolves to null.
    if (depth > 8) throw EBroken("references loop");
    return Resolve(Object(o.RefNum), depth + 1);
  }

  // The stream's data with its filters undone.
  std::string StreamData(const Obj& s, int depth = 0) {
    std::string data = s.Data;
    std::vector<std::string> filters;
    if (const Obj* f = s.Get("Filter")) {
      const Obj fo = Resolve(*f, depth);
      if (fo.K == Obj::Name) filters.push_back(fo.Text);
      // With a Name filter Items is empty, so this adds nothing. With an array, each item's name
      // is taken in order.
      for (const Obj& i : fo.Items) filters.push_back(i.Text);
    }
    for (const std::string& name : filters) {
      // Filters run in the listed order, and only Flate, full or abbreviated, is known.
      if (name != "FlateDecode" && name != "Fl") throw EBroken("a stream uses the unsupported filter " + name);
      data = inflate(data);
    }
    if (const Obj* parms = s.Get("DecodeParms")) {
      const Obj p = Resolve(*parms, depth);
      const Obj* pred = p.Get("Predictor");
      // Predictor values of 10 and up select the PNG row filters. Columns defaults to 1; a Columns
      // over 1 << 20 makes unpredict throw.
      if (pred && pred->Number >= 10) {
        const Obj* cols = p.Get("Columns");
        data = unpredict(data, cols ? static_cast<int>(toIndex(cols->Number, 1 << 21)) : 1);
      }
    }
    return data;
  }

  Obj Trailer;

 private:
  struct Entry {
    // Type 2 stores the number of the object stream in Offset and the object's place in it in
    // Index.
    int Type = 0;  // 1: at Offset, 2: in object stream Offset at Index
    std::size_t Offset = 0;
    int Index = 0;
  };

  void ReadXrefTables() {
    try {
      ReadXrefChain();
    } catch (const EBroken&) {
      // Any failure in the chain discards the table gathered so far in favour of a scan of the
      // whole file.
      Rebuild();
    }
  }

  std::size_t StartXref() {
    // Uses the last "startxref" in the file, the one written by the newest update.
    const std::size_t at = F.rfind("startxref");
    if (at == std::string_view::npos) throw EBroken("no cross-reference table");
    Lexer lx(F, at + 9);
    const long long off = lx.Integer();
    if (off < 0 || static_cast<std::size_t>(off) >= F.size()) throw EBroken("bad cross-reference offset");
    return static_cast<std::size_t>(off);
  }

  void ReadXrefChain() {
    std::size_t at = StartXref();
    std::set<std::size_t> seen;
    for (int n = 0; n < kMaxXrefSections; ++n) {
      // An offset already read ends the chain, so two sections pointing at each other cannot loop.
      if (!seen.insert(at).second) break;
      const Obj trailer = ReadXrefSection(at);
      // The newest trailer, read first, is the document's trailer.
      if (Trailer.K == Obj::Null) Trailer = trailer;
      if (const Obj* hybrid = trailer.Get("XRefStm"); hybrid && hybrid->K == Obj::Num)
        ReadXrefSection(toIndex(hybrid->Number, F.size()));
      const Obj* prev = trailer.Get("Prev");
      if (!prev || prev->K != Obj::Num || prev->Number < 0 || prev->Number >= static_cast<double>(F.size())) break;
      at = static_cast<std::size_t>(prev->Number);
    }
  }

  void Add(int num, const Entry& e) {
    // Sections are read newest first and a number already present is kept, so the newest section
    // wins. Object 0 and negative numbers are ignored.
    if (num > 0 && !Xref.count(num)) Xref[num] = e;  // the newest section wins
  }

  Obj ReadXrefSection(std::size_t at) {
    Lexer lx(F, at);
    // A section that does not start with "xref" is taken to be a cross-reference stream object.
    if (!lx.Keyword("xref")) return ReadXrefStream(at);
    for (;;) {
      const std::size_t mark = lx.Pos();
      const long long first = lx.Integer(), count = lx.Integer();
      if (first < 0 || count < 0) {
        // A failed pair of integers ends the subsections, and the lexer is rewound so that
        // "trailer" can match.
        lx.Seek(mark);
        break;
      }
      for (long long i = 0; i < count; ++i) {
        const long long off = lx.Integer(), gen = lx.Integer();
        const std::string_view kind = lx.Word();
        if (off < 0 || gen < 0 || (kind != "n" && kind != "f")) throw EBroken("damaged cross-reference table");
        // Only in-use entries are recorded; free entries are checked for form and skipped.
        if (kind == "n") Add(static_cast<int>(first + i), {1, static_cast<std::size_t>(off), 0});
      }
    }
    if (!lx.Keyword("trailer")) throw EBroken("no trailer");
    Obj t = lx.Parse();
    if (t.K != Obj::Dic) throw EBroken("damaged trailer");
    return t;
  }

  Obj ReadXrefStream(std::size_t at) {
    const Obj s = ParseAt(at, -1);
    if (s.K != Obj::Stream) throw EBroken("damaged cross-reference stream");
    const std::string data = StreamData(s);
    const Obj* w = s.Get("W");
    if (!w || w->Items.size() != 3) throw EBroken("damaged cross-reference stream");
    int widths[3];
    for (int i = 0; i < 3; ++i) {
      // A width above 8 is capped to 9 here and refused on the next line.
      widths[i] = static_cast<int>(toIndex(w->Items[static_cast<std::size_t>(i)].Number, 9));
      if (widths[i] < 0 || widths[i] > 8) throw EBroken("damaged cross-reference stream");
    }
    std::vector<long long> index;
    if (const Obj* ix = s.Get("Index"))
      for (const Obj& i : ix->Items) index.push_back(static_cast<long long>(toIndex(i.Number, 1 << 24)));
    else if (const Obj* size = s.Get("Size"))
      index = {0, static_cast<long long>(toIndex(size->Number, 1 << 24))};
    const std::size_t rowSize = static_cast<std::size_t>(widths[0] + widths[1] + widths[2]);
    std::size_t pos = 0;
    // Reads a big-endian field and advances pos. A width of 0 gives the default, type 1 or 0.
    // Example: W [1 2 1] with row 01 00 2A 00 gives type 1, offset 42 and generation 0.
    auto field = [&](int width, long long fallback) {
      if (width == 0) return fallback;
      long long v = 0;
      for (int i = 0; i < width; ++i) v = v << 8 | static_cast<std::uint8_t>(data[pos++]);
      return v;
    };
    for (std::size_t k = 0; k + 1 < index.size(); k += 2)
      for (long long i = 0; i < index[k + 1] && rowSize > 0 && pos + rowSize <= data.size(); ++i) {
        const long long type = field(widths[0], 1), a = field(widths[1], 0), b = field(widths[2], 0);
        if ((type == 1 || type == 2) && a >= 0)
          Add(static_cast<int>(index[k] + i), {static_cast<int>(type), static_cast<std::size_t>(a), static_cast<int>(b)});
      }
    // The trailer of a cross-reference stream is the stream's own dictionary.
    Obj t;
    t.K = Obj::Dic;
    t.Keys = s.Keys;
    t.Values = s.Values;
    return t;
  }

 public:
  bool Rebuilt() const { return FRebuilt; }

  // Without a usable table: every "n g obj" in the file, the last one winning.
  void Rebuild() {
    FRebuilt = true;
    Xref.clear();
    Cache.clear();
    // Finds each " obj", walks back over the digits and spaces of "n g", and lets the lexer
    // confirm the form. A later object of the same number overwrites the earlier one, so the last
    // in the file wins.
    for (std::size_t at = F.find(" obj"); at != std::string_view::npos; at = F.find(" obj", at + 4)) {
      std::size_t s = at;
      while (s > 0 && ((F[s - 1] >= '0' && F[s - 1] <= '9') || F[s - 1] == ' ')) --s;
      Lexer lx(F, s);
      const long long num = lx.Integer(), gen = lx.Integer();
      if (num > 0 && num < (1 << 24) && gen >= 0 && lx.Keyword("obj")) Xref[static_cast<int>(num)] = {1, s, 0};
    }
    // A trailer that already names a Root is kept.
    if (Trailer.Get("Root")) return;
    // Trailers are tried from the end of the file backwards. The test for 0 keeps at - 1 from
    // wrapping around.
    for (std::size_t at = F.rfind("trailer"); at != std::string_view::npos; at = at ? F.rfind("trailer", at - 1) : std::string_view::npos) {
      try {
        Lexer lx(F, at + 7);
        Obj t = lx.Parse();
        if (t.Get("Root")) {
          Trailer = std::move(t);
          return;
        }
      } catch (const EBroken&) {
      }
      if (at == 0) break;
    }
    // The last resort takes the first object, in number order, whose Type is Catalog, and makes a
    // trailer holding only its Root.
    for (const auto& [num, e] : Xref) {
      try {
        const Obj o = Object(num);
        if (const Obj* type = o.Get("Type"); type && type->Text == "Catalog") {
          Trailer = Obj{};
          Trailer.K = Obj::Dic;
          Obj root;
          root.K = Obj::Ref;
          root.RefNum = num;
          Trailer.Put("Root", root);
          return;
        }
      } catch (const EBroken&) {
      }
    }
    throw EBroken("the PDF file has no catalogue");
  }

 private:
  // "n g obj" then the object (and its stream) at `at`; num < 0 takes any number.
  Obj ParseAt(std::size_t at, int num) {
    Lexer lx(F, at);
    const long long n = lx.Integer(), gen = lx.Integer();
    // A num below 0, as used for cross-reference streams, accepts whatever number the file gives.
    if (n < 0 || gen < 0 || !lx.Keyword("obj") || (num >= 0 && n != num))
      throw EBroken("object " + std::to_string(num) + " is not where the table says");
    Obj o = lx.Parse();
    if (o.K == Obj::Dic && lx.Keyword("stream")) ReadStream(lx, o);
    // The encryption dictionary is read without decryption. Key stays empty until
    // PrepareDecryption ends, so objects read before that are left as stored.
    if (Key.size() && num != EncryptObject) Decrypt(o, static_cast<int>(n), static_cast<int>(gen));
    return o;
  }

  void ReadStream(Lexer& lx, Obj& o) {
    std::size_t start = lx.Pos();
    // Skips the one line end after "stream": CR, LF or CR LF.
    if (start < F.size() && F[start] == '\r') ++start;
    if (start < F.size() && F[start] == '\n') ++start;
    long long length = -1;
    if (const Obj* len = o.Get("Length")) {
      if (len->K == Obj::Num) length = static_cast<long long>(toIndex(len->Number, F.size()));
      else if (len->K == Obj::Ref && Resolving < 4) {
        ++Resolving;
        try {
          const Obj l = Object(len->RefNum);
          if (l.K == Obj::Num) length = static_cast<long long>(toIndex(l.Number, F.size()));
        } catch (const EBroken&) {
        }
        --Resolving;
      }
    }
    // A Length is trusted only when "endstream" starts within 30 bytes after the end it claims.
    const bool fits = length >= 0 && static_cast<std::size_t>(length) <= F.size() - start &&
                      F.substr(start + static_cast<std::size_t>(length), 30).find("endstream") != std::string_view::npos;
    if (!fits) {
      const std::size_t end = F.find("endstream", start);
      if (end == std::string_view::npos) throw EBroken("unterminated stream");
      std::size_t e = end;
      // Otherwise the data runs up to the next "endstream", less one line end: with
      // "\r\nendstream" 102 bytes after the start, the length is 100.
      if (e > start && F[e - 1] == '\n') --e;
      if (e > start && F[e - 1] == '\r') --e;
      length = static_cast<long long>(e - start);
    }
    o.K = Obj::Stream;
    o.Data = std::string(F.substr(start, static_cast<std::size_t>(length)));
  }

  void Decrypt(Obj& o, int num, int gen) {
    std::string k = Key;
    // The object key is the MD5 of the file key, the three low bytes of the number and the two low
    // bytes of the generation, low byte first. It keeps Key.size() + 5 bytes, at most 16, so a
    // 5-byte file key gives a 10-byte object key.
    for (int i = 0; i < 3; ++i) k += static_cast<char>(num >> (8 * i) & 0xFF);
    k += static_cast<char>(gen & 0xFF);
    k += static_cast<char>(gen >> 8 & 0xFF);
    const std::string objectKey = digest(k).substr(0, std::min<std::size_t>(Key.size() + 5, 16));
    DecryptStrings(o, objectKey, 0);
    if (o.K == Obj::Stream) {
      const Obj* type = o.Get("Type");
      // Strings are decrypted everywhere in the object, including a stream's dictionary. The data
      // of an XRef stream is left as stored.
      if (!type || type->Text != "XRef") o.Data = RC4Crypt(objectKey, o.Data);
    }
  }

  void DecryptStrings(Obj& o, const std::string& key, int depth) {
    if (depth > kMaxDepth) return;
    if (o.K == Obj::Str) o.Text = RC4Crypt(key, o.Text);
    for (Obj& i : o.Items) DecryptStrings(i, key, depth + 1);
    for (Obj& v : o.Values) DecryptStrings(v, key, depth + 1);
  }

  void PrepareDecryption(const Obj& enc, std::string_view password) {
    const Obj* filter = enc.Get("Filter");
    const Obj* v = enc.Get("V");
    const Obj* r = enc.Get("R");
    // Only the Standard handler is read, with V up to 2 and R 2 or 3.
    if (!filter || filter->Text != "Standard" || !r || !v || v->Number > 2 || r->Number < 2 || r->Number > 3)
      throw EBroken("the PDF file is protected in a way this reader does not support");
    const int revision = static_cast<int>(r->Number);
    const Obj* lengthObj = enc.Get("Length");
    const int bytes =
        revision == 2 ? 5 : std::clamp(lengthObj ? static_cast<int>(toIndex(lengthObj->Number, 1024)) / 8 : 5, 5, 16);
    const Obj *o = enc.Get("O"), *u = enc.Get("U"), *p = enc.Get("P");
    if (!o || !u || !p || o->Text.size() < 32 || u->Text.size() < 16) throw EBroken("damaged encryption dictionary");
    std::string id;
    if (const Obj* ids = Trailer.Get("ID"); ids && !ids->Items.empty()) id = ids->Items[0].Text;
    // P may be written as a negative number. It is clamped and cut to 32 bits, so -4 becomes
    // 0xFFFFFFFC, and is appended low byte first.
    const auto perms = static_cast<std::uint32_t>(static_cast<std::int64_t>(std::clamp(p->Number, -2147483648.0, 4294967295.0)));
    auto fileKey = [&](std::string_view user) {
      // MD5 of the padded password, the first 32 bytes of O, P and the first ID string. Revision 3
      // then hashes the key 50 more times.
      std::string in = padded(user) + o->Text.substr(0, 32);
      for (int i = 0; i < 4; ++i) in += static_cast<char>(perms >> (8 * i) & 0xFF);
      in += id;
      std::string key = digest(in).substr(0, static_cast<std::size_t>(bytes));
      if (revision >= 3)
        for (int i = 0; i < 50; ++i) key = digest(key).substr(0, static_cast<std::size_t>(bytes));
      return key;
    };
    auto opens = [&](const std::string& key) {
      // Revision 2 compares RC4 of the padding with all 32 bytes of U. Revision 3 compares the 20
      // passes over the MD5 of the padding and ID with U's first 16 bytes.
      if (revision == 2) return RC4Crypt(key, kPadding) == u->Text.substr(0, 32);
      return rc4Passes(key, digest(kPadding + id), revision, false) == u->Text.substr(0, 16);
    };
    // The password is tried first as the user password.
    std::string key = fileKey(password);
    if (!opens(key)) {
      // As the owner password: it unlocks the user password kept in O.
      std::string ownerKey = digest(padded(password)).substr(0, static_cast<std::size_t>(bytes));
      if (revision >= 3)
        for (int i = 0; i < 50; ++i) ownerKey = digest(ownerKey).substr(0, static_cast<std::size_t>(bytes));
      key = fileKey(rc4Passes(ownerKey, o->Text.substr(0, 32), revision, true));
      if (!opens(key))
        throw EBroken(password.empty() ? "the PDF file is protected by a password"
                                       : "the password does not open the PDF file");
    }
    // The cache is cleared because objects read so far were parsed without the key.
    Key = key;
    // Only an indirect Encrypt gets an object number, which ParseAt then leaves undecrypted.
    if (const Obj* e = Trailer.Get("Encrypt"); e && e->K == Obj::Ref) EncryptObject = e->RefNum;
    Cache.clear();
  }

 public:
  Obj Object(int num) {
    // Objects are cached once parsed, and every call returns a copy.
    if (auto c = Cache.find(num); c != Cache.end()) return *c->second;
    const auto it = Xref.find(num);
    if (it == Xref.end()) return {};  // a missing object is null
    // Depth counts nested Object calls, through object streams and stream lengths. It is restored
    // on every exit, throws included.
    if (++Depth > 16) {
      --Depth;
      throw EBroken("objects refer to each other too deeply");
    }
    Obj o;
    try {
      o = it->second.Type == 1 ? ParseAt(it->second.Offset, num) : FromObjectStream(it->second, num);
    } catch (...) {
      --Depth;
      throw;
    }
    --Depth;
    auto stored = std::make_shared<Obj>(std::move(o));
    Cache[num] = stored;
    return *stored;
  }

 private:
  Obj FromObjectStream(const Entry& e, int num) {
    // For a type 2 entry, Offset holds the number of the object stream.
    const Obj s = Object(static_cast<int>(e.Offset));
    if (s.K != Obj::Stream) throw EBroken("object " + std::to_string(num) + " lies in a damaged object stream");
    const std::string data = StreamData(s);
    const Obj* first = s.Get("First");
    const Obj* count = s.Get("N");
    if (!first || !count) throw EBroken("damaged object stream");
    Lexer head(data, 0);
    // The header holds N pairs of "number offset", with offsets counted from First. A damaged pair
    // ends the search.
    const std::size_t objects = toIndex(count->Number, data.size());
    for (std::size_t i = 0; i < objects; ++i) {
      const long long n = head.Integer(), off = head.Integer();
      if (n < 0 || off < 0) break;
      if (n == num) {
        Lexer lx(data, toIndex(first->Number, data.size()) + static_cast<std::size_t>(off));
        return lx.Parse();  // strings inside are decrypted with the stream already
      }
    }
    throw EBroken("object " + std::to_string(num) + " is missing from its object stream");
  }

  std::string_view F;
  bool FRebuilt = false;
  // An ordered map, so that Rebuild's search for the catalogue runs in number order.
  std::map<int, Entry> Xref;
  std::map<int, std::shared_ptr<Obj>> Cache;
  std::string Key;
  // -1 while the Encrypt entry is not a reference or the file is not protected.
  int EncryptObject = -1;
  int Depth = 0, Resolving = 0;
};


}  // namespace fr::pdfread
