// The questionnaire: one window, or the same window driven headless.
#include <QApplication>
#include <cstdlib>
#include <iostream>

#include "app/command_line.h"
#include "app/headless.h"
#include "app/main_form.h"
#include "app/translations.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const fr::TParsedCommandLine parsed = fr::ParseCommandLine(args);
  if (!parsed.Ok) {
    std::cerr << "questionnaire: " << parsed.Error << '\n';
    // Bad arguments exit with 2 before any Qt object exists.
    return 2;
  }
  // Extraction runs before the application object is made.
  if (parsed.Line.Mode == fr::TRunMode::Extract) return fr::RunExtract(parsed.Line.ExtractFile, std::cout, std::cerr);
  const bool headless = parsed.Line.Mode != fr::TRunMode::Window;
  // An empty QT_QPA_PLATFORM counts as unset.
  const bool platformSet = std::getenv("QT_QPA_PLATFORM") && *std::getenv("QT_QPA_PLATFORM");
  // The platform variable is read when QApplication is constructed, so headless runs set offscreen
  // here unless a platform was chosen.
  if (headless && !platformSet) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Window mode with no display and no chosen platform exits with 1 and prints the headless usage.
  if (!headless && !platformSet && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    std::cerr << "questionnaire: no display to show the window on; use the headless mode: "
                 "questionnaire [ACTION ...] --state | --pdf OUT.pdf | --save-state OUT.json, or questionnaire --extract "
                 "ORDER.pdf\n";
    return 1;
  }

  // Our own arguments are not Qt's: the application sees only the program name.
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  QApplication::setApplicationName(QString::fromUtf8("Вакуумные выключатели серий ВВ-ЗАРН, ВВН-ЗАРН"));
  fr::InstallRussianTranslations(app);

  // Headless mode skips the window; RunHeadless's result is the exit code.
  if (headless) return fr::RunHeadless(parsed.Line, std::cout, std::cerr);

  fr::TMainForm form;
  form.show();
  return app.exec();
}
