# tesvar_add_tests(<name> SOURCES <files...> LIBS <targets...>)
# One test executable per area, registered with CTest. Tests run with the offscreen Qt platform and
# with TESVAR_TEST=1 so nothing touches the user's own key files or folders. TESVAR_SOURCE_DIR names the
# checkout, for tests that read data files of the repository.
# The test sources themselves are compiled without optimisation: they drive libraries built with it, and
# optimising their long tables of cases was the larger part of a cold build's time.
function(tesvar_add_tests name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_compile_options(${name} PRIVATE -O0)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TESVAR_TEST=1;TESVAR_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    TIMEOUT 900)
endfunction()

# tesvar_embed_text(<target> <symbol> <file>...): compiles the files' texts, joined in order, into the
# target as tesvar::embedded::<symbol> (a std::string_view), rebuilt when any of them changes.
function(tesvar_embed_text target symbol)
  set(files ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded_${symbol}.cpp)
  # A list cannot cross the command line as it is; "|" separates the files (no path here holds one).
  string(REPLACE ";" "|" inputs "${files}")
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} "-DINPUTS=${inputs}" -DOUTPUT=${out} -DSYMBOL=${symbol} -P ${CMAKE_SOURCE_DIR}/cmake/EmbedText.cmake
    DEPENDS ${files} ${CMAKE_SOURCE_DIR}/cmake/EmbedText.cmake
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
