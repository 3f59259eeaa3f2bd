# fr_pages: the prepared pages store.
find_package(ZLIB REQUIRED)
add_library(fr_pages STATIC
  ${CMAKE_CURRENT_LIST_DIR}/dictionary.cpp
  ${CMAKE_CURRENT_LIST_DIR}/outline.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_numbers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/object_difference.cpp
  ${CMAKE_CURRENT_LIST_DIR}/preview_pages.cpp)
target_link_libraries(fr_pages PUBLIC fr_report fr_xml fr_base fr_platform ZLIB::ZLIB)
