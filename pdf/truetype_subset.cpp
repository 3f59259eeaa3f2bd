/*
 * Cuts a font's glyf and loca tables down to a set of glyphs while keeping every glyph index, then
 * writes a stand-alone font around them. GlyphLocations reads head, maxp and loca once. planGlyphs
 * follows composite glyphs from the used set to an ascending plan. rebuildGlyphTables copies the
 * planned outlines and leaves every other index empty. WriteSubsetFont copies the other tables,
 * zeroes head's checkSumAdjustment, lays the tables out again, and writes the adjustment last,
 * once every byte is in place.
 */
#include "pdf/truetype_subset.h"

#include <algorithm>

#include "pdf/byte_reader.h"

namespace fr {

namespace {

constexpr std::uint32_t kHead = TrueTypeTag("head");
constexpr std::uint32_t kMaxp = TrueTypeTag("maxp");
constexpr std::uint32_t kLoca = TrueTypeTag("loca");
constexpr std::uint32_t kGlyf = TrueTypeTag("glyf");
// Shortest head table read here: indexToLocFormat is an int16 at offset 50 and checkSumAdjustment
// a uint32 at offset 8.
constexpr std::size_t kHeadLength = 54;
constexpr std::size_t kCheckSumAdjustment = 8;
constexpr std::size_t kIndexToLocFormat = 50;

void putU16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v & 0xFF);
}
void putU32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}
// Overwrites four big-endian bytes in place; unlike putU32 it does not grow the string, so at + 4
// must not exceed its size.
void setU32(std::string& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
}

const TrueTypeTable& requireTable(const TrueTypeFont& font, std::uint32_t tag) {
  const TrueTypeTable* t = font.FindTable(tag);
  if (!t) {
    if (tag == kGlyf) throw ETrueTypeError("Glyph table not found");
    throw ETrueTypeError("TrueType table \"" + TrueTypeTagText(tag) + "\" not found");
  }
  return *t;
}

// The glyph outlines as the loca table places them in glyf.
class GlyphLocations {
 public:
  // All four tables are looked up before any is parsed, so a font lacking one fails with that
  // table's name rather than with a truncation error.
  GlyphLocations(const TrueTypeCollection& file, const TrueTypeFont& font) {
    const std::string_view head = file.TableData(requireTable(font, kHead));
    const std::string_view maxp = file.TableData(requireTable(font, kMaxp));
    FGlyf = file.TableData(requireTable(font, kGlyf));
    const std::string_view loca = file.TableData(requireTable(font, kLoca));
    if (head.size() < kHeadLength) throw ETrueTypeError("TrueType font header is truncated");
    ByteReader h(head);
    h.seek(kIndexToLocFormat);
    FLongOffsets = false;
    // Format 0 means loca holds 16-bit entries storing half the byte offset; format 1 means 32-bit
    // byte offsets.
    switch (h.i16()) {
      case 0: break;
      case 1: FLongOffsets = true; break;
      default: throw ETrueTypeError("Unknown IndexToLoc value");
    }
    ByteReader m(maxp);
    m.seek(4);
    FNumGlyphs = m.u16();
    if (m.failed()) throw ETrueTypeError("TrueType table \"maxp\" is truncated");
    ByteReader l(loca);
    // loca has numGlyphs + 1 entries, the last marking the end of the final glyph; a short entry
    // 0x0010 becomes byte offset 32.
    FOffsets.resize(std::size_t(FNumGlyphs) + 1);
    for (auto& o : FOffsets) o = FLongOffsets ? l.u32() : std::uint32_t(l.u16()) * 2;
    if (l.failed()) throw ETrueTypeError("TrueType table \"loca\" is truncated");
    // Overlapping glyphs would let the rebuilt table grow past the original.
    for (std::size_t g = 0; g < FNumGlyphs; ++g)
      if (FOffsets[g] > FOffsets[g + 1]) throw ETrueTypeError("TrueType table \"loca\" is damaged");
  }

  std::uint16_t NumGlyphs() const { return FNumGlyphs; }
  bool LongOffsets() const { return FLongOffsets; }

  // g must be below NumGlyphs. The constructor only checks that offsets do not decrease, so the
  // end is checked against glyf here, per glyph. Equal offsets give an empty view, which is how an
  // empty glyph is stored.
  std::string_view Glyph(std::uint16_t g) const {
    const std::uint32_t start = FOffsets[g], end = FOffsets[g + 1];
    if (start > end || end > FGlyf.size())
      throw ETrueTypeError("TrueType glyph " + std::to_string(g) + " lies outside the glyph table");
    return FGlyf.substr(start, end - start);
  }

