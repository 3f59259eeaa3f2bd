// The component tree every report element lives in.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/font.h"
#include "report/properties.h"
#include "report/text_codec.h"

namespace fr {

class TfrxBand;
class TfrxReport;
class TfrxPage;
class TfrxXMLSerializer;

// A failure with a message meant for the user (duplicate names, refused values).
class EReportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum TfrxRestriction : int { rfDontModify = 1, rfDontSize = 2, rfDontMove = 4, rfDontDelete = 8, rfDontEdit = 16 };

// Declares the class's registry entry; defined next to its property list.
#define FR_DECLARE_CLASS()                        \
 public:                                          \
  static const ::fr::ClassInfo& StaticClass();    \
  const ::fr::ClassInfo& classInfo() const override

class TfrxComponent : public TfrxPersistent {
  FR_DECLARE_CLASS();

 public:
  TfrxComponent();
  ~TfrxComponent() override;
  TfrxComponent(const TfrxComponent&) = delete;
  TfrxComponent& operator=(const TfrxComponent&) = delete;

  const std::string& Name() const { return FName; }
  virtual void SetName(const std::string& name);
  int Tag = 0;

  TfrxComponent* Parent() const { return FParent; }
  virtual void SetParent(TfrxComponent* parent);
  const std::vector<TfrxComponent*>& Objects() const { return FObjects; }
  std::vector<TfrxComponent*> AllObjects() const;
  // Moves a child to a position in the list (drawing order).
  void MoveChild(TfrxComponent* child, int index);

  double Left() const { return FLeft; }
  double Top() const { return FTop; }
  double Width() const { return FWidth; }
  double Height() const { return FHeight; }
  virtual void SetLeft(double v);
  virtual void SetTop(double v);
  virtual void SetWidth(double v);
  virtual void SetHeight(double v);
  void SetBounds(double left, double top, double width, double height);
  double AbsLeft() const;
  double AbsTop() const;

  const TFont& Font() const { return FFont; }
  TFont& FontRef() { return FFont; }
  virtual void SetFont(const TFont& font);
  bool ParentFont() const { return FParentFont; }
  virtual void SetParentFont(bool v);
  // Runs after the font was changed in place (through "Font.Name" and the like).
  virtual void FontChanged();

  bool Visible() const { return FVisible; }
  virtual void SetVisible(bool v) { FVisible = v; }
  int Restrictions = 0;
  std::string Description;

  bool IsDesigning = false, IsLoading = false, IsPrinting = false, IsWriting = false;
  bool IsAncestor = false;

  TfrxPage* Page() const;
  TfrxReport* Report() const;
  // The first descendant of that name, ASCII case ignored; none if absent.
  TfrxComponent* FindObject(std::string_view name) const;
  // Base name + the smallest unused number.
  void CreateUniqueName();
  // Class name without "Tfrx" and "View".
  virtual std::string BaseName() const;
  virtual std::string GetDescription() const;

  virtual void AlignChildren() {}
  virtual void BeforeStartReport() {}
  // Frees every child; inherited children are cleared instead.
  virtual void Clear();
  // Called once after the component and its children were read.
  virtual void Loaded() {}

  // The component (and its children) in the report XML form.
  void SaveToStream(std::ostream& stream, bool saveChildren = true, bool saveDefaultValues = false);
  void LoadFromStream(std::istream& stream);
  // Copies the source's properties (without children) through the XML form;
  // AssignAll copies its children too.
  void Assign(TfrxComponent& source);
  void AssignAll(TfrxComponent& source);
  // The attribute text of this object's differences from another of its class.
  virtual std::string Diff(TfrxComponent& other);

  // Free notification: `referrer` holds a reference to this component and is
  // told through Notification when this component is destroyed.
  void AddFreeNotify(TfrxComponent* referrer);
  void RemoveFreeNotify(TfrxComponent* referrer);

 protected:
  virtual void Notification(TfrxComponent* /*removed*/) {}
  // Points `slot` at `target`, keeping the free notifications in step.
  template <class T>
  void SetReference(T*& slot, T* target) {
    if (slot == target) return;
    if (slot) slot->RemoveFreeNotify(this);
    slot = target;
    if (target) target->AddFreeNotify(this);
  }

  // Font propagation to children that follow their parent.
  void PropagateFont();

  std::string FName;
  TfrxComponent* FParent = nullptr;
  std::vector<TfrxComponent*> FObjects;
  double FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  TFont FFont;
  bool FParentFont = true;
  bool FVisible = true;
  // One entry per reference held, so two references to one target need two removals.
  std::vector<TfrxComponent*> FReferrers;   // hold references to this one
  std::vector<TfrxComponent*> FReferenced;  // this one holds references to them

  friend class TfrxReport;
};

class TfrxReportComponent : public TfrxComponent {
  FR_DECLARE_CLASS();

 public:
  std::string OnBeforePrint, OnAfterPrint, OnAfterData, OnPreviewClick, OnPreviewDblClick;

  // Geometry saved by BeforePrint and put back by AfterPrint.
  virtual void BeforePrint();
  // Evaluates what the object shows for the current row (views override it).
  virtual void GetData() {}
  virtual void AfterPrint();
  double ShiftAmount = 0;
  std::vector<TfrxComponent*> ShiftChildren;
  // The horizontal band an object was lent from while it sits on a vertical
  // band for the length of a run; none otherwise.
  TfrxBand* SourceBand = nullptr;

 protected:
  double FSavedLeft = 0, FSavedTop = 0, FSavedWidth = 0, FSavedHeight = 0;
};

class TfrxDialogComponent : public TfrxReportComponent {
  FR_DECLARE_CLASS();
};

}  // namespace fr
