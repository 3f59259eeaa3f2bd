/*
 * Reads a PDF back and replays each page's content stream onto a TfrxPagePainter. Open parses the
 * file and walks the page tree once into Impl::Pages, keeping each page's inherited resources and
 * its media box size. DrawPage joins the page's content streams and runs an Interpreter over them.
 * The Interpreter loads fonts and JPEG pictures through Impl, which caches them by object number.
 * Only composite Identity-H TrueType fonts, DCT pictures and a fixed set of operators are
 * accepted; anything else throws EBroken, which Open and DrawPage turn into an error string.
 */
#include "pdf/page_replay.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <set>
#include <span>

#include "pdf/jpeg_writer.h"
#include "pdf/object_reader.h"

namespace fr {

using namespace pdfread;

namespace {

// These limits bound the work done on damaged input: operands per operator, nesting of saved
// graphics states, page count, and segments in one path.
constexpr std::size_t kMaxOperands = 64;
constexpr std::size_t kMaxSaveDepth = 256;
constexpr std::size_t kMaxPages = 100000;
constexpr std::size_t kMaxPathSegments = 1u << 22;

// Throws on anything but a finite number, and clamps the result to ±1e9 so that later arithmetic
// and integer casts stay in range.
double num(const Obj& o) {
  if (o.K != Obj::Num || !std::isfinite(o.Number)) throw EBroken("a number was expected");
  return std::clamp(o.Number, -1e9, 1e9);
}

// Resources holds the page's own resources or the nearest ancestor's, already resolved; Width and
// Height are in points and come from the media box.
struct Page {
  Obj Dict;
  Obj Resources;
  double Width = 0, Height = 0;
};

// This is what "q" copies and "Q" brings back. The font and its widths are part of it, so a
// restore also restores the font.
struct GState {
  TfrxPDFMatrix CTM;
  TfrxPDFColor Fill, Stroke;
  TfrxStrokeStyle Pen;
  // Text state.
  std::shared_ptr<TfrxReplayFont> Font;
  std::vector<int> FontWidths;  // by code, -1: the default width
  int DefaultWidth = 1000;
  double FontSize = 0, CharSpace = 0, WordSpace = 0, HScale = 1, Leading = 0, Rise = 0;
  int Render = 0;
};

// The parts of a loaded font that "Tf" copies into the graphics state.
struct FontInfo {
  std::shared_ptr<TfrxReplayFont> Font;
  std::vector<int> Widths;
  int DefaultWidth = 1000;
};

}  // namespace

// Data holds the bytes the Document is constructed from.
struct TfrxPDFReplay::Impl {
  std::string Data;
  std::unique_ptr<Document> Doc;
  std::vector<Page> Pages;
  std::map<int, FontInfo> Fonts;  // by object number of the Type0 font
  // A deque keeps references to earlier entries valid as new ones are added, which matters because
  // LoadFont returns a reference.
  std::deque<FontInfo> LooseFonts;  // written into the resources directly
  std::map<int, std::shared_ptr<TfrxReplayImage>> Images;

