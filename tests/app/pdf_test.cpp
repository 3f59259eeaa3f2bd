// "Сохранить в pdf" end to end: the headless save mode writes the PDF, and
// real readers (pdftotext, qpdf, pdffonts) check what a user would get.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "app/catalogue.h"
#include "tests/app/process.h"

namespace {

using fr::test::Args;
using fr::test::Outcome;
using fr::test::Questionnaire;
using fr::test::RunProgram;

// Catalogue strings are UTF-8 and are not assumed to end in a null, so the length is passed
// explicitly.
QString U(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// Runs an external reader and records a non-fatal failure if it exits non-zero, so the test goes
// on with whatever the reader printed to stdout.
QString Tool(const char* name, const QStringList& args) {
  const Outcome r = RunProgram(QString::fromLatin1(name), args);
  EXPECT_EQ(r.exitCode, 0) << name << ": " << r.err.toStdString();
  return QString::fromUtf8(r.out);
}

// Whitespace of any kind and amount counts as one blank.
QString Squeezed(QString text) { return text.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" ")); }

// Each piece must be found after the previous one; returns the first that is not.
QString FirstOutOfOrder(const QString& text, const QStringList& pieces) {
  // at moves past the end of each match, so pieces cannot overlap and must appear in sequence. For
  // text "a b c" and pieces {"b", "a"}, "b" is found at 2, at becomes 3, and "a" is returned. An
  // empty result means every piece was found in order.
  qsizetype at = 0;
  for (const QString& p : pieces) {
    const qsizetype found = text.indexOf(p, at);
    if (found < 0) return p;
    at = found + p.size();
  }
  return {};
}

// The window's state after the same actions: what the PDF has to print.
struct Expected {
  QString series, designation, orderCode;
  std::vector<int> visibleGroups;  // 1-based
  // Runs parallel to visibleGroups: values[i] is the ticked option of visibleGroups[i].
  std::vector<QString> values;     // ticked option of each visible group
  std::vector<int> hiddenGroups;
};

// Asks the program itself for --state after the same actions and turns the JSON into the texts the
// PDF should show. The series index is looked up in SeriesNames, and each visible group's checked
// index in that group's Options, through the 1-based group number.
Expected WindowState(const QStringList& actions) {
  Expected e;
  const Outcome r = Questionnaire(QStringList{QStringLiteral("--state")} + actions);
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QJsonObject state = QJsonDocument::fromJson(r.out).object();
  e.series = U(fr::SeriesNames[state.value("series").toInt()]);
  e.designation = state.value("designation").toString();
  e.orderCode = state.value("orderCode").toString();
  for (const QJsonValue v : state.value("groups").toArray()) {
    const QJsonObject g = v.toObject();
    const int n = g.value("group").toInt();
    if (g.value("visible").toBool()) {
      e.visibleGroups.push_back(n);
      e.values.push_back(U(fr::OptionGroups()[n - 1].Options[g.value("checked").toInt()]));
    } else {
      e.hiddenGroups.push_back(n);
    }
  }
  return e;
}

