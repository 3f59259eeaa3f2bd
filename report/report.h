// The report: root of the component tree, with its data sets, variables,
// script text, options and error list.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "report/bands.h"
#include "report/component.h"
#include "report/datasets.h"
#include "report/file_access.h"
#include "report/page.h"
#include "report/styles.h"
#include "report/views.h"

namespace fr {

class TfsScript;
class TfrxCustomEngine;
class TfrxCustomPreviewPages;
class TfrxCustomExportFilter;
class TfrxXMLDocument;
class TfrxXMLItem;

enum TfrxSilentMode : int { simMessageBoxes, simSilent, simReThrow };
enum TfrxPrintPages : int { ppAll, ppOdd, ppEven };
enum TfrxZoomMode : int { zmDefault, zmWholePage, zmPageWidth, zmManyPages };

class TfrxEngineOptions : public TfrxPersistent {
  FR_DECLARE_CLASS();

 public:
  bool ConvertNulls = true, DoublePass = false;
  int MaxMemSize = 10;
  bool PrintIfEmpty = true;
  int NewSilentMode = simMessageBoxes;
  bool SilentMode() const { return NewSilentMode == simSilent; }
  void SetSilentMode(bool v) { NewSilentMode = v ? simSilent : simMessageBoxes; }
  std::string TempDir;
  bool UseFileCache = false, IgnoreDevByZero = false;
  bool DestroyForms = true, UseGlobalDataSetList = true, EnableThreadSafe = false;
  void Clear() {
    ConvertNulls = true;
    IgnoreDevByZero = false;
    DoublePass = false;
  }
};

class TfrxReportOptions : public TfrxPersistent {
  FR_DECLARE_CLASS();

 public:
  std::string Author;
  bool Compressed = false;
  std::string ConnectionName;
  double CreateDate = 0, LastChange = 0;
  TStrings Description;
  std::string InitString, Name, Password;
  std::string Picture;
  std::string VersionBuild, VersionMajor, VersionMinor, VersionRelease;
  void Clear() { *this = TfrxReportOptions(); }
};

// Preview and printing belong to other parts of the product; the report keeps
// their stored settings so templates round-trip.
class TfrxPrintOptions : public TfrxPersistent {
  FR_DECLARE_CLASS();

 public:
  int Copies = 1;
  bool Collate = true;
  std::string PageNumbers;
  std::string Printer = "Default";
  int PrintOnSheet = 0;
  int PrintPages = ppAll;
  bool Reverse = false, ShowDialog = true;
  void Clear() { *this = TfrxPrintOptions(); }
};

class TfrxPreviewOptions : public TfrxPersistent {
  FR_DECLARE_CLASS();

 public:
  bool AllowEdit = true;
  int Buttons = 0x1FFF;
  bool DoubleBuffered = true, Maximized = true, MDIChild = false, Modal = true;
  bool OutlineExpand = true, OutlineVisible = false;
  int OutlineWidth = 120;
  int PagesInCache = 50;
  bool ShowCaptions = false, ThumbnailVisible = false;
  double Zoom = 1;
  int ZoomMode = zmDefault;
  void Clear() { *this = TfrxPreviewOptions(); }
};

// Messages kept sorted, each text once; adding costs a logarithmic step, so
// a template with many problems still loads and prepares in good time.
class TfrxMessageList {
 public:
  void Add(const std::string& message) {
    if (FSet.insert(message).second) FValid = false;
  }
  void Clear() {
    FSet.clear();
    FList.clear();
    FValid = true;
  }
  bool Empty() const { return FSet.empty(); }
  const std::vector<std::string>& Items() const;

 private:
  std::set<std::string> FSet;
  mutable std::vector<std::string> FList;
  mutable bool FValid = true;
};

class TfrxReport : public TfrxComponent {
  FR_DECLARE_CLASS();

 public:
  TfrxReport();
  ~TfrxReport() override;

  std::string Version = "5.2.3";
  std::string ParentReport;
  TfrxDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TfrxDataSet* ds);
  std::string DataSetName() const;
  void SetDataSetName(const std::string& name);
  bool DotMatrixReport = false;
  TfrxEngineOptions EngineOptions;
  std::string IniFile;
  bool OldStyleProgress = false;
  TfrxPreviewOptions PreviewOptions;
  TfrxPrintOptions PrintOptions;
  TfrxReportOptions ReportOptions;
  std::string ScriptLanguage = "PascalScript";
  TStrings ScriptText;
  bool ShowProgress = true, StoreInDFM = true;
  std::string OnStartReport, OnStopReport, OnRunDialogs;