  // Walks the tree depth first. Resources and the media box are inherited from ancestors unless a
  // node has its own. `seen` catches loops, but only through references. `box` lives in this
  // frame, so `mediaBox` stays valid while the children are visited.
  void CollectPages(const Obj& nodeRef, Obj resources, const Obj* mediaBox, std::set<int>& seen, int depth) {
    if (depth > 32) throw EBroken("the page tree is nested too deeply");
    if (nodeRef.K == Obj::Ref && !seen.insert(nodeRef.RefNum).second) throw EBroken("the page tree loops");
    const Obj node = Doc->Resolve(nodeRef);
    if (node.K != Obj::Dic) throw EBroken("a damaged page tree");
    if (const Obj* r = node.Get("Resources")) resources = Doc->Resolve(*r);
    Obj box;
    if (const Obj* b = node.Get("MediaBox")) {
      box = Doc->Resolve(*b);
      mediaBox = &box;
    }
    const Obj* type = node.Get("Type");
    // A node typed Page is a leaf; every other node must have Kids.
    if (type && type->Text == "Page") {
      if (Pages.size() >= kMaxPages) throw EBroken("too many pages");
      if (!mediaBox || mediaBox->Items.size() != 4) throw EBroken("a page has no size");
      Page p;
      p.Dict = node;
      p.Resources = resources;
      // MediaBox [0 0 595 842] gives 595 x 842, and [10 20 110 220] gives 100 x 200.
      const double x0 = num(mediaBox->Items[0]), y0 = num(mediaBox->Items[1]);
      p.Width = num(mediaBox->Items[2]) - x0;
      p.Height = num(mediaBox->Items[3]) - y0;
      if (!(p.Width > 0 && p.Height > 0 && p.Width < 1e5 && p.Height < 1e5)) throw EBroken("a page has a bad size");
      Pages.push_back(std::move(p));
      return;
    }
    const Obj* kids = node.Get("Kids");
    if (!kids) throw EBroken("a damaged page tree");
    const Obj list = Doc->Resolve(*kids);
    for (const Obj& kid : list.Items) CollectPages(kid, resources, mediaBox, seen, depth + 1);
  }

  // Returns the entry unresolved, so that a reference keeps the object number the caches key on.
  Obj Resource(const Page& page, std::string_view kind, const std::string& name) {
    const Obj* group = page.Resources.Get(kind);
    if (!group) throw EBroken("the page has no " + std::string(kind) + " resources");
    const Obj g = Doc->Resolve(*group);
    const Obj* item = g.Get(name);
    if (!item) throw EBroken("unknown " + std::string(kind) + " resource /" + name);
    return *item;
  }

