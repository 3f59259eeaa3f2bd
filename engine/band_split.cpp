// Splitting a band across pages, and subreports.
#include <algorithm>
#include <cmath>
#include <string>

#include "engine/band_engine.h"
#include "engine/band_split.h"
#include "pages/preview_pages.h"

namespace fr {

namespace {

constexpr double kEps = 0.0001;
// However the objects behave, a split ends after this many parts.
constexpr int kMaxSplitParts = 100000;

bool hOverlap(const TSplitItem& a, const TSplitItem& b) {
  return a.Left < b.Left + b.Width - kEps && b.Left < a.Left + a.Width - kEps;
}

// One part being planned: the items' positions as the decisions move them.
struct PartState {
  const std::vector<TSplitItem>& Items;
  TSplitPart Part;
  std::vector<double> Top, Remaining;
  std::vector<char> Pending, Moved;
  int Placed = 0, Cut = 0;

  explicit PartState(const std::vector<TSplitItem>& items)
      : Items(items), Top(items.size()), Remaining(items.size()), Pending(items.size(), 1), Moved(items.size(), 0) {
    Part.Steps.resize(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
      Top[i] = items[i].Top;
      Remaining[i] = items[i].Height;
    }
  }

  // What waits below `o` and overlaps it moves down with it; text that
  // gives up lines pushes each object below only once per part.
  void MoveBelow(size_t o, double from, double by, bool once) {
    for (size_t q = 0; q < Items.size(); ++q) {
      if (!Pending[q] || q == o || Top[q] <= from + kEps || !hOverlap(Items[q], Items[o])) continue;
      if (once) {
        if (Moved[q]) continue;
        Moved[q] = 1;
      }
      Top[q] += by;
    }
  }

