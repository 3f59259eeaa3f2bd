#include "app/save_dialog.h"

#include <QFileDialog>

namespace fr {
namespace {

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

}  // namespace

QStringList NameFilters(std::string_view filter) {
  QStringList out;
  const QStringList parts = Q(filter).split(QLatin1Char('|'));
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString description = parts[i].trimmed();
    QString patterns = parts[i + 1].trimmed();
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    // Qt reads the patterns from the last brackets of the entry; the stored
    // description usually names them already.
    if (!description.endsWith(QLatin1Char(')')))
      description += QStringLiteral(" (") + patterns + QLatin1Char(')');
    out << description;
  }
  return out;
}

std::string WithDefaultExt(const std::string& name, std::string_view ext) {
  if (ext.empty() || name.empty()) return name;
  const auto slash = name.find_last_of('/');
  const std::string_view base = slash == std::string::npos ? std::string_view(name) : std::string_view(name).substr(slash + 1);
  if (base.empty() || base.find('.') != std::string_view::npos) return name;
  return name + "." + std::string(ext);
}

std::unique_ptr<QFileDialog> TSaveDialog::CreatePlatformDialog(QWidget* parent) const {
  auto dialog = std::make_unique<QFileDialog>(parent);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setNameFilters(NameFilters(Filter));
  dialog->setDefaultSuffix(Q(DefaultExt));
  dialog->setOption(QFileDialog::DontConfirmOverwrite, !OverwritePrompt);
  if (!FileName.empty()) dialog->selectFile(Q(FileName));
  return dialog;
}

bool TSaveDialog::Execute(QWidget* parent) {
  if (OnExecute) return OnExecute(*this);
  std::unique_ptr<QFileDialog> dialog = CreatePlatformDialog(parent);
  if (dialog->exec() != QDialog::Accepted) return false;
  const QStringList files = dialog->selectedFiles();
  if (files.isEmpty()) return false;
  FileName = files.front().toStdString();
  return true;
}

}  // namespace fr
