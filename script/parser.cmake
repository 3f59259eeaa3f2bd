# fr_parser: the script tokenizer, the XML document and the grammar-driven
# parser, with every grammar document of script/grammars/ built in.
#
# This file has two roles: included from script/CMakeLists.txt it defines the
# library; run with `cmake -P` it writes the C++ source that embeds the grammars.

if(CMAKE_SCRIPT_MODE_FILE)
  # Arguments: -DOUT=<file.cpp> -DGRAMMARS=<a.xml|b.xml|...>
  string(REPLACE "|" ";" GRAMMARS "${GRAMMARS}")
  set(_body "")
  set(_calls "")
  set(_index 0)
  foreach(_file IN LISTS GRAMMARS)
    file(READ "${_file}" _text)
    string(REGEX MATCH "<language[ \t\r\n][^>]*text=\"([^\"]*)\"" _match "${_text}")
    if(NOT _match)
      message(FATAL_ERROR "${_file}: the root element must be <language text=\"NAME\">")
    endif()
    set(_name "${CMAKE_MATCH_1}")
    file(READ "${_file}" _hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," _bytes "${_hex}")
    string(APPEND _body "const char kGrammar${_index}[] = {${_bytes}};\n")
    string(APPEND _calls "  fsRegisterLanguage(\"${_name}\", std::string(kGrammar${_index}, sizeof kGrammar${_index}));\n")
    math(EXPR _index "${_index} + 1")
  endforeach()
  file(WRITE "${OUT}.new"
    "// Generated from script/grammars/*.xml by script/parser.cmake; do not edit.\n"
    "#include <string>\n#include \"script/il_parser.h\"\n\nnamespace fr {\nnamespace {\n"
    "${_body}"
    "}  // namespace\n\nvoid fsRegisterEmbeddedGrammars() {\n${_calls}}\n\n}  // namespace fr\n")
  file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
  file(REMOVE "${OUT}.new")
  return()
endif()

file(GLOB FR_GRAMMAR_FILES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/grammars/*.xml)
list(SORT FR_GRAMMAR_FILES)
string(REPLACE ";" "|" _fr_grammar_arg "${FR_GRAMMAR_FILES}")
set(FR_GRAMMARS_CPP ${CMAKE_CURRENT_BINARY_DIR}/embedded_grammars.cpp)
add_custom_command(
  OUTPUT ${FR_GRAMMARS_CPP}
  COMMAND ${CMAKE_COMMAND} "-DOUT=${FR_GRAMMARS_CPP}" "-DGRAMMARS=${_fr_grammar_arg}"
          -P ${CMAKE_CURRENT_SOURCE_DIR}/parser.cmake
  DEPENDS ${FR_GRAMMAR_FILES} ${CMAKE_CURRENT_SOURCE_DIR}/parser.cmake
  COMMENT "Embedding script grammars"
  VERBATIM)

add_library(fr_parser STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/source_position.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tokenizer.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/xml_document.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/il_parser.cpp
  ${FR_GRAMMARS_CPP})
target_link_libraries(fr_parser PUBLIC fr_base)
