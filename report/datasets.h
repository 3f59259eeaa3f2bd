// Data sources, the report's list of them, and variables.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "report/appearance.h"
#include "report/component.h"
#include "base/variant.h"

namespace fr {

enum TfrxRangeBegin : int { rbFirst, rbCurrent };
enum TfrxRangeEnd : int { reLast, reCurrent, reCount };
enum TfrxFieldType : int { fftNumeric, fftString, fftBoolean };

class TfrxDataSet : public TfrxDialogComponent {
  FR_DECLARE_CLASS();

 public:
  TfrxDataSet();
  ~TfrxDataSet() override;

  bool Enabled = true;
  int RangeBegin = rbFirst;
  int RangeEnd = reLast;
  int RangeEndCount = 0;
  const std::string& UserName() const { return FUserName; }
  // A name empty after trimming is refused (prInvProp).
  virtual void SetUserName(const std::string& name);
  void SetName(const std::string& name) override;
  int RecNo = 0;
  bool OpenDataSource = true, CloseDataSource = false;
  TfrxReport* ReportRef = nullptr;

  std::function<void(TfrxDataSet&, bool&)> OnCheckEOF;
  std::function<void(TfrxDataSet&)> OnFirst, OnNext, OnPrior, OnOpen, OnClose;

  virtual std::string DisplayText(const std::string& field);
  virtual int DisplayWidth(const std::string& field);
  virtual int FieldType(const std::string& field);
  virtual Variant Value(const std::string& field);
  virtual void Initialize() {}
  virtual void Finalize() {}
  virtual void Open();
  virtual void Close();
  virtual void First();
  virtual void Next();
  virtual void Prior();
  virtual bool Eof();
  virtual int FieldsCount();
  virtual bool IsBlobField(const std::string& field);
  virtual int RecordCount();
  virtual void AssignBlobTo(const std::string& field, std::string& out);
  virtual void GetFieldList(TStrings& list);
  bool HasField(const std::string& field);

 protected:
  std::string FUserName;
  bool FEof = false;
};

class TfrxUserDataSet : public TfrxDataSet {
  FR_DECLARE_CLASS();

 public:
  TStrings Fields;
  std::function<void(const std::string& field, Variant& value)> OnGetValue;
  std::function<void(TfrxDataSet& sender, const std::string& field, Variant& value)> OnNewGetValue;

  std::string DisplayText(const std::string& field) override;
  Variant Value(const std::string& field) override;
  int FieldsCount() override { return Fields.Count(); }
  void GetFieldList(TStrings& list) override { list = Fields; }
};

// Every data source of the process, guarded by one lock.
class TfrxDataSetList {
 public:
  void Add(TfrxDataSet* ds);
  void Remove(TfrxDataSet* ds);
  // First source whose user name matches (case ignored), skipping sources
  // that belong to a report other than `report`.
  TfrxDataSet* FindByUserName(std::string_view name, const TfrxReport* report) const;
  TfrxDataSet* FindByName(std::string_view name) const;
  int Count() const;

 private:
  mutable std::mutex FLock;
  std::vector<TfrxDataSet*> FList;
};
TfrxDataSetList& frxDataSetList();

// The data source a component means by that name (see the report's options).
TfrxDataSet* LookupDataSet(const TfrxComponent& owner, std::string_view name);

class TfrxDataSetItem : public TfrxPersistent {
  FR_DECLARE_CLASS();

 public:
  TfrxDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TfrxDataSet* ds);
  std::string DataSetName() const;
  void SetDataSetName(const std::string& name);
  TfrxReport* Report = nullptr;

 private:
  TfrxDataSet* FDataSet = nullptr;
  std::string FDataSetName;
  friend class TfrxReportDataSets;
};

class TfrxReportDataSets : public TfrxOwnedCollection<TfrxDataSetItem> {
 public:
  explicit TfrxReportDataSets(TfrxReport* report) : FReport(report) {}
  TfrxDataSetItem* Add() override;
  void Add(TfrxDataSet* ds);
  TfrxDataSet* Find(std::string_view userName) const;
  TfrxDataSetItem* Find(const TfrxDataSet* ds) const;
  // Before a run: the report's OnBeforeConnect for each source, then the
  // source's own initialisation; a source the application refuses raises
  // EReportError naming it. After a run: each source's finalisation, then
  // OnAfterDisconnect.
  void Initialize();
  void Finalize();
  void Delete(int index);
  // Drops the items of a source that goes away.
  void Forget(const TfrxComponent* ds);
  void Clear() override;

 private:
  TfrxReport* FReport;
};

class TfrxVariable : public TfrxPersistent {
  FR_DECLARE_CLASS();

 public:
  std::string Name;
  Variant Value = Variant::Null();
  std::string InheritedName;
};

class TfrxVariables : public TfrxOwnedCollection<TfrxVariable> {
 public:
  TfrxVariable* Add() override;
  int IndexOf(std::string_view name) const;
  // Null when there is no such variable.
  Variant Get(std::string_view name) const;
  // Replaces the value of the variable of that name, or appends one.
  void Set(std::string_view name, const Variant& value);
  TfrxVariable* Find(std::string_view name) const;
  TfrxVariable* FindInherited(std::string_view inheritedName) const;
};

// Variables indexed by a Variant key compared by its text.
class TfrxArray : public TfrxVariables {
 public:
  Variant Get(const Variant& key) const { return TfrxVariables::Get(key.toString()); }
  void Set(const Variant& key, const Variant& value) { TfrxVariables::Set(key.toString(), value); }
};

// The process-wide "frxGlobalVariables".
TfrxVariables& frxGlobalVariables();

}  // namespace fr