// Every test gets its own temporary directory, which QTemporaryDir removes when the fixture is
// destroyed.
class PdfTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  QString Path(const char* name) const { return dir_.filePath(QString::fromUtf8(name)); }

  // Saves with these actions and checks what every questionnaire PDF must
  // satisfy; returns the text in drawing order.
  QString Save(const QString& file, const QStringList& actions, int pages) { return Save(file, file, actions, pages); }
  // `file` is where the dialog's answer `answer` ends up.
  QString Save(const QString& answer, const QString& file, const QStringList& actions, int pages) {
    // A successful save prints nothing to stdout. On failure the checks by the readers below are
    // skipped, since there would be no file to read.
    const Outcome r = Questionnaire(QStringList{QStringLiteral("--pdf"), answer} + actions);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
    if (r.exitCode != 0) return {};
    // qpdf --check has to pass with that exact message and with nothing on stderr.
    const Outcome check = RunProgram(QStringLiteral("qpdf"), {QStringLiteral("--check"), file});
    EXPECT_EQ(check.exitCode, 0) << check.out.toStdString() << check.err.toStdString();
    EXPECT_TRUE(check.err.isEmpty()) << check.err.toStdString();
    EXPECT_TRUE(check.out.contains("No syntax or stream encoding errors")) << check.out.toStdString();

    // Every font embedded as a subset.
    const QStringList fonts = Tool("pdffonts", {file}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // pdffonts prints two header lines and then one line per font, so fewer than 3 lines means no
    // font at all. The loop starts past the headers.
    EXPECT_GE(fonts.size(), 3) << "no fonts listed";
    for (int i = 2; i < fonts.size(); ++i) {
      // A six-capital-letter tag and a "+" before the name mark a subset font.
      EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Z]{6}\\+")).match(fonts[i]).hasMatch())
          << fonts[i].toStdString();
      // The three "yes" columns are pdffonts' emb, sub and uni: embedded, subset, and with a
      // Unicode map.
      EXPECT_TRUE(fonts[i].contains(QRegularExpression(QStringLiteral("\\byes\\s+yes\\s+yes\\b"))))
          << "not an embedded subset with its map: " << fonts[i].toStdString();
    }

    const QString layout = Tool("pdftotext", {QStringLiteral("-layout"), file, QStringLiteral("-")});
    // pdftotext ends each page with a form feed, so counting them gives the page count.
    EXPECT_EQ(layout.count(QLatin1Char('\f')), pages) << layout.toStdString();
    // Kept so that a test can inspect the layout text of its last Save. Each call replaces it.
    layout_ = layout;
    // -raw gives the text in drawing order. Squeezing the whitespace lets labels match however the
    // lines were broken.
    return Squeezed(Tool("pdftotext", {QStringLiteral("-raw"), file, QStringLiteral("-")}));
  }

  // The document of Part "what the finished document shows", top to bottom.
  void CheckDocument(const QString& raw, const Expected& e, const QStringList& organisation, const QString& quantity,
                     const QString& designation, const QString& note) {
    // The expected sequence from top to bottom: the series title, the fixed headings, the three
    // organisation fields and the standard equipment lines. Then a label and a value for each
    // visible group, the quantity, the designation, the note label, the note if any, and the order
    // code last.
    QStringList order{e.series, QStringLiteral("Опросный лист"),
                      QStringLiteral("Данные организации, заполнившей опросный лист"),
                      QStringLiteral("Наименование организации"), organisation[0],
                      QStringLiteral("Адрес и номер телефона организации"), organisation[1],
                      // This row draws its value before its label.
                      organisation[2], QStringLiteral("ФИО контактного лица"),
                      QStringLiteral("Стандартная комплектация вакуумных выключателей"),
                      QStringLiteral("1) Вакуумный выключатель в сборе"), QStringLiteral("2) Паспорт"),
                      QStringLiteral("8) Электрическая блокировка против повторения операции включения")};
    for (std::size_t i = 0; i < e.visibleGroups.size(); ++i) {
      // RowNames is indexed like OptionGroups, by group number minus one.
      order << U(fr::RowNames[e.visibleGroups[i] - 1]) << e.values[i];
    }
    order << QStringLiteral("Количество, шт.") << quantity << QStringLiteral("Условное обозначение выключателя")
          << designation << QStringLiteral("Примечание, дополнительные требования");
    if (!note.isEmpty()) order << Squeezed(note);
    order << e.orderCode;
    // Every piece is squeezed and trimmed like the raw text. An empty field becomes an empty
    // piece, which indexOf finds at the current position, so blank organisation fields never break
    // the order.
    const QStringList squeezed = [&] {
      QStringList out;
      for (const QString& s : order) out << Squeezed(s).trimmed();
      return out;
    }();
    EXPECT_EQ(FirstOutOfOrder(raw, squeezed), QString()) << raw.toStdString();
    // A hidden group's label must appear nowhere, not merely out of order.
    for (int hidden : e.hiddenGroups)
      EXPECT_FALSE(raw.contains(U(fr::RowNames[hidden - 1]))) << "row of hidden group " << hidden;
  }

  QString layout_;

 private:
  QTemporaryDir dir_;
};

TEST_F(PdfTest, StartStateIsOnePageWithTheCorrectedTicks) {
  const QString file = Path("start.pdf");
  const QString raw = Save(file, {}, 1);
  const Expected e = WindowState({});
  // Series 1 shows 18 of the 20 groups, and its first eight ticks are checked against the values
  // below.
  ASSERT_EQ(e.visibleGroups.size(), 18u);
  // The corrected defaults of series 1, as the window shows them.
  const QStringList ticks{"35 кВ", "1250 А", "25 kA", "50 Гц", "без тележки (стационарный)",
                          "камера в изолирующем гильзе", "275 mm", "328/487"};
  for (int i = 0; i < ticks.size(); ++i) EXPECT_EQ(e.values[i], ticks[i]) << "group " << i + 1;
  EXPECT_EQ(e.orderCode, QStringLiteral("ВВЗАРН235С021250У3"));
  CheckDocument(raw, e, {QString(), QString(), QString()}, QStringLiteral("1"), e.designation, QString());

  // The page as pdftotext lays it out: the same order, with the two-column rows side by side.
  EXPECT_EQ(FirstOutOfOrder(layout_, {e.series.left(30), QStringLiteral("Опросный лист"),
                                      QStringLiteral("Стандартная комплектация"), QStringLiteral("Номинальное напряжение"),
                                      QStringLiteral("Количество, шт."), QStringLiteral("ВВЗАРН235С021250У3")}),
            QString());
  // With -layout, a label and its value stand on one line, separated by blanks.
  EXPECT_TRUE(layout_.contains(QRegularExpression(QStringLiteral("Номинальное напряжение +35 кВ"))));
  // \b after the 1 stops a quantity such as 12 from matching.
  EXPECT_TRUE(layout_.contains(QRegularExpression(QStringLiteral("Количество, шт\\. +1\\b"))));
  EXPECT_TRUE(layout_.contains(
      QRegularExpression(QStringLiteral("Условное обозначение выключателя +ВВ-ЗАРН-2-35-С-25/1250 У3"))));
}