  // A referenced font is served from the cache. Otherwise the chain is checked step by step: Type0
  // with Identity-H, then a CIDFontType2 descendant, its descriptor, and an embedded FontFile2
  // stream.
  const FontInfo& LoadFont(const Obj& ref) {
    if (ref.K == Obj::Ref)
      if (auto it = Fonts.find(ref.RefNum); it != Fonts.end()) return it->second;
    const Obj type0 = Doc->Resolve(ref);
    const Obj* sub = type0.Get("Subtype");
    const Obj* enc = type0.Get("Encoding");
    if (!sub || sub->Text != "Type0" || !enc || enc->Text != "Identity-H")
      throw EBroken("a font that is not a composite font with Identity-H codes");
    const Obj* desc = type0.Get("DescendantFonts");
    if (!desc) throw EBroken("a composite font without its CID font");
    const Obj list = Doc->Resolve(*desc);
    if (list.Items.empty()) throw EBroken("a composite font without its CID font");
    const Obj cid = Doc->Resolve(list.Items[0]);
    const Obj* cidSub = cid.Get("Subtype");
    if (!cidSub || cidSub->Text != "CIDFontType2") throw EBroken("a CID font that is not TrueType");
    const Obj* fd = cid.Get("FontDescriptor");
    if (!fd) throw EBroken("a font without a descriptor");
    const Obj descriptor = Doc->Resolve(*fd);
    const Obj* file = descriptor.Get("FontFile2");
    if (!file) throw EBroken("a font that is not embedded");
    const Obj program = Doc->Resolve(*file);
    if (program.K != Obj::Stream) throw EBroken("a damaged font file");

    FontInfo info;
    info.Font = std::make_shared<TfrxReplayFont>();
    info.Font->Program = Doc->StreamData(program);
    if (info.Font->Program.size() < 12) throw EBroken("a damaged font file");
    // The map stream is read as big-endian 16-bit glyph numbers indexed by CID; for example, the
    // bytes 00 05 00 07 map CID 0 to 5 and CID 1 to 7. A trailing odd byte is ignored, and a map
    // of Identity or no map leaves CIDToGID empty.
    if (const Obj* map = cid.Get("CIDToGIDMap")) {
      const Obj m = Doc->Resolve(*map);
      if (m.K == Obj::Stream) {
        const std::string bytes = Doc->StreamData(m);
        if (bytes.size() > 2 * 65536) throw EBroken("a damaged CID-to-glyph map");
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
          info.Font->CIDToGID.push_back(static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[i]) << 8 |
                                                                   static_cast<std::uint8_t>(bytes[i + 1])));
      } else if (m.Text != "Identity") {
        throw EBroken("a damaged CID-to-glyph map");
      }
    }
    if (const Obj* dw = cid.Get("DW")) info.DefaultWidth = static_cast<int>(num(Doc->Resolve(*dw)));
    if (const Obj* w = cid.Get("W")) {
      const Obj widths = Doc->Resolve(*w);
      // Either "c [w1 w2 ...]" or "c1 c2 w".
      for (std::size_t i = 0; i < widths.Items.size();) {
        const std::size_t first = static_cast<std::size_t>(std::clamp(num(widths.Items[i]), 0.0, 65535.0));
        if (i + 1 >= widths.Items.size()) throw EBroken("a damaged width array");
        const Obj& next = widths.Items[i + 1];
        // `first` is clamped, but first + k can still pass 65535, so `put` drops such codes.
        auto put = [&](std::size_t code, int width) {
          if (code > 65535) return;
          if (info.Widths.size() <= code) info.Widths.resize(code + 1, -1);
          info.Widths[code] = width;
        };
        if (next.K == Obj::Arr) {
          for (std::size_t k = 0; k < next.Items.size(); ++k) put(first + k, static_cast<int>(num(next.Items[k])));
          i += 2;
        } else {
          if (i + 2 >= widths.Items.size()) throw EBroken("a damaged width array");
          const std::size_t last = static_cast<std::size_t>(std::clamp(num(next), 0.0, 65535.0));
          const int width = static_cast<int>(num(widths.Items[i + 2]));
          for (std::size_t c = first; c <= last; ++c) put(c, width);
          i += 3;
        }
      }
    }
    // A font dictionary written directly has no object number to cache it by, so each "Tf" naming
    // it loads it again into LooseFonts.
    if (ref.K != Obj::Ref) return LooseFonts.emplace_back(std::move(info));
    return Fonts[ref.RefNum] = std::move(info);
  }

  // Only image streams with DCTDecode are accepted. The stream's raw bytes are decoded as a JPEG
  // and widened to RGBA with full alpha, and a referenced picture is cached by object number.
  std::shared_ptr<TfrxReplayImage> LoadImage(const Obj& ref) {
    if (ref.K == Obj::Ref)
      if (auto it = Images.find(ref.RefNum); it != Images.end()) return it->second;
    const Obj x = Doc->Resolve(ref);
    const Obj* sub = x.Get("Subtype");
    if (x.K != Obj::Stream || !sub || sub->Text != "Image") throw EBroken("an external object that is not a picture");
    const Obj* filter = x.Get("Filter");
    if (!filter || filter->Text != "DCTDecode") throw EBroken("a picture that is not a JPEG picture");
    TJPEGImage jpeg;
    std::string why;
    if (!DecodeJPEG(x.Data, jpeg, &why)) throw EBroken("a damaged JPEG picture: " + why);
    auto image = std::make_shared<TfrxReplayImage>();
    image->Width = jpeg.Width;
    image->Height = jpeg.Height;
    const std::size_t count = static_cast<std::size_t>(jpeg.Width) * static_cast<std::size_t>(jpeg.Height);
    image->RGBA.assign(count * 4, 255);
    for (std::size_t i = 0; i < count; ++i)
      for (int k = 0; k < 3; ++k) image->RGBA[i * 4 + static_cast<std::size_t>(k)] = jpeg.Pixels[i * 3 + static_cast<std::size_t>(k)];
    if (const Obj* maskRef = x.Get("SMask")) {
      const Obj mask = Doc->Resolve(*maskRef);
      if (mask.K != Obj::Stream) throw EBroken("a damaged soft mask");
      const Obj* mw = mask.Get("Width");
      const Obj* mh = mask.Get("Height");
      // The mask must match the picture's pixel size and give at least one alpha byte per pixel.
      if (!mw || !mh || num(*mw) != jpeg.Width || num(*mh) != jpeg.Height)
        throw EBroken("a soft mask of another size than its picture");
      const std::string alpha = Doc->StreamData(mask);
      if (alpha.size() < count) throw EBroken("a soft mask cut short");
      // A matte of black: the colours were multiplied by the coverage.
      const bool matte = mask.Get("Matte") != nullptr;
      for (std::size_t i = 0; i < count; ++i) {
        const int a = static_cast<std::uint8_t>(alpha[i]);
        image->RGBA[i * 4 + 3] = static_cast<std::uint8_t>(a);
        if (matte)
          for (int k = 0; k < 3; ++k) {
            std::uint8_t& c = image->RGBA[i * 4 + static_cast<std::size_t>(k)];
            // Divides the premultiplied colour back out, rounding, and caps it at 255. For
            // example, c = 100 and a = 128 gives (25500 + 64) / 128 = 199. Pixels with zero
            // coverage become black.
            c = a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255, (c * 255 + a / 2) / a));
          }
      }
    }
    if (ref.K == Obj::Ref) Images[ref.RefNum] = image;
    return image;
  }

  void Draw(const Page& page, TfrxPagePainter& painter);
};

