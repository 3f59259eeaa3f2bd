#include "app/save_dialog.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>

namespace fr {
namespace {

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Qt's dialog adds its default suffix only to names without any, so
// "Вариант 2. Ромашка" would stay without ".pdf"; this one adds it to every
// name that does not end in it, and asks before replacing the file so named.
class TPlatformFileDialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;

  void accept() override {
    const QStringList files = selectedFiles();
    if (acceptMode() != AcceptSave || files.size() != 1 || defaultSuffix().isEmpty()) return QFileDialog::accept();
    const QString typed = files.front();
    const QString named = Q(WithDefaultExt(typed.toStdString(), defaultSuffix().toStdString()));
    // A folder is entered, and a name the dialog already completed is its own business.
    if (named == typed || QFileInfo(typed).isDir()) return QFileDialog::accept();
    if (QFileInfo(named).isDir()) {
      setDirectory(named);
      return;
    }
    if (QFileInfo::exists(named) && !testOption(DontConfirmOverwrite)) {
      const QString question =
          QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?")
              .arg(QFileInfo(named).fileName());
      if (QMessageBox::warning(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) !=
          QMessageBox::Yes)
        return;
    }
    QDialog::accept();
  }
};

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
  if (ext.empty() || name.empty() || name.back() == '/') return name;
  const QString suffix = QLatin1Char('.') + Q(ext);
  if (Q(name).endsWith(suffix, Qt::CaseInsensitive)) return name;
  return name + "." + std::string(ext);
}

std::string FileNameOf(const std::string& parts, const std::string& fallback) {
  static const QRegularExpression refused(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f]"));
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  QString name = Q(parts);
  // Tabs and line breaks are blanks first, not refused characters.
  name.replace(blanks, QStringLiteral(" "));
  name.replace(refused, QStringLiteral("_"));
  name = name.trimmed();
  // A leading dot would hide the file; trailing dots and blanks are dropped by some systems.
  while (name.startsWith(QLatin1Char('.'))) name.remove(0, 1);
  while (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' '))) name.chop(1);
  constexpr int kMaxLength = 120;
  if (name.size() > kMaxLength) name = name.left(kMaxLength).trimmed();
  return name.isEmpty() ? fallback : name.toStdString();
}

std::unique_ptr<QFileDialog> TFileDialog::CreatePlatformDialog(QWidget* parent) const {
  std::unique_ptr<QFileDialog> dialog = std::make_unique<TPlatformFileDialog>(parent);
  // Qt's own dialog: it speaks the program's language and applies the extension rule above.
  dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  dialog->setAcceptMode(save_ ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog->setFileMode(save_ ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog->setNameFilters(NameFilters(Filter));
  dialog->setDefaultSuffix(Q(DefaultExt));
  if (const auto* save = dynamic_cast<const TSaveDialog*>(this))
    dialog->setOption(QFileDialog::DontConfirmOverwrite, !save->OverwritePrompt);
  if (!InitialDir.empty()) dialog->setDirectory(Q(InitialDir));
  if (!FileName.empty()) dialog->selectFile(Q(FileName));
  return dialog;
}

bool TFileDialog::Execute(QWidget* parent) {
  if (OnExecute) return OnExecute(*this);
  std::unique_ptr<QFileDialog> dialog = CreatePlatformDialog(parent);
  if (dialog->exec() != QDialog::Accepted) return false;
  const QStringList files = dialog->selectedFiles();
  if (files.isEmpty()) return false;
  FileName = files.front().toStdString();
  if (save_) FileName = WithDefaultExt(FileName, DefaultExt);
  return true;
}

}  // namespace fr
