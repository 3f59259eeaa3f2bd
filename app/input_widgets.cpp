/*
 * Implements the behaviour of the window's input controls: label clicks that move focus, a
 * quantity box whose arrows stop at Least, the folding of line breaks into one line, and a note
 * box that resizes itself to its document's height.
 */
#include "app/input_widgets.h"

#include <QAbstractTextDocumentLayout>
#include <cmath>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <algorithm>

namespace fr {

void TFieldLabel::mousePressEvent(QMouseEvent* e) {
  // Any other button, a missing buddy or a disabled one falls through to QLabel's handling.
  if (e->button() == Qt::LeftButton && buddy() && buddy()->isEnabled()) {
    buddy()->setFocus(Qt::MouseFocusReason);
    e->accept();
    return;
  }
  QLabel::mousePressEvent(e);
}

TQuantityBox::TQuantityBox(QWidget* parent) : TWheelNeedsFocus<QSpinBox>(parent) {}

QAbstractSpinBox::StepEnabled TQuantityBox::stepEnabled() const {
  StepEnabled steps = QSpinBox::stepEnabled();
  // Only the down arrow is disabled; a smaller value can still be typed, and Valid reports it.
  if (value() <= Least) steps &= ~StepDownEnabled;
  return steps;
}

// Blank lines are dropped. A piece after a comma or semicolon is joined with a space, and any
// other piece with ", ". So "a\n\nb" gives "a, b", and "a,\nb" also gives "a, b".
QString OneLine(const QString& text) {
  static const QRegularExpression breaks(QStringLiteral("\\r\\n|[\\r\\n\\x{2028}\\x{2029}\\v\\f]"));
  if (!text.contains(breaks)) return text;
  QString out;
  for (QString piece : text.split(breaks)) {
    // Blank lines and the blanks that ended a line carry nothing on one line.
    while (!piece.isEmpty() && piece.back().isSpace()) piece.chop(1);
    if (piece.trimmed().isEmpty()) continue;
    if (!out.isEmpty()) {
      const QChar last = out.back();
      out += last == QLatin1Char(',') || last == QLatin1Char(';') ? QStringLiteral(" ") : QStringLiteral(", ");
      piece = piece.trimmed();
    }
    out += piece;
  }
  return out;
}

QValidator::State TOneLineValidator::validate(QString& input, int& pos) const {
  const QString joined = OneLine(input);
  if (joined != input) {
    // The text after the cursor is what it was; keep the cursor before it.
    pos = std::clamp(pos + static_cast<int>(joined.size() - input.size()), 0, static_cast<int>(joined.size()));
    input = joined;
  }
  // The text is always accepted; it is rewritten in place rather than refused.
  return Acceptable;
}

TNoteEdit::TNoteEdit(QWidget* parent, int minimumHeight, int maximumHeight)
    : QTextEdit(parent), minimumHeight_(minimumHeight), maximumHeight_(maximumHeight) {
  setAcceptRichText(false);
  setTabChangesFocus(true);
  setLineWrapMode(QTextEdit::WidgetWidth);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  document()->setDocumentMargin(2);
  connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
          [this](const QSizeF&) { FitHeight(); });
}

void TNoteEdit::resizeEvent(QResizeEvent* e) {
  QTextEdit::resizeEvent(e);
  FitHeight();
}

void TNoteEdit::FitHeight() {
  // resize triggers resizeEvent, which calls back here; fitting_ stops that re-entry.
  if (fitting_) return;
  fitting_ = true;
  // The document height is rounded up, and the frame is added on both sides.
  const int content = static_cast<int>(std::ceil(document()->size().height())) + 2 * frameWidth();
  const int h = std::clamp(content, minimumHeight_, maximumHeight_);
  if (h != height()) {
    resize(width(), h);
    // The callback runs only when the height really changed.
    if (OnHeightChanged) OnHeightChanged();
  }
  fitting_ = false;
}

}  // namespace fr