namespace {

// Runs the operators of one content stream.
class Interpreter {
 public:
  // One interpreter is made per page draw; it holds the operands, the graphics state and its saved
  // copies, the path being built and the text matrices.
  Interpreter(TfrxPDFReplay::Impl& doc, const Page& page, TfrxPagePainter& painter)
      : FDoc(doc), FPage(page), FPainter(painter) {}

  // A token that starts like an operand is parsed and pushed; anything else is read as an operator
  // word, run, and then the operands are cleared. At the end, an open text object is an error, and
  // any unmatched "q" levels are restored so the painter's saves balance.
  void Run(std::string_view content) {
    Lexer lx(content, 0);
    for (;;) {
      lx.SkipWhite();
      if (lx.AtEnd()) break;
      const char c = lx.Peek();
      // '<' covers both hex strings and dictionaries.
      const bool operand = c == '/' || c == '(' || c == '<' || c == '[' || c == '+' || c == '-' || c == '.' ||
                           (c >= '0' && c <= '9');
      if (operand) {
        if (FArgs.size() >= kMaxOperands) throw EBroken("too many operands");
        FArgs.push_back(lx.Parse());
        continue;
      }
      const std::string_view op = lx.Word();
      // An empty word means the character starts neither an operand nor an operator.
      if (op.empty()) throw EBroken("unexpected \"" + std::string(1, c) + "\" in the page content");
      Operator(op);
      FArgs.clear();
    }
    if (FInText) throw EBroken("the page content ends inside a text object");
    while (!FSaved.empty()) Restore();
  }

 private:
  void Need(std::size_t n, std::string_view op) {
    if (FArgs.size() < n) throw EBroken("too few operands for \"" + std::string(op) + "\"");
  }
  // Gives operand i of the Count operands taken by the current operator, so extra leading operands
  // are ignored. For example, "1 2 3 4 5 6 7 cm" reads 2 to 7.
  double N(std::size_t i) { return num(FArgs[FArgs.size() - Count + i]); }

