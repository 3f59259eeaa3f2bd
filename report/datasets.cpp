/*
 * Keeps a mutex-guarded, process-wide list in which each data set registers on construction and
 * leaves on destruction. A report can look data sets up in that global list or in its own
 * EnabledDataSets. Each report item links to a data set through a free notification held for the
 * report, so the report is told when the data set is destroyed. The base data set moves a record
 * counter, optionally bounded by a count, and calls event hooks at each step. User data sets take
 * their values from handlers, and variable collections map names to values.
 */
#include "report/datasets.h"

#include <algorithm>

#include "report/report.h"
#include "report/resources.h"

namespace fr {

// ---------------------------------------------------------------- process-wide list

void TfrxDataSetList::Add(TfrxDataSet* ds) {
  std::lock_guard<std::mutex> g(FLock);
  FList.push_back(ds);
}

void TfrxDataSetList::Remove(TfrxDataSet* ds) {
  std::lock_guard<std::mutex> g(FLock);
  std::erase(FList, ds);
}

// Data sets owned by another report are skipped, while those outside any report are visible to
// all. The first match in registration order wins, compared with SameTextLocale.
TfrxDataSet* TfrxDataSetList::FindByUserName(std::string_view name, const TfrxReport* report) const {
  std::lock_guard<std::mutex> g(FLock);
  for (TfrxDataSet* ds : FList) {
    TfrxReport* owner = ds->Report();
    if (owner && owner != report) continue;
    if (SameTextLocale(ds->UserName(), name)) return ds;
  }
  return nullptr;
}

TfrxDataSet* TfrxDataSetList::FindByName(std::string_view name) const {
  std::lock_guard<std::mutex> g(FLock);
  for (TfrxDataSet* ds : FList)
    if (!ds->Name().empty() && SameTextAscii(ds->Name(), name)) return ds;
  return nullptr;
}

int TfrxDataSetList::Count() const {
  std::lock_guard<std::mutex> g(FLock);
  return static_cast<int>(FList.size());
}

TfrxDataSetList& frxDataSetList() {
  // A function-local static, so it is created once, on first use.
  static TfrxDataSetList list;
  return list;
}

TfrxDataSet* LookupDataSet(const TfrxComponent& owner, std::string_view name) {
  TfrxReport* report = owner.Report();
  // The whole global list is searched when there is no report or the report enables
  // UseGlobalDataSetList; otherwise only the report's own EnabledDataSets is searched.
  if (!report || report->EngineOptions.UseGlobalDataSetList) return frxDataSetList().FindByUserName(name, report);
  return report->EnabledDataSets.Find(name);
}

// ---------------------------------------------------------------- data set

TfrxDataSet::TfrxDataSet() { frxDataSetList().Add(this); }

TfrxDataSet::~TfrxDataSet() { frxDataSetList().Remove(this); }

void TfrxDataSet::SetUserName(const std::string& name) {
  // An empty or all-space name is refused; an accepted name is stored as given, leading spaces
  // included.
  auto first = name.find_first_not_of(' ');
  if (first == std::string::npos) throw EReportError(frxResources().Get("prInvProp"));
  FUserName = name;
}

void TfrxDataSet::SetName(const std::string& name) {
  std::string old = FName;
  TfrxDialogComponent::SetName(name);
  // The user name follows the component name while it was empty or equal to the old name:
  // "DS1"/"DS1" renamed to "Orders" gives "Orders"/"Orders", but a user name of "Customers" stays.
  if (FUserName.empty() || FUserName == old) FUserName = FName;
}

std::string TfrxDataSet::DisplayText(const std::string&) { return {}; }
int TfrxDataSet::DisplayWidth(const std::string&) { return 10; }
int TfrxDataSet::FieldType(const std::string&) { return fftNumeric; }
Variant TfrxDataSet::Value(const std::string&) { return Variant::Null(); }

void TfrxDataSet::Open() {
  if (OnOpen) OnOpen(*this);
}

void TfrxDataSet::Close() {
  if (OnClose) OnClose(*this);
}

void TfrxDataSet::First() {
  // The counter and end flag are reset before OnFirst, so the handler sees the first-record state.
  RecNo = 0;
  FEof = false;
  if (OnFirst) OnFirst(*this);
}

void TfrxDataSet::Next() {
  FEof = false;
  ++RecNo;
  // With RangeEndCount 3 and RecNo 2, the counter becomes 3 and is pulled back to 2 with FEof set,
  // and OnNext does not run.
  if (RangeEnd == reCount && RecNo >= RangeEndCount) {
    RecNo = RangeEndCount - 1;
    FEof = true;
    return;
  }
  if (OnNext) OnNext(*this);
}

void TfrxDataSet::Prior() {
  --RecNo;
  if (OnPrior) OnPrior(*this);
}

bool TfrxDataSet::Eof() {
  // Outside reCount the computed value is always false; OnCheckEOF is then given that value.
  bool r = RangeEnd == reCount && (RecNo >= RangeEndCount || FEof);
  if (OnCheckEOF) OnCheckEOF(*this, r);
  return r;
}

int TfrxDataSet::FieldsCount() { return 0; }
bool TfrxDataSet::IsBlobField(const std::string&) { return false; }

int TfrxDataSet::RecordCount() {
  // A count is known only for the rbFirst and reCount range; otherwise it is 0.
  return RangeBegin == rbFirst && RangeEnd == reCount ? RangeEndCount : 0;
}

void TfrxDataSet::AssignBlobTo(const std::string&, std::string&) {}

void TfrxDataSet::GetFieldList(TStrings& list) { list.Clear(); }

bool TfrxDataSet::HasField(const std::string& field) {
  // Builds the full field list on every call and compares names with SameTextLocale.
  TStrings list;
  GetFieldList(list);
  for (const auto& f : list.Lines)
    if (SameTextLocale(f, field)) return true;
  return false;
}

std::string TfrxUserDataSet::DisplayText(const std::string& field) {
  std::string r;
  // When both handlers are set, both run and the newer one's text wins; with neither set, the
  // result is empty.
  if (OnGetValue) {
    Variant v = Variant::Null();
    OnGetValue(field, v);
    r = v.toString();
  }
  if (OnNewGetValue) {
    Variant v = Variant::Null();
    OnNewGetValue(*this, field, v);
    r = v.toString();
  }
  return r;
}

Variant TfrxUserDataSet::Value(const std::string& field) {
  Variant v = Variant::Null();
  if (OnGetValue) OnGetValue(field, v);
  // Both handlers write the same v, so OnNewGetValue sees what OnGetValue produced and may replace
  // it.
  if (OnNewGetValue) OnNewGetValue(*this, field, v);
  return v;
}

// ---------------------------------------------------------------- report's list

void TfrxDataSetItem::SetDataSet(TfrxDataSet* ds) {
  if (ds == FDataSet) return;
  // The report, not the item, is registered as the holder, so the report is notified when the data
  // set is freed; an item without a Report keeps only a plain pointer.
  if (Report) {
    if (FDataSet) FDataSet->RemoveFreeNotify(Report);
    if (ds) ds->AddFreeNotify(Report);
  }
  FDataSet = ds;
  FDataSetName = ds ? ds->UserName() : std::string();
}

// While linked, the live user name is returned; otherwise the stored name is returned.
std::string TfrxDataSetItem::DataSetName() const { return FDataSet ? FDataSet->UserName() : FDataSetName; }

void TfrxDataSetItem::SetDataSetName(const std::string& name) {
  FDataSetName = name;
  if (name.empty()) {
    SetDataSet(nullptr);
    return;
  }
  // A name that matches nothing is still kept: SetDataSet(nullptr) clears FDataSetName, so it is
  // set again afterwards.
  TfrxDataSet* ds = Report ? LookupDataSet(*Report, name) : frxDataSetList().FindByUserName(name, nullptr);
  if (ds) {
    SetDataSet(ds);
  } else if (FDataSet) {
    // Keep the name the template asks for even when its source is missing.
    SetDataSet(nullptr);
    FDataSetName = name;
  }
}

TfrxDataSetItem* TfrxReportDataSets::Add() {
  TfrxDataSetItem* item = TfrxOwnedCollection<TfrxDataSetItem>::Add();
  // Report is set before any SetDataSet call, so the free notification is registered from the
  // first link.
  item->Report = FReport;
  return item;
}

void TfrxReportDataSets::Add(TfrxDataSet* ds) { Add()->SetDataSet(ds); }

TfrxDataSet* TfrxReportDataSets::Find(std::string_view userName) const {
  for (const auto& it : FItems)
    if (it->DataSet() && SameTextLocale(it->DataSet()->UserName(), userName)) return it->DataSet();
  return nullptr;
}

TfrxDataSetItem* TfrxReportDataSets::Find(const TfrxDataSet* ds) const {
  for (const auto& it : FItems)
    if (it->DataSet() == ds) return it.get();
  return nullptr;
}

void TfrxReportDataSets::Initialize() {
  for (const auto& it : FItems)
    if (TfrxDataSet* ds = it->DataSet()) {
      if (FReport && FReport->OnBeforeConnect) {
        bool connected = true;
        FReport->OnBeforeConnect(*ds, connected);
        // The handler can refuse a connection, which stops the loop; items before it have already
        // been initialized.
        if (!connected) throw EReportError("The data source \"" + ds->UserName() + "\" could not be connected");
      }
      ds->ReportRef = FReport;
      ds->Initialize();
    }
}

void TfrxReportDataSets::Finalize() {
  // A handler may drop items; the list it walks is the one the run used.
  std::vector<TfrxDataSet*> sources;
  for (const auto& it : FItems)
    if (it->DataSet()) sources.push_back(it->DataSet());
  // Every data set is finalized before any OnAfterDisconnect runs.
  for (TfrxDataSet* ds : sources) ds->Finalize();
  if (FReport && FReport->OnAfterDisconnect)
    for (TfrxDataSet* ds : sources) FReport->OnAfterDisconnect(*ds);
}

void TfrxReportDataSets::Delete(int index) {
  // Out-of-range indexes are ignored; unlinking before deletion drops the report's free
  // notification.
  if (index < 0 || index >= Count()) return;
  At(index)->SetDataSet(nullptr);
  TfrxOwnedCollection<TfrxDataSetItem>::Delete(index);
}

void TfrxReportDataSets::Forget(const TfrxComponent* ds) {
  // Removes every item pointing at ds without SetDataSet, so no RemoveFreeNotify is called on it.
  std::erase_if(FItems, [ds](const std::unique_ptr<TfrxDataSetItem>& it) {
    return it->FDataSet && static_cast<const TfrxComponent*>(it->FDataSet) == ds;
  });
}

void TfrxReportDataSets::Clear() {
  // Unlinks each item first so the report's free notifications are removed before the items are
  // freed.
  for (const auto& it : FItems) it->SetDataSet(nullptr);
  FItems.clear();
}

// ---------------------------------------------------------------- variables

TfrxVariable* TfrxVariables::Add() {
  TfrxVariable* v = TfrxOwnedCollection<TfrxVariable>::Add();
  // A name unique within the collection, for matching items of an inherited report.
  for (int n = 1;; ++n) {
    std::string name = "TfrxVariable" + std::to_string(n);
    if (!FindInherited(name)) {
      v->InheritedName = name;
      break;
    }
  }
  return v;
}

int TfrxVariables::IndexOf(std::string_view name) const {
  // The first match by SameTextLocale wins; -1 means the name is absent.
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (SameTextLocale(FItems[i]->Name, name)) return static_cast<int>(i);
  return -1;
}

TfrxVariable* TfrxVariables::Find(std::string_view name) const {
  int i = IndexOf(name);
  return i < 0 ? nullptr : FItems[static_cast<std::size_t>(i)].get();
}

TfrxVariable* TfrxVariables::FindInherited(std::string_view inheritedName) const {
  for (const auto& it : FItems)
    if (it->InheritedName == inheritedName) return it.get();
  return nullptr;
}

Variant TfrxVariables::Get(std::string_view name) const {
  TfrxVariable* v = Find(name);
  // A missing variable reads as Null.
  return v ? v->Value : Variant::Null();
}

void TfrxVariables::Set(std::string_view name, const Variant& value) {
  TfrxVariable* v = Find(name);
  // An unknown name creates a variable, which also receives an InheritedName through Add.
  if (!v) {
    v = Add();
    v->Name = std::string(name);
  }
  v->Value = value;
}

TfrxVariables& frxGlobalVariables() {
  // Process-wide, created on first use.
  static TfrxVariables vars;
  return vars;
}

}  // namespace fr
