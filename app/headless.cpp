#include "app/headless.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>

#include "app/main_form.h"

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
  }
  return Qt::Key_unknown;
}

template <class W>
W* Control(const TMainForm& form, const char* name) {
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
      const QPointF at(r.left() + TJvxCheckListBox::CheckWidth + 2, r.center().y());
      const QPointF global = list->mapToGlobal(at);
      QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
      QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
      QCoreApplication::sendEvent(list, &press);
      QCoreApplication::sendEvent(list, &release);
      return true;
    }
    case TActionKind::Key: {
      TJvxCheckListBox* list = ReachableList(form, a.Group, error);
      if (!list) return false;
      const QString text = a.Key == TListKey::Space ? QStringLiteral(" ") : QString();
      QKeyEvent press(QEvent::KeyPress, QtKey(a.Key), Qt::NoModifier, text);
      QKeyEvent release(QEvent::KeyRelease, QtKey(a.Key), Qt::NoModifier, text);
      QCoreApplication::sendEvent(list, &press);
      QCoreApplication::sendEvent(list, &release);
      return true;
    }
    case TActionKind::Text: {
      auto* edit = Control<QLineEdit>(form, a.Name.c_str());
      if (!edit) {
        error = "no edit box " + a.Name;
        return false;
      }
      edit->setText(QString::fromUtf8(a.Value.data(), static_cast<int>(a.Value.size())));
      return true;
    }
    case TActionKind::Quantity: {
      auto* spin = Control<QSpinBox>(form, "SpinEdit1");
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
    out += ", \"choice\": " + std::to_string(form.Choices()[n - 1]);
    out += ", \"enabled\": [";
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
  for (const TUserAction& action : line.Actions) {
    std::string error;
    if (!ApplyUserAction(form, action, error)) {
      err << "questionnaire: " << action.Argument << ": " << error << '\n';
      return false;
    }
  }
  return true;
}

}  // namespace

int RunStateMode(const TCommandLine& line, std::ostream& out, std::ostream& err) {
  TMainForm form;
  if (!ShowAndApply(form, line, err)) return 2;
  out << WindowStateJson(form) << '\n';
  return 0;
}

int RunPdfMode(const TCommandLine& line, std::ostream& err) {
  TMainForm form;
  if (!ShowAndApply(form, line, err)) return 2;
  bool told = false;
  form.OnShowMessage = [&err, &told](const std::string& text, const std::string& caption) {
    err << "questionnaire: " << caption << ": " << text << '\n';
    told = true;
  };
  // The user types the output file into the dialog; like the dialog, a name
  // without an extension gets the default one.
  form.SaveDialog1.OnExecute = [&line](TSaveDialog& dialog) {
    dialog.FileName = WithDefaultExt(line.OutputFile, dialog.DefaultExt);
    return true;
  };
  auto* button = form.findChild<QPushButton*>(QStringLiteral("Button1"));
  if (!button) {
    err << "questionnaire: the window has no \"Сохранить в pdf\" button\n";
    return 1;
  }
  button->click();
  if (form.LastSaveOutcome() == TSaveOutcome::Saved) return 0;
  if (!told) err << "questionnaire: nothing saved: " << form.LastSaveError() << '\n';
  return 1;
}

}  // namespace fr
