# tesvar_add_tests(<name> SOURCES <files...> LIBS <targets...>)
# One test executable per area, registered with CTest. Tests run with the offscreen Qt platform and
# with TESVAR_TEST=1 so nothing touches the user's own key files or folders.
function(tesvar_add_tests name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TESVAR_TEST=1"
    TIMEOUT 900)
endfunction()
