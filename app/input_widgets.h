// The window's input controls with the behaviour desktop users expect: labels
// that focus their field when clicked, drop-down lists and spin boxes that
// take the mouse wheel only when focused, edit boxes that hold one line, and
// a note box that grows with its text.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QTextEdit>
#include <QValidator>
#include <QWheelEvent>
#include <functional>

namespace fr {

// A label whose click, like its mnemonic, puts the focus in its buddy field.
class TFieldLabel : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void mousePressEvent(QMouseEvent* e) override;
};

// Turning the wheel over an unfocused control scrolls the form instead of
// changing the control's value behind the user's back.
template <class Base>
class TWheelNeedsFocus : public Base {
 public:
  explicit TWheelNeedsFocus(QWidget* parent = nullptr) : Base(parent) { this->setFocusPolicy(Qt::StrongFocus); }

 protected:
  void wheelEvent(QWheelEvent* e) override {
    if (!this->hasFocus()) {
      e->ignore();
      return;
    }
    Base::wheelEvent(e);
  }
};

using TSeriesBox = TWheelNeedsFocus<QComboBox>;

// The quantity: a typed 0 stays visible (and is refused when saving) instead of
// being put back silently; the arrows never step below the least quantity.
class TQuantityBox : public TWheelNeedsFocus<QSpinBox> {
 public:
  explicit TQuantityBox(QWidget* parent = nullptr);
  bool Valid() const { return value() >= Least; }
  int Least = 1;

 protected:
  StepEnabled stepEnabled() const override;
};

// Line breaks become ", " as they arrive (pasted, loaded, set): the PDF prints
// the field's text exactly as the one line the box shows.
QString OneLine(const QString& text);

class TOneLineValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int& pos) const override;
};

// A plain-text box one line high that grows with its lines up to a limit, then
// scrolls; Tab leaves it.
class TNoteEdit : public QTextEdit {
 public:
  TNoteEdit(QWidget* parent, int minimumHeight, int maximumHeight);
  QString text() const { return toPlainText(); }
  void setText(const QString& text) { setPlainText(text); }
  // Called after the box changed its height.
  std::function<void()> OnHeightChanged;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void FitHeight();
  int minimumHeight_, maximumHeight_;
  bool fitting_ = false;
};

}  // namespace fr
