// The members of the report classes beyond their published properties, as
// one table: the registration walks it, and so can anything that wants to
// know what scripts may reach.
#include <algorithm>
#include <sstream>

#include "report/bands.h"
#include "report/component.h"
#include "report/datasets.h"
#include "report/dialogs.h"
#include "report/engine.h"
#include "report/file_access.h"
#include "report/page.h"
#include "report/prepared_pages.h"
#include "report/report.h"
#include "report/script_state.h"
#include "report/styles.h"
#include "report/views.h"

namespace fr {

// ---------------------------------------------------------------- streams

void TfrxScriptStream::Write(std::string_view bytes) {
  // Writes at Position, overwriting and then extending. "abcdef" with Position 4 and "XYZ"
  // overwrites 2 bytes to give "abcdXYZ" and Position 7; "ab" with Position 4 is first padded with
  // two zero bytes, so writing "Z" gives "ab\0\0Z".
  if (Position > Data.size()) Data.resize(Position);
  const std::size_t overlap = std::min(bytes.size(), Data.size() - Position);
  Data.replace(Position, overlap, bytes);
  Position += bytes.size();
  // Write-through rewrites the whole file on every Write.
  if (WriteThrough) WriteWholeFile(FileName, Data);
}

// Returns everything from Position to the end and moves Position to the end, so a second call
// returns an empty string.
std::string TfrxScriptStream::ReadRest() {
  if (Position >= Data.size()) return {};
  std::string out = Data.substr(Position);
  Position = Data.size();
  return out;
}

namespace {

using State = TfrxScriptClasses::State;
using Family = State::Family;
using Info = TfrxScriptMemberInfo;
using SP = std::shared_ptr<State>;

// The platform's file stream modes.
constexpr int fmCreate = 0xFF00;
// These two are tested against the low two bits of a mode.
constexpr int fmOpenWrite = 1;
constexpr int fmOpenReadWrite = 2;

Variant none() { return Variant::Null(); }

// Host failures reach the script as script errors, whatever they were.
[[noreturn]] void rethrowForScript() {
  try {
    throw;
  } catch (const EfsScriptError&) {
    throw;
  } catch (const std::exception& e) {
    throw EfsScriptError(e.what());
  }
}

// Collects member definitions into the caller's vector. The reference add returns is used at once,
// before the next add can reallocate the vector.
class Table {
 public:
  explicit Table(std::vector<TfrxScriptMemberDef>& out) : FOut(out) {}

  void method(const char* cls, const char* syntax, std::function<Variant(void*, TfsMethodHelper&)> f) {
    // Methods are marked read-only, and their name is taken from the syntax text.
    add(cls, Info::Method, "", syntax, "", "", true).Call = call(std::move(f));
  }
  void constructor(const char* cls, const char* syntax, std::function<Variant(void*, TfsMethodHelper&)> f) {
    // Every constructor is named "Create".
    add(cls, Info::Constructor, "Create", syntax, "", "", true).Call = call(std::move(f));
  }
  void property(const char* cls, const char* name, const char* type, std::function<Variant(void*)> get,
                std::function<void(void*, const Variant&)> set = {}) {
    // A property without a setter is read-only.
    auto& d = add(cls, Info::Property, name, "", type, "", !set);
    d.Get = [get](void* i, TfsClassVariable*, const std::string&) -> Variant {
      try {
        return get(i);
      } catch (...) {
        rethrowForScript();
      }
    };
    if (set)
      d.Set = [set](void* i, TfsClassVariable*, const std::string&, const Variant& v) {
        try {
          set(i, v);
        } catch (...) {
          rethrowForScript();
        }
      };
  }
  // `store` tells a write (the ".SET" call) from a read; the value written is the helper's Value.
  void indexed(const char* cls, const char* name, const char* indexTypes, const char* type,
               std::function<Variant(void*, TfsMethodHelper&, bool store)> f, bool readOnly, bool isDefault = false) {
    auto& d = add(cls, isDefault ? Info::DefaultProperty : Info::IndexProperty, name, "", type, indexTypes, readOnly);
    // The call name tells a write from a read: "Strings.SET" is a store, anything without that
    // suffix a read.
    d.Call = [f](void* i, TfsClassVariable*, const std::string& method, TfsMethodHelper& c) -> Variant {
      const bool store = method.size() > 4 && method.compare(method.size() - 4, 4, ".SET") == 0;
      try {
        return f(i, c, store);
      } catch (...) {
        rethrowForScript();
      }
    };
  }