  void Operator(std::string_view op) {
    // The operands an operator takes are the last ones given.
    auto take = [&](std::size_t n) {
      Need(n, op);
      Count = n;
    };
    GState& g = FState;
    if (op == "q") {
      if (FSaved.size() >= kMaxSaveDepth) throw EBroken("graphics states nested too deeply");
      FSaved.push_back(g);
      FPainter.Save();
    } else if (op == "Q") {
      // A "Q" with nothing saved is ignored.
      if (!FSaved.empty()) Restore();
    } else if (op == "cm") {
      take(6);
      // The new matrix is multiplied in front of the current one, so it acts in the current user
      // space.
      g.CTM = TfrxPDFMatrix{N(0), N(1), N(2), N(3), N(4), N(5)} * g.CTM;
    } else if (op == "w") {
      take(1);
      g.Pen.Width = std::abs(N(0));
    } else if (op == "J") {
      take(1);
      g.Pen.Cap = std::clamp(static_cast<int>(N(0)), 0, 2);
    } else if (op == "j") {
      take(1);
      g.Pen.Join = std::clamp(static_cast<int>(N(0)), 0, 2);
    } else if (op == "M") {
      take(1);
      g.Pen.MiterLimit = std::max(1.0, N(0));
    } else if (op == "d") {
      take(2);
      const Obj& a = FArgs[FArgs.size() - 2];
      if (a.K != Obj::Arr) throw EBroken("a dash pattern that is not an array");
      g.Pen.Dash.clear();
      double total = 0;
      for (const Obj& v : a.Items) {
        g.Pen.Dash.push_back(std::abs(num(v)));
        total += g.Pen.Dash.back();
      }
      // A pattern whose lengths add up to zero, or an empty one, draws solid lines.
      if (total <= 0) g.Pen.Dash.clear();
      g.Pen.DashPhase = N(1);
    } else if (op == "RG" || op == "rg") {
      take(3);
      (op == "RG" ? g.Stroke : g.Fill) = {Unit(N(0)), Unit(N(1)), Unit(N(2))};
    } else if (op == "G" || op == "g") {
      take(1);
      (op == "G" ? g.Stroke : g.Fill) = {Unit(N(0)), Unit(N(0)), Unit(N(0))};
    } else if (op == "gs" || op == "ri" || op == "i") {
      // Rendering hints: nothing the writer's pages depend on.
    } else if (op == "m" || op == "l") {
      take(2);
      // "l" and "c" need a current point; "m" does not.
      if (op == "l" && FPath.Segments.empty()) throw EBroken("a line without a start");
      Add(op == "m" ? TfrxReplayPath::Move : TfrxReplayPath::Line, {N(0)}, {N(1)});
    } else if (op == "c") {
      take(6);
      if (FPath.Segments.empty()) throw EBroken("a curve without a start");
      Add(TfrxReplayPath::Curve, {N(0), N(2), N(4)}, {N(1), N(3), N(5)});
    } else if (op == "re") {
      // The rectangle becomes a closed four-sided subpath, going counter-clockwise for positive
      // sizes.
      take(4);
      const double x = N(0), y = N(1), w = N(2), h = N(3);
      Add(TfrxReplayPath::Move, {x}, {y});
      Add(TfrxReplayPath::Line, {x + w}, {y});
      Add(TfrxReplayPath::Line, {x + w}, {y + h});
      Add(TfrxReplayPath::Line, {x}, {y + h});
      Add(TfrxReplayPath::Close, {}, {});
    } else if (op == "h") {
      if (!FPath.Segments.empty()) Add(TfrxReplayPath::Close, {}, {});
    } else if (op == "S" || op == "s" || op == "f" || op == "F" || op == "f*" || op == "B" || op == "B*" ||
               op == "b" || op == "b*" || op == "n") {
      Paint(op);
    } else if (op == "W" || op == "W*") {
      // The clip mode is only noted here; it is applied by the next painting operator, after the
      // fill or stroke.
      FClip = op == "W" ? 1 : 2;
    } else if (op == "BT") {
      if (FInText) throw EBroken("a text object inside a text object");
      FInText = true;
      // Each text object starts with the text matrix and the line matrix at identity.
      FTm = FTlm = TfrxPDFMatrix{};
    } else if (op == "ET") {
      if (!FInText) throw EBroken("the end of a text object that was not begun");
      FInText = false;
    } else if (op == "Tf") {
      take(2);
      const Obj& name = FArgs[FArgs.size() - 2];
      if (name.K != Obj::Name) throw EBroken("a font that is not named");
      const FontInfo& f = FDoc.LoadFont(FDoc.Resource(FPage, "Font", name.Text));
      g.Font = f.Font;
      g.FontWidths = f.Widths;
      g.DefaultWidth = f.DefaultWidth;
      g.FontSize = N(1);
    } else if (op == "Tc") {
      take(1);
      g.CharSpace = N(0);
    } else if (op == "Tw") {
      take(1);
      g.WordSpace = N(0);
    } else if (op == "Tz") {
      take(1);
      // The operand is a percentage, so Tz 100 gives a factor of 1.
      g.HScale = N(0) / 100;
    } else if (op == "TL") {
      take(1);
      g.Leading = N(0);
    } else if (op == "Ts") {
      take(1);
      g.Rise = N(0);
    } else if (op == "Tr") {
      take(1);
      g.Render = static_cast<int>(N(0));
      if (g.Render < 0 || g.Render > 7) throw EBroken("a bad text rendering mode");
    } else if (op == "Td" || op == "TD") {
      take(2);
      InText(op);
      // "TD" also sets the leading to minus ty. Both operators move the line start: "Td 10 -12"
      // moves it 10 right and 12 down in text space.
      if (op == "TD") g.Leading = -N(1);
      FTm = FTlm = TfrxPDFMatrix{1, 0, 0, 1, N(0), N(1)} * FTlm;
    } else if (op == "Tm") {
      take(6);
      InText(op);
      FTm = FTlm = TfrxPDFMatrix{N(0), N(1), N(2), N(3), N(4), N(5)};
    } else if (op == "T*") {
      InText(op);
      FTm = FTlm = TfrxPDFMatrix{1, 0, 0, 1, 0, -g.Leading} * FTlm;
    } else if (op == "Tj" || op == "'" || op == "\"") {
      // The '"' operator takes three operands, and its string is the last; "'" and '"' move to the
      // next line before showing.
      take(op == "\"" ? 3 : 1);
      InText(op);
      if (op != "Tj") FTm = FTlm = TfrxPDFMatrix{1, 0, 0, 1, 0, -g.Leading} * FTlm;
      const Obj& s = FArgs.back();
      if (s.K != Obj::Str) throw EBroken("text that is not a string");
      Show({&s, 1});
    } else if (op == "TJ") {
      take(1);
      InText(op);
      const Obj& a = FArgs.back();
      if (a.K != Obj::Arr) throw EBroken("a text array that is not an array");
      Show(a.Items);
    } else if (op == "Do") {
      take(1);
      const Obj& name = FArgs.back();
      if (name.K != Obj::Name) throw EBroken("a picture that is not named");
      // The picture is drawn under the current transformation matrix.
      const auto image = FDoc.LoadImage(FDoc.Resource(FPage, "XObject", name.Text));
      FPainter.DrawImage(*image, g.CTM);
    } else if (op == "BDC" || op == "BMC" || op == "EMC" || op == "MP" || op == "DP") {
      // Marked content says what text stands for, not how it looks.
    } else {
      // The operator name in the message is cut to 12 characters.
      throw EBroken("the page content uses the operator \"" + std::string(op.substr(0, 12)) +
                    "\", which this reader does not draw");
    }
  }

