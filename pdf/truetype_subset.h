// Cutting a TrueType font down to the glyphs a document uses. Glyph indices
// are kept (the PDF shows glyph indices), unused glyphs become empty.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/truetype_font.h"

namespace fr {

// Which glyphs survive: the used ones that exist in the font, glyph 0, and
// every component of a composite glyph, however deep; ascending.
std::vector<std::uint16_t> PlanSubsetGlyphs(const TrueTypeCollection& file, const TrueTypeFont& font,
                                            std::span<const std::uint16_t> used);

// A stand-alone font file with the font's tables, glyf and loca rebuilt for
// the planned glyphs and all checksums, including checkSumAdjustment, valid.
std::string WriteSubsetFont(const TrueTypeCollection& file, const TrueTypeFont& font,
                            std::span<const std::uint16_t> used);

// The whole step: read the file or collection, choose the font by family and
// style, cut it down. Throws ETrueTypeError on malformed data.
std::string SubsetTrueTypeFont(std::string_view data, std::string_view family, bool bold, bool italic,
                               std::span<const std::uint16_t> used, const TrueTypeWarning& warning = {});

}  // namespace fr