// A4 portrait with 10 mm margins: every word lies inside the printable area.
TEST_F(PdfTest, TextStaysInsideTheMargins) {
  const QString file = Path("margins.pdf");
  Save(file, {}, 1);
  const QString boxes = Tool("pdftotext", {QStringLiteral("-bbox"), file, QStringLiteral("-")});
  const QRegularExpression page(QStringLiteral("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\""));
  const QRegularExpressionMatch size = page.match(boxes);
  ASSERT_TRUE(size.hasMatch()) << boxes.toStdString();
  // 72 points to the inch and 25.4 mm to the inch give about 2.835 points per millimetre. A4 is
  // therefore about 595.3 by 841.9 points, allowed 1 point either way.
  const double mm = 72 / 25.4;
  EXPECT_NEAR(size.captured(1).toDouble(), 210 * mm, 1.0);
  EXPECT_NEAR(size.captured(2).toDouble(), 297 * mm, 1.0);
  // pdftotext's bounding boxes measure y from the top of the page. The printable area is therefore
  // about 28.3 to 566.9 points across and 28.3 to 813.5 points down.
  const double left = 10 * mm, top = 10 * mm, right = 200 * mm, bottom = 287 * mm;
  const QRegularExpression word(QStringLiteral(
      "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
  int words = 0;
  for (auto it = word.globalMatch(boxes); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    ++words;
    const std::string w = m.captured(5).toStdString();
    EXPECT_GE(m.captured(1).toDouble(), left) << w;
    EXPECT_GE(m.captured(2).toDouble(), top) << w;
    EXPECT_LE(m.captured(3).toDouble(), right) << w;
    EXPECT_LE(m.captured(4).toDouble(), bottom) << w;
  }
  // More than 100 words proves the regular expression actually matched the output and the checks
  // above really ran.
  EXPECT_GT(words, 100);
}

// A long organisation name grows its row: the rows below start under its last
// line instead of printing over it.
TEST_F(PdfTest, LongOrganisationNamePushesTheNextRowsDown) {
  const QString file = Path("long-name.pdf");
  Save(file,
       Args({"--text",
             "Edit3=Общество с ограниченной ответственностью «Научно-производственное предприятие "
             "Электрооборудование и автоматизация подстанций Северо-Западного региона»",
             "--text", "Edit4=ул. Ленина, 5"}),
       1);
  const QString boxes = Tool("pdftotext", {QStringLiteral("-bbox"), file, QStringLiteral("-")});
  // Finds the first word whose text is exactly this string and returns its yMin and yMax.
  auto box = [&](const char* text) {
    const QRegularExpression word(QStringLiteral("<word xMin=\"[0-9.]+\" yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" "
                                                 "yMax=\"([0-9.]+)\">") +
                                  QRegularExpression::escape(U(text)) + QStringLiteral("</word>"));
    const QRegularExpressionMatch m = word.match(boxes);
    EXPECT_TRUE(m.hasMatch()) << text;
    return std::make_pair(m.captured(1).toDouble(), m.captured(2).toDouble());
  };
  const auto lastLine = box("региона»");
  // The name's last word starts below the bottom of its first word, so the name wrapped onto more
  // lines.
  EXPECT_GT(lastLine.first, box("Общество").second) << "the name wraps";
  // The address label and the address value, shown next, both start no higher than the bottom of
  // the name's last line.
  EXPECT_GE(box("Адрес").first, lastLine.second) << "the address row starts below the name";
  EXPECT_GE(box("Ленина,").first, lastLine.second);
}

// What the user typed and picked reaches the PDF exactly as the window holds it.
TEST_F(PdfTest, TypedTextsAndTicksPrintAsOnTheWindow) {
  struct Case {
    const char* name;
    QStringList actions;
    // The number of visible groups the window shows: 11 for series 1 and 18 for series 0.
    std::size_t rows;
    QStringList organisation;  // Edit3, Edit4, Edit5 as printed
    QString quantity, designation, note;
  };
  const QString typedDesignation = QStringLiteral("ВВ-ЗАРН-35 особое исполнение");
  const std::vector<Case> cases = {
      {"outdoor series", Args({"--series", "1"}), 11, {"", "", ""}, "1", "", ""},
      {"quotes and brackets",
       Args({"--text", "Edit3=ООО \"Д'Арк\" O'Neil ''", "--text", "Edit4=ул. [Описание], 5 <b>", "--text",
             "Edit5=Иванов И. И. & Co", "--quantity", "42"}),
       18,
       {"ООО \"Д'Арк\" O'Neil ''", "ул. [Описание], 5 <b>", "Иванов И. И. & Co"},
       "42",
       "",
       ""},
      {"latin with diacritics and greek",
       Args({"--text", "Edit3=Société Générale Ærøskøbing Łódź", "--text", "Edit4=Ελληνική Εταιρεία, Αθήνα", "--text",
             "Edit5=Ñuñez Ğüneş"}),
       18,
       {"Société Générale Ærøskøbing Łódź", "Ελληνική Εταιρεία, Αθήνα", "Ñuñez Ğüneş"},
       "1",
       "",
       ""},
      {"clicks and a designation typed by hand",
       Args({"--click", "2:4", "--click", "19:1", "--text", "Edit2=ВВ-ЗАРН-35 особое исполнение", "--text",
             "Edit6=Поставка в третьем квартале"}),
       18,
       {"", "", ""},
       "1",
       typedDesignation,
       "Поставка в третьем квартале"},
  };
  // k gives every case its own file name within the one temporary directory.
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = Path(("case" + std::to_string(k++) + ".pdf").c_str());
    const QString raw = Save(file, c.actions, 1);
    const Expected e = WindowState(c.actions);
    EXPECT_EQ(e.visibleGroups.size(), c.rows);
    // With no designation typed, the PDF must print the one the window composed from the ticks.
    CheckDocument(raw, e, c.organisation, c.quantity, c.designation.isEmpty() ? e.designation : c.designation,
                  c.note);
    if (!c.designation.isEmpty()) {
      // The order code is still the one composed from the ticks.
      const Expected composed = WindowState(Args({"--click", "2:4", "--click", "19:1"}));
      EXPECT_NE(composed.designation, c.designation);
      EXPECT_EQ(e.orderCode, composed.orderCode);
      EXPECT_FALSE(raw.contains(composed.designation)) << raw.toStdString();
    }
  }
}

// Organisation fields taller than a page (the rows of the title then cannot
// fit an empty page) still save, every word printed, over two pages.
TEST_F(PdfTest, OrganisationFieldsTallerThanAPage) {
  // "Общество " is 9 characters. Cutting at 4100 keeps 455 whole copies (4095 characters) plus 5
  // letters of a 456th, which do not form the word, so exactly 455 are counted.
  const QString one = QStringLiteral("Общество ").repeated(500).left(4100);
  // "Адрес дом " is 10 characters, so 1150 characters are exactly 115 copies per field, 345 over
  // the three fields.
  const QString each = QStringLiteral("Адрес дом ").repeated(200).left(1150);
  struct Case {
    const char* name;
    QStringList actions;
    const char* word;
    int count;
  };
  const Case cases[] = {
      {"one field", {QStringLiteral("--text"), QStringLiteral("Edit3=") + one}, "Общество", 455},
      {"all three",
       {QStringLiteral("--text"), QStringLiteral("Edit3=") + each, QStringLiteral("--text"),
        QStringLiteral("Edit4=") + each, QStringLiteral("--text"), QStringLiteral("Edit5=") + each},
       "Адрес дом",
       3 * 115},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = Path(c.name);
    const QString raw = Save(file + QStringLiteral(".pdf"), c.actions, 2);
    EXPECT_EQ(raw.count(U(c.word)), c.count);
    // The note label, which comes after the organisation rows, still reaches the output.
    EXPECT_TRUE(raw.contains(QStringLiteral("Примечание, дополнительные требования")));
  }
}

TEST_F(PdfTest, LongNoteGrowsItsBoxOntoASecondPage) {
  QString note;
  // Each sentence carries its number, so the last one can be found on the second page.
  int last = 0;
  while (note.size() < 6000)
    note += QStringLiteral("Требование %1: выключатель поставляется с полным комплектом документации. ").arg(++last);
  note = note.trimmed();
  const QString file = Path("note.pdf");
  const QStringList actions{QStringLiteral("--text"), QStringLiteral("Edit6=") + note};
  const QString raw = Save(file, actions, 2);
  const Expected e = WindowState(actions);
  // The note must appear whole and in place, followed by the order code.
  CheckDocument(raw, e, {"", "", ""}, QStringLiteral("1"), e.designation, note);
  // The first page still starts with the title, the note ends on the second.
  const QStringList pages = layout_.split(QLatin1Char('\f'));
  ASSERT_GE(pages.size(), 2);
  EXPECT_TRUE(Squeezed(pages[0]).contains(QStringLiteral("Опросный лист")));
  EXPECT_TRUE(Squeezed(pages[1]).contains(QStringLiteral("Требование %1:").arg(last)));
  EXPECT_TRUE(Squeezed(pages[1]).contains(e.orderCode));
}

TEST_F(PdfTest, NoteWithLineBreaksPrintsItsLines) {
  const QString file = Path("lines.pdf");
  // The note mixes \n and \r\n line ends.
  const QStringList actions{QStringLiteral("--text"), QStringLiteral("Edit6=первая строка\nвторая 'строка'\r\nтретья")};
  const QString raw = Save(file, actions, 1);
  // Each line break prints as whitespace, which the squeezing turns into one blank.
  EXPECT_TRUE(raw.contains(QStringLiteral("первая строка вторая 'строка' третья"))) << raw.toStdString();
  // An apostrophe comes out once, never doubled.
  EXPECT_FALSE(raw.contains(QStringLiteral("''"))) << raw.toStdString();
}

TEST_F(PdfTest, FileNamesAndFailures) {
  // An existing file is replaced without asking; a name without an extension
  // gets ".pdf" as the dialog would add it.
  const QString existing = Path("old.pdf");
  {
    // The inner block closes the file before the save replaces it.
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a pdf");
  }
  // Save runs qpdf --check on this file, which would fail if the old "not a pdf" bytes were still
  // there.
  Save(existing, {}, 1);
  Save(Path("plain"), Path("plain.pdf"), {}, 1);
  EXPECT_FALSE(QFileInfo::exists(Path("plain")));
  // A dot inside the name is not an extension.
  Save(Path("Опрос ООО Ромашка. Вариант 2"), Path("Опрос ООО Ромашка. Вариант 2.pdf"), {}, 1);

  struct Bad {
    const char* name;
    QString file;
  };
  // A directory named taken.pdf stands where the PDF would go, so the write must fail.
  ASSERT_TRUE(QDir(Path("")).mkdir(QStringLiteral("taken.pdf")));
  const Bad cases[] = {
      {"missing folder", Path("no/such/folder/out.pdf")},
      {"a folder in the way", Path("taken.pdf")},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = Questionnaire({QStringLiteral("--pdf"), c.file});
    // A failed write exits with 1; the refused input later in this file exits with 2.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(QString::fromUtf8(r.err).contains(c.file)) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo(c.file).isFile());
    // Nothing half-written left beside the target either.
    const QStringList left = QDir(QFileInfo(c.file).absolutePath()).entryList(QDir::Files);
    for (const QString& name : left) EXPECT_TRUE(name.endsWith(QStringLiteral(".pdf"))) << name.toStdString();
  }
}

// The same bytes but for the moment of writing and the file identifiers, in
// the document information, the metadata stream and the trailer.
QByteArray WithoutDatesAndIds(QByteArray pdf) {
  // The four masks cover a PDF date string "(D:" with 14 digits and the rest, XMP elements whose
  // names end in Date, uuid values, and the trailer's pair of /ID strings.
  static const QRegularExpression masks[] = {
      QRegularExpression(QStringLiteral("\\(D:[0-9]{14}[^)]*\\)")),
      QRegularExpression(QStringLiteral("(<[A-Za-z]+:[A-Za-z]*Date>)[^<]*")),
      QRegularExpression(QStringLiteral("uuid:[0-9A-Fa-f-]+")),
      QRegularExpression(QStringLiteral("/ID *\\[ *<[0-9A-Fa-f]+> *<[0-9A-Fa-f]+> *\\]")),
  };
  // Latin-1 maps each byte to one character and back, so compressed binary streams survive the
  // round trip unchanged.
  QString text = QString::fromLatin1(pdf);
  // "\1#" keeps the XMP element's opening tag in place. Masks without a capture group have an
  // empty \1, so their whole match becomes "#".
  for (const QRegularExpression& mask : masks) text.replace(mask, QStringLiteral("\\1#"));
  return text.toLatin1();
}

// A questionnaire kept in a file and opened again prints the very PDF the
// window filled by hand prints.
TEST_F(PdfTest, LoadedQuestionnairePrintsTheSamePdf) {
  const QStringList actions = Args({"--click", "2:2", "--click", "7:3", "--click", "19:1", "--text",
                                    "Edit3=ООО \"Ромашка\"", "--text", "Edit4=Москва", "--text", "Edit5=Иванов И. И.",
                                    "--quantity", "12", "--text", "Edit6=первая строка\nвторая строка"});
  const QString byHand = Path("by-hand.pdf"), kept = Path("kept.json"), loaded = Path("loaded.pdf");
  // The first run writes the questionnaire file and the PDF together; the second only loads that
  // file and prints.
  const Outcome first = Questionnaire(actions + QStringList{QStringLiteral("--save-state"), kept,
                                                            QStringLiteral("--pdf"), byHand});
  ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
  const Outcome second = Questionnaire({QStringLiteral("--load"), kept, QStringLiteral("--pdf"), loaded});
  ASSERT_EQ(second.exitCode, 0) << second.err.toStdString();
  QFile a(byHand), b(loaded);
  ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
  const QByteArray bytesA = a.readAll(), bytesB = b.readAll();
  EXPECT_GT(bytesA.size(), 1000);
  // The masked bytes must match exactly, and the layout text too.
  EXPECT_TRUE(WithoutDatesAndIds(bytesA) == WithoutDatesAndIds(bytesB)) << "the two files differ beyond dates and ID";
  EXPECT_EQ(Tool("pdftotext", {QStringLiteral("-layout"), byHand, QStringLiteral("-")}),
            Tool("pdftotext", {QStringLiteral("-layout"), loaded, QStringLiteral("-")}));
}

// The document's properties, as readers list them, come from the questionnaire.
TEST_F(PdfTest, DocumentPropertiesNameTheQuestionnaire) {
  const QString file = Path("info.pdf");
  Save(file, Args({"--text", "Edit3=ООО Ромашка", "--text", "Edit5=Иванов И. И."}), 1);
  const QString info = Tool("pdfinfo", {file});
  struct Field {
    const char* name;
    QString value;
  };
  const Field fields[] = {
      {"Title", QStringLiteral("Опросный лист: ВВ-ЗАРН-2-35-С-25/1250 У3")},
      {"Author", QStringLiteral("Иванов И. И., ООО Ромашка")},
      {"Subject", QStringLiteral("ВВ-ЗАРН-2-35-С-25/1250 У3")},
      {"Keywords", QStringLiteral("ВВЗАРН235С021250У3")},
  };
  for (const Field& f : fields) {
    // (?m) makes ^ and $ match at each line, so the capture is the rest of the line after the
    // field name and its blanks.
    const QRegularExpression line(QStringLiteral("(?m)^") + QLatin1String(f.name) + QStringLiteral(":\\s+(.*)$"));
    EXPECT_EQ(line.match(info).captured(1).trimmed(), f.value) << f.name << "\n" << info.toStdString();
  }
  // The same once more as XMP metadata, with the program that made it.
  const QString xmp = Tool("pdfinfo", {QStringLiteral("-meta"), file});
  for (const QString& piece : {QStringLiteral("<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Опросный лист: "
                                              "ВВ-ЗАРН-2-35-С-25/1250 У3</rdf:li>"),
                               QStringLiteral("<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">ВВ-ЗАРН-2-35-С-"
                                              "25/1250 У3</rdf:li>"),
                               QStringLiteral("<xmp:CreatorTool>Опросный лист ВВ-ЗАРН, ВВН-ЗАРН (questionnaire)<")})
    EXPECT_TRUE(xmp.contains(piece)) << piece.toStdString() << "\n" << xmp.toStdString();
}

// If the file cannot be opened, the test records a failure and the comparison that follows fails
// too.
QByteArray FileBytes(const QString& path) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
  return f.readAll();
}

