/*
 * Saves and restores a questionnaire as a JSON document, either as a file of its own or as an
 * attachment inside a PDF. StateToJson writes the state with catalogue keys, adding texts a reader
 * without the catalogue needs. StateFromJson validates a document field by field through Reader,
 * which keeps only the first error. ReadStateFile decides whether a file is a PDF and, if so,
 * pulls the JSON out with StateJsonFromPdf before parsing. Either way, the caller's state is
 * replaced only after the whole document has been read.
 */
#include "app/questionnaire_state.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

#include "app/availability_rules.h"
#include "app/command_line.h"
#include "app/file_problems.h"
#include "app/order_code.h"
#include "pdf/attachment_reader.h"
#include "platform/temp_file.h"

namespace fr {
namespace {

// The user's reason when there is one, else the system's.
std::string Problem(const std::string& reason, const QString& system) {
  // Used with WriteProblem or ReadProblem: their reason, when there is one, is shown as is, and
  // otherwise the Qt or stream error is shown after a fixed prefix.
  return !reason.empty() ? reason : "ошибка ввода-вывода: " + system.toStdString();
}

// A questionnaire is a few kilobytes, its PDF some hundred; anything far
// larger is not one.
constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;
// ReadStateFile picks one of these two limits depending on whether it takes the file for a PDF.
constexpr qint64 kMaxPdfSize = 256 * 1024 * 1024;

// Readers find the header within the first kilobyte; a JSON document cannot
// hold it there.
bool LooksLikePdf(const QByteArray& head) { return head.left(1024).contains("%PDF-"); }

// Q and S convert between UTF-8 std::string and QString in both directions, and Quoted wraps a
// name in «» for the messages.
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string S(const QString& s) { return s.toStdString(); }
std::string Quoted(std::string_view s) { return "«" + std::string(s) + "»"; }

// Narrows each option index to std::int8_t in the same slot, the form ComposeOrderCode takes.
TChoices ChoicesOf(const TQuestionnaireState& state) {
  TChoices c{};
  for (int i = 0; i < GroupCount; ++i) c[i] = static_cast<std::int8_t>(state.Options[i]);
  return c;
}

// Reading with one error: the first problem stops the reading and is kept.
class Reader {
 public:
  std::string error;

  // Always returns false, so a check can end an && chain with it, as StateFromJson does, while the
  // earliest message survives later calls.
  bool Fail(const std::string& why) {
    if (error.empty()) error = why;
    return false;
  }

  // An optional text field: absent reads as empty.
  bool Text(const QJsonObject& o, const char* key, const char* what, bool limited, std::string& out) {
    const QJsonValue v = o.value(QLatin1String(key));
    // A null value reads the same as a missing key.
    if (v.isUndefined() || v.isNull()) {
      out.clear();
      return true;
    }
    if (!v.isString()) return Fail("поле " + Quoted(what) + " должно быть текстом");
    const QString text = v.toString();
    // The length is counted in QString units (UTF-16) and checked only when `limited` is set, so
    // the note field has no cap.
    if (limited && text.size() > TextFieldMaxLength)
      return Fail("поле " + Quoted(what) + " длиннее " + std::to_string(TextFieldMaxLength) + " знаков");
    out = S(text);
    return true;
  }

  bool Integer(const QJsonValue& v, const char* what, int min, int max, int& out) {
    // Anything that is not a number reads as NaN and fails isDouble; for example 2.5 fails the
    // floor test, and 0 fails when min is 1.
    const double d = v.toDouble(std::nan(""));
    if (!v.isDouble() || std::floor(d) != d || d < min || d > max)
      return Fail(std::string(what) + " должно быть целым числом от " + std::to_string(min) + " до " +
                  std::to_string(max));
    out = static_cast<int>(d);
    return true;
  }

