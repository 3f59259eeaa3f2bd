// A column of rows aligned to the top: visible rows are stacked without gaps,
// ordered by the top each row was given; a hidden row takes no space.
#pragma once

#include <QWidget>
#include <vector>

namespace fr {

class TRowStack : public QWidget {
 public:
  explicit TRowStack(QWidget* parent = nullptr) : QWidget(parent) {}

  void AddRow(QWidget* row);
  // Sets the position a row is ordered by (its top when all rows are shown).
  void SetRowTop(QWidget* row, int top);
  void Realign();
  int ContentHeight() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Row {
    QWidget* widget;
    int key;
  };
  std::vector<Row> rows_;
  bool aligning_ = false;
};

}  // namespace fr
