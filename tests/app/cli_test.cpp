// The built executable in its headless mode: output, exit codes and messages.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <sys/stat.h>

#include "tests/app/process.h"

namespace {

using fr::test::Args;
using fr::test::Outcome;
using fr::test::Questionnaire;

// With no actions, --state prints the default state as JSON: series 1 at visible index 0, and
// twenty groups numbered from 1 in which "checked" and "choice" agree. Groups 16 and 18 are
// hidden.
TEST(Cli, StateWithoutActions) {
  const Outcome r = Questionnaire(Args({"--state"}));
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(r.out, &error);
  ASSERT_EQ(error.error, QJsonParseError::NoError) << r.out.toStdString();
  const QJsonObject state = doc.object();
  EXPECT_EQ(state.value("series").toInt(), 1);
  EXPECT_EQ(state.value("visibleSeries").toInt(), 0);
  EXPECT_EQ(state.value("orderCode").toString(), QString::fromUtf8("ВВЗАРН235С021250У3"));
  EXPECT_EQ(state.value("designation").toString(), QString::fromUtf8("ВВ-ЗАРН-2-35-С-25/1250 У3"));
  const QJsonArray groups = state.value("groups").toArray();
  ASSERT_EQ(groups.size(), 20);
  // The expected checked option index for each group, in group order.
  const int checked[20] = {1, 1, 1, 0, 1, 0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 20; ++i) {
    const QJsonObject g = groups[i].toObject();
    EXPECT_EQ(g.value("group").toInt(), i + 1);
    EXPECT_EQ(g.value("checked").toInt(), checked[i]) << "group " << i + 1;
    EXPECT_EQ(g.value("choice").toInt(), checked[i]) << "group " << i + 1;
    EXPECT_EQ(g.value("visible").toBool(), i + 1 != 16 && i + 1 != 18) << "group " << i + 1;
  }
  // groups[7] is group 8: of its four options, only the third is enabled.
  EXPECT_EQ(groups[7].toObject().value("enabled").toArray(), QJsonArray({false, false, true, false}));
}

// --series takes the visible index. The default 0 is series 1, so 1 selects series 2, and
// "--series 2" is refused below. The click, text and quantity are then applied to series 2, as the
// code and designation show.
TEST(Cli, ActionsApplyInOrder) {
  const Outcome r = Questionnaire(Args({"--state", "--series", "1", "--click", "2:4", "--text", "Edit3=ООО \"Ромашка\"",
                                    "--quantity", "3"}));
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QJsonObject state = QJsonDocument::fromJson(r.out).object();
  EXPECT_EQ(state.value("series").toInt(), 2);
  EXPECT_EQ(state.value("visibleSeries").toInt(), 1);
  EXPECT_EQ(state.value("orderCode").toString(), QString::fromUtf8("ВВНЗАРН235032500УХЛ1"));
  EXPECT_EQ(state.value("designation").toString(), QString::fromUtf8("ВВН-ЗАРН-35-31,5/2500 УХЛ1"));
}

// Each bad argument must give exit code 2, an empty stdout, and exactly one stderr line that
// begins with "questionnaire: " and names the argument.
TEST(Cli, BadActionsExit2WithOneLine) {
  struct Case {
    QStringList args;
    const char* named;
  };
  // Group 21 is past the twenty groups. Option 7 is past group 2's seven options, indexed 0–6.
  // Without --state, --pdf or --save-state, an action has no output to go to. "--series" after
  // "--pdf" is not taken as its file. A bad click is refused before any PDF is written. Group 7
  // counts as hidden once series 2 is chosen.
  const Case cases[] = {
      {Args({"--state", "--click", "21:0"}), "--click 21:0"},
      {Args({"--state", "--click", "2:7"}), "--click 2:7"},
      {Args({"--state", "--series", "2"}), "--series 2"},
      {Args({"--state", "--key", "2:PageUp"}), "--key 2:PageUp"},
      {Args({"--state", "--text", "Edit9=x"}), "--text Edit9=x"},
      {Args({"--state", "--quantity", "-4"}), "--quantity -4"},
      {Args({"--unknown"}), "--unknown"},
      // An output needs its file.
      {Args({"--pdf"}), "--pdf"},
      {Args({"--pdf", "--series", "1"}), "--pdf"},
      {Args({"--click", "2:3"}), "--click 2:3"},
      {Args({"--pdf", "/tmp/never-written.pdf", "--click", "21:0"}), "--click 21:0"},
      // Valid syntax, but no user can reach a hidden row.
      {Args({"--state", "--click", "16:1"}), "--click 16:1"},
      {Args({"--state", "--series", "1", "--key", "7:Down"}), "--key 7:Down"},
  };
  for (const Case& c : cases) {
    const Outcome r = Questionnaire(c.args);
    EXPECT_EQ(r.exitCode, 2) << c.named;
    EXPECT_TRUE(r.out.isEmpty()) << c.named << ": " << r.out.toStdString();
    // Qt may add its own start-up notes; the message is the line that names the argument.
    const QList<QByteArray> lines = r.err.split('\n');
    // Counts the lines that carry the message so that exactly one is required.
    int naming = 0;
    for (const QByteArray& line : lines) naming += line.startsWith("questionnaire: ") && line.contains(c.named);
    EXPECT_EQ(naming, 1) << c.named << ": " << r.err.toStdString();
  }
}

// The edit boxes hold 32767 characters: a longer text is refused, not cut;
// one that fits is taken whole.
TEST(Cli, TextsAreTakenWholeOrRefused) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // 32767 characters fit. Appending "y" makes the text one character too long.
  const QString fits(32767, QLatin1Char('x'));
  const Outcome refused = Questionnaire({"--state", "--text", "Edit3=" + fits + "y"});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_TRUE(refused.out.isEmpty());
  EXPECT_TRUE(refused.err.contains("too long for Edit3")) << refused.err.left(300).toStdString();

