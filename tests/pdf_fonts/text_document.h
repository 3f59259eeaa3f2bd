// A one-page PDF of text lines written through the document fonts and the
// text-showing operators, without the report model: what the export writes
// for memo text, small enough to read back with independent tools.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf/object_sink.h"
#include "pdf/pdf_font.h"
#include "pdf/text_show.h"

namespace fr::testing {

// Keeps the whole file in memory. NewObject records the current size as the object's offset and
// returns its 1-based number. SetObjectOffset later moves that offset to where the object is
// actually written, for numbers reserved ahead of time.
class TMemorySink : public TfrxPDFObjectSink {
 public:
  bool compressed = true;
  std::string data;
  std::vector<std::size_t> offsets;
  void Write(std::string_view s) override { data += s; }
  int NewObject() override {
    offsets.push_back(data.size());
    return static_cast<int>(offsets.size());
  }
  // Object numbers start at 1, so entry number - 1 holds the offset.
  void SetObjectOffset(int number) override { offsets[static_cast<std::size_t>(number - 1)] = data.size(); }
  bool Compressed() const override { return compressed; }
  // With no security object, nothing in the output is encrypted.
  const TfrxPDFSecurity* Security() const override { return nullptr; }
};

struct TTextLineSpec {
  TFont font;
  std::string text;
  bool rightToLeft = false;
};

// Each line at its own baseline, 30 points apart, from the top left.
inline std::string textDocument(const std::vector<TTextLineSpec>& lines, double width = 500) {
  TMemorySink sink;
  sink.Write("%PDF-1.5\r\n");
  // Reserving object 1 first lets the page write /Parent 1 0 R before the page tree exists.
  sink.NewObject();  // 1: the page tree, written at the end
  TfrxPDFFontList fonts;
  std::string content;
  // There are 40 points of margin plus 30 per line. For two lines the height is 100, and the
  // baselines fall at 70 and 40.
  const double height = 40.0 + 30.0 * static_cast<double>(lines.size());
  double y = height - 30;
  for (const TTextLineSpec& l : lines) {
    // FindFont returns an index into the list, so lines with the same font share one document font
    // and one resource name.
    TfrxPDFFont& f = fonts[static_cast<std::size_t>(fonts.FindFont(l.font))];
    // Td moves to x 20 and the baseline is truncated to a whole point.
    content += f.Name() + " " + std::to_string(l.font.Size) + " Tf\r\nBT\r\n20 " + std::to_string(int(y)) +
               " Td\r\n" + ShowTextLine(f, l.font, l.text, l.rightToLeft).Operators + "ET\r\n";
    y -= 30;
  }
  const int contentNo = sink.NewObject();
  sink.Write(std::to_string(contentNo) + " 0 obj\r\n<< /Length " + std::to_string(content.size()) +
             " >>\r\nstream\r\n" + content + "\r\nendstream\r\nendobj\r\n");
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    // Font objects get their numbers only after the content is built, because the content names
    // fonts only by resource name.
    fonts[i].ObjectNumber = sink.NewObject();
    fonts[i].Reserved = true;
  }
  const int page = sink.NewObject();
  std::string res;
  for (std::size_t i = 0; i < fonts.size(); ++i)
    res += fonts[i].Name() + " " + std::to_string(fonts[i].ObjectNumber) + " 0 R ";
  sink.Write(std::to_string(page) + " 0 obj\r\n<<\r\n/Type /Page\r\n/Parent 1 0 R\r\n/MediaBox [0 0 " +
             std::to_string(int(width)) + " " + std::to_string(int(height)) + "]\r\n/Resources <<\r\n/Font << " + res +
             ">>\r\n>>\r\n/Contents " + std::to_string(contentNo) + " 0 R\r\n>>\r\nendobj\r\n");
  for (std::size_t i = 0; i < fonts.size(); ++i) fonts[i].WriteFontObjects(sink, false);
  // Object 1's xref entry is moved to this point, where the page tree is finally written.
  sink.SetObjectOffset(1);
  sink.Write("1 0 obj\r\n<<\r\n/Type /Pages\r\n/Kids [" + std::to_string(page) + " 0 R ]\r\n/Count 1\r\n>>\r\nendobj\r\n");
  const int catalog = sink.NewObject();
  sink.Write(std::to_string(catalog) + " 0 obj\r\n<<\r\n/Type /Catalog\r\n/Pages 1 0 R\r\n>>\r\nendobj\r\n");
  // The xref start is recorded for startxref.
  const std::size_t xref = sink.data.size();
  // Entry 0 is the free-list head. The other entries follow the order of offsets, which matches
  // object numbers 1, 2, 3 and so on.
  sink.Write("xref\r\n0 " + std::to_string(sink.offsets.size() + 1) + "\r\n0000000000 65535 f\r\n");
  for (std::size_t off : sink.offsets) {
    const std::string n = std::to_string(off);
    // Each offset is zero-padded to the ten digits an xref entry requires.
    sink.Write(std::string(10 - n.size(), '0') + n + " 00000 n\r\n");
  }
  sink.Write("trailer\r\n<<\r\n/Size " + std::to_string(sink.offsets.size() + 1) + "\r\n/Root " +
             std::to_string(catalog) + " 0 R\r\n>>\r\nstartxref\r\n" + std::to_string(xref) + "\r\n%%EOF\r\n");
  return sink.data;
}

}  // namespace fr::testing
