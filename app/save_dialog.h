// The file dialogs of the window: what they offer (filter, default extension,
// proposed name, starting folder, overwrite prompt) is kept apart from who
// answers them, so the headless mode and tests can answer in place of the user.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QFileDialog;
class QWidget;

namespace fr {

class TFileDialog {
 public:
  virtual ~TFileDialog() = default;

  // Pairs of description and pattern separated by "|": "Text (*.txt)|*.txt|All|*.*".
  std::string Filter;
  // Added to a chosen name that does not end in it (save dialogs).
  std::string DefaultExt;
  // The proposed name on the way in (a bare name is taken in InitialDir), the
  // chosen one on the way out.
  std::string FileName;
  // The folder the dialog opens in when FileName names none.
  std::string InitialDir;

  // Asks for a file name; false when the user cancels (FileName unchanged).
  bool Execute(QWidget* parent);

  // Answers in place of the platform's dialog: sets FileName and returns
  // true, or returns false for a cancel.
  std::function<bool(TFileDialog&)> OnExecute;

  // The platform dialog as Execute shows it.
  std::unique_ptr<QFileDialog> CreatePlatformDialog(QWidget* parent) const;

 protected:
  explicit TFileDialog(bool save) : save_(save) {}

 private:
  bool save_;
};

class TSaveDialog : public TFileDialog {
 public:
  TSaveDialog() : TFileDialog(true) {}
  // Asks before replacing an existing file.
  bool OverwritePrompt = false;
};

class TOpenDialog : public TFileDialog {
 public:
  TOpenDialog() : TFileDialog(false) {}
};

// Qt name filters from a "description|pattern|..." filter.
QStringList NameFilters(std::string_view filter);

// `name` with ".ext" appended unless it already ends in ".ext" (in any letter
// case): "Вариант 2" and "ООО Ромашка. Вариант 2" both become PDFs.
std::string WithDefaultExt(const std::string& name, std::string_view ext);

// A file name made of the given parts: characters that file systems refuse
// become "_", blanks are squeezed, and an empty result becomes `fallback`.
std::string FileNameOf(const std::string& parts, const std::string& fallback);

}  // namespace fr