  static double Unit(double v) { return std::clamp(v, 0.0, 1.0); }

  void InText(std::string_view op) {
    if (!FInText) throw EBroken("\"" + std::string(op) + "\" outside a text object");
  }

  void Restore() {
    FState = std::move(FSaved.back());
    FSaved.pop_back();
    FPainter.Restore();
  }

  // Fills up to three points, for curve control points. Each point is mapped to page space with
  // the current matrix, and unused slots are mapped too.
  void Add(TfrxReplayPath::Kind kind, std::initializer_list<double> xs, std::initializer_list<double> ys) {
    if (FPath.Segments.size() >= kMaxPathSegments) throw EBroken("a path too long to draw");
    TfrxReplayPath::Segment s{kind};
    int i = 0;
    for (double x : xs) s.X[i++] = x;
    i = 0;
    for (double y : ys) s.Y[i++] = y;
    // Into page space now: the matrix may change before the path is painted.
    for (int k = 0; k < 3; ++k) FState.CTM.Apply(s.X[k], s.Y[k], s.X[k], s.Y[k]);
    FPath.Segments.push_back(s);
  }

  // "s", "b" and "b*" close the path first. Every operator except "S", "s" and "n" fills. "n"
  // paints nothing but still applies a pending clip. The path and the clip mode are cleared after
  // every painting operator, even when the path is empty.
  void Paint(std::string_view op) {
    if (op == "s" || op == "b" || op == "b*")
      if (!FPath.Segments.empty()) Add(TfrxReplayPath::Close, {}, {});
    const bool evenOdd = op == "f*" || op == "B*" || op == "b*";
    const bool fill = op != "S" && op != "s" && op != "n";
    const bool stroke = op == "S" || op == "s" || op == "B" || op == "B*" || op == "b" || op == "b*";
    if (!FPath.Segments.empty()) {
      if (fill) FPainter.Fill(FPath, FState.Fill, evenOdd);
      if (stroke) FPainter.Stroke(FPath, FState.Stroke, FState.Pen, FState.CTM);
      if (FClip) FPainter.Clip(FPath, FClip == 2);
    }
    FClip = 0;
    FPath.Segments.clear();
  }

