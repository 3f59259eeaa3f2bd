/*
 * Makes Russian the default locale, even when loading fails, and loads Qt's Russian "qtbase" texts
 * into a translator parented to the application, installing it only when the files load.
 */
#include "app/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace fr {

bool InstallRussianTranslations(QCoreApplication& app) {
  const QLocale russian(QLocale::Russian, QLocale::Russia);
  QLocale::setDefault(russian);
  auto* translator = new QTranslator(&app);
  // "qtbase" carries the widgets' texts; the application owns the translator.
  if (!translator->load(russian, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    // A translator that failed to load is never installed, so it is freed at once.
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

}  // namespace fr
