#include "report/report.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include "report/prepared_pages.h"
#include "base/xml_document.h"
#include "report/xml_serializer.h"
#include "report/engine.h"
#include "platform/temp_file.h"
#include "report/resources.h"
#include "script/interpreter.h"

namespace fr {

TfrxReport::TfrxReport() : DataSets(this), EnabledDataSets(this) { Clear(); }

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

void TfrxReport::Notification(TfrxComponent* removed) {
  if (removed == FDataSet) FDataSet = nullptr;
  // Compared as components: a data set is only that by the time it is told.
  DataSets.Forget(removed);
  EnabledDataSets.Forget(removed);
}

TfrxReport::Runtime& TfrxReport::Factories() {
  static Runtime runtime;
  return runtime;
}

TfsScript& TfrxReport::Script() {
  if (!FScript) FScript = std::make_unique<TfsScript>();
  return *FScript;
}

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

void TfrxReport::AddError(const std::string& message) {
  auto it = std::lower_bound(FErrors.begin(), FErrors.end(), message);
  if (it != FErrors.end() && *it == message) return;
  FErrors.insert(it, message);
}

void TfrxReport::Clear() {
  TfrxComponent::Clear();
  DataSets.Clear();
  EnabledDataSets.Clear();
  Variables.Clear();
  EngineOptions.Clear();
  PreviewOptions.Clear();
  PrintOptions.Clear();
  ReportOptions.Clear();
  SetReference(FDataSet, static_cast<TfrxDataSet*>(nullptr));
  FDataSetName.clear();
  DotMatrixReport = false;
  ParentReport.clear();
  ScriptLanguage = "PascalScript";
  ScriptText.Lines = {"begin", "", "end."};
  SysVariables.Lines = {"Date", "Time", "Page", "Page#", "TotalPages", "TotalPages#", "Line", "Line#", "CopyName#"};
  OnRunDialogs.clear();
  OnStartReport.clear();
  OnStopReport.clear();
}

std::string TfrxReport::GetDescription() const { return frxResources().Get("obReport"); }

void TfrxReport::SetDataSet(TfrxDataSet* ds) {
  SetReference(FDataSet, ds);
  if (ds) FDataSetName = ds->UserName();
}

std::string TfrxReport::DataSetName() const { return FDataSet ? FDataSet->UserName() : FDataSetName; }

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
  if (!c->FName.empty()) FNames.emplace(LowerAscii(c->FName), c);
  for (TfrxComponent* child : c->FObjects) IndexSubtree(child);
}

void TfrxReport::UnindexSubtree(TfrxComponent* c) {
  if (!c->FName.empty()) {
    auto range = FNames.equal_range(LowerAscii(c->FName));
    for (auto it = range.first; it != range.second; ++it)
      if (it->second == c) {
        FNames.erase(it);
        break;
      }
  }
  for (TfrxComponent* child : c->FObjects) UnindexSubtree(child);
}

void TfrxReport::IndexName(TfrxComponent* c, const std::string& oldName) {
  if (!oldName.empty()) {
    auto range = FNames.equal_range(LowerAscii(oldName));
    for (auto it = range.first; it != range.second; ++it)
      if (it->second == c) {
        FNames.erase(it);
        break;
      }
  }
  if (!c->FName.empty()) FNames.emplace(LowerAscii(c->FName), c);
}

TfrxComponent* TfrxReport::FindObjectFast(std::string_view name) const {
  auto key = LowerAscii(name);
  auto n = FNames.count(key);
  if (n == 0) return nullptr;
  if (n == 1) return FNames.find(key)->second;
  // Several holders of one name: the first in tree order wins.
  for (TfrxComponent* c : AllObjects())
    if (SameTextAscii(c->FName, name)) return c;
  return nullptr;
}

// ---------------------------------------------------------------- files

void TfrxReport::SaveToString(std::string& out) {
  std::ostringstream s;
  SaveToStream(s);
  out = s.str();
}

void TfrxReport::LoadFromString(std::string_view text) {
  std::istringstream s{std::string(text)};
  LoadFromStream(s);
}

bool TfrxReport::LoadFromFile(const std::string& fileName) {
  std::ifstream f(fileName, std::ios::binary);
  if (!f) {
    AddError("Cannot open file " + fileName);
    return false;
  }
  try {
    LoadFromStream(f);
  } catch (const std::exception& e) {
    AddError(e.what());
    return false;
  }
  return true;
}

void TfrxReport::SaveToFile(const std::string& fileName) {
  namespace fs = std::filesystem;
  std::string text;
  SaveToString(text);
  fs::path target(fileName);
  std::string temp;
  const int fd = OpenFileBeside(fileName, temp);
  if (fd < 0) throw EReportError("Cannot create file " + fileName);
  bool ok = true;
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  std::error_code ec;
  if (ok) fs::rename(temp, target, ec);
  if (!ok || ec) {
    std::remove(temp.c_str());
    throw EReportError("Cannot write file " + fileName);
  }
}

}  // namespace fr
