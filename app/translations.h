// Qt's own texts (file dialogs, standard buttons, context menus, overwrite
// prompts) in Russian, like everything else in the window.
#pragma once

class QCoreApplication;

namespace fr {

// Installs Qt's Russian translations from Qt's translations folder and makes
// Russian the default locale. False when the translation files are missing
// (the texts then stay English).
bool InstallRussianTranslations(QCoreApplication& app);

}  // namespace fr
