/*
 * Finds, applies, lists and streams a report's style items. Find compares names with ASCII case
 * ignored and returns the first match. Apply walks all objects of the report and re-applies the
 * matching style to each memo that names one. Saving writes one XML "item" per style under a
 * "TfrxStyles" root. Loading parses into a scratch collection and takes its items only when no
 * serializer error came up, so a failed load keeps the current styles; the file forms wrap the
 * stream forms around a whole-file read or write.
 */
#include "report/styles.h"

#include <sstream>

#include "base/xml_document.h"
#include "report/file_access.h"
#include "report/report.h"
#include "report/xml_serializer.h"

namespace fr {

TfrxStyleItem* TfrxStyles::Find(std::string_view name) const {
  for (const auto& item : FItems)
    if (SameTextAscii(item->Name, name)) return item.get();
  return nullptr;
}

void TfrxStyles::Apply() {
  // Styles with no report have no memos to reach, so Apply does nothing.
  if (!FReport) return;
  for (TfrxComponent* c : FReport->AllObjects())
    if (auto* memo = dynamic_cast<TfrxCustomMemoView*>(c); memo && !memo->Style().empty())
      if (TfrxStyleItem* item = Find(memo->Style())) memo->ApplyStyle(*item);
}

void TfrxStyles::GetList(TStrings& list) const {
  list.Clear();
  for (const auto& item : FItems) list.Add(item->Name);
}

void TfrxStyles::SaveToStream(std::ostream& stream) const {
  TfrxXMLDocument doc;
  doc.Indented = true;
  TfrxXMLItem& root = doc.Root();
  root.Name = "TfrxStyles";
  // The root's Text holds its attributes in raw form, so the sheet's name is escaped before it
  // goes in; Prop("Name") reads it back on load.
  root.Text = " Name=\"" + EscapeText(Name) + "\"";
  TfrxXMLSerializer s;
  for (const auto& item : FItems) root.Add("item").Text = s.PropertiesToText(objRef(item.get()));
  doc.SaveToStream(stream);
}

void TfrxStyles::LoadFromStream(std::istream& stream) {
  TfrxXMLDocument doc;
  doc.LoadFromStream(stream);
  TfrxXMLItem& root = doc.Root();
  if (!SameTextAscii(root.Name, "TfrxStyles")) throw EReportError("Not a style sheet: the document's root is \"" + root.Name + "\"");
  // Read into a scratch list first, so a failure leaves the styles as they were.
  TfrxStyles loaded(FReport);
  TfrxXMLSerializer s;
  // Item texts are decoded with the same legacy-encoding flag the document found while parsing.
  s.LegacyEncoding = doc.LegacyEncoding;
  // Each item element adds one new style to the scratch list, in document order.
  for (int i = 0; i < root.Count(); ++i) s.LoadObjectText(objRef(loaded.Add()), root.Items(i).Text);
  // Only the first serializer error is reported; the scratch list and its items are dropped with
  // it.
  if (!s.Errors.empty()) throw EReportError("Style sheet: " + s.Errors.front());
  Name = root.Prop("Name");
  FItems = std::move(loaded.FItems);
}

void TfrxStyles::SaveToFile(const std::string& fileName) const {
  std::ostringstream s;
  SaveToStream(s);
  WriteWholeFile(fileName, s.str());
}

void TfrxStyles::LoadFromFile(const std::string& fileName) {
  std::istringstream s(ReadWholeFile(fileName));
  LoadFromStream(s);
}

}  // namespace fr
