// Why a file cannot be read or written, in the user's words: found by looking
// at the file system, since the system's own messages are English.
#pragma once

#include <string>

namespace fr {

// "папка «…» не существует", "нет прав на запись в папку «…»", "«…» — это папка",
// "файл защищён от записи", "на диске недостаточно места"; empty when nothing
// visibly stands in the way.
std::string WriteProblem(const std::string& path);
// "файл не найден", "«…» — это папка", "нет прав на чтение файла"; empty when
// nothing visibly stands in the way.
std::string ReadProblem(const std::string& path);

}  // namespace fr
