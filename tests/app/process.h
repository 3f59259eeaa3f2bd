// Running the built questionnaire (and the PDF tools) as a user would.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <initializer_list>

namespace fr::test {

// exitCode stays -1 when the program does not start, does not finish in time, or ends by crashing.
// out and err hold everything the program wrote to each stream.
struct Outcome {
  int exitCode = -1;
  QByteArray out, err;
};

// Waits up to 30 s for the start and up to 300 s for the end. ADD_FAILURE does not stop the test,
// so the caller still gets an Outcome with exitCode -1.
inline Outcome RunProgram(const QString& program, const QStringList& args,
                          const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(program, args);
  Outcome r;
  if (!p.waitForStarted(30000)) {
    ADD_FAILURE() << program.toStdString() << " did not start";
    return r;
  }
  if (!p.waitForFinished(300000)) {
    // Killing the process and then waiting for it keeps a hung program from outliving the test.
    p.kill();
    p.waitForFinished();
    ADD_FAILURE() << program.toStdString() << " did not finish";
    return r;
  }
  // A crash reports -1, so it can never pass for a normal exit with code 0.
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = p.readAllStandardOutput();
  r.err = p.readAllStandardError();
  return r;
}

// The questionnaire without a display: the headless modes must choose the
// offscreen platform themselves.
inline Outcome Questionnaire(const QStringList& args) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Removing these variables means a headless run only works if the program picks the offscreen
  // platform itself. An inherited QT_QPA_PLATFORM would hide that.
  env.remove(QStringLiteral("QT_QPA_PLATFORM"));
  env.remove(QStringLiteral("DISPLAY"));
  env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  return RunProgram(QStringLiteral(QUESTIONNAIRE_EXE), args, env);
}

inline QStringList Args(std::initializer_list<const char*> list) {
  QStringList out;
  // Each literal is read as UTF-8, so Cyrillic arguments reach the program intact.
  for (const char* a : list) out << QString::fromUtf8(a);
  return out;
}

}  // namespace fr::test
