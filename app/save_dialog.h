// The save-file dialog of the window: what it offers (filter, default
// extension, proposed name, overwrite prompt) is kept apart from who answers
// it, so the headless mode and tests can answer in place of the user.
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

class TSaveDialog {
 public:
  // Pairs of description and pattern separated by "|": "Text (*.txt)|*.txt|All|*.*".
  std::string Filter;
  // Added to a name typed without an extension.
  std::string DefaultExt;
  // The proposed name on the way in, the chosen one on the way out.
  std::string FileName;
  bool OverwritePrompt = false;

  // Asks for a file name; false when the user cancels (FileName unchanged).
  bool Execute(QWidget* parent);

  // Answers in place of the platform's dialog: sets FileName and returns
  // true, or returns false for a cancel.
  std::function<bool(TSaveDialog&)> OnExecute;

  // The platform dialog as Execute shows it.
  std::unique_ptr<QFileDialog> CreatePlatformDialog(QWidget* parent) const;
};

// Qt name filters from a "description|pattern|..." filter.
QStringList NameFilters(std::string_view filter);

// `name` with ".ext" appended when its last path part has no extension.
std::string WithDefaultExt(const std::string& name, std::string_view ext);

}  // namespace fr