  // Builds one glyph run from two-byte big-endian codes, with each glyph placed at its advance
  // along the line in text space. For example, at size 10 with width 500, Tc 0 and Tz 100, each
  // glyph advances 5, and a TJ number of -250 moves the next one 2.5 further on.
  void Show(std::span<const Obj> items) {
    GState& g = FState;
    if (!g.Font) throw EBroken("text shown before a font is chosen");
    TfrxGlyphRun run;
    run.Font = g.Font.get();
    run.Size = g.FontSize;
    run.HScale = g.HScale;
    run.Rise = g.Rise;
    // Glyph positions are relative to the text matrix combined with the CTM; the pen keeps the CTM
    // alone for stroked text.
    run.Matrix = FTm * g.CTM;
    run.Mode = g.Render;
    run.Fill = g.Fill;
    run.Stroke = g.Stroke;
    run.Pen = g.Pen;
    run.PenMatrix = g.CTM;
    double x = 0;  // along the text line, text space, from FTm
    for (const Obj& item : items) {
      if (item.K == Obj::Num) {
        x -= num(item) / 1000 * g.FontSize * g.HScale;
        continue;
      }
      if (item.K != Obj::Str) throw EBroken("a text array holds something else than text and shifts");
      const std::string& s = item.Text;
      if (s.size() % 2) throw EBroken("text with half a two-byte code");
      for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
        const auto code = static_cast<std::uint16_t>(static_cast<std::uint8_t>(s[i]) << 8 | static_cast<std::uint8_t>(s[i + 1]));
        run.Glyphs.push_back({g.Font->GlyphOf(code), x});
        // Codes past the widths table, or marked -1 in it, use the font's default width.
        const int w = code < g.FontWidths.size() && g.FontWidths[code] >= 0 ? g.FontWidths[code] : g.DefaultWidth;
        x += (w / 1000.0 * g.FontSize + g.CharSpace) * g.HScale;
      }
    }
    // Only render modes 0 to 2 paint here; mode 3 and the clipping modes 4 to 7 draw nothing.
    if (!run.Glyphs.empty() && g.Render != 3 && g.Render < 4) FPainter.DrawGlyphs(run);
    // Moves the text matrix past the run, so the next show continues where this one ended.
    FTm = TfrxPDFMatrix{1, 0, 0, 1, x, 0} * FTm;
  }

