/*
 * Holds the report's message texts by key and hands them out through one process-wide
 * TfrxResources. A built-in table seeds a shared map on first use. Add overrides or extends the
 * map, and Get reads it, both under one mutex. Every store and lookup passes the key through
 * LowerAscii, so keys are folded the same way each time. A missing key comes back as the key
 * itself, and a leading '!' on a stored text is dropped.
 */
#include "report/resources.h"

#include <map>
#include <mutex>
#include <string>

#include "report/text_codec.h"

namespace fr {

namespace {

struct Entry {
  const char* key;
  const char* text;
};

const Entry kTexts[] = {
    {"enUnconnHeader", "Не подключенный header/footer"},
    {"enUnconnGroup", "Нет дата-бэнда для группы"},
    {"enUnconnGFooter", "Нет заголовка группы"},
    {"enBandPos", "Неправильно расположен бэнд:"},
    {"clExprError", "Ошибка в выражении"},
    {"clDecompressError", "Ошибка распаковки данных"},
    {"prDupl", "Дублированное имя"},
    {"prInvProp", "Неверное значение свойства"},
    {"clCantRen", "Невозможно переименовать %s, объект был объявлен в родительском отчёте"},
    {"obReport", "Отчёт"},
    {"clDSNotExist", "Набор данных \"%s\" не найден"},
    {"clErrors", "Были обнаружены следующие ошибки:"},
    {"mbError", "Ошибка"},
    {"clScrError", "Ошибка в скрипте %s: %s"},
    {"clUnknownVar", "Неизвестная переменная или поле БД:"},
    {"clErrorInExp", "Error in Calc expression:"},
    {"clCirRefNotAllow", "Circular child reference is not allowed"},
    {"xrCantFindClass", "Не найден класс"},
    {"xrCantFindProp", "Не найдено свойство"},
    {"ReportTitle", "Заголовок отчёта"},
    {"ReportSummary", "Подвал отчёта"},
    {"PageHeader", "Заголовок страницы"},
    {"PageFooter", "Подвал страницы"},
    {"Header", "Заголовок данных"},
    {"Footer", "Подвал данных"},
    {"MasterData", "Данные 1 уровня"},
    {"DetailData", "Данные 2 уровня"},
    {"SubdetailData", "Данные 3 уровня"},
    {"Data4", "Данные 4 уровня"},
    {"Data5", "Данные 5 уровня"},
    {"Data6", "Данные 6 уровня"},
    {"GroupHeader", "Заголовок группы"},
    {"GroupFooter", "Подвал группы"},
    {"Child", "Дочерний бэнд"},
    {"ColumnHeader", "Заголовок колонки"},
    {"ColumnFooter", "Подвал колонки"},
    {"Overlay", "Подложка"},
    {"dsDialogSkipped", "Диалоговая страница %s не показывается: отчёт строится без диалогов"},
    {"clScriptStopped", "Построение отчёта остановлено скриптом до первой страницы"},
    {"clUnknownDataSet", "Неизвестный набор данных"},
};

struct Table {
  std::mutex lock;
  std::map<std::string, std::string> texts;
  Table() {
    // emplace keeps the first text when two keys fold to the same map key.
    for (const auto& e : kTexts) texts.emplace(LowerAscii(e.key), e.text);
  }
};

Table& table() {
  // Built on the first call; C++11 makes that initialization run once even with concurrent
  // callers.
  static Table t;
  return t;
}

}  // namespace

std::string TfrxResources::Get(std::string_view key) const {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.texts.find(LowerAscii(key));
  // Get("noSuchKey") returns "noSuchKey", so callers never get an empty message for an unknown
  // key.
  if (it == t.texts.end()) return std::string(key);
  const std::string& s = it->second;
  // A stored "!abc" returns "abc"; only the first character is checked and removed.
  if (!s.empty() && s[0] == '!') return s.substr(1);
  return s;
}

void TfrxResources::Add(std::string_view key, std::string_view text) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  // operator[] replaces an existing text, unlike the constructor's emplace.
  t.texts[LowerAscii(key)] = std::string(text);
}

TfrxResources& frxResources() {
  static TfrxResources r;
  return r;
}

}  // namespace fr
