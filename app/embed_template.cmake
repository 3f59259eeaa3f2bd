# Writes a C++ source that carries the questionnaire's report template, so the
# installed program needs no file beside it.
# Run with: cmake -DIN=<template.fr3> -DOUT=<file.cpp> -P embed_template.cmake
file(READ "${IN}" _hex HEX)
string(LENGTH "${_hex}" _digits)
math(EXPR _size "${_digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," _bytes "${_hex}")
# Keep the lines short enough for editors and compilers' diagnostics.
string(REGEX REPLACE "(('[^']*',){24})" "\\1\n" _bytes "${_bytes}")
file(WRITE "${OUT}.new"
  "// Generated from app/report/questionnaire.fr3 by app/embed_template.cmake; do not edit.\n"
  "#include \"app/report_template.h\"\n\nnamespace fr {\nnamespace {\n"
  "const char kTemplate[${_size} + 1] = {\n${_bytes}'\\0'};\n"
  "}  // namespace\n\n"
  "std::string_view QuestionnaireTemplate() { return {kTemplate, ${_size}}; }\n\n"
  "}  // namespace fr\n")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
