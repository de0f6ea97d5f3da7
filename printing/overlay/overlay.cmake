# Included from printing/CMakeLists.txt: the overlay sources of the printing library and their tests.
target_sources(printing PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/overlay_grid.cpp
  ${CMAKE_CURRENT_LIST_DIR}/overlay_page.cpp
  ${CMAKE_CURRENT_LIST_DIR}/overlay_designer_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/positions_workbook.cpp)

tesvar_add_tests(printing_overlay_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/overlay_page_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/overlay_grid_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/overlay_designer_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/positions_workbook_test.cpp
  LIBS printing ZXing::ZXing PkgConfig::LIBZIP)
