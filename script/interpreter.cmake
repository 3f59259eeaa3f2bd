# fr_script: the program model and interpreter, expressions, the program-tree
# compiler, host registration and the built-in function library; and fsrun,
# the command-line runner.
add_library(fr_script STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/interpreter.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/calls.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/statements.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/run_limits.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/expression.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/compiler.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/host_registration.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/system_functions.cpp)
target_link_libraries(fr_script PUBLIC fr_parser fr_platform fr_base)

add_executable(fsrun ${CMAKE_CURRENT_SOURCE_DIR}/fsrun.cpp)
target_link_libraries(fsrun PRIVATE fr_script)