 private:
  std::string_view FGlyf;
  std::vector<std::uint32_t> FOffsets;
  std::uint16_t FNumGlyphs = 0;
  bool FLongOffsets = false;
};

// Component glyph indices of a composite glyph; none for a simple or empty one.
std::vector<std::uint16_t> componentsOf(std::string_view glyph, std::uint16_t id) {
  enum : std::uint16_t {
    ARG_1_AND_2_ARE_WORDS = 0x0001,
    WE_HAVE_A_SCALE = 0x0008,
    MORE_COMPONENTS = 0x0020,
    WE_HAVE_AN_X_AND_Y_SCALE = 0x0040,
    WE_HAVE_A_TWO_BY_TWO = 0x0080,
  };
  std::vector<std::uint16_t> out;
  ByteReader r(glyph);
  // A glyph under 10 bytes has no full header, and a non-negative numberOfContours means a simple
  // glyph; both yield no components.
  if (glyph.size() < 10 || r.i16() >= 0) return out;
  r.seek(10);
  std::uint16_t flags;
  // Each component record is flags, glyph index, two arguments of one or two words, then an
  // optional scale of one, two or four words; e.g. flags 0x0021 skip 4 argument bytes and go on to
  // another record.
  do {
    flags = r.u16();
    out.push_back(r.u16());
    r.skip((flags & ARG_1_AND_2_ARE_WORDS) ? 4 : 2);
    if (flags & WE_HAVE_A_SCALE) r.skip(2);
    else if (flags & WE_HAVE_AN_X_AND_Y_SCALE) r.skip(4);
    else if (flags & WE_HAVE_A_TWO_BY_TWO) r.skip(8);
    if (r.failed()) throw ETrueTypeError("TrueType composite glyph " + std::to_string(id) + " is truncated");
  } while (flags & MORE_COMPONENTS);
  return out;
}

std::vector<std::uint16_t> planGlyphs(const GlyphLocations& locations, std::span<const std::uint16_t> used) {
  const std::uint16_t count = locations.NumGlyphs();
  // mark ignores indices at or beyond count and any glyph already marked, so each glyph enters
  // pending at most once.
  std::vector<bool> marked(count, false);
  std::vector<std::uint16_t> pending;
  auto mark = [&](std::uint16_t g) {
    if (g < count && !marked[g]) {
      marked[g] = true;
      pending.push_back(g);
    }
  };
  if (count > 0) mark(0);
  for (std::uint16_t g : used) mark(g);
  // Each glyph is expanded once, so cyclic references in damaged fonts end too.
  while (!pending.empty()) {
    const std::uint16_t g = pending.back();
    pending.pop_back();
    for (std::uint16_t c : componentsOf(locations.Glyph(g), g)) mark(c);
  }
  // Scanning marked in index order yields the ascending plan that rebuildGlyphTables walks in step
  // with the glyph indices.
  std::vector<std::uint16_t> plan;
  for (std::uint32_t g = 0; g < count; ++g)
    if (marked[g]) plan.push_back(static_cast<std::uint16_t>(g));
  return plan;
}

struct NewTables {
  std::string glyf;
  std::string loca;
};

NewTables rebuildGlyphTables(const GlyphLocations& locations, const std::vector<std::uint16_t>& plan) {
  NewTables out;
  // One offset per glyph index plus the end; an unplanned glyph gets the same offset as the next
  // one and so has zero length.
  std::vector<std::uint32_t> offsets(std::size_t(locations.NumGlyphs()) + 1, 0);
  auto next = plan.begin();
  for (std::uint32_t g = 0; g < locations.NumGlyphs(); ++g) {
    offsets[g] = static_cast<std::uint32_t>(out.glyf.size());
    if (next != plan.end() && *next == g) {
      out.glyf += locations.Glyph(static_cast<std::uint16_t>(g));
      // Short offsets count words: keep every glyph at an even offset.
      if (!locations.LongOffsets() && out.glyf.size() % 2) out.glyf += '\0';
      ++next;
    }
  }
  offsets.back() = static_cast<std::uint32_t>(out.glyf.size());
  // Short entries store offset / 2, so a rebuilt glyf of 131072 bytes or more cannot be written:
  // 131072 / 2 exceeds 0xFFFF.
  for (std::uint32_t o : offsets) {
    if (locations.LongOffsets()) putU32(out.loca, o);
    else if (o / 2 > 0xFFFF) throw ETrueTypeError("TrueType glyph table too large for short offsets");
    else putU16(out.loca, static_cast<std::uint16_t>(o / 2));
  }
  return out;
}

}  // namespace

