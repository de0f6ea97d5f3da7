# Included from printing/CMakeLists.txt: the templates manager's state and option forms (printing), its
# screen (printing_screens), their tests and the screenshot tool.
target_sources(printing PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/calibration_sheet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/option_form.cpp
  ${CMAKE_CURRENT_LIST_DIR}/templates_manager_state.cpp)

tesvar_add_tests(printing_templates_manager_tests
  SOURCES
    ${CMAKE_SOURCE_DIR}/inventory/tests/catalogue_fixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/option_form_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/templates_manager_state_test.cpp
  LIBS printing database SQLite::SQLite3 Qt6::Gui)

target_sources(printing_screens PRIVATE
  ${CMAKE_SOURCE_DIR}/printing/screens/option_controls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screens/print_templates_screen.cpp)

tesvar_add_tests(printing_templates_manager_screens_tests
  SOURCES
    ${CMAKE_SOURCE_DIR}/ui/testing/qt_test_environment.cpp
    ${CMAKE_SOURCE_DIR}/inventory/tests/catalogue_fixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/screens/tests/print_templates_screen_test.cpp
  LIBS printing_screens database SQLite::SQLite3 Qt6::Test Qt6::PrintSupport)

# templates-manager-shot: the manager painted offscreen into PNG files.
add_executable(templates-manager-shot ${CMAKE_CURRENT_LIST_DIR}/tools/templates_manager_shot.cpp)
target_link_libraries(templates-manager-shot PRIVATE printing_screens database)
