// How the window's texts reach the report: as the text of a string
// expression that the report evaluates back into the typed text.
#pragma once

#include <string>
#include <string_view>

namespace fr {

// 'text' with every single quote doubled (O'Neil -> 'O''Neil').
//
// The report takes a variable whose text holds a line break as it stands,
// without evaluating it; quoting such a text would print the quotes. So a
// text with line breaks is stored as typed, its breaks made CR LF (a lone LF
// or CR would otherwise be evaluated as an unterminated string).
std::string ReportStringExpression(std::string_view text);

}  // namespace fr