  TfrxReportDataSets DataSets;
  TfrxReportDataSets EnabledDataSets;  // the lookup list
  TfrxVariables Variables;
  TfrxStyles Styles;
  // Messages collected while loading and preparing: sorted, no duplicates.
  const std::vector<std::string>& Errors() const { return FErrors.Items(); }
  void AddError(const std::string& message) { FErrors.Add(message); }
  void ClearErrors() { FErrors.Clear(); }
  // What the last Prepare left out without failing (a dialog page it could
  // not show): sorted, no duplicates.
  const std::vector<std::string>& Warnings() const { return FWarnings.Items(); }
  void AddWarning(const std::string& message) { FWarnings.Add(message); }
  TStrings SysVariables;
  bool Terminated = false;
  // What the template's scripts may do with files (TfrxScriptFileAccess).
  int ScriptFileAccess = sfaFull;
  // The file the template was last read from or written to; relative names
  // in the template (its parent report, files its scripts open) start from
  // its folder. Empty for a template read from text.
  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& fileName) { FFileName = fileName; }
  // While preparing, or while one of its scripts runs: operations that would
  // free the tree under the running code are refused then.
  bool IsBusy() const { return FBusy > 0; }

  // Application hooks of the value request (the script engine's side comes later).
  std::function<void(const std::string& name, Variant& value)> OnGetValue;
  std::function<void(TfrxReport& sender, const std::string& name, Variant& value)> OnNewGetValue;

  // Host events (the application's own handlers, not script procedures).
  std::function<void(TfrxReport&)> OnBeginDoc, OnEndDoc, OnAfterScriptCompile;
  std::function<void(TfrxReportComponent&)> OnBeforePrint, OnAfterPrint;
  std::function<void(TfrxReportPage&)> OnManualBuild;
  // Host functions for scripts and expressions: AddFunction declares one
  // ("function Twice(X: Integer): Integer"); a call lands in OnUserFunction
  // with the name in capitals and the arguments, whose changes come back to
  // var parameters. A call with no handler is a script error.
  void AddFunction(const std::string& syntax, const std::string& category = "ctOther",
                   const std::string& description = "");
  struct UserFunctionInfo {
    std::string Syntax, Category, Description;
  };
  const std::vector<UserFunctionInfo>& UserFunctions() const { return FUserFunctions; }
  std::function<Variant(const std::string& methodName, std::vector<Variant>& params)> OnUserFunction;
  // Loads the parent template of an inherited report into `report` (the one
  // being loaded); without it the parent is read from its file, relative to
  // the child's folder.
  std::function<void(TfrxReport& report, const std::string& templateName)> OnLoadTemplate;
  // Loads the template of a detail report (LoadDetailTemplate) into `detail`.
  std::function<void(TfrxReport& detail, const std::string& templateName, const TfrxHyperlink& link)>
      OnLoadDetailTemplate;
  // The application's own data in the stored template: the "FrxCustomData"
  // element, read and written with the template.
  std::function<void(TfrxXMLItem& item)> OnGetCustomData, OnSaveCustomData;
  // Around a run's use of each data source: before it is opened (clearing
  // `connected` makes preparing fail with an error naming the source) and
  // after it was closed.
  std::function<void(TfrxDataSet& dataSet, bool& connected)> OnBeforeConnect;
  std::function<void(TfrxDataSet& dataSet)> OnAfterDisconnect;
  // Progress of preparing and exporting (page numbers); OnProcessMessages is
  // where the platform would process pending window events, so that the
  // application keeps its window alive. Skipped with EnableThreadSafe.
  std::function<void(TfrxReport&, int progress)> OnProgressStart, OnProgress, OnProgressStop;
  std::function<void()> OnProcessMessages;
  void DoProgressStart(int progress);
  void DoProgress(int progress);
  void DoProgressStop();
  void ProcessMessages();
  // Shows the error list of a failed Prepare in simMessageBoxes mode; without
  // it the text goes to standard error.
  std::function<void(const std::string& text, const std::string& caption)> OnShowMessage;

  // Preparing. The engine and the prepared pages store come from factories
  // installed by the engine library (InstallReportRuntime); without them
  // Prepare fails with an error line.
  bool Prepare(bool clearLastReport = true);
  // Hands the prepared pages to an export filter; false when the filter
  // refused to start. A stop request of the preparing that made the pages
  // does not stop their export.
  bool RunExport(TfrxCustomExportFilter& filter);
  // A detail report a hyperlink of kind hkDetailReport leads to: loads its
  // template into `detail` (OnLoadDetailTemplate, else the file named by the
  // link, relative to this template's folder) and, when the link names a
  // report variable, sets it to the link's value as a text. The detail
  // report takes this report's script file access. False with the reason
  // in `detail`'s errors.
  bool LoadDetailTemplate(TfrxReport& detail, const TfrxHyperlink& link);
  Variant Calc(const std::string& expression);
  // The value request for a name; false when nothing answers it.
  bool ResolveValue(const std::string& name, Variant& value);
  // Runs the script procedure named by an event property with `obj` as its
  // argument; only while the engine runs unless `runAlways`.
  void DoNotifyEvent(TfrxComponent* obj, const std::string& eventName, bool runAlways = false);
  // Runs the script procedure named by an event property with these arguments
  // (by reference: the procedure's changes come back).
  void DoParamEvent(const std::string& eventName, std::vector<Variant>& params, bool runAlways = false);
  // The host handler, then the object's OnBeforePrint (OnAfterPrint) script event.
  void DoBeforePrint(TfrxReportComponent* c);
  void DoAfterPrint(TfrxReportComponent* c);
  // Name of the object being processed, for error messages.
  std::string CurObject;
  // Calc as a script calls it: an error is raised with the clErrorInExp
  // prefix and not added to the error list.
  Variant CalcInScript(const std::string& expression);
  // The text of an expression evaluated through the expression cache; an
  // error leaves Null and its message in `error` (nothing is raised).
  Variant Evaluate(const std::string& expression, std::string& error);
  // Sets the report script's "Self" (the view being printed) and "Value".
  void SetScriptSelf(TfrxComponent* c);
  void SetScriptValue(const Variant& v);
  TfsScript& Script();
  TfrxCustomEngine& Engine();
  TfrxCustomPreviewPages& PreviewPages();
  struct Runtime {
    std::function<std::unique_ptr<TfrxCustomEngine>(TfrxReport&)> NewEngine;
    std::function<std::unique_ptr<TfrxCustomPreviewPages>(TfrxReport&)> NewPreviewPages;
  };
  static Runtime& Factories();
  // Whatever preparing needs (expression cache, script glue); report_run.cpp.
  struct RunState;

  void Clear() override;
  std::string GetDescription() const override;
  TfrxDataSet* GetDataset(std::string_view alias) const;
  TfrxComponent* FindObjectFast(std::string_view name) const;

  // Whole report in the XML form. Loading a malformed file raises
  // TfrxInvalidXMLException and leaves what was read; problems with single
  // classes or properties land in Errors(). An inherited report (one whose
  // ParentReport names a template) is its parent's objects, variables and
  // script with its own stored differences on top. These hide the
  // component's forms, adding the report's custom data and inheritance.
  void SaveToStream(std::ostream& stream, bool saveChildren = true, bool saveDefaultValues = false);
  void LoadFromStream(std::istream& stream);
  void SaveToString(std::string& out);
  void LoadFromString(std::string_view text);
  bool LoadFromFile(const std::string& fileName);
  // Writes through a temporary file that replaces the target only when
  // complete; a failure raises EReportError and leaves the old file alone.
  void SaveToFile(const std::string& fileName);
  // Script texts of the ancestors of an inherited report, the farthest
  // first; each is compiled in its own scope around this report's script.
  struct AncestorScript {
    TStrings Text;
    std::string Language;
  };
  const std::vector<AncestorScript>& AncestorScripts() const { return FAncestorScripts; }

 protected:
  void Notification(TfrxComponent* removed) override;

 private:
  friend class TfrxComponent;
  friend class TfrxReportDataSets;
  friend class TfrxDataSetItem;
  void LoadDocument(TfrxXMLDocument& doc, bool withParent);
  // Puts back the template Prepare saved, ancestors still marked as such.
  void RestoreTemplate(const std::string& saved);
  void LoadParent(const std::string& templateName);
  void IndexSubtree(TfrxComponent* c);
  void UnindexSubtree(TfrxComponent* c);
  void Unindex(TfrxComponent* c, const std::string& name);
  void IndexName(TfrxComponent* c, const std::string& oldName);

  TfrxDataSet* FDataSet = nullptr;
  std::string FDataSetName;
  TfrxMessageList FErrors, FWarnings;
  std::string FFileName;
  std::vector<AncestorScript> FAncestorScripts;
  int FLoadDepth = 0;
  int FBusy = 0;
  std::vector<UserFunctionInfo> FUserFunctions;
  friend struct TfrxReportBusy;
  std::unique_ptr<TfsScript> FScript;
  std::unique_ptr<TfrxCustomPreviewPages> FPreviewPages;
  std::unique_ptr<TfrxCustomEngine> FEngine;
  std::shared_ptr<RunState> FRun;
  // Lower-case name -> its holders, in the order they got it.
  std::unordered_map<std::string, std::vector<TfrxComponent*>> FNames;
};

}  // namespace fr