 private:
  static TfsCallMethodEvent call(std::function<Variant(void*, TfsMethodHelper&)> f) {
    return [f](void* i, TfsClassVariable*, const std::string&, TfsMethodHelper& c) -> Variant {
      try {
        return f(i, c);
      } catch (...) {
        rethrowForScript();
      }
    };
  }
  // Missing names come from the syntax: "function Add(const S: string): Integer" gives
  // "Add(const", cut to "Add"; "function Add: TCollectionItem" gives "Add"; "procedure Clear"
  // gives "Clear".
  TfrxScriptMemberDef& add(const char* cls, Info::TKind kind, std::string name, std::string syntax, std::string type,
                           std::string indexTypes, bool readOnly) {
    TfrxScriptMemberDef d;
    d.Info.Class = cls;
    d.Info.Kind = kind;
    d.Info.Syntax = std::move(syntax);
    d.Info.Type = std::move(type);
    d.Info.IndexTypes = std::move(indexTypes);
    d.Info.ReadOnly = readOnly;
    if (name.empty()) {
      // The second word of "function Name(...)".
      std::istringstream words(d.Info.Syntax);
      std::string kindWord;
      words >> kindWord >> name;
      name = name.substr(0, name.find_first_of("(:;"));
    }
    d.Info.Name = std::move(name);
    FOut.push_back(std::move(d));
    return FOut.back();
  }
  std::vector<TfrxScriptMemberDef>& FOut;
};

// Refuses what would free objects the running code still uses.
void refuseWhileBusy(const TfrxComponent& c, const char* what) {
  TfrxReport* r = c.Report();
  if (r && r->IsBusy())
    throw EfsScriptError(std::string(what) + " is not allowed while the report is being prepared or its script runs: "
                         "it would free the objects the script is using");
}

// File bytes are converted from the legacy encoding to UTF-8 before they become lines.
std::string fileText(const std::string& bytes) { return LegacyToUtf8(bytes); }

// ---------------------------------------------------------------- string lists

void stringLists(Table& t, const SP& sp) {
  // Accepts only pointers recorded with Family::Lines.
  auto lines = [sp](void* i) -> TStrings& { return sp->ForeignAs<TStrings>(i, Family::Lines, "string list"); };
  // The objects beside the lines, as many as there are lines.
  auto objects = [sp](TStrings& l) -> std::vector<Variant>& {
    auto& v = sp->LineObjects[&l];
    v.resize(static_cast<std::size_t>(l.Count()), Variant::Object(nullptr));
    return v;
  };
  // Valid indexes are 0 to Count-1, or 0 to Count for an insert: with 3 lines Delete(3) is refused
  // while Insert(3) appends.
  auto index = [](TStrings& l, const Variant& v, bool insert) {
    const int n = v.toInt();
    if (n < 0 || n > l.Count() - (insert ? 0 : 1))
      throw EfsScriptError("List index out of bounds (" + std::to_string(n) + ")");
    return static_cast<std::size_t>(n);
  };
  // New text resets every line's object to null.
  auto setText = [objects](TStrings& l, const std::string& text) {
    l.SetText(text);
    objects(l).assign(static_cast<std::size_t>(l.Count()), Variant::Object(nullptr));
  };
  // The new list is owned by State and lives as long as State does.
  auto created = [sp](void*, TfsMethodHelper&, const char* cls) {
    sp->Lines.push_back(std::make_unique<TStrings>());
    return sp->ForeignValue(sp->Lines.back().get(), cls, Family::Lines);
  };
  t.constructor("TWideStrings", "constructor Create",
                [created](void* i, TfsMethodHelper& c) { return created(i, c, "TWideStrings"); });
  t.constructor("TStringList", "constructor Create",
                [created](void* i, TfsMethodHelper& c) { return created(i, c, "TStringList"); });
  for (const char* cls : {"TStrings", "TWideStrings"}) {
    // The first objects call pads to the old count so existing objects keep their places; the
    // second adds a null slot for the new line.
    t.method(cls, "function Add(const S: string): Integer", [lines, objects](void* i, TfsMethodHelper& c) {
      TStrings& l = lines(i);
      objects(l);
      l.Add(c.Param(0).toString());
      objects(l);
      return Variant(l.Count() - 1);
    });
    // The slot created for the new line receives the object.
    t.method(cls, "function AddObject(const S: string; AObject: TObject): Integer",
             [lines, objects](void* i, TfsMethodHelper& c) {
               TStrings& l = lines(i);
               objects(l);
               l.Add(c.Param(0).toString());
               objects(l).back() = c.Param(1);
               return Variant(l.Count() - 1);
             });
    // The objects call truncates the side vector to zero.
    t.method(cls, "procedure Clear", [lines, objects](void* i, TfsMethodHelper&) {
      TStrings& l = lines(i);
      l.Clear();
      objects(l);
      return none();
    });
    // Both vectors are erased at the same index so objects stay beside their lines.
    t.method(cls, "procedure Delete(Index: Integer)", [lines, objects, index](void* i, TfsMethodHelper& c) {
      TStrings& l = lines(i);
      auto& objs = objects(l);
      const std::size_t n = index(l, c.Param(0), false);
      l.Lines.erase(l.Lines.begin() + static_cast<std::ptrdiff_t>(n));
      objs.erase(objs.begin() + static_cast<std::ptrdiff_t>(n));
      return none();
    });
    t.method(cls, "function IndexOf(const S: string): Integer",
             [lines](void* i, TfsMethodHelper& c) { return Variant(lines(i).IndexOf(c.Param(0).toString())); });
    t.method(cls, "procedure Insert(Index: Integer; const S: string)",
             [lines, objects, index](void* i, TfsMethodHelper& c) {
               TStrings& l = lines(i);
               auto& objs = objects(l);
               const std::size_t n = index(l, c.Param(0), true);
               l.Lines.insert(l.Lines.begin() + static_cast<std::ptrdiff_t>(n), c.Param(1).toString());
               objs.insert(objs.begin() + static_cast<std::ptrdiff_t>(n), Variant::Object(nullptr));
               return none();
             });
    // The path is checked as a read, the text converted, and every object reset.
    t.method(cls, "procedure LoadFromFile(const FileName: string)", [sp, lines, setText](void* i, TfsMethodHelper& c) {
      const std::string file = sp->ScriptFile(nullptr, c.Param(0).toString(), false);
      setText(lines(i), fileText(ReadWholeFile(file)));
      return none();
    });
    // Reads from the stream's current position and leaves the stream at its end.
    t.method(cls, "procedure LoadFromStream(Stream: TStream)", [sp, lines, setText](void* i, TfsMethodHelper& c) {
      auto& stream = sp->ForeignAs<TfrxScriptStream>(c.Param(0).toObject(), Family::Stream, "stream");
      setText(lines(i), fileText(stream.ReadRest()));
      return none();
    });
    // The path is checked as a write, and the text is written without converting back to the
    // legacy encoding.
    t.method(cls, "procedure SaveToFile(const FileName: string)", [sp, lines](void* i, TfsMethodHelper& c) {
      const std::string file = sp->ScriptFile(nullptr, c.Param(0).toString(), true);
      WriteWholeFile(file, lines(i).Text());
      return none();
    });
    // Written at the stream's current position, overwriting and extending as Write does.
    t.method(cls, "procedure SaveToStream(Stream: TStream)", [sp, lines](void* i, TfsMethodHelper& c) {
      sp->ForeignAs<TfrxScriptStream>(c.Param(0).toObject(), Family::Stream, "stream").Write(lines(i).Text());
      return none();
    });
    t.property(cls, "Count", "Integer", [lines](void* i) { return Variant(lines(i).Count()); });
    // A store takes the value from the helper's Value.
    t.indexed(cls, "Objects", "Integer", "TObject",
              [lines, objects, index](void* i, TfsMethodHelper& c, bool store) -> Variant {
                TStrings& l = lines(i);
                auto& objs = objects(l);
                const std::size_t n = index(l, c.Param(0), false);
                if (store) {
                  objs[n] = c.Value;
                  return none();
                }
                return objs[n];
              },
              false);
    // Registered as the default property, so list[i] reads and writes lines.
    t.indexed(cls, "Strings", "Integer", "String",
              [lines, index](void* i, TfsMethodHelper& c, bool store) -> Variant {
                TStrings& l = lines(i);
                const std::size_t n = index(l, c.Param(0), false);
                if (store) {
                  l.Lines[n] = c.Value.toString();
                  return none();
                }
                return Variant(l.Lines[n]);
              },
              false, true);
    // The setter goes through setText, so objects are reset as in LoadFromFile.
    t.property(cls, "Text", "String", [lines](void* i) { return Variant(lines(i).Text()); },
               [lines, setText](void* i, const Variant& v) { setText(lines(i), v.toString()); });
  }
}

// ---------------------------------------------------------------- streams and lists

void streams(Table& t, const SP& sp) {
  // Accepts only pointers recorded with Family::Stream.
  auto stream = [sp](void* i) -> TfrxScriptStream& {
    return sp->ForeignAs<TfrxScriptStream>(i, Family::Stream, "stream");
  };
  // The new stream is owned by State and recorded as foreign before it is returned.
  auto make = [sp](const char* cls) -> TfrxScriptStream& {
    sp->Streams.push_back(std::make_unique<TfrxScriptStream>());
    sp->ForeignValue(sp->Streams.back().get(), cls, Family::Stream);
    return *sp->Streams.back();
  };
  // Negative positions are refused; a position past the end is allowed, after which ReadRest
  // returns nothing and Write zero-fills the gap.
  t.property("TStream", "Position", "Integer", [stream](void* i) { return Variant(static_cast<int>(stream(i).Position)); },
             [stream](void* i, const Variant& v) {
               const int p = v.toInt();
               if (p < 0) throw EfsScriptError("Invalid stream position " + std::to_string(p));
               stream(i).Position = static_cast<std::size_t>(p);
             });
  // The data length, whatever the position; read-only.
  t.property("TStream", "Size", "Integer", [stream](void* i) { return Variant(static_cast<int>(stream(i).Data.size())); });
  t.constructor("TMemoryStream", "constructor Create",
                [make](void*, TfsMethodHelper&) { return Variant::Object(&make("TMemoryStream")); });
  t.method("TMemoryStream", "procedure Clear", [stream](void* i, TfsMethodHelper&) {
    stream(i).Data.clear();
    stream(i).Position = 0;
    return none();
  });
  // Loading replaces the data and rewinds to the start.
  t.method("TMemoryStream", "procedure LoadFromFile(const FileName: String)", [sp, stream](void* i, TfsMethodHelper& c) {
    TfrxScriptStream& s = stream(i);
    s.Data = ReadWholeFile(sp->ScriptFile(nullptr, c.Param(0).toString(), false));
    s.Position = 0;
    return none();
  });
  t.method("TMemoryStream", "procedure SaveToFile(const FileName: String)", [sp, stream](void* i, TfsMethodHelper& c) {
    WriteWholeFile(sp->ScriptFile(nullptr, c.Param(0).toString(), true), stream(i).Data);
    return none();
  });
  // fmCreate (0xFF00) empties the file and writes through; mode 0 loads the file with no
  // write-through; a mode whose low two bits are 1 or 2, e.g. 0x42, loads the file and rewrites it
  // on every Write. The path is checked as a write whenever the stream writes.
  t.constructor("TFileStream", "constructor Create(const FileName: String; Mode: Integer)",
                [sp, make](void*, TfsMethodHelper& c) {
                  const int mode = c.Param(1).toInt();
                  const bool create = (mode & fmCreate) == fmCreate;
                  const bool write = create || (mode & 3) == fmOpenWrite || (mode & 3) == fmOpenReadWrite;
                  const std::string file = sp->ScriptFile(nullptr, c.Param(0).toString(), write);
                  std::string data;
                  if (!create) data = ReadWholeFile(file);
                  else WriteWholeFile(file, "");
                  TfrxScriptStream& s = make("TFileStream");
                  s.Data = std::move(data);
                  s.FileName = file;
                  s.WriteThrough = write;
                  return Variant::Object(&s);
                });
  // The stream starts with the given string as its data.
  t.constructor("TStringStream", "constructor Create(const S: String)", [make](void*, TfsMethodHelper& c) {
    TfrxScriptStream& s = make("TStringStream");
    s.Data = c.Param(0).toString();
    return Variant::Object(&s);
  });
  // The whole data, independent of Position.
  t.property("TStringStream", "DataString", "String", [stream](void* i) { return Variant(stream(i).Data); });

  // Accepts only pointers recorded with Family::List.
  auto list = [sp](void* i) -> State::ListHandle& { return sp->ForeignAs<State::ListHandle>(i, Family::List, "list"); };
  t.property("TList", "Count", "Integer", [list](void* i) { return Variant(static_cast<int>(list(i).Items.size())); });
  // Read-only default property; each item reaches the script through Value, so it is recorded
  // before use.
  t.indexed("TList", "Items", "Integer", "TObject",
            [sp, list](void* i, TfsMethodHelper& c, bool) -> Variant {
              auto& items = list(i).Items;
              const int n = c.Param(0).toInt();
              if (n < 0 || n >= static_cast<int>(items.size()))
                throw EfsScriptError("List index out of bounds (" + std::to_string(n) + ")");
              return sp->Value(items[static_cast<std::size_t>(n)]);
            },
            true, true);
  // A value that is not a recorded component gives -1.
  t.method("TList", "function IndexOf(Item: TObject): Integer", [sp, list](void* i, TfsMethodHelper& c) {
    auto& items = list(i).Items;
    TfrxComponent* wanted = sp->ComponentOf(c.Param(0));
    auto it = std::find(items.begin(), items.end(), wanted);
    return Variant(wanted && it != items.end() ? static_cast<int>(it - items.begin()) : -1);
  });
}

// ---------------------------------------------------------------- collections

void collections(Table& t, const SP& sp) {
  // Resolves through the State's collection records, failing with "collection" in the message.
  auto coll = [sp](void* i) -> TfrxCollection& { return sp->CollectionAs<TfrxCollection>(i, "collection"); };
  t.property("TCollection", "Count", "Integer", [coll](void* i) { return Variant(coll(i).Count()); });
  // Shared by every collection's Items property; indexes outside 0 to Count-1 are refused.
  auto itemAt = [sp, coll](void* i, TfsMethodHelper& c, bool) -> Variant {
    TfrxCollection& items = coll(i);
    const int n = c.Param(0).toInt();
    if (n < 0 || n >= items.Count()) throw EfsScriptError("List index out of bounds (" + std::to_string(n) + ")");
    return sp->Value(items.Item(n));
  };
  t.indexed("TCollection", "Items", "Integer", "TCollectionItem", itemAt, true, true);
  // The new item is returned recorded, so the script can set its properties at once.
  t.method("TCollection", "function Add: TCollectionItem",
           [sp, coll](void* i, TfsMethodHelper&) { return sp->Value(coll(i).AddItem()); });
  t.method("TCollection", "procedure Clear", [coll](void* i, TfsMethodHelper&) {
    coll(i).Clear();
    return none();
  });

  // The lists of the model, each with items of its own class.
  for (auto [cls, item] : {std::pair{"TfrxReportDataSets", "TfrxDataSetItem"}, std::pair{"TfrxFormatCollection", "TfrxFormat"},
                           std::pair{"TfrxHighlightCollection", "TfrxHighlight"}, std::pair{"TfrxVariables", "TfrxVariable"}}) {
    // TfrxVariables keeps Items non-default because its default is the name-indexed Variables
    // registered below.
    const bool isDefault = std::string(cls) != "TfrxVariables";  // variables are indexed by name
    t.indexed(cls, "Items", "Integer", item, itemAt, true, isDefault);
    t.method(cls, (std::string("function Add: ") + item).c_str(),
             [sp, coll](void* i, TfsMethodHelper&) { return sp->Value(coll(i).AddItem()); });
  }

  for (const char* kind : {"TfrxVariables", "TfrxArray"}) {
    const bool isArray = std::string(kind) == "TfrxArray";
    // The new list is owned by State and lives as long as State does.
    t.constructor(kind, "constructor Create", [sp, isArray, kind](void*, TfsMethodHelper&) {
      if (isArray) sp->Collections.push_back(std::make_unique<TfrxArray>());
      else sp->Collections.push_back(std::make_unique<TfrxVariables>());
      return sp->CollectionValue(sp->Collections.back().get(), kind);
    });
    // Keys are always converted to strings, so on a TfrxArray both Arr[1] and Arr['1'] reach the
    // same entry.
    t.indexed(kind, "Variables", isArray ? "Variant" : "String", "Variant",
              [sp](void* i, TfsMethodHelper& c, bool store) -> Variant {
                auto& vars = sp->CollectionAs<TfrxVariables>(i, "variable list");
                const std::string key = c.Param(0).toString();
                if (store) {
                  vars.Set(key, c.Value);
                  return none();
                }
                return vars.Get(key);
              },
              false, true);
  }

  auto styles = [sp](void* i) -> TfrxStyles& {
    return sp->CollectionAs<TfrxStyles>(i, "style list");
  };
  // An argument that is not a report gives styles with no report.
  t.constructor("TfrxStyles", "constructor Create(AReport: TfrxReport)", [sp](void*, TfsMethodHelper& c) {
    TfrxComponent* owner = sp->ComponentOf(c.Param(0));
    sp->Collections.push_back(std::make_unique<TfrxStyles>(dynamic_cast<TfrxReport*>(owner)));
    return sp->CollectionValue(sp->Collections.back().get(), "TfrxStyles");
  });
  t.indexed("TfrxStyles", "Items", "Integer", "TfrxStyleItem", itemAt, true, true);
  t.method("TfrxStyles", "function Add: TfrxStyleItem",
           [sp, coll](void* i, TfsMethodHelper&) { return sp->Value(coll(i).AddItem()); });
  // A name not found gives whatever Value makes of the result, a null object for a null pointer.
  t.method("TfrxStyles", "function Find(const Name: String): TfrxStyleItem",
           [sp, styles](void* i, TfsMethodHelper& c) { return sp->Value(styles(i).Find(c.Param(0).toString())); });
  t.method("TfrxStyles", "procedure Apply", [styles](void* i, TfsMethodHelper&) {
    styles(i).Apply();
    return none();
  });
  t.method("TfrxStyles", "procedure GetList(List: TStrings)", [sp, styles](void* i, TfsMethodHelper& c) {
    styles(i).GetList(sp->ForeignAs<TStrings>(c.Param(0).toObject(), Family::Lines, "string list"));
    return none();
  });
  // The styles' own report governs the access check, falling back to the report given to
  // SetReport.
  t.method("TfrxStyles", "procedure LoadFromFile(const FileName: String)", [sp, styles](void* i, TfsMethodHelper& c) {
    TfrxStyles& s = styles(i);
    s.LoadFromFile(sp->ScriptFile(s.Report(), c.Param(0).toString(), false));
    return none();
  });
  // Reads from the stream's current position to its end.
  t.method("TfrxStyles", "procedure LoadFromStream(Stream: TStream)", [sp, styles](void* i, TfsMethodHelper& c) {
    std::istringstream in(sp->ForeignAs<TfrxScriptStream>(c.Param(0).toObject(), Family::Stream, "stream").ReadRest());
    styles(i).LoadFromStream(in);
    return none();
  });
  t.method("TfrxStyles", "procedure SaveToFile(const FileName: String)", [sp, styles](void* i, TfsMethodHelper& c) {
    TfrxStyles& s = styles(i);
    s.SaveToFile(sp->ScriptFile(s.Report(), c.Param(0).toString(), true));
    return none();
  });
  t.method("TfrxStyles", "procedure SaveToStream(Stream: TStream)", [sp, styles](void* i, TfsMethodHelper& c) {
    std::ostringstream out;
    styles(i).SaveToStream(out);
    sp->ForeignAs<TfrxScriptStream>(c.Param(0).toObject(), Family::Stream, "stream").Write(out.str());
    return none();
  });
  t.property("TfrxStyles", "Name", "String", [styles](void* i) { return Variant(styles(i).Name); },
             [styles](void* i, const Variant& v) { styles(i).Name = v.toString(); });
}

// ---------------------------------------------------------------- report objects

void reportObjects(Table& t, const SP& sp) {
  // Resolves through the registry records, so foreign objects are refused here.
  auto comp = [sp](void* i) -> TfrxComponent& { return sp->As<TfrxComponent>(i); };
  t.method("TfrxComponent", "procedure Clear", [comp](void* i, TfsMethodHelper&) {
    TfrxComponent& c = comp(i);
    // Clearing frees children, so it is refused while the report is busy.
    refuseWhileBusy(c, "Clear");
    c.Clear();
    return none();
  });
  t.method("TfrxComponent", "function FindObject(s: String): TfrxComponent",
           [sp, comp](void* i, TfsMethodHelper& c) { return sp->Value(comp(i).FindObject(c.Param(0).toString())); });
  t.method("TfrxComponent", "procedure LoadFromStream(Stream: TStream)", [sp, comp](void* i, TfsMethodHelper& c) {
    TfrxComponent& target = comp(i);
    refuseWhileBusy(target, "LoadFromStream");
    std::istringstream in(sp->ForeignAs<TfrxScriptStream>(c.Param(0).toObject(), Family::Stream, "stream").ReadRest());
    // A report loads through its own LoadFromStream rather than the component one.
    if (auto* r = dynamic_cast<TfrxReport*>(&target)) r->LoadFromStream(in);
    else target.LoadFromStream(in);
    return none();
  });
  t.method("TfrxComponent", "procedure SaveToStream(Stream: TStream; SaveChildren: Boolean = True)",
           [sp, comp](void* i, TfsMethodHelper& c) {
             auto& stream = sp->ForeignAs<TfrxScriptStream>(c.Param(0).toObject(), Family::Stream, "stream");
             // SaveChildren defaults to true when the argument is omitted, null or empty.
             const bool children = c.Param(1).isNullOrEmpty() || c.Param(1).toBool();
             std::ostringstream out;
             TfrxComponent& source = comp(i);
             if (auto* r = dynamic_cast<TfrxReport*>(&source)) r->SaveToStream(out, children);
             else source.SaveToStream(out, children);
             stream.Write(out.str());
             return none();
           });
  t.method("TfrxComponent", "procedure SetBounds(ALeft, ATop, AWidth, AHeight: Extended)",
           [comp](void* i, TfsMethodHelper& c) {
             comp(i).SetBounds(c.Param(0).toDouble(), c.Param(1).toDouble(), c.Param(2).toDouble(), c.Param(3).toDouble());
             return none();
           });
  // One handle per component and kind is cached in State and refilled on every read, so a list
  // taken earlier shows the newer snapshot after a later read.
  auto children = [sp, comp](void* i, bool all) {
    TfrxComponent& c = comp(i);
    auto& handle = sp->Lists[{&c, all}];
    if (!handle) handle = std::make_unique<State::ListHandle>();
    handle->Items = all ? c.AllObjects() : c.Objects();
    return sp->ForeignValue(handle.get(), "TList", Family::List);
  };
  t.property("TfrxComponent", "Objects", "TList", [children](void* i) { return children(i, false); });
  t.property("TfrxComponent", "AllObjects", "TList", [children](void* i) { return children(i, true); });
  t.property("TfrxComponent", "Parent", "TfrxComponent", [sp, comp](void* i) { return sp->Value(comp(i).Parent()); });
  t.property("TfrxComponent", "Page", "TfrxPage", [sp, comp](void* i) { return sp->Value(comp(i).Page()); });
  t.property("TfrxComponent", "AbsLeft", "Extended", [comp](void* i) { return Variant(comp(i).AbsLeft()); });
  t.property("TfrxComponent", "AbsTop", "Extended", [comp](void* i) { return Variant(comp(i).AbsTop()); });

  t.method("TfrxDialogControl", "procedure SetFocus", [sp](void* i, TfsMethodHelper&) {
    sp->As<TfrxDialogControl>(i).SetFocus();
    return none();
  });
  t.method("TfrxDialogPage", "function ShowModal: Integer",
           [sp](void* i, TfsMethodHelper&) { return Variant(sp->As<TfrxDialogPage>(i).ShowModal()); });
  t.property("TfrxDialogPage", "ModalResult", "Integer",
             [sp](void* i) { return Variant(sp->As<TfrxDialogPage>(i).ModalResult); },
             [sp](void* i, const Variant& v) { sp->As<TfrxDialogPage>(i).ModalResult = v.toInt(); });

  t.property("TfrxView", "TagStr", "String", [sp](void* i) { return Variant(sp->As<TfrxView>(i).TagStr); },
             [sp](void* i, const Variant& v) { sp->As<TfrxView>(i).TagStr = v.toString(); });
  t.method("TfrxStretcheable", "function CalcHeight: Extended",
           [sp](void* i, TfsMethodHelper&) { return Variant(sp->As<TfrxStretcheable>(i).CalcHeight()); });
  auto memo = [sp](void* i) -> TfrxCustomMemoView& { return sp->As<TfrxCustomMemoView>(i); };
  t.method("TfrxCustomMemoView", "function CalcWidth: Extended",
           [memo](void* i, TfsMethodHelper&) { return Variant(memo(i).CalcWidth()); });
  // Text and AnsiText are two names for the same text.
  for (const char* text : {"Text", "AnsiText"})
    t.property("TfrxCustomMemoView", text, "String", [memo](void* i) { return Variant(memo(i).Text()); },
               [memo](void* i, const Variant& v) { memo(i).SetText(v.toString()); });
  // The memo's own line list is exposed, so string-list members edit the memo directly.
  t.property("TfrxCustomMemoView", "Lines", "TWideStrings",
             [sp, memo](void* i) { return sp->ForeignValue(&memo(i).Memo, "TWideStrings", Family::Lines); });
  t.property("TfrxCustomMemoView", "Value", "Variant", [memo](void* i) { return memo(i).Value; },
             [memo](void* i, const Variant& v) { memo(i).Value = v; });
  t.method("TfrxPictureView", "procedure LoadFromFile(filename: String)", [sp](void* i, TfsMethodHelper& c) {
    auto& picture = sp->As<TfrxPictureView>(i);
    // The picture's own report governs the access check.
    picture.Picture = ReadWholeFile(sp->ScriptFile(&picture, c.Param(0).toString(), false));
    return none();
  });
  t.property("TfrxBand", "Overflow", "Boolean", [sp](void* i) { return Variant(sp->As<TfrxBand>(i).Overflow); },
             [sp](void* i, const Variant& v) { sp->As<TfrxBand>(i).Overflow = v.toBool(); });

  auto ds = [sp](void* i) -> TfrxDataSet& { return sp->As<TfrxDataSet>(i); };
  t.method("TfrxDataSet", "procedure Open", [ds](void* i, TfsMethodHelper&) { ds(i).Open(); return none(); });
  t.method("TfrxDataSet", "procedure Close", [ds](void* i, TfsMethodHelper&) { ds(i).Close(); return none(); });
  t.method("TfrxDataSet", "procedure First", [ds](void* i, TfsMethodHelper&) { ds(i).First(); return none(); });
  t.method("TfrxDataSet", "procedure Next", [ds](void* i, TfsMethodHelper&) { ds(i).Next(); return none(); });
  t.method("TfrxDataSet", "procedure Prior", [ds](void* i, TfsMethodHelper&) { ds(i).Prior(); return none(); });
  t.method("TfrxDataSet", "function Eof: Boolean", [ds](void* i, TfsMethodHelper&) { return Variant(ds(i).Eof()); });
  t.method("TfrxDataSet", "function FieldsCount: Integer",
           [ds](void* i, TfsMethodHelper&) { return Variant(ds(i).FieldsCount()); });
  t.method("TfrxDataSet", "function HasField(const fName: String): Boolean",
           [ds](void* i, TfsMethodHelper& c) { return Variant(ds(i).HasField(c.Param(0).toString())); });
  t.method("TfrxDataSet", "function IsBlobField(const fName: String): Boolean",
           [ds](void* i, TfsMethodHelper& c) { return Variant(ds(i).IsBlobField(c.Param(0).toString())); });
  t.method("TfrxDataSet", "function RecordCount: Integer",
           [ds](void* i, TfsMethodHelper&) { return Variant(ds(i).RecordCount()); });
  t.method("TfrxDataSet", "procedure GetFieldList(List: TStrings)", [sp, ds](void* i, TfsMethodHelper& c) {
    TStrings& list = sp->ForeignAs<TStrings>(c.Param(0).toObject(), Family::Lines, "string list");
    ds(i).GetFieldList(list);
    // The side objects are dropped so the next access rebuilds them as nulls beside the new field
    // names.
    sp->LineObjects.erase(&list);
    return none();
  });
  t.property("TfrxDataSet", "RecNo", "Integer", [ds](void* i) { return Variant(ds(i).RecNo); },
             [ds](void* i, const Variant& v) { ds(i).RecNo = v.toInt(); });
  // Indexed by field name and read-only.
  t.indexed("TfrxDataSet", "DisplayText", "String", "String", [ds](void* i, TfsMethodHelper& c, bool) {
    return Variant(ds(i).DisplayText(c.Param(0).toString()));
  }, true);
  t.indexed("TfrxDataSet", "DisplayWidth", "String", "Integer", [ds](void* i, TfsMethodHelper& c, bool) {
    return Variant(ds(i).DisplayWidth(c.Param(0).toString()));
  }, true);
  t.indexed("TfrxDataSet", "FieldType", "String", "TfrxFieldType", [ds](void* i, TfsMethodHelper& c, bool) {
    return Variant(ds(i).FieldType(c.Param(0).toString()));
  }, true);
  t.indexed("TfrxDataSet", "Value", "String", "Variant",
            [ds](void* i, TfsMethodHelper& c, bool) { return ds(i).Value(c.Param(0).toString()); }, true);

  t.property("TfrxEngineOptions", "DestroyForms", "Boolean",
             [sp](void* i) { return Variant(sp->As<TfrxEngineOptions>(i).DestroyForms); },
             [sp](void* i, const Variant& v) { sp->As<TfrxEngineOptions>(i).DestroyForms = v.toBool(); });

  auto report = [sp](void* i) -> TfrxReport& { return sp->As<TfrxReport>(i); };
  t.method("TfrxReport", "function Calc(const Expr: String): Variant",
           [report](void* i, TfsMethodHelper& c) { return report(i).CalcInScript(c.Param(0).toString()); });
  t.method("TfrxReport", "function GetDataset(const Alias: String): TfrxDataset",
           [sp, report](void* i, TfsMethodHelper& c) { return sp->Value(report(i).GetDataset(c.Param(0).toString())); });
  t.method("TfrxReport", "function LoadFromFile(const FileName: String): Boolean", [sp, report](void* i, TfsMethodHelper& c) {
    TfrxReport& r = report(i);
    // Loading replaces the objects the running script uses, so it is refused while busy; the
    // loader's result is returned.
    refuseWhileBusy(r, "Report.LoadFromFile");
    const std::string file = sp->ScriptFile(&r, c.Param(0).toString(), false);
    return Variant(r.LoadFromFile(file));
  });
  t.method("TfrxReport", "procedure SaveToFile(const FileName: String)", [sp, report](void* i, TfsMethodHelper& c) {
    TfrxReport& r = report(i);
    r.SaveToFile(sp->ScriptFile(&r, c.Param(0).toString(), true));
    return none();
  });
  t.method("TfrxReport", "procedure ShowReport", [](void*, TfsMethodHelper&) -> Variant {
    // Always fails.
    throw EfsScriptError("ShowReport: this program has no report preview");
  });
  t.property("TfrxReport", "Terminated", "Boolean", [report](void* i) { return Variant(report(i).Terminated); },
             [report](void* i, const Variant& v) { report(i).Terminated = v.toBool(); });
  // Read-only: scripts change the report's collections through their members, not by replacing
  // them.
  t.property("TfrxReport", "Variables", "TfrxVariables",
             [sp, report](void* i) { return sp->CollectionValue(&report(i).Variables, "TfrxVariables"); });
  t.property("TfrxReport", "Styles", "TfrxStyles",
             [sp, report](void* i) { return sp->CollectionValue(&report(i).Styles, "TfrxStyles"); });
}

// ---------------------------------------------------------------- engine and outline

void engineAndOutline(Table& t, const SP& sp) {
  // Accepts only pointers recorded with Family::Engine.
  auto eng = [sp](void* i) -> TfrxCustomEngine& {
    return sp->ForeignAs<TfrxCustomEngine>(i, Family::Engine, "band engine");
  };
  // The setter converts by the member's type: bool, int, or otherwise double.
  auto field = [&t, eng](const char* name, const char* type, auto TfrxCustomEngine::*m) {
    using T = std::remove_reference_t<decltype(std::declval<TfrxCustomEngine&>().*m)>;
    t.property("TfrxCustomEngine", name, type, [eng, m](void* i) { return Variant(eng(i).*m); },
               [eng, m](void* i, const Variant& v) {
                 if constexpr (std::is_same_v<T, bool>) eng(i).*m = v.toBool();
                 else if constexpr (std::is_same_v<T, int>) eng(i).*m = v.toInt();
                 else eng(i).*m = v.toDouble();
               });
  };
  for (auto [name, m] : {std::pair{"CurColumn", &TfrxCustomEngine::CurColumn},
                         std::pair{"CurVColumn", &TfrxCustomEngine::CurVColumn},
                         std::pair{"TotalPages", &TfrxCustomEngine::TotalPages},
                         std::pair{"CurLine", &TfrxCustomEngine::CurLine},
                         std::pair{"CurLineThrough", &TfrxCustomEngine::CurLineThrough}})
    field(name, "Integer", m);
  for (auto [name, m] : {std::pair{"CurX", &TfrxCustomEngine::CurX}, std::pair{"CurY", &TfrxCustomEngine::CurY},
                         std::pair{"PageHeight", &TfrxCustomEngine::PageHeight},
                         std::pair{"PageWidth", &TfrxCustomEngine::PageWidth},
                         std::pair{"StartDate", &TfrxCustomEngine::StartDate},
                         std::pair{"StartTime", &TfrxCustomEngine::StartTime}})
    field(name, "Extended", m);
  for (auto [name, m] : {std::pair{"FinalPass", &TfrxCustomEngine::FinalPass},
                         std::pair{"SecondScriptCall", &TfrxCustomEngine::SecondScriptCall}})
    field(name, "Boolean", m);
  // Read-only, since it is read through a method rather than a member.
  t.property("TfrxCustomEngine", "DoublePass", "Boolean", [eng](void* i) { return Variant(eng(i).DoublePass()); });
  t.method("TfrxCustomEngine", "procedure AddAnchor(const Text: String)", [eng](void* i, TfsMethodHelper& c) {
    eng(i).AddAnchor(c.Param(0).toString());
    return none();
  });
  t.method("TfrxCustomEngine", "procedure NewPage", [eng](void* i, TfsMethodHelper&) {
    eng(i).NewPage();
    return none();
  });
  t.method("TfrxCustomEngine", "procedure NewColumn", [eng](void* i, TfsMethodHelper&) {
    eng(i).NewColumn();
    return none();
  });
  t.method("TfrxCustomEngine", "procedure ShowBand(Band: TfrxBand)", [sp, eng](void* i, TfsMethodHelper& c) {
    auto* band = dynamic_cast<TfrxBand*>(sp->ComponentOf(c.Param(0)));
    // Anything other than a recorded band is refused.
    if (!band) throw EfsScriptError("ShowBand needs a band");
    eng(i).ShowBand(band);
    return none();
  });
  t.method("TfrxCustomEngine", "procedure StopReport", [eng](void* i, TfsMethodHelper&) {
    eng(i).StopReport();
    return none();
  });
  t.method("TfrxCustomEngine", "function FreeSpace: Extended",
           [eng](void* i, TfsMethodHelper&) { return Variant(eng(i).FreeSpace()); });
  t.method("TfrxCustomEngine", "function GetAnchorPage(const Text: String): Integer",
           [eng](void* i, TfsMethodHelper& c) { return Variant(eng(i).GetAnchorPage(c.Param(0).toString())); });

  // The outline's items go to the report's prepared pages at the engine's
  // current position.
  auto report = [sp](void* i) -> TfrxReport& {
    // Fails when the outline object has no report.
    TfrxReport* r = sp->ForeignAs<TfrxScriptOutline>(i, Family::Outline, "outline").Report;
    if (!r) throw EfsScriptError("Outline is not available");
    return *r;
  };
  auto store = [report](void* i) -> TfrxCustomPreviewPages& { return report(i).PreviewPages(); };
  t.method("TfrxCustomOutline", "procedure AddItem(const Text: String)", [report, store](void* i, TfsMethodHelper& c) {
    TfrxCustomPreviewPages& p = store(i);
    TfrxReport& r = report(i);
    // CurY is truncated: 123.7 gives 123; without an engine the item goes at 0, and a page index
    // of -1 becomes 0.
    int top = 0;
    try {
      top = static_cast<int>(r.Engine().CurY);
    } catch (const EReportError&) {
      // No band engine installed: items go to the top of the page.
    }
    p.Outline().AddItem(c.Param(0).toString(), std::max(p.CurrentPage(), 0), top);
    return none();
  });
  t.method("TfrxCustomOutline", "procedure LevelRoot", [store](void* i, TfsMethodHelper&) {
    store(i).Outline().LevelRoot();
    return none();
  });
  t.method("TfrxCustomOutline", "procedure LevelUp", [store](void* i, TfsMethodHelper&) {
    store(i).Outline().LevelUp();
    return none();
  });
}

}  // namespace

// The order of the sections sets the order of Members() and the order in which each class's
// members are registered.
std::vector<TfrxScriptMemberDef> ScriptMemberDefs(const std::shared_ptr<TfrxScriptClasses::State>& st) {
  std::vector<TfrxScriptMemberDef> out;
  Table t(out);
  stringLists(t, st);
  streams(t, st);
  collections(t, st);
  reportObjects(t, st);
  engineAndOutline(t, st);
  return out;
}

}  // namespace fr
