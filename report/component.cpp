/*
 * Maintains a tree of components in which each parent owns its children through FObjects, and the
 * root report keeps a name index that SetName, SetParent and the destructor update through
 * IndexName, IndexSubtree and UnindexSubtree. Free notifications are stored as two mirrored lists:
 * FReferrers on the target and FReferenced on the holder. Destruction walks both lists, so holders
 * are told and targets forget this component. Copying, loading and diffing go through the XML
 * serializer, rooted at the report when there is one and otherwise at the component itself. Font
 * changes flow down to children whose FParentFont is set.
 */
#include "report/component.h"

#include <algorithm>
#include <sstream>

#include "base/xml_document.h"
#include "report/xml_serializer.h"
#include "report/page.h"
#include "report/report.h"
#include "report/resources.h"

namespace fr {

namespace {
// Replaces only the first "%s"; ("x %s y %s", "A") gives "x A y %s", and text without one comes
// back unchanged.
std::string formatOne(std::string text, const std::string& arg) {
  auto p = text.find("%s");
  if (p != std::string::npos) text.replace(p, 2, arg);
  return text;
}
}  // namespace

TfrxComponent::TfrxComponent() = default;

TfrxComponent::~TfrxComponent() {
  // Children first, while this component still links them to the report.
  // Outside a report (a rebuilt prepared page) no index knows them, so they
  // need not leave this list one by one.
  if (!FObjects.empty() && !Report()) {
    // Taking the list and clearing each child's FParent makes the child's destructor skip
    // unindexing and erasing itself from this list.
    std::vector<TfrxComponent*> children;
    children.swap(FObjects);
    for (TfrxComponent* c : children) {
      c->FParent = nullptr;
      delete c;
    }
  }
  while (!FObjects.empty()) delete FObjects.back();
  // Swapping first empties FReferrers, so a Notification handler that calls RemoveFreeNotify on
  // this finds nothing to remove.
  std::vector<TfrxComponent*> referrers;
  referrers.swap(FReferrers);
  // A holder appears once per reference it holds, so holders are deduplicated and each is notified
  // once, after all its FReferenced entries for this are erased.
  std::sort(referrers.begin(), referrers.end());
  referrers.erase(std::unique(referrers.begin(), referrers.end()), referrers.end());
  for (TfrxComponent* r : referrers) {
    std::erase(r->FReferenced, this);
    r->Notification(this);
  }
  // Removes one FReferrers entry per FReferenced entry, keeping the one-entry-per-reference counts
  // balanced.
  for (TfrxComponent* t : FReferenced) {
    auto it = std::find(t->FReferrers.begin(), t->FReferrers.end(), this);
    if (it != t->FReferrers.end()) t->FReferrers.erase(it);
  }
  FReferenced.clear();
  if (FParent) {
    // Unindexing must come before leaving the parent, while Report() can still reach the root
    // through FParent.
    if (TfrxReport* r = Report()) r->UnindexSubtree(this);
    std::erase(FParent->FObjects, this);
    FParent = nullptr;
  }
}

// Records the link on both sides, one entry per call, so two calls need two RemoveFreeNotify
// calls. A null referrer is ignored.
void TfrxComponent::AddFreeNotify(TfrxComponent* referrer) {
  if (!referrer) return;
  FReferrers.push_back(referrer);
  referrer->FReferenced.push_back(this);
}

// Removes one matching entry from each side; a referrer that was never added changes nothing.
void TfrxComponent::RemoveFreeNotify(TfrxComponent* referrer) {
  auto it = std::find(FReferrers.begin(), FReferrers.end(), referrer);
  if (it == FReferrers.end()) return;
  FReferrers.erase(it);
  auto jt = std::find(referrer->FReferenced.begin(), referrer->FReferenced.end(), this);
  if (jt != referrer->FReferenced.end()) referrer->FReferenced.erase(jt);
}

void TfrxComponent::SetName(const std::string& name) {
  // The comparison ignores ASCII case, so renaming "Memo1" to "memo1" is ignored.
  if (SameTextAscii(name, FName)) return;
  TfrxReport* report = Report();
  // Checks run only for a non-empty name inside a report, so clearing a name or naming a detached
  // component never throws.
  if (!name.empty() && report) {
    TfrxComponent* other = report->FindObjectFast(name);
    // A template being read may hold a name twice; the reader warns and keeps both.
    if (other && other != this && !IsLoading) throw EReportError(frxResources().Get("prDupl") + " \"" + name + "\"");
    // An IsAncestor component inside a report refuses any new non-empty name, even a unique one;
    // the message shows its current name.
    if (IsAncestor) throw EReportError(formatOne(frxResources().Get("clCantRen"), FName));
  }
  std::string old = FName;
  FName = name;
  // The old name lets the report drop the stale index entry; a report renaming itself is not
  // indexed.
  if (report && report != this) report->IndexName(this, old);
}

void TfrxComponent::SetParent(TfrxComponent* parent) {
  if (parent == FParent) return;
  // Walking up from the new parent and meeting this means the move would create a cycle, for
  // example placing a component under its own grandchild.
  for (TfrxComponent* p = parent; p; p = p->FParent)
    if (p == this) throw EReportError("A component cannot be placed inside itself");
  // The subtree is unindexed from the old tree before it leaves and indexed after it joins the new
  // one, so a move between reports updates both indexes.
  if (FParent) {
    if (TfrxReport* r = Report()) r->UnindexSubtree(this);
    std::erase(FParent->FObjects, this);
  }
  FParent = parent;
  if (parent) {
    parent->FObjects.push_back(this);
    if (TfrxReport* r = Report()) r->IndexSubtree(this);
    // Reapplies the current ParentFont setting, so a child that follows its parent takes the new
    // parent's font.
    SetParentFont(FParentFont);
  }
}

// Iterative depth-first walk with a stack of (component, next child index) pairs; this component
// itself is excluded. For A with children B (holding C) and D, the result is B, C, D.
std::vector<TfrxComponent*> TfrxComponent::AllObjects() const {
  std::vector<TfrxComponent*> out;
  // Depth first, each component before its children, children in order.
  std::vector<std::pair<const TfrxComponent*, std::size_t>> st{{this, 0}};
  while (!st.empty()) {
    auto& [c, i] = st.back();
    if (i < c->FObjects.size()) {
      // The increment happens before push_back, because push_back may reallocate the stack and
      // leave c and i dangling.
      TfrxComponent* child = c->FObjects[i++];
      out.push_back(child);
      st.push_back({child, 0});
    } else {
      st.pop_back();
    }
  }
  return out;
}

void TfrxComponent::MoveChild(TfrxComponent* child, int index) {
  auto it = std::find(FObjects.begin(), FObjects.end(), child);
  if (it == FObjects.end()) return;
  FObjects.erase(it);
  // The index is clamped after removal to the range 0 to the remaining count, so -1 puts the child
  // first and any large index puts it last.
  index = std::clamp(index, 0, static_cast<int>(FObjects.size()));
  FObjects.insert(FObjects.begin() + index, child);
}

void TfrxComponent::SetLeft(double v) {
  // Restrictions apply only while IsDesigning; outside that state the value is always stored.
  if (IsDesigning && (Restrictions & rfDontMove)) return;
  FLeft = v;
}
void TfrxComponent::SetTop(double v) {
  if (IsDesigning && (Restrictions & rfDontMove)) return;
  FTop = v;
}
void TfrxComponent::SetWidth(double v) {
  if (IsDesigning && (Restrictions & rfDontSize)) return;
  FWidth = v;
}
void TfrxComponent::SetHeight(double v) {
  if (IsDesigning && (Restrictions & rfDontSize)) return;
  FHeight = v;
}

void TfrxComponent::SetBounds(double left, double top, double width, double height) {
  // Each side goes through its virtual setter, so rfDontMove can block the position while the size
  // still changes.
  SetLeft(left);
  SetTop(top);
  SetWidth(width);
  SetHeight(height);
}

// Adds the FLeft of each ancestor, stopping before a TfrxDialogPage (matched by class name). Left
// 10 under a parent at 20 whose parent is a root at 0 gives 30.
double TfrxComponent::AbsLeft() const {
  double r = FLeft;
  for (TfrxComponent* p = FParent; p; p = p->FParent) {
    if (p->classInfo().Name == "TfrxDialogPage") break;
    r += p->FLeft;
  }
  return r;
}

double TfrxComponent::AbsTop() const {
  double r = FTop;
  for (TfrxComponent* p = FParent; p; p = p->FParent) {
    if (p->classInfo().Name == "TfrxDialogPage") break;
    r += p->FTop;
  }
  return r;
}

void TfrxComponent::SetFont(const TFont& font) {
  FFont = font;
  FontChanged();
}

void TfrxComponent::FontChanged() {
  // An explicit font change detaches from the parent's font, then pushes the new font to children
  // that still follow it.
  FParentFont = false;
  PropagateFont();
}

void TfrxComponent::PropagateFont() {
  // Recursion continues only through children with FParentFont, so a child with its own font
  // shields its whole subtree.
  for (TfrxComponent* c : FObjects)
    if (c->FParentFont) {
      c->FFont = FFont;
      c->PropagateFont();
    }
}

void TfrxComponent::SetParentFont(bool v) {
  // The parent's font is copied only when following is turned on and a parent exists; turning it
  // off keeps the current font.
  if (v && FParent) {
    FFont = FParent->FFont;
    PropagateFont();
  }
  FParentFont = v;
}

TfrxPage* TfrxComponent::Page() const {
  // The nearest TfrxPage, counting this component itself.
  for (const TfrxComponent* c = this; c; c = c->FParent)
    if (auto* p = dynamic_cast<const TfrxPage*>(c)) return const_cast<TfrxPage*>(p);
  return nullptr;
}

TfrxReport* TfrxComponent::Report() const {
  const TfrxComponent* c = this;
  while (c->FParent) c = c->FParent;
  return const_cast<TfrxReport*>(dynamic_cast<const TfrxReport*>(c));
}

TfrxComponent* TfrxComponent::FindObject(std::string_view name) const {
  // A report uses its name index. Elsewhere the search is linear in AllObjects order, the first
  // match wins, and this component's own name is not checked.
  if (auto* r = dynamic_cast<const TfrxReport*>(this)) return r->FindObjectFast(name);
  for (TfrxComponent* c : AllObjects())
    if (SameTextAscii(c->FName, name)) return c;
  return nullptr;
}

std::string TfrxComponent::BaseName() const {
  std::string n = classInfo().Name;
  // "TfrxMemoView" gives "Memo"; only the first "View" found anywhere in the name is removed.
  if (n.rfind("Tfrx", 0) == 0) n.erase(0, 4);
  auto p = n.find("View");
  if (p != std::string::npos) n.erase(p, 4);
  return n;
}

void TfrxComponent::CreateUniqueName() {
  // The scope is the report, or failing that the parent. With Memo1 and Memo2 taken this picks
  // Memo3. The scope's own name is tested separately because FindObject skips it, and this
  // component's current name counts as free.
  const TfrxComponent* scope = Report();
  if (!scope) scope = FParent;
  std::string base = BaseName();
  for (int n = 1;; ++n) {
    std::string candidate = base + std::to_string(n);
    TfrxComponent* found = scope ? scope->FindObject(candidate) : nullptr;
    if ((!found || found == this) && !(scope && SameTextAscii(scope->FName, candidate))) {
      SetName(candidate);
      return;
    }
  }
}

std::string TfrxComponent::GetDescription() const { return classInfo().Name; }

void TfrxComponent::Clear() {
  // The loop walks a copy because each delete shrinks FObjects; inherited children are kept and
  // emptied recursively instead.
  std::vector<TfrxComponent*> children = FObjects;
  for (TfrxComponent* c : children) {
    if (c->IsAncestor) c->Clear();
    else delete c;
  }
}

void TfrxComponent::SaveToStream(std::ostream& stream, bool saveChildren, bool saveDefaultValues) {
  TfrxXMLDocument doc;
  doc.Indented = true;
  // Rooting the serializer at the report lets references be written against names from the whole
  // report.
  TfrxXMLSerializer s(Report() ? static_cast<TfrxComponent*>(Report()) : this);
  s.WriteAllValues = saveDefaultValues;
  s.SaveElement(*this, doc.Root(), saveChildren, true);
  doc.SaveToStream(stream);
}

void TfrxComponent::LoadFromStream(std::istream& stream) {
  TfrxXMLDocument doc;
  doc.LoadFromStream(stream);
  // Children are cleared only after the document has been read. Serializer errors reach the report
  // only when the component is inside one; otherwise they are dropped.
  Clear();
  TfrxReport* report = Report();
  TfrxXMLSerializer s(report ? static_cast<TfrxComponent*>(report) : this);
  s.LegacyEncoding = doc.LegacyEncoding;
  s.LoadTree(*this, doc.Root());
  if (report)
    for (const auto& e : s.Errors) report->AddError(e);
}

void TfrxComponent::Assign(TfrxComponent& source) {
  std::stringstream ss;
  source.SaveToStream(ss, false);
  ss.seekg(0);
  TfrxXMLDocument doc;
  doc.LoadFromStream(ss);
  TfrxReport* report = Report();
  TfrxXMLSerializer s(report ? static_cast<TfrxComponent*>(report) : this);
  // Loads onto this component without clearing its children; Fixup then resolves references that
  // were read as names.
  s.LoadElement(*this, doc.Root(), false);
  s.Fixup();
}

void TfrxComponent::AssignAll(TfrxComponent& source) {
  std::stringstream ss;
  source.SaveToStream(ss, true);
  ss.seekg(0);
  // Unlike Assign, LoadFromStream clears this component's children first, so they are replaced by
  // copies of the source's children.
  LoadFromStream(ss);
}

std::string TfrxComponent::Diff(TfrxComponent& other) {
  TfrxXMLSerializer s(Report());
  return s.PropertiesToText(objRef(this), "", objRef(&other));
}

void TfrxReportComponent::BeforePrint() {
  // Geometry is saved here so that AfterPrint restores whatever changes happen between the two
  // calls.
  FSavedLeft = FLeft;
  FSavedTop = FTop;
  FSavedWidth = FWidth;
  FSavedHeight = FHeight;
}

void TfrxReportComponent::AfterPrint() {
  FLeft = FSavedLeft;
  FTop = FSavedTop;
  FWidth = FSavedWidth;
  FHeight = FSavedHeight;
}

}  // namespace fr
