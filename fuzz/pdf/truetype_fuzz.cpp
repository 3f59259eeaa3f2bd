// Feeds arbitrary bytes to the TrueType reader and subsetter: every input must
// end as a font or as an ETrueTypeError, never as a crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "pdf/truetype_font.h"
#include "pdf/truetype_subset.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    fr::TrueTypeCollection file(bytes, [](const std::string&, const std::string&) {});
    // Glyph choice from the tail of the input, so the fuzzer steers it too.
    std::vector<std::uint16_t> glyphs;
    for (std::size_t i = size >= 64 ? size - 64 : 0; i + 1 < size; i += 2)
      glyphs.push_back(static_cast<std::uint16_t>(data[i] << 8 | data[i + 1]));
    const bool bold = size % 2, italic = size % 3 == 0;
    const auto& font = file.FindFont("Liberation Sans", bold, italic);
    fr::PlanSubsetGlyphs(file, font, glyphs);
    const std::string subset = fr::WriteSubsetFont(file, font, glyphs);
    // What the subsetter writes must read back.
    fr::TrueTypeCollection again(subset);
  } catch (const fr::ETrueTypeError&) {
  }
  return 0;
}