  const QString file = dir.filePath("long.json");
  // The maximal text is kept whole and comes back in the saved state as organisation.name.
  const Outcome taken = Questionnaire({"--text", "Edit3=" + fits, "--save-state", file});
  ASSERT_EQ(taken.exitCode, 0) << taken.err.toStdString();
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QJsonObject state = QJsonDocument::fromJson(f.readAll()).object();
  EXPECT_EQ(state.value("organisation").toObject().value("name").toString(), fits);
}

// A folder named as the output is an error: nothing is written beside it.
TEST(Cli, FolderAsOutputIsRefused) {
  // The output paths point at folders: "out" with and without a trailing slash, and "taken", which
  // gains ".json" and becomes the "taken.json" folder. Each case expects exit code 1, not 2.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(QDir(dir.path()).mkdir("out"));
  ASSERT_TRUE(QDir(dir.path()).mkdir("taken.json"));
  const QString folder = dir.filePath("out");
  struct Case {
    QStringList args;
  };
  const Case cases[] = {
      {{"--pdf", folder}},
      {{"--pdf", folder + "/"}},
      {{"--save-state", folder}},
      {{"--save-state", dir.filePath("taken")}},
  };
  for (const Case& c : cases) {
    const Outcome r = Questionnaire(c.args);
    EXPECT_EQ(r.exitCode, 1) << c.args.join(' ').toStdString();
    EXPECT_TRUE(r.err.contains("is a folder")) << r.err.toStdString();
  }
  // Only the two folders remain, and "out" is still empty, so nothing was written beside or inside
  // them.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            (QStringList{"out", "taken.json"}));
  EXPECT_TRUE(QDir(folder).isEmpty());
}

// A folder holding only a FIFO named "pipe", which must still be one and be
// alone there when the test ends.
class PipeOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // SetUp creates the FIFO with owner-only read and write before each test.
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe_).constData(), 0600), 0);
  }
  void TearDown() override {
    // A FIFO is not a regular file. QDir::System makes special files show up in the listing, so
    // "pipe" must be the only entry left.
    EXPECT_FALSE(QFileInfo(pipe_).isFile()) << "the pipe is still a pipe";
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
              QStringList{"pipe"});
  }
  QTemporaryDir dir_;
  // dir_ is declared before pipe_, so it is constructed first and its path is valid here.
  const QString pipe_ = dir_.filePath("pipe");
};