  TfrxPDFReplay::Impl& FDoc;
  const Page& FPage;
  TfrxPagePainter& FPainter;
  std::vector<Obj> FArgs;
  // The number of operands taken by the operator being run; N counts back from the end of FArgs by
  // it.
  std::size_t Count = 0;
  GState FState;
  std::vector<GState> FSaved;
  TfrxReplayPath FPath;
  int FClip = 0;  // 1 nonzero, 2 even-odd
  bool FInText = false;
  // FTm is the text matrix, and FTlm is the line matrix that "Td", "T*" and similar operators move
  // from.
  TfrxPDFMatrix FTm, FTlm;
};

}  // namespace

// Contents may be one stream, an array of streams, or missing or null, which gives an empty page.
// Array parts are joined with newlines so that tokens at their edges do not merge. The painter's
// outer Save is undone even when the run throws.
void TfrxPDFReplay::Impl::Draw(const Page& page, TfrxPagePainter& painter) {
  std::string content;
  if (const Obj* c = page.Dict.Get("Contents")) {
    const Obj o = Doc->Resolve(*c);
    if (o.K == Obj::Stream) {
      content = Doc->StreamData(o);
    } else if (o.K == Obj::Arr) {
      for (const Obj& part : o.Items) {
        const Obj s = Doc->Resolve(part);
        if (s.K != Obj::Stream) throw EBroken("damaged page content");
        content += Doc->StreamData(s);
        content += '\n';
      }
    } else if (o.K != Obj::Null) {
      throw EBroken("damaged page content");
    }
  }
  painter.BeginPage(page.Width, page.Height);
  painter.Save();
  Interpreter run(*this, page, painter);
  try {
    run.Run(content);
  } catch (...) {
    painter.Restore();
    throw;
  }
  painter.Restore();
}

TfrxPDFReplay::TfrxPDFReplay() : d_(std::make_unique<Impl>()) {}
TfrxPDFReplay::~TfrxPDFReplay() = default;

// Each call starts from a fresh Impl, so nothing from an earlier document survives. On any failure
// the page list is emptied, so PageCount gives 0.
bool TfrxPDFReplay::Open(std::string pdf, std::string& error) {
  d_ = std::make_unique<Impl>();
  d_->Data = std::move(pdf);
  try {
    d_->Doc = std::make_unique<Document>(d_->Data);
    d_->Doc->Load({});
    const Obj* root = d_->Doc->Trailer.Get("Root");
    if (!root) throw EBroken("the PDF file has no catalogue");
    const Obj catalog = d_->Doc->Resolve(*root);
    const Obj* pages = catalog.Get("Pages");
    if (!pages) throw EBroken("the PDF file has no pages");
    std::set<int> seen;
    d_->CollectPages(*pages, Obj{}, nullptr, seen, 0);
    return true;
  } catch (const EBroken& e) {
    error = e.what();
  } catch (const std::exception& e) {
    error = std::string("the PDF file cannot be read: ") + e.what();
  }
  d_->Pages.clear();
  return false;
}

int TfrxPDFReplay::PageCount() const { return static_cast<int>(d_->Pages.size()); }

bool TfrxPDFReplay::PageSize(int index, double& width, double& height) const {
  if (index < 0 || index >= PageCount()) return false;
  width = d_->Pages[static_cast<std::size_t>(index)].Width;
  height = d_->Pages[static_cast<std::size_t>(index)].Height;
  return true;
}

// Error messages name the page counted from 1.
bool TfrxPDFReplay::DrawPage(int index, TfrxPagePainter& painter, std::string& error) {
  if (index < 0 || index >= PageCount()) {
    error = "no page " + std::to_string(index + 1);
    return false;
  }
  try {
    d_->Draw(d_->Pages[static_cast<std::size_t>(index)], painter);
    return true;
  } catch (const EBroken& e) {
    error = "page " + std::to_string(index + 1) + ": " + e.what();
  } catch (const std::exception& e) {
    error = "page " + std::to_string(index + 1) + " cannot be drawn: " + e.what();
  }
  return false;
}

}  // namespace fr