// The saved PDF carries the questionnaire as an attached file: readers list
// it, --extract prints it, and the PDF opens again as the questionnaire.
TEST_F(PdfTest, OrderTravelsInsideThePdf) {
  const QStringList actions = Args({"--series", "1", "--click", "2:4", "--click", "19:1", "--text",
                                    "Edit3=ООО \"Ромашка\"", "--text", "Edit5=Ñuñez Ğüneş", "--quantity", "12", "--text",
                                    "Edit2=особое исполнение", "--text", "Edit6=первая строка\nвторая строка"});
  const QString saved = Path("saved.pdf"), kept = Path("kept.json");
  // --save-state in the same run writes the questionnaire file that the attachment is compared
  // against.
  Save(saved, actions + QStringList{QStringLiteral("--save-state"), kept}, 1);

  const QString list = Tool("pdfdetach", {QStringLiteral("-list"), saved});
  EXPECT_TRUE(list.contains(QStringLiteral("1 embedded files"))) << list.toStdString();
  EXPECT_TRUE(list.contains(QStringLiteral("1: questionnaire.json"))) << list.toStdString();
  const QString detached = Path("detached.json");
  // -save 1 writes the first attached file to the given path.
  Tool("pdfdetach", {QStringLiteral("-save"), QStringLiteral("1"), QStringLiteral("-o"), detached, saved});
  // What is attached is the very document "Сохранить анкету…" writes.
  EXPECT_EQ(FileBytes(detached), FileBytes(kept));
  // The attachment's type and relation to the document, as the catalogue says them.
  const QJsonObject attachments = QJsonDocument::fromJson(Tool("qpdf", {QStringLiteral("--json"),
                                                                         QStringLiteral("--json-key=attachments"), saved})
                                                                .toUtf8())
                                      .object()
                                      .value("attachments")
                                      .toObject();
  const QJsonObject attached = attachments.value("questionnaire.json").toObject();
  // qpdf's JSON lists each attachment by name, with its stream under /F and its filespec as an
  // object reference.
  EXPECT_EQ(attached.value("streams").toObject().value("/F").toObject().value("mimetype").toString(),
            QStringLiteral("application/json"));
  // The filespec reads like "N 0 R", so its first word is the object number.
  const QString spec = attached.value("filespec").toString().section(QLatin1Char(' '), 0, 0);
  ASSERT_FALSE(spec.isEmpty()) << QJsonDocument(attachments).toJson().toStdString();
  // The file specification must declare /AFRelationship /Data.
  EXPECT_TRUE(Tool("qpdf", {QStringLiteral("--show-object=") + spec, saved}).contains(QStringLiteral("/AFRelationship /Data")));
  const QString trailer = Tool("qpdf", {QStringLiteral("--show-object=trailer"), saved});
  // The trailer's /Root reference gives the catalogue's object number.
  const QString root = QRegularExpression(QStringLiteral("/Root (\\d+) 0 R")).match(trailer).captured(1);
  ASSERT_FALSE(root.isEmpty()) << trailer.toStdString();
  const QString catalogue = Tool("qpdf", {QStringLiteral("--show-object=") + root, saved});
  // The catalogue lists the same filespec in /AF and also holds the /EmbeddedFiles name tree.
  EXPECT_TRUE(catalogue.contains(QStringLiteral("/AF [ ") + spec + QStringLiteral(" 0 R"))) << catalogue.toStdString();
  EXPECT_TRUE(catalogue.contains(QStringLiteral("/EmbeddedFiles"))) << catalogue.toStdString();

  const Outcome extracted = Questionnaire({QStringLiteral("--extract"), saved});
  EXPECT_EQ(extracted.exitCode, 0) << extracted.err.toStdString();
  EXPECT_TRUE(extracted.err.isEmpty()) << extracted.err.toStdString();
  // --extract prints the attached bytes unchanged, identical to the file --save-state wrote.
  EXPECT_EQ(extracted.out, FileBytes(kept));
  QJsonParseError parse;
  const QJsonObject order = QJsonDocument::fromJson(extracted.out, &parse).object();
  EXPECT_EQ(parse.error, QJsonParseError::NoError);
  // Both the designation typed in Edit2 and the contact from Edit5 travel inside the attachment.
  EXPECT_EQ(order.value("designation").toString(), QStringLiteral("особое исполнение"));
  EXPECT_EQ(order.value("quantity").toInt(), 12);
  EXPECT_EQ(order.value("organisation").toObject().value("contact").toString(), QStringLiteral("Ñuñez Ğüneş"));

  // Opened again, it prints the same document, and carries the same order.
  const QString again = Path("again.pdf");
  // --load accepts the PDF itself in place of the questionnaire file.
  Save(again, {QStringLiteral("--load"), saved}, 1);
  EXPECT_EQ(Tool("pdftotext", {QStringLiteral("-layout"), saved, QStringLiteral("-")}),
            Tool("pdftotext", {QStringLiteral("-layout"), again, QStringLiteral("-")}));
  EXPECT_EQ(Questionnaire({QStringLiteral("--extract"), again}).out, extracted.out);

  // Protected by another program with an owner password only: it still opens.
  const QString locked = Path("locked.pdf");
  // An empty user password with "owner" as owner password, 128-bit RC4, since --use-aes=n turns
  // AES off. qpdf needs --allow-weak-crypto to write this.
  const Outcome encrypt = RunProgram(QStringLiteral("qpdf"), {QStringLiteral("--allow-weak-crypto"),
                                                              QStringLiteral("--encrypt"), QString(),
                                                              QStringLiteral("owner"), QStringLiteral("128"),
                                                              QStringLiteral("--use-aes=n"), QStringLiteral("--"),
                                                              saved, locked});
  ASSERT_EQ(encrypt.exitCode, 0) << encrypt.err.toStdString();
  ASSERT_TRUE(FileBytes(locked).contains("/Encrypt")) << "the copy is protected";
  const Outcome fromLocked = Questionnaire({QStringLiteral("--extract"), locked});
  EXPECT_EQ(fromLocked.exitCode, 0) << fromLocked.err.toStdString();
  EXPECT_EQ(fromLocked.out, extracted.out);
}

