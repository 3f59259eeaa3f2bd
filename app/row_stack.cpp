/*
 * Lays out child rows aligned to the top without gaps. Each row has a sort key; Realign
 * stable-sorts a copy of the rows by key, stacks the visible ones from y = 0, and sizes the stack
 * to their total height. Showing or hiding a row runs Realign through the event filter.
 */
#include "app/row_stack.h"

#include <QEvent>
#include <algorithm>

namespace fr {

void TRowStack::AddRow(QWidget* row) {
  row->setParent(this);
  // The current content height is the new row's key, so it sorts after the rows already present
  // unless SetRowTop changes it.
  rows_.push_back({row, ContentHeight()});
  row->installEventFilter(this);
  Realign();
}

void TRowStack::SetRowTop(QWidget* row, int top) {
  for (Row& r : rows_)
    if (r.widget == row) r.key = top;
  Realign();
}

int TRowStack::ContentHeight() const {
  int h = 0;
  for (const Row& r : rows_)
    if (!r.widget->isHidden()) h += r.widget->height();
  return h;
}

void TRowStack::Realign() {
  // The flag stops a nested Realign from starting while one is running.
  if (aligning_) return;
  aligning_ = true;
  std::vector<Row> order = rows_;
  // The stable sort keeps rows with equal keys in the order they were added.
  std::stable_sort(order.begin(), order.end(), [](const Row& a, const Row& b) { return a.key < b.key; });
  int y = 0;
  for (const Row& r : order) {
    if (r.widget->isHidden()) continue;
    r.widget->move(0, y);
    y += r.widget->height();
  }
  // The stack stays at least one pixel high even when no row is visible.
  resize(width(), std::max(y, 1));
  aligning_ = false;
}

bool TRowStack::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
      Realign();
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace fr