std::vector<std::uint16_t> PlanSubsetGlyphs(const TrueTypeCollection& file, const TrueTypeFont& font,
                                            std::span<const std::uint16_t> used) {
  return planGlyphs(GlyphLocations(file, font), used);
}

std::string WriteSubsetFont(const TrueTypeCollection& file, const TrueTypeFont& font,
                            std::span<const std::uint16_t> used) {
  const GlyphLocations locations(file, font);
  const NewTables rebuilt = rebuildGlyphTables(locations, planGlyphs(locations, used));

  struct Entry {
    TrueTypeTable table;
    std::string data;
  };
  std::vector<Entry> entries;
  for (const auto& t : font.Tables) {
    Entry e{t, {}};
    if (t.Tag == kGlyf) e.data = rebuilt.glyf;
    else if (t.Tag == kLoca) e.data = rebuilt.loca;
    else e.data = std::string(file.TableData(t));
    // The field is zeroed before the table checksum, so both head's sum and the whole-file sum
    // below are taken with it at zero.
    if (t.Tag == kHead && e.data.size() >= kHeadLength) setU32(e.data, kCheckSumAdjustment, 0);
    e.table.Length = static_cast<std::uint32_t>(e.data.size());
    e.table.CheckSum = TrueTypeCheckSum(e.data);
    entries.push_back(std::move(e));
  }
  if (entries.size() > 0xFFFF) throw ETrueTypeError("TrueType font format error");

  // Tables keep their order in the file; the directory lists them by tag.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.table.Offset < b.table.Offset; });
  const auto numTables = static_cast<std::uint16_t>(entries.size());
  // Data starts after the 12-byte offset table and 16 bytes per directory entry, each table on a
  // 4-byte boundary; e.g. with 10 tables the first starts at 172, and a 54-byte head then takes
  // 56.
  std::uint32_t offset = 12 + 16 * std::uint32_t(numTables);
  for (auto& e : entries) {
    e.table.Offset = offset;
    offset += (e.table.Length + 3) & ~3u;
  }
  std::vector<const Entry*> directory;
  for (const auto& e : entries) directory.push_back(&e);
  std::sort(directory.begin(), directory.end(),
            [](const Entry* a, const Entry* b) { return a->table.Tag < b->table.Tag; });

  std::string out;
  out.reserve(offset);
  // power is the largest power of two not above numTables; for 10 tables that is power 8, log2 3,
  // searchRange 128 and rangeShift 160 − 128 = 32.
  std::uint16_t power = 1, log2 = 0;
  while (power * 2 <= numTables) power *= 2, ++log2;
  putU32(out, font.Version);
  putU16(out, numTables);
  putU16(out, static_cast<std::uint16_t>(power * 16));
  putU16(out, log2);
  putU16(out, static_cast<std::uint16_t>(numTables * 16 - power * 16));
  for (const Entry* e : directory) {
    putU32(out, e->table.Tag);
    putU32(out, e->table.CheckSum);
    putU32(out, e->table.Offset);
    putU32(out, e->table.Length);
  }
  std::size_t headAt = 0;
  bool headSeen = false;
  for (const auto& e : entries) {
    // Only the first head long enough to hold checkSumAdjustment is remembered; its position in
    // out is where the adjustment goes.
    if (e.table.Tag == kHead && !headSeen && e.data.size() >= kHeadLength) headAt = out.size(), headSeen = true;
    out += e.data;
    out.append((4 - out.size() % 4) % 4, '\0');
  }
  // The field is still zero and 4-byte aligned, so adding the constant minus the current sum makes
  // the whole file sum to that constant.
  setU32(out, headAt + kCheckSumAdjustment, 0xB1B0AFBAu - TrueTypeCheckSum(out));
  return out;
}

std::string SubsetTrueTypeFont(std::string_view data, std::string_view family, bool bold, bool italic,
                               std::span<const std::uint16_t> used, const TrueTypeWarning& warning) {
  const TrueTypeCollection file(data, warning);
  return WriteSubsetFont(file, file.FindFont(family, bold, italic), used);
}

}  // namespace fr
