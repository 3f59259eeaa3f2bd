// Drawing the pages of a PDF file this writer made onto any painter: the
// preview, the printer and page images replay the PDF itself, so they show
// exactly what the file shows.
//
// The reader understands what the writer emits: composite TrueType fonts
// (Identity-H codes, a CID-to-glyph map, widths), JPEG pictures with an
// optional soft mask, and the content operators of paths, text and images.
// Anything else is refused with a message. The file is untrusted: a damaged
// one gives an error, never a crash.
#pragma once

#include <memory>
#include <string>

#include "platform/page_painter.h"

namespace fr {

class TfrxPDFReplay {
 public:
  TfrxPDFReplay();
  ~TfrxPDFReplay();
  TfrxPDFReplay(const TfrxPDFReplay&) = delete;
  TfrxPDFReplay& operator=(const TfrxPDFReplay&) = delete;

  // Reads the document's page list. False, with the reason, for a file that
  // is not a readable PDF or is protected by a password.
  bool Open(std::string pdf, std::string& error);
  int PageCount() const;
  // The page's size in points (its media box); false for a bad index.
  bool PageSize(int index, double& width, double& height) const;
  // Draws one page. False, with the reason, when the page cannot be read;
  // the painter may have received part of it by then.
  bool DrawPage(int index, TfrxPagePainter& painter, std::string& error);

  struct Impl;  // the reading, shared with the content interpreter

 private:
  std::unique_ptr<Impl> d_;
};

}  // namespace fr