  bool Series(const QJsonObject& root, int& series) {
    const QJsonValue v = root.value(QLatin1String("series"));
    // The series must be an object holding a string "key"; a bare string or number reads as no
    // series.
    const QJsonValue key = v.isObject() ? v.toObject().value(QLatin1String("key")) : QJsonValue();
    if (!key.isString()) return Fail("не указана серия выключателя");
    for (int s = 0; s < SeriesCount; ++s) {
      if (key.toString() != Q(SeriesKeys[s])) continue;
      // Series below FirstVisibleSeries are known keys but are refused, with their short name in
      // the message.
      if (s < FirstVisibleSeries) return Fail("серию " + std::string(SeriesShortNames[s]) + " в этом окне не выбрать");
      series = s;
      return true;
    }
    return Fail("неизвестная серия " + Quoted(S(key.toString())));
  }

  bool Options(const QJsonObject& root, std::array<int, GroupCount>& options) {
    const QJsonValue v = root.value(QLatin1String("options"));
    if (!v.isArray()) return Fail("нет списка выбранных параметров");
    // Marks each group as it is read, so that a repeated group fails at once and a missing one
    // fails after the loop.
    std::array<bool, GroupCount> seen{};
    for (const QJsonValue item : v.toArray()) {
      // An item that is not an object becomes an empty object and fails the string check below.
      const QJsonObject o = item.toObject();
      const QJsonValue group = o.value(QLatin1String("group")), option = o.value(QLatin1String("option"));
      if (!group.isString() || !option.isString())
        return Fail("каждый параметр должен называть группу и вариант ключами (\"group\", \"option\")");
      int slot = -1;
      // The slot is the group's position in OptionGroups, so files store keys and never positions.
      for (int i = 0; i < GroupCount; ++i)
        if (group.toString() == Q(OptionGroups()[i].Key)) slot = i;
      if (slot < 0) return Fail("неизвестная группа параметров " + Quoted(S(group.toString())));
      const TOptionGroupInfo& info = OptionGroups()[slot];
      if (seen[slot]) return Fail("группа " + Quoted(info.Caption) + " указана дважды");
      seen[slot] = true;
      int k = -1;
      for (int j = 0; j < static_cast<int>(info.OptionKeys.size()); ++j)
        if (option.toString() == Q(info.OptionKeys[j])) k = j;
      if (k < 0) return Fail("неизвестный вариант " + Quoted(S(option.toString())) + " в группе " + Quoted(info.Caption));
      options[slot] = k;
    }
    for (int i = 0; i < GroupCount; ++i)
      if (!seen[i]) return Fail("не указан выбор в группе " + Quoted(OptionGroups()[i].Caption));
    return true;
  }
};

}  // namespace

// Out-of-range values are clamped before writing, so the file names only catalogue keys: a Series
// of -1 is written as FirstVisibleSeries, and an option index past its group's list is written as
// option 0.
QByteArray StateToJson(const TQuestionnaireState& state) {
  QJsonObject root;
  root.insert(QStringLiteral("kind"), Q(StateFileKind));
  root.insert(QStringLiteral("formatVersion"), StateFormatVersion);
  const int s = state.Series >= 0 && state.Series < SeriesCount ? state.Series : FirstVisibleSeries;
  root.insert(QStringLiteral("series"),
              QJsonObject{{QStringLiteral("key"), Q(SeriesKeys[s])}, {QStringLiteral("text"), Q(SeriesNames[s])}});
  QJsonArray options;
  for (int i = 0; i < GroupCount; ++i) {
    const TOptionGroupInfo& info = OptionGroups()[i];
    const int k = state.Options[i] >= 0 && state.Options[i] < static_cast<int>(info.Options.size()) ? state.Options[i] : 0;
    options.append(QJsonObject{{QStringLiteral("group"), Q(info.Key)},
                               {QStringLiteral("name"), Q(RowNames[i])},
                               {QStringLiteral("option"), Q(info.OptionKeys[k])},
                               {QStringLiteral("text"), Q(info.Options[k])},
                               {QStringLiteral("printed"), RowShown(s, i + 1)}});
  }
  root.insert(QStringLiteral("options"), options);
  root.insert(QStringLiteral("organisation"), QJsonObject{{QStringLiteral("name"), Q(state.Organisation)},
                                                          {QStringLiteral("address"), Q(state.Address)},
                                                          {QStringLiteral("contact"), Q(state.Contact)}});
  root.insert(QStringLiteral("quantity"), state.Quantity);
  root.insert(QStringLiteral("designation"), Q(state.Designation));
  root.insert(QStringLiteral("designationEdited"), state.DesignationEdited);
  // Written for readers of the file only; StateFromJson never reads it back.
  root.insert(QStringLiteral("orderCode"), Q(ComposeOrderCode(s, ChoicesOf(state)).Code));
  root.insert(QStringLiteral("note"), Q(state.Note));
  return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool StateFromJson(const QByteArray& json, TQuestionnaireState& state, std::string& error) {
  QJsonParseError parse;
  const QJsonDocument doc = QJsonDocument::fromJson(json, &parse);
  if (parse.error != QJsonParseError::NoError) {
    error = "файл повреждён: " + S(parse.errorString()) + " (байт " + std::to_string(parse.offset) + ")";
    return false;
  }
  // For a document that is not an object this is empty; the isObject test on the next lines
  // rejects that case.
  const QJsonObject root = doc.object();
  const auto notOurs = [&error] {
    error = "это не анкета опросного листа (нет отметки \"kind\": \"" + std::string(StateFileKind) + "\")";
    return false;
  };
  if (!doc.isObject() || root.value(QLatin1String("kind")).toString() != Q(StateFileKind)) return notOurs();
  const QJsonValue version = root.value(QLatin1String("formatVersion"));
  // The version must be a whole number of at least 1, so 0 and 1.5 are refused here. A larger
  // whole number gets the "newer version" message instead.
  if (!version.isDouble() || version.toDouble() < 1 || std::floor(version.toDouble()) != version.toDouble()) {
    error = "не указана версия формата (\"formatVersion\")";
    return false;
  }
  if (version.toDouble() > StateFormatVersion) {
    error = "анкета сохранена более новой версией программы (формат " + std::to_string(version.toInt()) +
            "); эта версия читает формат " + std::to_string(StateFormatVersion);
    return false;
  }

  Reader r;
  // Filled separately from `state`, so a document that fails part-way leaves the caller's state as
  // it was.
  TQuestionnaireState out;
  const QJsonObject org = root.value(QLatin1String("organisation")).toObject();
  const QJsonValue quantity = root.value(QLatin1String("quantity"));
  const QJsonValue edited = root.value(QLatin1String("designationEdited"));
  // The checks run in this order and stop at the first failure. An absent "organisation" gives an
  // empty object, so its three texts read as empty, but a non-object value fails. An absent
  // quantity keeps the default of 1.
  const bool ok =
      r.Series(root, out.Series) && r.Options(root, out.Options) &&
      (!root.contains(QLatin1String("organisation")) || root.value(QLatin1String("organisation")).isObject() ||
       r.Fail("поле \"organisation\" должно быть объектом")) &&
      r.Text(org, "name", "Наименование организации", true, out.Organisation) &&
      r.Text(org, "address", "Адрес и номер телефона организации", true, out.Address) &&
      r.Text(org, "contact", "ФИО контактного лица", true, out.Contact) &&
      (quantity.isUndefined() || r.Integer(quantity, "Количество", 0, QuantityMax, out.Quantity)) &&
      r.Text(root, "designation", "Условное обозначение выключателя", true, out.Designation) &&
      (edited.isUndefined() || edited.isBool() || r.Fail("поле \"designationEdited\" должно быть true или false")) &&
      r.Text(root, "note", "Примечание", false, out.Note);
  if (!ok) {
    error = r.error;
    return false;
  }
  // Without the flag, a designation other than the composed one is the customer's.
  const std::string composed = ComposeOrderCode(out.Series, ChoicesOf(out)).Designation;
  // A document without "designation" gets the one composed from its series and ticks.
  if (!root.contains(QLatin1String("designation"))) out.Designation = composed;
  // Without the flag, the designation counts as edited when it differs from the composed one: for
  // example, "ABC" against a composed "ABD" gives true.
  out.DesignationEdited = edited.isBool() ? edited.toBool() : out.Designation != composed;
  state = out;
  return true;
}

bool WriteStateFile(const std::string& path, const TQuestionnaireState& state, std::string& error) {
  // Serialised before the target is touched, so the replacement holds the complete document.
  const QByteArray bytes = StateToJson(state);
  try {
    // Also keeps the old file's mode, writes through a link to its target and
    // through a device or FIFO (/dev/stdout), and cleans up on a signal.
    TFileReplacement file(path);
    file.Stream().write(bytes.constData(), bytes.size());
    // Until Commit the target keeps its old contents; a failure in the write or in Commit arrives
    // as EFileWriteError.
    file.Commit();
  } catch (const EFileWriteError& e) {
    error = Problem(WriteProblem(path), QString::fromStdString(e.Reason()));
    return false;
  }
  return true;
}

bool StateJsonFromPdf(const QByteArray& pdf, QByteArray& json, std::string& error) {
  const std::string_view bytes(pdf.constData(), static_cast<std::size_t>(pdf.size()));
  // The window writes the document under its own name; another program may
  // have renamed it, so any JSON attachment is tried next.
  TfrxPDFAttachmentResult found = ReadPDFAttachment(bytes, StateAttachmentName);
  // The fallback runs only when the reader's error text begins with this prefix, so the match
  // depends on that exact wording; the second lookup is by MIME type.
  if (!found.Ok && found.Error.starts_with("the PDF file has no attached file "))
    found = ReadPDFAttachment(bytes, StateMimeType);
  if (found.Ok) {
    json = QByteArray(found.Data.data(), static_cast<qsizetype>(found.Data.size()));
    return true;
  }
  // Turns the reader's error into a Russian message: no attachment, a password, or anything else,
  // which is shown with the reader's own text.
  if (found.Error.starts_with("the PDF file has no attached file"))
    error = "в файле PDF нет анкеты: он сохранён не этой программой или без вложенной анкеты";
  else if (found.Error.find("password") != std::string::npos)
    error = "файл PDF защищён паролем, который программе не известен";
  else
    error = "файл PDF повреждён или не читается (" + found.Error + ")";
  return false;
}

bool ReadStateFile(const std::string& path, TQuestionnaireState& state, std::string& error, QByteArray* json) {
  QFile file(QString::fromStdString(path));
  // ReadProblem is checked before the open; when it gives a reason, that reason is the message,
  // and otherwise the open error is.
  if (!ReadProblem(path).empty() || !file.open(QIODevice::ReadOnly)) {
    error = Problem(ReadProblem(path), file.errorString());
    return false;
  }
  const bool namedPdf = QString::fromStdString(path).endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive);
  // A file counts as a PDF if its name ends in .pdf in any letter case or if its first kilobyte
  // holds the header; peek leaves the read position at the start.
  const bool pdf = namedPdf || LooksLikePdf(file.peek(1024));
  if (file.size() > (pdf ? kMaxPdfSize : kMaxFileSize)) {
    error = pdf ? "файл PDF слишком велик для опросного листа" : "файл слишком велик для анкеты";
    return false;
  }
  // Reads at most one byte past the chosen limit.
  QByteArray bytes = file.read((pdf ? kMaxPdfSize : kMaxFileSize) + 1);
  if (file.error() != QFileDevice::NoError) {
    error = Problem({}, file.errorString());
    return false;
  }
  if (pdf) {
    // Reached, for example, by a file named .pdf that has no header in its first kilobyte.
    if (!LooksLikePdf(bytes)) {
      error = "файл повреждён: это не документ PDF";
      return false;
    }
    QByteArray attached;
    if (!StateJsonFromPdf(bytes, attached, error)) return false;
    bytes = std::move(attached);
  }
  TQuestionnaireState read;
  if (!StateFromJson(bytes, read, error)) {
    // For a PDF, the JSON error is prefixed so the message says the problem is in the attached
    // questionnaire.
    if (pdf) error = "анкета в файле PDF не читается: " + error;
    return false;
  }
  state = read;
  // For a PDF this is the attachment's JSON, not the PDF bytes.
  if (json) *json = bytes;
  return true;
}

}  // namespace fr