// A FIFO (a pipe to another program, /dev/stdout) is written through, not
// replaced by a regular file beside the reader's back.
TEST_F(PipeOutput, QuestionnaireFileIsWrittenThrough) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // DISPLAY is removed so the executable starts with no X display.
  env.remove(QStringLiteral("DISPLAY"));
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(QUESTIONNAIRE_EXE), {"--quantity", "7", "--save-state", pipe_});
  ASSERT_TRUE(p.waitForStarted(30000));
  QFile reader(pipe_);
  // On POSIX, opening one end of a FIFO blocks until the other end is opened. The reader must
  // therefore open and drain the pipe before waitForFinished, or the writer would stay blocked
  // until the timeout.
  ASSERT_TRUE(reader.open(QIODevice::ReadOnly));  // waits for the writer
  const QByteArray read = reader.readAll();
  ASSERT_TRUE(p.waitForFinished(300000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  EXPECT_EQ(QJsonDocument::fromJson(read).object().value("quantity").toInt(), 7) << read.toStdString();
}

// The PDF writer replaces its target by a new file: a pipe is refused rather
// than lost.
TEST_F(PipeOutput, PdfIsRefused) {
  // Writing a PDF to a FIFO is refused with exit code 1 and this message, and TearDown checks that
  // the pipe is still there.
  const Outcome r = Questionnaire({"--pdf", pipe_});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(QString::fromUtf8(r.err).contains(QStringLiteral("не файл, а устройство или канал")))
      << r.err.toStdString();
}

// What --save-state keeps, --load brings back: the same window state.
TEST(Cli, SavedQuestionnaireLoadsBackTheSameState) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = dir.filePath("kept");
  // These clicks come before the series switch and are followed by a text for Edit2, which sets
  // the designation shown at the end.
  const QStringList actions = Args({"--click", "2:2", "--click", "7:3", "--series", "1", "--click", "2:4", "--text",
                                    "Edit2=своё", "--quantity", "7"});
  const Outcome saved = Questionnaire(actions + QStringList{"--save-state", file, "--state"});
  ASSERT_EQ(saved.exitCode, 0) << saved.err.toStdString();
  // "kept" is saved as "kept.json", and the test loads it under that name.
  ASSERT_TRUE(QFileInfo::exists(file + ".json")) << "the extension is added as the dialog adds it";
  const Outcome loaded = Questionnaire({"--load", file + ".json", "--state"});
  ASSERT_EQ(loaded.exitCode, 0) << loaded.err.toStdString();
  // Loading must reproduce the same --state output without a "rules changed" warning.
  EXPECT_EQ(loaded.out, saved.out);
  EXPECT_FALSE(loaded.err.contains("rules changed")) << loaded.err.toStdString();
  EXPECT_TRUE(QJsonDocument::fromJson(loaded.out).object().value("designation").toString() == QStringLiteral("своё"));
}

TEST(Cli, BadQuestionnaireFileExits2) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QFile foreign(dir.filePath("foreign.json"));
  ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
  foreign.write(R"({"name": "package"})");
  foreign.close();
  for (const QString& file : {dir.filePath("missing.json"), dir.filePath("foreign.json")}) {
    const Outcome r = Questionnaire({"--load", file, "--pdf", dir.filePath("never.pdf")});
    EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(("--load " + file).toUtf8())) << r.err.toStdString();
  }
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("never.pdf")));
}

TEST(Cli, WindowWithoutDisplaySaysSo) {
  // With no arguments the window would be opened. The test expects exit code 1, nothing on stdout,
  // and a message mentioning --state.
  const Outcome r = Questionnaire({});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.out.isEmpty());
  EXPECT_TRUE(r.err.contains("--state")) << r.err.toStdString();
}

}  // namespace
