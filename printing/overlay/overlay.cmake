# Included from printing/CMakeLists.txt: the overlay sources of the printing library and their tests.
target_sources(printing PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/overlay_grid.cpp
  ${CMAKE_CURRENT_LIST_DIR}/overlay_page.cpp
  ${CMAKE_CURRENT_LIST_DIR}/overlay_designer_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/positions_workbook.cpp
  ${CMAKE_CURRENT_LIST_DIR}/book_image.cpp)

tesvar_add_tests(printing_overlay_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/overlay_page_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/overlay_grid_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/overlay_designer_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/positions_workbook_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/book_image_test.cpp
  LIBS printing database ZXing::ZXing PkgConfig::LIBZIP)

# The designer dialog (widgets).
target_sources(printing_screens PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/screens/overlay_designer_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screens/positions_import_errors_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screens/pre_printed_section.cpp)

tesvar_add_tests(printing_overlay_screens_tests
  SOURCES
    ${CMAKE_SOURCE_DIR}/ui/testing/qt_test_environment.cpp
    ${CMAKE_CURRENT_LIST_DIR}/screens/tests/overlay_designer_dialog_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/screens/tests/positions_import_errors_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/screens/tests/pre_printed_section_test.cpp
    ${CMAKE_SOURCE_DIR}/printing/screens/tests/option_rows_test.cpp
  LIBS printing_screens Qt6::Test)
