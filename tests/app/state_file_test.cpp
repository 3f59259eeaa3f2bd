// The questionnaire file: what it holds, that it reads back to the same state,
// and that anything else is refused with a message and without a change.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <functional>
#include <set>

#include "app/catalogue.h"
#include "app/questionnaire_state.h"

namespace fr {
namespace {

// Series 2 with a tick in a hidden group that no rule allows there, and texts
// that need escaping.
TQuestionnaireState Filled() {
  TQuestionnaireState s;
  s.Series = 2;
  // Each value is an option index for its group, and the test at 55 uses it to index that group's
  // OptionKeys and Options, so each value must stay below its group's option count. The case at
  // 207 removes entry 19, the last one.
  s.Options = {1, 4, 2, 0, 1, 0, 3, 3, 1, 0, 0, 2, 0, 4, 1, 0, 1, 0, 1, 1};
  // Double quotes and a backslash must be escaped in JSON, so this text checks that the writer
  // escapes them and the reader undoes the escaping.
  s.Organisation = "ООО \"Д'Арк\" \\ Co";
  s.Address = "Москва, ул. Ленина, 1";
  // The emoji lies outside the Basic Multilingual Plane and is held in a QString as a surrogate
  // pair. Comparing it at 61 shows that it survives the trip through UTF-8 and JSON.
  s.Contact = "Ñuñez Ğüneş 😀";
  // This is the largest accepted quantity; the "quantity too large" case shows that 1000000 is
  // refused.
  s.Quantity = 999999;
  s.Designation = "особое исполнение";
  s.DesignationEdited = true;
  // A newline, a CR LF pair and a tab must all come back unchanged, not normalised.
  s.Note = "строка 1\nстрока 2\r\n\tс табуляцией";
  return s;
}

// QJsonDocument::fromJson returns a null document on a parse error, and object() of that is empty.
// A broken writer therefore shows up as failed field checks rather than a crash.
QJsonObject Parsed(const TQuestionnaireState& s) { return QJsonDocument::fromJson(StateToJson(s)).object(); }

// The file must describe itself: each group and option appears under a key and with its readable
// text, so it can be understood without the catalogue.
TEST(StateFile, HoldsWhatAReaderWithoutTheProgramNeeds) {
  const QJsonObject root = Parsed(Filled());
  EXPECT_EQ(root.value("kind").toString(), QStringLiteral("vv-zarn-questionnaire"));
  EXPECT_EQ(root.value("formatVersion").toInt(), 1);
  EXPECT_EQ(root.value("series").toObject().value("key").toString(), QStringLiteral("vvn-zarn-35"));
  EXPECT_EQ(root.value("series").toObject().value("text").toString().toStdString(), SeriesNames[2]);
  const QJsonArray options = root.value("options").toArray();
  ASSERT_EQ(options.size(), GroupCount);
  int printed = 0;
  for (int i = 0; i < GroupCount; ++i) {
    const QJsonObject o = options[i].toObject();
    const TOptionGroupInfo& info = OptionGroups()[i];
    // The chosen option index for group i is taken from a fresh Filled(), which is the same state
    // that was serialised at 41.
    const int k = Filled().Options[i];
    EXPECT_EQ(o.value("group").toString().toStdString(), info.Key);
    EXPECT_EQ(o.value("name").toString().toStdString(), RowNames[i]);
    EXPECT_EQ(o.value("option").toString().toStdString(), info.OptionKeys[k]);
    EXPECT_EQ(o.value("text").toString().toStdString(), info.Options[k]);
    // toBool() reads an absent "printed" field as false, so only rows explicitly marked true are
    // counted.
    printed += o.value("printed").toBool();
  }
  EXPECT_EQ(printed, 11) << "the outdoor series prints eleven rows";
  // The order code is composed from the series and the chosen options, so this exact string holds
  // only for Filled().
  EXPECT_EQ(root.value("orderCode").toString(), QStringLiteral("ВВНЗАРН235032500УХЛ1"));
  EXPECT_EQ(root.value("organisation").toObject().value("contact").toString(), QStringLiteral("Ñuñez Ğüneş 😀"));
  EXPECT_EQ(root.value("quantity").toInt(), 999999);
}

// Every group and option has a key of its own, so that files name them unambiguously.
TEST(StateFile, KeysAreUniqueAndCoverEveryOption) {
  std::set<std::string_view> groups;
  for (const TOptionGroupInfo& info : OptionGroups()) {
    EXPECT_TRUE(groups.insert(info.Key).second) << info.Key;
    ASSERT_EQ(info.OptionKeys.size(), info.Options.size()) << info.Key;
    std::set<std::string_view> options(info.OptionKeys.begin(), info.OptionKeys.end());
    EXPECT_EQ(options.size(), info.OptionKeys.size()) << info.Key;
  }
  // Series keys must also be distinct, or a file's series could not be told apart when read back.
  EXPECT_EQ(std::set<std::string_view>(SeriesKeys.begin(), SeriesKeys.end()).size(), SeriesKeys.size());
}

TEST(StateFile, RoundTrip) {
  const TQuestionnaireState defaults;
  // The default state covers empty texts and the default quantity; Filled() covers escaping and
  // non-ASCII text.
  for (const TQuestionnaireState& s : {Filled(), defaults}) {
    TQuestionnaireState read;
    // The sentinel -1 equals neither state's quantity, so the comparison fails unless
    // StateFromJson actually assigns Quantity.
    read.Quantity = -1;
    std::string error;
    ASSERT_TRUE(StateFromJson(StateToJson(s), read, error)) << error;
    EXPECT_EQ(read, s);
  }
}

// A folder with the filled questionnaire written into it, as "анкета.json".
class StateFileOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // The Cyrillic name checks that a non-ASCII path survives QString::toStdString, which yields
    // UTF-8.
    path_ = dir_.filePath(QStringLiteral("анкета.json")).toStdString();
    std::string error;
    ASSERT_TRUE(WriteStateFile(path_, Filled(), error)) << error;
  }
  QTemporaryDir dir_;
  std::string path_;
};

