// A filled (or half-filled) questionnaire as a small JSON document: what
// "Сохранить анкету…" writes and "Открыть анкету…" reads back. The format is
// described in app/STATE_FORMAT.md; options are named by the catalogue's
// stable keys, so files survive changes of wording and order.
#pragma once

#include <QByteArray>
#include <array>
#include <string>
#include <string_view>

#include "app/catalogue.h"

namespace fr {

// The marker that tells a questionnaire from any other JSON, and the format
// this program writes and reads.
inline constexpr std::string_view StateFileKind = "vv-zarn-questionnaire";
inline constexpr int StateFormatVersion = 1;
// The document carried inside a saved PDF: the file name of the attachment
// and its MIME type.
inline constexpr std::string_view StateAttachmentName = "questionnaire.json";
inline constexpr std::string_view StateMimeType = "application/json";

struct TQuestionnaireState {
  int Series = 1;  // S; the window offers 1 and 2
  std::array<int, GroupCount> Options{};  // ticked option of group n in slot n - 1
  std::string Organisation, Address, Contact;
  int Quantity = 1;  // 0 while the customer has not given one
  std::string Designation;
  // The designation was typed by the customer rather than composed from the ticks.
  bool DesignationEdited = false;
  std::string Note;

  bool operator==(const TQuestionnaireState&) const = default;
};

// The document, UTF-8, indented. Besides the state it carries what a reader
// without the catalogue needs: the series and option texts, the row names,
// which rows are printed and the order code.
QByteArray StateToJson(const TQuestionnaireState& state);

// Reads a document written by StateToJson (or by hand). False with a message
// in Russian, and `state` untouched, for anything that is not a questionnaire
// of this format: broken JSON, another kind, a newer format version, unknown
// series, groups or options, a missing group, a value of the wrong type or
// out of range. Texts the format does not need (option texts, order code) are
// not checked.
bool StateFromJson(const QByteArray& json, TQuestionnaireState& state, std::string& error);

// The whole file or nothing: written beside the target and renamed into place.
// False with the system's reason in `error`.
bool WriteStateFile(const std::string& path, const TQuestionnaireState& state, std::string& error);

// Reads a questionnaire file: the JSON document, or a PDF saved by the window
// that carries it as an attachment. False with a message in Russian, and
// `state` untouched, also for a PDF without the document or a damaged one.
// `json`, when given, receives the document as it was stored.
bool ReadStateFile(const std::string& path, TQuestionnaireState& state, std::string& error,
                   QByteArray* json = nullptr);

// The questionnaire document attached to a PDF's bytes; false with a message
// in Russian when the PDF carries none or cannot be read.
bool StateJsonFromPdf(const QByteArray& pdf, QByteArray& json, std::string& error);

}  // namespace fr
