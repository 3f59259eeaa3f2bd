// Named appearance sets of a report: a memo whose Style names one takes its
// font, fill and frame.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "platform/font.h"
#include "report/appearance.h"
#include "report/text_codec.h"

namespace fr {

class TfrxReport;

class TfrxStyleItem : public TfrxPersistent {
  FR_DECLARE_CLASS();

 public:
  std::string Name;
  TFont Font;
  TfrxFrame Frame;
  TfrxFillHolder Fill;
  // Which parts a memo takes over.
  bool ApplyFont = true, ApplyFill = true, ApplyFrame = true;
  std::uint32_t Color() const { return Fill.Color(); }
  void SetColor(std::uint32_t c) { Fill.SetColor(c); }
};

class TfrxStyles : public TfrxOwnedCollection<TfrxStyleItem> {
 public:
  explicit TfrxStyles(TfrxReport* report = nullptr) : FReport(report) {}
  // The style sheet's own name (kept in its file).
  std::string Name;
  TfrxReport* Report() const { return FReport; }
  // The first item of that name, ASCII case ignored; nullptr when none.
  TfrxStyleItem* Find(std::string_view name) const;
  // Every memo of the report whose Style names an item takes that item again.
  void Apply();
  void GetList(TStrings& list) const;
  void Delete(int index) { TfrxOwnedCollection<TfrxStyleItem>::Delete(index); }
  // A style sheet on its own: an XML document whose root "TfrxStyles" holds
  // one "item" per style, in the attribute form of the report's styles.
  // Loading replaces the items; a malformed sheet raises
  // TfrxInvalidXMLException or EReportError and leaves them unchanged.
  void SaveToStream(std::ostream& stream) const;
  void LoadFromStream(std::istream& stream);
  void SaveToFile(const std::string& fileName) const;
  void LoadFromFile(const std::string& fileName);

 private:
  TfrxReport* FReport;
};

}  // namespace fr
