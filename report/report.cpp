/*
 * Implements the report's lifetime and storage. Construction resets it through Clear, and the
 * destructor takes down the engine, the prepared pages and the children while the tree is still
 * whole. The script, engine and prepared pages store are made on first use; the latter two come
 * from the factories in Factories(). A case-insensitive name index maps each lower-cased name to
 * its holders in the order they got it, so FindObjectFast needs no tree walk. Loading goes through
 * LoadDocument, which for an inherited template first loads the parent chain through LoadParent,
 * marks those objects as ancestors and records each parent's script, then reads the child's stored
 * differences on top.
 */
#include "report/report.h"

#include <algorithm>
#include <sstream>

#include "base/xml_document.h"
#include "report/engine.h"
#include "report/prepared_pages.h"
#include "report/resources.h"
#include "report/xml_serializer.h"
#include "script/interpreter.h"

namespace fr {

// Clear runs only after the data set lists and styles are built with this report as owner, so a
// new report starts in the same state as a cleared one.
TfrxReport::TfrxReport() : DataSets(this), EnabledDataSets(this), Styles(this) { Clear(); }

TfrxReport::~TfrxReport() {
  // The engine and the store refer to the tree; they go first.
  FEngine.reset();
  FPreviewPages.reset();
  // Children go while the report is still whole: they unregister from its index.
  while (!FObjects.empty()) delete FObjects.back();
  DataSets.Clear();
  EnabledDataSets.Clear();
  SetReference(FDataSet, static_cast<TfrxDataSet*>(nullptr));
}

// Clears the main data set and drops the departing component from both lists, so none keeps a
// pointer to it.
void TfrxReport::Notification(TfrxComponent* removed) {
  if (removed == FDataSet) FDataSet = nullptr;
  // Compared as components: a data set is only that by the time it is told.
  DataSets.Forget(removed);
  EnabledDataSets.Forget(removed);
}

// One set of factories shared by every report; the function-local static exists before the first
// report asks for it.
TfrxReport::Runtime& TfrxReport::Factories() {
  static Runtime runtime;
  return runtime;
}

TfsScript& TfrxReport::Script() {
  if (!FScript) FScript = std::make_unique<TfsScript>();
  return *FScript;
}

// Made on first use. Without a factory it throws and leaves FEngine empty, so a call after the
// factory is installed still succeeds.
TfrxCustomEngine& TfrxReport::Engine() {
  if (!FEngine) {
    if (!Factories().NewEngine) throw EReportError("The band engine is not installed");
    FEngine = Factories().NewEngine(*this);
  }
  return *FEngine;
}

TfrxCustomPreviewPages& TfrxReport::PreviewPages() {
  if (!FPreviewPages) {
    if (!Factories().NewPreviewPages) throw EReportError("The prepared pages store is not installed");
    FPreviewPages = Factories().NewPreviewPages(*this);
  }
  return *FPreviewPages;
}

// Every progress hook and the message pump are skipped with EnableThreadSafe, so the application's
// handlers are not called from a thread-safe run.
void TfrxReport::DoProgressStart(int progress) {
  if (EngineOptions.EnableThreadSafe) return;
  if (OnProgressStart) OnProgressStart(*this, progress);
  ProcessMessages();
}

void TfrxReport::DoProgress(int progress) {
  if (EngineOptions.EnableThreadSafe) return;
  if (OnProgress) OnProgress(*this, progress);
  ProcessMessages();
}

void TfrxReport::DoProgressStop() {
  if (EngineOptions.EnableThreadSafe) return;
  if (OnProgressStop) OnProgressStop(*this, 0);
  ProcessMessages();
}

void TfrxReport::ProcessMessages() {
  if (!EngineOptions.EnableThreadSafe && OnProcessMessages) OnProcessMessages();
}

bool TfrxCustomEngine::DoublePass() const { return FReport.EngineOptions.DoublePass; }

void TfrxCustomEngine::StopReport() { FReport.Terminated = true; }

// The sorted copy is rebuilt only after an Add inserted a new text. Example: adding "b", "a", "b"
// gives {"a", "b"}; the third Add inserts nothing and changes nothing.
const std::vector<std::string>& TfrxMessageList::Items() const {
  if (!FValid) {
    FList.assign(FSet.begin(), FSet.end());
    FValid = true;
  }
  return FList;
}

void TfrxReport::Clear() {
  TfrxComponent::Clear();
  DataSets.Clear();
  EnabledDataSets.Clear();
  Variables.Clear();
  Styles.Clear();
  Styles.Name.clear();
  // EngineOptions.Clear resets only ConvertNulls, IgnoreDevByZero and DoublePass; the other engine
  // options keep their values.
  EngineOptions.Clear();
  PreviewOptions.Clear();
  PrintOptions.Clear();
  ReportOptions.Clear();
  SetReference(FDataSet, static_cast<TfrxDataSet*>(nullptr));
  FDataSetName.clear();
  DotMatrixReport = false;
  ParentReport.clear();
  // LoadDocument copies the ancestor scripts before calling Clear, so a load without a parent can
  // put them back.
  FAncestorScripts.clear();
  ScriptLanguage = "PascalScript";
  ScriptText.Lines = {"begin", "", "end."};
  SysVariables.Lines = {"Date", "Time", "Page", "Page#", "TotalPages", "TotalPages#", "Line", "Line#", "CopyName#"};
  OnRunDialogs.clear();
  OnStartReport.clear();
  OnStopReport.clear();
}

std::string TfrxReport::GetDescription() const { return frxResources().Get("obReport"); }

// The name is remembered only for a non-null data set; passing null keeps the old FDataSetName,
// which DataSetName() then returns.
void TfrxReport::SetDataSet(TfrxDataSet* ds) {
  SetReference(FDataSet, ds);
  if (ds) FDataSetName = ds->UserName();
}

std::string TfrxReport::DataSetName() const { return FDataSet ? FDataSet->UserName() : FDataSetName; }

// An unknown name is kept as text and leaves the current reference as it was.
void TfrxReport::SetDataSetName(const std::string& name) {
  FDataSetName = name;
  if (name.empty()) {
    SetReference(FDataSet, static_cast<TfrxDataSet*>(nullptr));
    return;
  }
  if (TfrxDataSet* ds = LookupDataSet(*this, name)) SetReference(FDataSet, ds);
}

TfrxDataSet* TfrxReport::GetDataset(std::string_view alias) const { return DataSets.Find(alias); }

// ---------------------------------------------------------------- name index

void TfrxReport::IndexSubtree(TfrxComponent* c) {
  if (!c->FName.empty()) FNames[LowerAscii(c->FName)].push_back(c);
  for (TfrxComponent* child : c->FObjects) IndexSubtree(child);
}

// Removes only this holder. The key goes with its last holder, so FindObjectFast never meets an
// empty list.
void TfrxReport::Unindex(TfrxComponent* c, const std::string& name) {
  auto it = FNames.find(LowerAscii(name));
  if (it == FNames.end()) return;
  auto& holders = it->second;
  // The latest holder is the likeliest to go (trees are freed from the back).
  for (auto h = holders.rbegin(); h != holders.rend(); ++h)
    if (*h == c) {
      // std::next(h).base() is the forward iterator of the element h points at.
      holders.erase(std::next(h).base());
      break;
    }
  if (holders.empty()) FNames.erase(it);
}

void TfrxReport::UnindexSubtree(TfrxComponent* c) {
  if (!c->FName.empty()) Unindex(c, c->FName);
  for (TfrxComponent* child : c->FObjects) UnindexSubtree(child);
}

// On a rename, the object goes to the back of its new name's holders, so it ranks after objects
// that held that name earlier.
void TfrxReport::IndexName(TfrxComponent* c, const std::string& oldName) {
  if (!oldName.empty()) Unindex(c, oldName);
  if (!c->FName.empty()) FNames[LowerAscii(c->FName)].push_back(c);
}

TfrxComponent* TfrxReport::FindObjectFast(std::string_view name) const {
  auto it = FNames.find(LowerAscii(name));
  // Several holders of one name (a damaged template): the one that got the
  // name first, which for a template read from a file is the first in it.
  return it == FNames.end() ? nullptr : it->second.front();
}

// ---------------------------------------------------------------- files

void TfrxReport::SaveToStream(std::ostream& stream, bool saveChildren, bool saveDefaultValues) {
  // With WriteAllValues set, properties that hold their defaults are written as well.
  TfrxXMLDocument doc;
  TfrxXMLSerializer s(this);
  s.WriteAllValues = saveDefaultValues;
  s.OnSaveCustomData = OnSaveCustomData;
  s.SaveTree(*this, saveChildren, doc);
  doc.SaveToStream(stream);
}

void TfrxReport::LoadFromStream(std::istream& stream) {
  TfrxXMLDocument doc;
  doc.LoadFromStream(stream);
  LoadDocument(doc, true);
}

namespace {

// Inherited reports name their parents; a chain longer than this is a loop.
constexpr int kMaxInheritance = 16;

// Counts nested LoadParent calls and undoes its count on every exit, including a throw.
struct Depth {
  int& d;
  explicit Depth(int& v) : d(v) { ++d; }
  ~Depth() { --d; }
};

}  // namespace

void TfrxReport::LoadDocument(TfrxXMLDocument& doc, bool withParent) {
  // Whatever an earlier template left goes, ancestors included.
  for (TfrxComponent* c : AllObjects()) c->IsAncestor = false;
  const std::vector<AncestorScript> ancestors = FAncestorScripts;
  Clear();
  const std::string parent = doc.Root().Prop("ParentReport");
  // The parent's objects fill the tree first, and every one of them is marked as an ancestor. A
  // nested load pushes the grandparent's script before this push, so the scripts end up farthest
  // first.
  if (withParent && !parent.empty()) {
    LoadParent(parent);
    for (TfrxComponent* c : AllObjects()) c->IsAncestor = true;
    FAncestorScripts.push_back({ScriptText, ScriptLanguage});
  } else if (!withParent) {
    FAncestorScripts = ancestors;
  }
  TfrxXMLSerializer s(this);
  s.LegacyEncoding = doc.LegacyEncoding;
  s.OnGetCustomData = OnGetCustomData;
  s.LoadTree(*this, doc.Root());
  for (const auto& e : s.Errors) AddError(e);
  // Walks from the back and deletes a later item that names the same source as an earlier one (the
  // same object, or the same name ignoring ASCII case when unbound). Deleting index i leaves the
  // lower indexes in place, so the first listing survives. Example: items A, B, a become A, B.
  if (!parent.empty()) {
    // The child lists again the data sources its parent listed.
    for (int i = DataSets.Count() - 1; i > 0; --i) {
      TfrxDataSetItem* item = DataSets.At(i);
      for (int j = 0; j < i; ++j) {
        TfrxDataSetItem* earlier = DataSets.At(j);
        if (item->DataSet() ? item->DataSet() == earlier->DataSet()
                            : SameTextAscii(item->DataSetName(), earlier->DataSetName())) {
          DataSets.Delete(i);
          break;
        }
      }
    }
  }
}

void TfrxReport::LoadParent(const std::string& templateName) {
  Depth depth(FLoadDepth);
  // Depth has already counted this call, so a chain of 16 parents loads and the 17th throws.
  if (FLoadDepth > kMaxInheritance)
    throw EReportError("Cannot load parent report " + templateName + ": the chain of parent reports does not end");
  const std::string childFile = FFileName;
  // The child's file name is put back on every exit, including a throw or the OnLoadTemplate path.
  struct Restore {
    TfrxReport& r;
    std::string file;
    ~Restore() { r.FFileName = file; }
  } restore{*this, childFile};
  // An installed hook takes over completely: no path is resolved and no file access is checked.
  if (OnLoadTemplate) {
    OnLoadTemplate(*this, templateName);
    return;
  }
  const std::string path = ResolveTemplatePath(*this, templateName);
  // A template whose scripts may read only its own folder takes its parent from there too.
  if (ScriptFileAccess != sfaFull) CheckScriptFileAccess(this, templateName, false);
  std::istringstream text(ReadWholeFile(path));
  TfrxXMLDocument doc;
  doc.LoadFromStream(text);
  // The parent's own parent is found beside the parent.
  FFileName = path;
  LoadDocument(doc, true);
}

void TfrxReport::SaveToString(std::string& out) {
  std::ostringstream s;
  SaveToStream(s);
  out = s.str();
}

void TfrxReport::LoadFromString(std::string_view text) {
  std::istringstream s{std::string(text)};
  LoadFromStream(s);
}

// Read and parse failures both become an error line and false. FFileName is set before parsing, so
// a parent template is resolved from this file's folder; it stays set even when parsing fails.
bool TfrxReport::LoadFromFile(const std::string& fileName) {
  std::string text;
  try {
    text = ReadWholeFile(fileName);
  } catch (const std::exception& e) {
    AddError(e.what());
    return false;
  }
  FFileName = fileName;
  try {
    LoadFromString(text);
  } catch (const std::exception& e) {
    AddError(e.what());
    return false;
  }
  return true;
}

// FFileName changes only after WriteWholeFile has returned.
void TfrxReport::SaveToFile(const std::string& fileName) {
  std::string text;
  SaveToString(text);
  WriteWholeFile(fileName, text);
  FFileName = fileName;
}

}  // namespace fr
