// Splitting a band across pages, and subreports.
#include <algorithm>
#include <cmath>
#include <set>

#include "engine/band_engine.h"

namespace fr {

namespace {

constexpr double kEps = 0.0001;
// However the objects behave, a split ends after this many parts.
constexpr int kMaxSplitParts = 100000;

bool hOverlap(const TfrxComponent* a, const TfrxComponent* b) {
  return a->Left() < b->Left() + b->Width() - kEps && b->Left() < a->Left() + a->Width() - kEps;
}

}  // namespace

void TfrxEngine::SplitBand(TfrxBand* band) {
  TfrxPreviewPages& store = Store();
  band->CreateFillMemo();
  const std::vector<TfrxComponent*> all = band->Objects();

  struct Pending {
    TfrxComponent* Obj;
    TfrxStretcheable* Stretch;
    double Remaining;
  };
  std::vector<Pending> pending;
  for (TfrxComponent* c : OwnObjects(band)) {
    if (dynamic_cast<TfrxSubreport*>(c)) continue;
    auto* s = dynamic_cast<TfrxStretcheable*>(c);
    if (s) s->InitPart();
    pending.push_back({c, s, c->Height()});
  }
  // Objects are handed to the band part by part; meanwhile they hang loose.
  for (TfrxComponent* c : all) c->SetParent(nullptr);

  auto restore = [&] {
    for (TfrxComponent* c : all) c->SetParent(nullptr);
    for (TfrxComponent* c : all) c->SetParent(band);
  };

  try {
    const double pageLimit = PageHeight - FooterHeight();
    double free = FreeSpace();
    bool freshColumn = false;
    for (int part = 0; !pending.empty(); ++part) {
      if (FReport.Terminated) break;
      FReport.ProcessMessages();
      std::vector<TfrxComponent*> placed;  // leave the pending list
      std::vector<TfrxComponent*> parts;   // output now, rest stays pending
      std::set<TfrxComponent*> moved;
      auto moveBelow = [&](TfrxComponent* o, double top, double by, bool onlyOnce) {
        for (Pending& q : pending) {
          if (q.Obj == o || q.Obj->Top() <= top + kEps || !hOverlap(q.Obj, o)) continue;
          if (onlyOnce && !moved.insert(q.Obj).second) continue;
          q.Obj->SetTop(q.Obj->Top() + by);
        }
      };
      for (size_t i = 0; i < pending.size();) {
        Pending& p = pending[i];
        TfrxComponent* o = p.Obj;
        const double top = o->Top();
        const double given = free - top;
        double unused = 0;
        if (p.Stretch) {
          o->SetHeight(given);
          if (top < free) unused = p.Stretch->DrawPart();
        }
        const double needed = p.Stretch ? p.Remaining : o->Height();
        const bool more = p.Stretch && p.Stretch->HasNextDataPart();
        if (top + needed <= free + kEps && !more) {
          if (p.Stretch) o->SetHeight(p.Remaining);
          placed.push_back(o);
          pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
          continue;
        }
        if (p.Stretch) {
          if (top < free) {
            moveBelow(o, top, unused, true);
            if (std::fabs(unused - given) < kEps) {
              o->SetTop(free);
              o->SetHeight(p.Remaining);
            } else {
              parts.push_back(o);
              p.Remaining = p.Remaining - given + unused;
            }
          } else {
            o->SetHeight(p.Remaining);
          }
          ++i;
          continue;
        }
        if (o->Height() <= pageLimit) {
          if (top < free) {
            moveBelow(o, top, free - top, false);
            o->SetTop(free);
          }
          ++i;
          continue;
        }
        placed.push_back(o);
        pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
      }

      // A fresh column that takes nothing will never take it: place what is
      // left, clipped to the space there is, so the run always ends.
      if (!pending.empty() && ((freshColumn && placed.empty() && parts.empty()) || part >= kMaxSplitParts)) {
        for (Pending& p : pending) {
          TfrxComponent* o = p.Obj;
          o->SetTop(std::clamp(o->Top(), 0.0, std::max(0.0, free - 1)));
          if (p.Stretch) {
            if (auto* m = dynamic_cast<TfrxCustomMemoView*>(o)) m->Memo = m->PartMemo;
            o->SetHeight(std::max(0.0, free - o->Top()));
          }
          placed.push_back(o);
        }
        pending.clear();
      }

      double height = 0;
      for (TfrxComponent* o : placed) height = std::max(height, o->Top() + o->Height());
      for (TfrxComponent* o : parts) height = std::max(height, o->Top() + o->Height());
      if (pending.empty()) {
        for (TfrxComponent* o : placed) {
          if (auto* v = dynamic_cast<TfrxView*>(o); v && v->Align == baBottom) o->SetTop(height - o->Height());
          if (auto* s = dynamic_cast<TfrxStretcheable*>(o); s && s->StretchMode == smMaxHeight)
            o->SetHeight(height - o->Top());
        }
      }
      // Output in the band's own order.
      for (TfrxComponent* c : all)
        if (std::find(placed.begin(), placed.end(), c) != placed.end() ||
            std::find(parts.begin(), parts.end(), c) != parts.end())
          c->SetParent(band);
      band->SetLeft(CurX);
      band->SetTop(CurY);
      band->SetHeight(height);
      if (band->FillMemo) {
        band->FillMemo->SetParent(band);
        band->CreateFillMemo();
      }
      store.AppendBand(*band);
      CurY += height;
      const std::vector<TfrxComponent*> output = band->Objects();
      for (TfrxComponent* c : output) c->SetParent(nullptr);

      if (pending.empty()) break;
      CurBand = band;
      NewColumn();
      freshColumn = true;
      for (Pending& p : pending) {
        p.Obj->SetTop(std::max(0.0, p.Obj->Top() - free));
        if (p.Stretch) {
          p.Obj->SetHeight(p.Remaining);
          if (auto* m = dynamic_cast<TfrxCustomMemoView*>(p.Obj)) m->FirstParaBreak = m->LastParaBreak;
        }
      }
      free = FreeSpace();
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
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
    try {
      RunMasterLoop(sub->Page()->SubBands);
    } catch (...) {
      OutputTo = savedOutput;
      CurX = savedX;
      CurY = savedY;
      throw;
    }
    OutputTo = savedOutput;
    CurX = savedX;
    CurY = savedY;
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
  TfrxPreviewPages& store = Store();
  const int startPage = store.CurrentPage();
  const int startColumn = CurColumn;
  const double savedX = CurX;
  int furthestPage = startPage, furthestColumn = startColumn;
  double furthestY = CurY;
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