// Written beside the target and renamed into place: nothing else is left.
TEST_F(StateFileOnDisk, WrittenWhole) {
  TQuestionnaireState read;
  std::string error;
  ASSERT_TRUE(ReadStateFile(path_, read, error)) << error;
  EXPECT_EQ(read, Filled());
  // QDir::Hidden also lists dot-files, so a temporary file left beside the target would make this
  // list longer than one entry.
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("анкета.json")});
}

// Replacing a file keeps what the user set up: a private file stays
// private, a link stays a link to the file it names; a name as long as the
// file system allows is written too.
TEST_F(StateFileOnDisk, ReplacingKeepsTheFilesModeAndLinks) {
  const QString file = QString::fromStdString(path_);
  // Only the owner can read and write the file; 123 checks that the write does not widen this.
  ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
  const QString link = dir_.filePath(QStringLiteral("link.json"));
  ASSERT_TRUE(QFile::link(file, link));
  TQuestionnaireState changed = Filled();
  changed.Quantity = 5;
  std::string error;
  // The write goes through the symbolic link, so the link must still be a link afterwards and its
  // target must hold the new content.
  ASSERT_TRUE(WriteStateFile(link.toStdString(), changed, error)) << error;
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_EQ(QFileInfo(file).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
  TQuestionnaireState read;
  // Reading through the original path proves the link's target was updated, not a new file put in
  // place of the link.
  ASSERT_TRUE(ReadStateFile(path_, read, error)) << error;
  EXPECT_EQ(read.Quantity, 5);

  // 250 letters plus ".json" make a 255-character name, the usual per-component limit.
  const std::string longest = dir_.filePath(QString(250, QLatin1Char('a')) + ".json").toStdString();
  ASSERT_TRUE(WriteStateFile(longest, changed, error)) << error;
  ASSERT_TRUE(ReadStateFile(longest, read, error)) << error;
  EXPECT_EQ(read, changed);
}

TEST_F(StateFileOnDisk, FailedWriteKeepsTheFileThatWasThere) {
  // Only the owner write bit on the folder is toggled. Read and execute stay set, so the existing
  // file can still be opened for reading while the folder is read-only.
  const auto writable = [this](bool on) {
    QFile::setPermissions(dir_.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                           (on ? QFileDevice::WriteOwner : QFileDevice::Permissions()));
  };
  writable(false);
  // If a file can still be created in the read-only folder, permissions are not enforced. The
  // folder is made writable again before skipping so QTemporaryDir can remove it.
  if (QFile probe(dir_.filePath(QStringLiteral("probe"))); probe.open(QIODevice::WriteOnly)) {
    probe.remove();
    writable(true);
    GTEST_SKIP() << "running with rights that ignore folder permissions (root)";
  }
  std::string error;
  // A default state is written, so if the old file were replaced, the read at 150 would no longer
  // equal Filled().
  EXPECT_FALSE(WriteStateFile(path_, TQuestionnaireState{}, error));
  EXPECT_NE(error.find("нет прав на запись"), std::string::npos) << error;
  // Write rights are restored before reading and before the temporary folder is removed at the end
  // of the test.
  writable(true);
  TQuestionnaireState read;
  ASSERT_TRUE(ReadStateFile(path_, read, error)) << error;
  EXPECT_EQ(read, Filled());
}

TEST(StateFile, ReadingMissingOrUnsuitableFiles) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Preloading with Filled() lets 163 check that neither failed read changed the state.
  TQuestionnaireState read = Filled();
  std::string error;
  EXPECT_FALSE(ReadStateFile(dir.filePath(QStringLiteral("нет.json")).toStdString(), read, error));
  EXPECT_EQ(error, "файл не найден");
  // This passes the folder itself rather than a file inside it.
  EXPECT_FALSE(ReadStateFile(dir.path().toStdString(), read, error));
  EXPECT_NE(error.find("это папка"), std::string::npos) << error;
  EXPECT_EQ(read, Filled());
}

