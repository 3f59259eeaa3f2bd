// The text-showing operators of one memo line: the line shaped with the
// memo's font and, for characters that font lacks, fallback fonts; glyphs
// placed where the shaper put them; text that copies out as it was typed.
#pragma once

#include <string>
#include <string_view>

#include "pdf/pdf_font.h"
#include "platform/font.h"

namespace fr {

struct TfrxPDFTextLine {
  // Operators to write after the line's "Td" and before "ET": TJ arrays,
  // font switches, text rise for raised or lowered marks, and ActualText
  // spans. The memo's font at its size is in force before and after them.
  std::string Operators;
  // The drawn width in points (before horizontal scaling).
  double Width = 0;
};

// Shapes `line` (UTF-8) for the memo font `font` (its Size is the Tf size in
// points) shown through `primary`, the document font of `font`. Characters
// the face lacks take fallback fonts from primary's document font list
// (none when the font belongs to no list: the missing-glyph box is drawn).
// charSpacing: the Tc in force, in points; it is counted per character.
TfrxPDFTextLine ShowTextLine(TfrxPDFFont& primary, const TFont& font, std::string_view line, bool rightToLeft,
                             double charSpacing = 0);

// The width in points ShowTextLine gives the line, without noting any glyph
// in the document fonts: for placing a line before it is shown.
double TextLineWidth(const TfrxPDFFont& primary, const TFont& font, std::string_view line, bool rightToLeft,
                     double charSpacing = 0);

}  // namespace fr
