/*
 * Finds, by inspecting the file system, the first visible reason a path can't be written or read,
 * and returns it as a user message. An empty string means no reason was found. The checks run in a
 * fixed order and the first hit wins.
 */
#include "app/file_problems.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace fr {
namespace {

// Less than this free space is reported as a full disk: a questionnaire's
// PDF with its fonts takes a few hundred kilobytes.
constexpr qint64 kLowSpace = 1024 * 1024;

std::string Quoted(const QString& s) { return "«" + s.toStdString() + "»"; }

}  // namespace

std::string WriteProblem(const std::string& path) {
  const QFileInfo target(QString::fromStdString(path));
  if (target.isDir()) return Quoted(target.absoluteFilePath()) + " — это папка";
  // The folder is the target's parent directory, whether or not the target exists yet.
  const QFileInfo folder(target.absolutePath());
  if (!folder.exists()) return "папка " + Quoted(QDir::toNativeSeparators(folder.absoluteFilePath())) + " не существует";
  if (!folder.isDir()) return Quoted(QDir::toNativeSeparators(folder.absoluteFilePath())) + " — не папка";
  if (!folder.isWritable())
    return "нет прав на запись в папку " + Quoted(QDir::toNativeSeparators(folder.absoluteFilePath()));
  if (target.exists() && !target.isWritable()) return "файл защищён от записи";
  const QStorageInfo storage(folder.absoluteFilePath());
  // A negative byte count means the free space is unknown, so it is not reported as a full disk.
  if (storage.isValid() && storage.bytesAvailable() >= 0 && storage.bytesAvailable() < kLowSpace)
    return "на диске недостаточно места";
  // This is checked after free space, so a full read-only disk reports the space.
  if (storage.isValid() && storage.isReadOnly()) return "диск доступен только для чтения";
  return {};
}

std::string ReadProblem(const std::string& path) {
  const QFileInfo file(QString::fromStdString(path));
  if (!file.exists()) return "файл не найден";
  if (file.isDir()) return Quoted(file.absoluteFilePath()) + " — это папка";
  if (!file.isReadable()) return "нет прав на чтение файла";
  return {};
}

}  // namespace fr