// Anything that is not a questionnaire of this format is refused with a
// message naming the problem, and the state is left as it was.
TEST(StateFile, RefusesWhatItCannotTrust) {
  using Edit = std::function<void(QJsonObject&)>;
  // QJsonArray and QJsonObject are values, so the edited entry must be written back into the
  // array, and the array back into the root.
  const auto option = [](int slot, const char* key, const QJsonValue& value) {
    return Edit([=](QJsonObject& root) {
      QJsonArray options = root.value("options").toArray();
      QJsonObject o = options[slot].toObject();
      o.insert(QLatin1String(key), value);
      options[slot] = o;
      root.insert("options", options);
    });
  };
  // This replaces or adds one top-level key, leaving the rest of the filled questionnaire as it
  // was.
  const auto set = [](const char* key, const QJsonValue& value) {
    return Edit([=](QJsonObject& root) { root.insert(QLatin1String(key), value); });
  };
  struct Case {
    const char* name;
    QByteArray raw;  // used when not empty
    Edit edit;
    const char* says;
  };
  // Each message is matched as a substring of the error, so a case names only the part that
  // identifies the problem.
  const Case cases[] = {
      {"not JSON", "опросный лист", {}, "файл повреждён"},
      {"cut short", StateToJson(Filled()).left(100), {}, "файл повреждён"},
      {"an array", "[1, 2]", {}, "это не анкета опросного листа"},
      {"another program's JSON", R"({"name": "x", "version": "1.0"})", {}, "это не анкета опросного листа"},
      {"another kind", {}, set("kind", "vv-zarn-order"), "это не анкета опросного листа"},
      {"no version", {}, [](QJsonObject& r) { r.remove("formatVersion"); }, "не указана версия формата"},
      {"version as text", {}, set("formatVersion", "1"), "не указана версия формата"},
      {"a newer format", {}, set("formatVersion", 2), "более новой версией программы (формат 2)"},
      {"unknown series", {}, set("series", QJsonObject{{"key", "vv-zarn-110"}}), "неизвестная серия «vv-zarn-110»"},
      {"the hidden 10 kV series", {}, set("series", QJsonObject{{"key", "vv-zarn-10"}}), "серию ВВ-ЗАРН-10"},
      {"no series", {}, [](QJsonObject& r) { r.remove("series"); }, "не указана серия"},
      {"no options", {}, [](QJsonObject& r) { r.remove("options"); }, "нет списка выбранных параметров"},
      {"unknown group", {}, option(3, "group", "colour"), "неизвестная группа параметров «colour»"},
      {"a group twice", {}, option(3, "group", "rated-current"), "группа «Номинальный ток» указана дважды"},
      {"unknown option", {}, option(1, "option", "5000a"), "неизвестный вариант «5000a» в группе «Номинальный ток»"},
      {"option by index", {}, option(1, "option", 2), "ключами"},
      {"a group missing", {}, [](QJsonObject& r) {
         QJsonArray options = r.value("options").toArray();
         options.removeAt(19);
         r.insert("options", options);
       }, "не указан выбор в группе «Принципиальная схема вторичных цепей»"},
      {"quantity too large", {}, set("quantity", 1000000), "Количество должно быть целым числом от 0 до 999999"},
      {"quantity not whole", {}, set("quantity", 2.5), "Количество должно быть целым числом"},
      {"quantity as text", {}, set("quantity", "3"), "Количество должно быть целым числом"},
      {"name as a number", {}, set("organisation", QJsonObject{{"name", 5}}), "«Наименование организации» должно быть текстом"},
      {"organisation as text", {}, set("organisation", "ООО"), "\"organisation\" должно быть объектом"},
      {"name too long", {}, set("organisation", QJsonObject{{"name", QString(TextFieldMaxLength + 1, QLatin1Char('x'))}}),
       "длиннее 32767 знаков"},
      {"edited flag as text", {}, set("designationEdited", "yes"), "\"designationEdited\" должно быть true или false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray bytes = c.raw;
    // An empty raw means the case starts from the serialised Filled() and applies its edit. "cut
    // short" keeps the first 100 bytes, which is not empty, so it is used as given.
    if (bytes.isEmpty()) {
      QJsonObject root = Parsed(Filled());
      c.edit(root);
      bytes = QJsonDocument(root).toJson();
    }
    TQuestionnaireState state;
    // Note acts as a sentinel: any field written before the error was found would be caught by the
    // check at 232.
    state.Note = "untouched";
    std::string error;
    EXPECT_FALSE(StateFromJson(bytes, state, error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(state.Note, "untouched");
  }
}

// Files written by hand may leave out what has a natural default; option
// texts, the order code and unknown fields are not read at all.
TEST(StateFile, ToleratesWhatItDoesNotNeed) {
  QJsonObject root = Parsed(Filled());
  // These keys are dropped to test their defaults, and an unknown "comment" key is added to show
  // that unknown fields are ignored.
  for (const char* key : {"organisation", "quantity", "designationEdited", "note", "orderCode"}) root.remove(QLatin1String(key));
  root.insert("comment", "written by hand");
  QJsonArray options = root.value("options").toArray();
  QJsonObject first = options[0].toObject();
  // The option is identified by its key, so a changed text must not affect which option is chosen.
  first.insert("text", "другой текст");
  options[0] = first;
  root.insert("options", options);
  TQuestionnaireState state;
  std::string error;
  ASSERT_TRUE(StateFromJson(QJsonDocument(root).toJson(), state, error)) << error;
  EXPECT_EQ(state.Options, Filled().Options);
  EXPECT_EQ(state.Organisation, "");
  // A missing quantity reads as 1, while missing texts read as empty.
  EXPECT_EQ(state.Quantity, 1);
  EXPECT_EQ(state.Note, "");
  // A designation other than the composed one is the customer's own.
  EXPECT_TRUE(state.DesignationEdited);

  // With no designation in the file, it is composed from the series and options, and the edited
  // flag is cleared.
  root.remove("designation");
  ASSERT_TRUE(StateFromJson(QJsonDocument(root).toJson(), state, error)) << error;
  EXPECT_EQ(state.Designation, "ВВН-ЗАРН-35-31,5/2500 УХЛ1");
  EXPECT_FALSE(state.DesignationEdited);
}

}  // namespace
}  // namespace fr