// The PDF with the compressed data of its attached file overwritten.
QByteArray Scrambled(QByteArray pdf) {
  // Skips "stream" and one end-of-line byte. If the keyword is missing, indexOf gives -1 and data
  // is 6, which the check below rejects.
  const qsizetype data = pdf.indexOf("stream", pdf.indexOf("/Type /EmbeddedFile")) + 7;
  EXPECT_GT(data, 7);
  // Up to 40 bytes are overwritten in place, so the file keeps its length and its offsets and only
  // the attached data is damaged.
  for (qsizetype i = data; i < data + 40 && i < pdf.size(); ++i) pdf[i] = 'x';
  return pdf;
}

// A PDF without the questionnaire, a damaged one or one locked by a password
// is refused with a message, and nothing is produced.
TEST_F(PdfTest, PdfsWithoutAReadableOrderAreRefused) {
  const QString saved = Path("saved.pdf");
  Save(saved, {}, 1);
  const QByteArray good = FileBytes(saved);
  const auto write = [this](const char* name, const QByteArray& bytes) {
    QFile f(Path(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return Path(name);
  };
  const auto qpdf = [](const QStringList& args) {
    const Outcome r = RunProgram(QStringLiteral("qpdf"), args);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  };
  const QString plain = Path("plain.pdf"), foreign = Path("foreign.pdf"), locked = Path("locked.pdf");
  qpdf({QStringLiteral("--empty"), plain});
  // An unrelated JSON file, so that foreign.pdf has an attachment but not the questionnaire.
  const QString other = write("other.json", R"({"name": "package", "version": "1.0"})");
  qpdf({QStringLiteral("--empty"), QStringLiteral("--add-attachment"), other, QStringLiteral("--mimetype=application/json"),
        QStringLiteral("--"), foreign});
  // This time a user password is set, unlike the owner-only copy above that still opened.
  qpdf({QStringLiteral("--allow-weak-crypto"), QStringLiteral("--encrypt"), QStringLiteral("user"), QStringLiteral("owner"), QStringLiteral("128"),
        QStringLiteral("--use-aes=n"), QStringLiteral("--"), saved, locked});
  struct Case {
    QString file;
    const char* says;
  };
  const Case cases[] = {
      {plain, "в файле PDF нет анкеты"},
      {foreign, "это не анкета опросного листа"},
      {locked, "защищён паролем"},
      {write("cut.pdf", good.left(good.size() / 3)), "файл PDF повреждён"},
      {write("scrambled.pdf", Scrambled(good)), "файл PDF повреждён"},
      {write("renamed.pdf", "{\"kind\": \"vv-zarn-questionnaire\"}"), "это не документ PDF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    const Outcome extracted = Questionnaire({QStringLiteral("--extract"), c.file});
    EXPECT_EQ(extracted.exitCode, 1);
    EXPECT_TRUE(extracted.out.isEmpty()) << extracted.out.toStdString();
    EXPECT_TRUE(QString::fromUtf8(extracted.err).contains(U(c.says))) << extracted.err.toStdString();
    // The reason fits on exactly one line.
    EXPECT_EQ(extracted.err.count('\n'), 1) << extracted.err.toStdString();
    const QString out = Path("never.pdf");
    // As --load input, the same files stop the run with exit 2 before any PDF is written.
    const Outcome loaded = Questionnaire({QStringLiteral("--load"), c.file, QStringLiteral("--pdf"), out});
    EXPECT_EQ(loaded.exitCode, 2);
    EXPECT_TRUE(QString::fromUtf8(loaded.err).contains(U(c.says))) << loaded.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(out));
  }
  // Anything after --extract's file is a usage error: exit 2 and nothing printed to stdout.
  const Outcome usage = Questionnaire({QStringLiteral("--extract"), saved, QStringLiteral("--state")});
  EXPECT_EQ(usage.exitCode, 2);
  EXPECT_TRUE(usage.out.isEmpty());
}

}  // namespace