  void Place(size_t i, double height) {
    Part.Steps[i].Action = TSplitAction::Place;
    Part.Steps[i].Height = height;
    Pending[i] = 0;
    ++Placed;
  }
};

// Decides one item against the room's bottom `free`.
void planItem(PartState& s, size_t i, const TSplitRoom& room, const TSplitMeasure& measure) {
  const TSplitItem& it = s.Items[i];
  const double free = room.Free;
  const double top = s.Top[i];
  const double given = free - top;
  TSplitFit fit;
  if (it.Stretch && top < free) fit = measure(i, top, given);
  const double needed = it.Stretch ? s.Remaining[i] : it.Height;
  if (top + needed <= free + kEps && !fit.More) {
    s.Place(i, needed);
    return;
  }
  if (fit.Empty && !fit.More) {
    // Waiting would not shorten it: a frame stretched to the band's full
    // height, its text all shown, ends here.
    s.Place(i, std::clamp(needed, 0.0, std::max(0.0, given)));
    return;
  }
  TSplitStep& step = s.Part.Steps[i];
  if (it.Stretch) {
    if (top >= free) return;
    s.MoveBelow(i, top, fit.Unused, true);
    if (std::fabs(fit.Unused - given) < kEps) {
      // Not one line fits: the whole text waits at the bottom.
      s.Top[i] = free;
      return;
    }
    step.Action = TSplitAction::PlacePart;
    step.Height = given;
    s.Remaining[i] = s.Remaining[i] - given + fit.Unused;
    ++s.Cut;
    return;
  }
  if (it.Height <= room.Limit) {
    // It fits an empty page: all of it waits for the next part.
    if (top < free) {
      s.MoveBelow(i, top, free - top, false);
      s.Top[i] = free;
    }
    return;
  }
  // Higher than any page: it goes as it is.
  s.Place(i, it.Height);
}

}  // namespace

TSplitPart PlanSplit(const std::vector<TSplitItem>& items, const TSplitRoom& room, const TSplitMeasure& measure) {
  PartState s(items);
  for (size_t i = 0; i < items.size(); ++i) planItem(s, i, room, measure);
  const double free = room.Free;
  const bool waiting = s.Placed < static_cast<int>(items.size());
  // A fresh column that takes nothing will never take it: what is left goes
  // now where it stood, cut off at the bottom, so that the split always ends.
  if (waiting && ((room.Fresh && s.Placed == 0 && s.Cut == 0) || room.Final)) {
    for (size_t i = 0; i < items.size(); ++i) {
      if (!s.Pending[i]) continue;
      s.Top[i] = std::clamp(items[i].Top, 0.0, std::max(0.0, free - 1));
      s.Place(i, items[i].Stretch ? std::max(0.0, free - s.Top[i]) : items[i].Height);
      s.Part.Steps[i].Clipped = true;
    }
  }
  TSplitPart& part = s.Part;
  part.Last = s.Placed == static_cast<int>(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    TSplitStep& step = part.Steps[i];
    step.Top = s.Top[i];
    if (step.Action != TSplitAction::Wait) part.Height = std::max(part.Height, step.Top + step.Height);
    if (s.Pending[i]) {
      step.NextTop = std::max(0.0, s.Top[i] - free);
      step.Remaining = items[i].Stretch ? s.Remaining[i] : items[i].Height;
    }
  }
  if (part.Last)
    for (size_t i = 0; i < items.size(); ++i) {
      TSplitStep& step = part.Steps[i];
      if (items[i].AlignBottom) step.Top = part.Height - step.Height;
      if (items[i].MaxHeight) step.Height = part.Height - step.Top;
    }
  return part;
}

// The band's objects while it is split: all stay on the band, those not in
// the part being output hidden from the store. (Taking them off the band and
// back would cost a pass over its list for each object.) Between parts only
// their plan rows change; an object itself is touched when it is measured or
// output.
struct TfrxEngine::SplitObject {
  TfrxComponent* Obj;
  TfrxStretcheable* Stretch;
  TfrxCustomMemoView* Memo;
  bool Visible;
  TSplitItem Item;
};

void TfrxEngine::SplitBand(TfrxBand* band) {
  band->CreateFillMemo();
  std::vector<SplitObject> objects;
  std::vector<std::pair<TfrxComponent*, bool>> subreports;  // not output by a split
  for (TfrxComponent* c : OwnObjects(band)) {
    if (dynamic_cast<TfrxSubreport*>(c)) {
      subreports.emplace_back(c, c->Visible());
      continue;
    }
    auto* s = dynamic_cast<TfrxStretcheable*>(c);
    if (s) s->InitPart();
    const auto* view = dynamic_cast<const TfrxView*>(c);
    objects.push_back({c, s, dynamic_cast<TfrxCustomMemoView*>(c), c->Visible(),
                       {c->Left(), c->Top(), c->Width(), c->Height(), s != nullptr, view && view->Align == baBottom,
                        s && s->StretchMode == smMaxHeight}});
  }
  for (const SplitObject& o : objects) o.Obj->SetVisible(false);
  for (const auto& [c, visible] : subreports) c->SetVisible(false);
  std::vector<size_t> pending(objects.size());
  for (size_t i = 0; i < pending.size(); ++i) pending[i] = i;
  FSplitBands.push_back(band);
  auto restore = [&] {
    for (const SplitObject& o : objects) o.Obj->SetVisible(o.Visible);
    for (const auto& [c, visible] : subreports) c->SetVisible(visible);
    std::erase(FSplitBands, band);
  };
  try {
    TSplitRoom room{FreeSpace(), PageHeight - FooterHeight(), AtColumnTop(), false};
    for (int part = 0; !pending.empty() && !FReport.Terminated; ++part) {
      FReport.ProcessMessages();
      room.Final = part >= kMaxSplitParts;
      if (OutputSplitPart(band, objects, pending, room)) break;
      CurBand = band;
      NewColumn();
      room.Fresh = true;
      room.Free = FreeSpace();
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

// Plans and outputs one part of a split band; true when it was the last.
bool TfrxEngine::OutputSplitPart(TfrxBand* band, std::vector<SplitObject>& objects, std::vector<size_t>& pending,
                                 const TSplitRoom& room) {
  std::vector<TSplitItem> items;
  items.reserve(pending.size());
  for (size_t k : pending) items.push_back(objects[k].Item);
  std::vector<size_t> measured;
  // Text is cut at whole pixels of its position on the page: measured with
  // the band at the origin, where the cut falls does not depend on where the
  // part goes.
  band->SetLeft(0);
  band->SetTop(0);
  const TSplitPart plan = PlanSplit(items, room, [&](size_t i, double top, double given) {
    const SplitObject& o = objects[pending[i]];
    const bool empty = o.Memo && o.Memo->PartRestEmpty();
    o.Obj->SetTop(top);
    o.Obj->SetHeight(given);
    measured.push_back(pending[i]);
    // A memo moves on in its text rather than copying what is left.
    const double unused = o.Memo ? o.Memo->NextPart() : o.Stretch->DrawPart();
    return TSplitFit{unused, o.Stretch->HasNextDataPart(), empty};
  });
  std::vector<size_t> shown, waiting;
  for (size_t i = 0; i < pending.size(); ++i) {
    SplitObject& o = objects[pending[i]];
    const TSplitStep& step = plan.Steps[i];
    if (step.Action != TSplitAction::Wait) {
      o.Obj->SetTop(step.Top);
      o.Obj->SetHeight(step.Height);
      // Cut off, text shows all it has left.
      if (o.Memo && step.Clipped) o.Memo->Memo.Lines = o.Memo->PartRest();
      o.Obj->SetVisible(o.Visible);
      shown.push_back(pending[i]);
    }
    if (step.Action == TSplitAction::Place) continue;
    // What waits starts at the top of the next part, text with what it has left.
    o.Item.Top = step.NextTop;
    o.Item.Height = step.Remaining;
    waiting.push_back(pending[i]);
  }
  band->SetLeft(CurX);
  band->SetTop(CurY);
  band->SetHeight(plan.Height);
  band->CreateFillMemo();
  Store().AppendBand(*band);
  CurY += plan.Height;
  for (size_t k : shown) objects[k].Obj->SetVisible(false);
  if (plan.Last) return true;
  // Text cut in this part goes on where it broke off.
  for (size_t k : measured)
    if (SplitObject& o = objects[k]; o.Memo && std::binary_search(waiting.begin(), waiting.end(), k))
      o.Memo->FirstParaBreak = o.Memo->LastParaBreak;
  pending.swap(waiting);
  return false;
}

// ---------------------------------------------------------------- subreports

void TfrxEngine::CopyIntoOutput(TfrxBand* band) {
  for (TfrxComponent* c : OwnObjects(band)) {
    if (!c->Visible() || !c->classInfo().Create) continue;
    TfrxComponent* copy = c->classInfo().Create();
    copy->AssignAll(*c);
    copy->SetLeft(band->Left() + c->Left());
    copy->SetTop(band->Top() + c->Top());
    copy->SetParent(OutputTo);
  }
}

void TfrxEngine::RenderSubreportsOnParent(TfrxBand* band) {
  for (TfrxComponent* c : OwnObjects(band)) {
    auto* sub = dynamic_cast<TfrxSubreport*>(c);
    if (!sub || !sub->PrintOnParent || !sub->Page() || !sub->Visible()) continue;
    TfrxNullBand holder;
    TfrxBand* savedOutput = OutputTo;
    double savedX = CurX, savedY = CurY;
    OutputTo = &holder;
    CurX = sub->Left();
    CurY = sub->Top();
    auto restore = [&] {
      OutputTo = savedOutput;
      CurX = savedX;
      CurY = savedY;
    };
    try {
      RunMasterLoop(sub->Page()->SubBands);
    } catch (...) {
      restore();
      throw;
    }
    restore();
    const std::vector<TfrxComponent*> produced = holder.Objects();
    for (TfrxComponent* p : produced) p->SetParent(band);
  }
}

void TfrxEngine::RunSubreports(TfrxBand* band, double top) {
  std::vector<TfrxSubreport*> subs;
  for (TfrxComponent* c : OwnObjects(band))
    if (auto* s = dynamic_cast<TfrxSubreport*>(c); s && !s->PrintOnParent && s->Page() && s->Visible())
      subs.push_back(s);
  if (subs.empty() || OutputTo) return;
  TfrxPreviewPages& store = ConcreteStore();
  const int startPage = store.CurrentPage();
  const int startColumn = CurColumn;
  const double savedX = CurX;
  int furthestPage = startPage, furthestColumn = startColumn;
  double furthestY = CurY;
  // The subreport's rows are bands of their own even when the band carrying
  // it was printed as a page began: they must not be taken for reprints.
  ScopedFlag addPage(CallFromAddPage, false), pageHeader(CallFromPHeader, false);
  for (TfrxSubreport* s : subs) {
    store.SetCurrentPage(startPage);
    CurColumn = startColumn;
    CurY = top + s->Top();
    CurX = savedX + s->Left();
    RunMasterLoop(s->Page()->SubBands);
    const int page = store.CurrentPage();
    if (page > furthestPage || (page == furthestPage && CurY > furthestY)) {
      furthestPage = page;
      furthestY = CurY;
      furthestColumn = CurColumn;
    }
    if (FReport.Terminated) break;
  }
  store.SetCurrentPage(furthestPage);
  CurY = furthestY;
  CurColumn = furthestColumn;
  CurX = savedX;
}

}  // namespace fr
