/*
 * Runs the questionnaire window with no one at the screen. ApplyUserAction turns each parsed
 * action into the widget call or synthetic Qt event a user would cause. WindowStateJson reports
 * the result. RunHeadless replaces the form's message and question callbacks with lines on err,
 * applies every action, then produces the outputs in order. Each save output works by preloading
 * the save dialog's OnExecute with the chosen file and then triggering the same button or handler
 * the user would. RunExtract copies the stored document out unchanged.
 */
#include "app/headless.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTextEdit>

#include "app/main_form.h"
#include "app/questionnaire_state.h"

namespace fr {
namespace {

void AppendJsonString(std::string& out, const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  out += '"';
  for (char c : utf8) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (u < 0x20) {
          static const char* hex = "0123456789abcdef";
          out += "\\u00";
          out += hex[u >> 4];
          out += hex[u & 15];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

Qt::Key QtKey(TListKey key) {
  switch (key) {
    case TListKey::Up: return Qt::Key_Up;
    case TListKey::Down: return Qt::Key_Down;
    case TListKey::Left: return Qt::Key_Left;
    case TListKey::Right: return Qt::Key_Right;
    case TListKey::Home: return Qt::Key_Home;
    case TListKey::End: return Qt::Key_End;
    case TListKey::Space: return Qt::Key_Space;
    case TListKey::Enter: return Qt::Key_Return;
  }
  // This covers a value outside the enum.
  return Qt::Key_unknown;
}

template <class W>
W* Control(const TMainForm& form, const char* name) {
  // findChild searches all descendants by object name. It returns null when the name is missing or
  // the widget has another type.
  return form.findChild<W*>(QString::fromLatin1(name));
}

// The list of a group the user can reach: its row must be shown.
TJvxCheckListBox* ReachableList(const TMainForm& form, int group, std::string& error) {
  TJvxCheckListBox* list = form.GroupList(group);
  QWidget* panel = form.GroupPanel(group);
  if (!list || !panel) {
    error = "group " + std::to_string(group) + " has no list";
    return nullptr;
  }
  // isHidden reads the panel's own hidden flag, which the series choice sets.
  if (panel->isHidden()) {
    error = "group " + std::to_string(group) + " is hidden under the current series";
    return nullptr;
  }
  return list;
}

}  // namespace

bool ApplyUserAction(TMainForm& form, const TUserAction& a, std::string& error) {
  switch (a.Kind) {
    case TActionKind::Series: {
      auto* combo = Control<QComboBox>(form, "ComboBox2");
      if (!combo || a.Index < 0 || a.Index >= combo->count()) {
        error = "no such series";
        return false;
      }
      // setCurrentIndex alone does not emit activated, the signal a user's choice emits, so it is
      // emitted by hand.
      combo->setCurrentIndex(a.Index);
      emit combo->activated(a.Index);
      return true;
    }
    case TActionKind::Click: {
      TJvxCheckListBox* list = ReachableList(form, a.Group, error);
      if (!list) return false;
      if (a.Index < 0 || a.Index >= list->Count()) {
        error = "no such option";
        return false;
      }
      // On the text, right of the check area, so that only the selection changes.
      const QRect r = list->ItemRect(a.Index);
      // Two pixels past the check area, on the row's vertical middle.
      const QPointF at(r.left() + TJvxCheckListBox::CheckWidth + 2, r.center().y());
      const QPointF global = list->mapToGlobal(at);
      QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
      // The release carries no pressed buttons, which is the state after the button is let go.
      QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
      QCoreApplication::sendEvent(list, &press);
      QCoreApplication::sendEvent(list, &release);
      return true;
    }
    case TActionKind::Key: {
      TJvxCheckListBox* list = ReachableList(form, a.Group, error);
      if (!list) return false;
      // Space and Enter carry their text, so handlers that read the event text see them as typed;
      // the other keys have none.
      const QString text = a.Key == TListKey::Space   ? QStringLiteral(" ")
                           : a.Key == TListKey::Enter ? QStringLiteral("\r")
                                                      : QString();
      QKeyEvent press(QEvent::KeyPress, QtKey(a.Key), Qt::NoModifier, text);
      QKeyEvent release(QEvent::KeyRelease, QtKey(a.Key), Qt::NoModifier, text);
      QCoreApplication::sendEvent(list, &press);
      QCoreApplication::sendEvent(list, &release);
      return true;
    }
    case TActionKind::Text: {
      const QString text = QString::fromUtf8(a.Value.data(), static_cast<int>(a.Value.size()));
      // The line edits are tried first; a name that is not one of them is looked up as the note's
      // QTextEdit.
      if (auto* edit = Control<QLineEdit>(form, a.Name.c_str())) {
        edit->setText(text);
        return true;
      }
      if (auto* note = Control<QTextEdit>(form, a.Name.c_str())) {
        note->setPlainText(text);
        return true;
      }
      error = "no edit box " + a.Name;
      return false;
    }
    case TActionKind::Load: {
      TQuestionnaireState state;
      if (!ReadStateFile(a.Name, state, error)) return false;
      std::string corrections;
      // Corrections the form made to a loaded state are reported as a warning; the action still
      // succeeds.
      form.LoadState(state, &corrections);
      if (!corrections.empty())
        form.ShowMessage("the rules changed: " + corrections, a.Argument, {}, TMessageKind::Warning);
      return true;
    }
    case TActionKind::Quantity: {
      auto* spin = Control<QSpinBox>(form, "SpinEdit1");
      // The widget's own range is checked in addition to the parse-time QuantityMin and
      // QuantityMax.
      if (!spin || a.Index < spin->minimum() || a.Index > spin->maximum()) {
        error = "quantity out of range";
        return false;
      }
      spin->setValue(a.Index);
      return true;
    }
  }
  error = "unknown action";
  return false;
}

// Built by hand: numbers through std::to_string, texts through AppendJsonString. A missing control
// gives -1 or an empty string instead of failing. The output has one entry per group, 1 to
// GroupCount.
std::string WindowStateJson(const TMainForm& form) {
  std::string out = "{\"series\": ";
  out += std::to_string(form.Series());
  const auto* combo = Control<QComboBox>(form, "ComboBox2");
  out += ", \"visibleSeries\": " + std::to_string(combo ? combo->currentIndex() : -1);
  out += ", \"orderCode\": ";
  const auto* edit1 = Control<QLineEdit>(form, "Edit1");
  AppendJsonString(out, edit1 ? edit1->text() : QString());
  out += ", \"designation\": ";
  const auto* edit2 = Control<QLineEdit>(form, "Edit2");
  AppendJsonString(out, edit2 ? edit2->text() : QString());
  out += ", \"groups\": [";
  for (int n = 1; n <= GroupCount; ++n) {
    const TJvxCheckListBox* list = form.GroupList(n);
    const QWidget* panel = form.GroupPanel(n);
    if (n > 1) out += ", ";
    out += "{\"group\": " + std::to_string(n);
    out += ", \"checked\": " + std::to_string(list ? list->CheckedIndex() : -1);
    // Choices() is indexed from 0, so group n is entry n - 1.
    out += ", \"choice\": " + std::to_string(form.Choices()[n - 1]);
    out += ", \"enabled\": [";
    // A missing list gives an empty enabled array.
    for (int k = 0; list && k < list->Count(); ++k) {
      if (k) out += ", ";
      out += list->ItemEnabled(k) ? "true" : "false";
    }
    out += "], \"visible\": ";
    out += panel && !panel->isHidden() ? "true" : "false";
    out += "}";
  }
  out += "]}";
  return out;
}

namespace {

// Shows the window and applies the actions in order; false after printing the
// one line naming the action that failed.
bool ShowAndApply(TMainForm& form, const TCommandLine& line, std::ostream& err) {
  form.show();
  // The first failing action stops the run, but the actions before it have already changed the
  // form.
  for (const TUserAction& action : line.Actions) {
    std::string error;
    if (!ApplyUserAction(form, action, error)) {
      err << "questionnaire: " << action.Argument << ": " << error << '\n';
      return false;
    }
  }
  return true;
}

// The file named for an output, as the file dialog would return it; false
// with a message for a folder, which is never replaced by a file. A device or
// a FIFO (/dev/stdout) is taken as named.
bool OutputFile(const TOutput& output, const std::string& ext, std::string& file, std::ostream& err) {
  const QFileInfo named(QString::fromStdString(output.File));
  if (named.isDir()) {
    err << "questionnaire: " << output.Argument << ": is a folder; name a file\n";
    return false;
  }
  // An existing entry that is not a regular file, such as a device or FIFO, is used as named.
  // Otherwise the dialog's default extension may be added. The result is checked again, because
  // "report" could turn into an existing folder "report.pdf".
  file = named.exists() && !named.isFile() ? output.File : WithDefaultExt(output.File, ext);
  if (QFileInfo(QString::fromStdString(file)).isDir()) {
    err << "questionnaire: " << output.Argument << ": " << file << " is a folder; name a file\n";
    return false;
  }
  return true;
}

bool SavePdf(TMainForm& form, const TOutput& output, std::ostream& err, bool& told) {
  std::string file;
  if (!OutputFile(output, form.SaveDialog1.DefaultExt, file, err)) return false;
  // The file is captured by value, because the callback outlives this function's locals.
  form.SaveDialog1.OnExecute = [file](TFileDialog& dialog) {
    dialog.FileName = file;
    return true;
  };
  auto* button = form.findChild<QPushButton*>(QStringLiteral("Button1"));
  if (!button) {
    err << "questionnaire: the window has no \"Сохранить в pdf\" button\n";
    return false;
  }
  // told is reset so that a message shown during this click can be told apart. LastSaveError is
  // printed only when the form said nothing itself.
  told = false;
  button->click();
  if (form.LastSaveOutcome() == TSaveOutcome::Saved) return true;
  if (!told) err << "questionnaire: nothing saved: " << form.LastSaveError() << '\n';
  return false;
}

bool SaveState(TMainForm& form, const TOutput& output, std::ostream& err) {
  std::string file;
  if (!OutputFile(output, form.SaveDialog2.DefaultExt, file, err)) return false;
  form.SaveDialog2.OnExecute = [file](TFileDialog& dialog) {
    dialog.FileName = file;
    return true;
  };
  // Any failure message comes from the form's own callbacks; nothing is added here.
  return form.SaveStateClick();
}

}  // namespace

int RunHeadless(const TCommandLine& line, std::ostream& out, std::ostream& err) {
  TMainForm form;
  form.RemembersFolders = false;
  bool told = false;
  // told lives in RunHeadless and is shared by reference with SavePdf, which reads it after each
  // click.
  form.OnShowMessage = [&err, &told](const std::string& text, const std::string& caption, const std::string& details) {
    err << "questionnaire: " << caption << ": " << text << (details.empty() ? "" : "\n" + details) << '\n';
    told = true;
  };
  // A batch has no one to ask: it goes on with the first answer (save anyway)
  // and says what it would have asked.
  form.OnAsk = [&err](const TQuestion& q) {
    std::string text = q.Text;
    // Line breaks become spaces, so each question stays one line on err.
    for (char& c : text)
      if (c == '\n') c = ' ';
    err << "questionnaire: " << q.Caption << ": " << text << " -> " << (q.Buttons.empty() ? "" : q.Buttons[0])
        << '\n';
    // Index 0 answers with the first button.
    return 0;
  };
  // Exit code 2 is returned before any output is produced.
  if (!ShowAndApply(form, line, err)) return 2;
  for (const TOutput& output : line.Outputs) {
    bool ok = true;
    switch (output.Kind) {
      case TOutputKind::State:
        out << WindowStateJson(form) << '\n';
        break;
      case TOutputKind::Pdf:
        ok = SavePdf(form, output, err, told);
        break;
      case TOutputKind::SaveState:
        ok = SaveState(form, output, err);
        break;
    }
    // The first failing output stops the run; earlier outputs have already been written.
    if (!ok) return 1;
  }
  return 0;
}

int RunExtract(const std::string& file, std::ostream& out, std::ostream& err) {
  TQuestionnaireState state;
  QByteArray json;
  std::string error;
  // Passing &json also returns the raw stored bytes, which are written out unchanged.
  if (!ReadStateFile(file, state, error, &json)) {
    err << "questionnaire: " << file << ": " << error << '\n';
    return 1;
  }
  out.write(json.constData(), json.size());
  if (!json.endsWith('\n')) out << '\n';
  out.flush();
  // The stream is checked after the flush, so a failed write is reported with exit code 1.
  if (!out) {
    err << "questionnaire: the questionnaire could not be written to standard output\n";
    return 1;
  }
  return 0;
}

}  // namespace fr
