# tesvar_add_tests(<name> SOURCES <files...> LIBS <targets...>)
# One test executable per area, registered with CTest. Tests run with the offscreen Qt platform and
# with TESVAR_TEST=1 so nothing touches the user's own key files or folders. TESVAR_SOURCE_DIR names the
# checkout, for tests that read data files of the repository.
# The test sources themselves are compiled without optimisation: they drive libraries built with it, and
# optimising their long tables of cases was the larger part of a cold build's time.
# Company files are written with full durability, every commit synced to the disk, and the tests make thousands
# of them: waiting on the disk was most of their time. eatmydata turns the syncs of the test programs into no-ops
# (what a test checks is what the program writes, not what the disk keeps through a power cut). Sanitizer builds
# run without it, as their runtimes want to be the first library loaded.
if(NOT TESVAR_TSAN AND NOT TESVAR_ASAN)
  find_program(TESVAR_EATMYDATA eatmydata)
endif()

# The test programs that run longest, with their seconds on two cores (a cold build's tests as scripts/test runs
# them there, four at a time): CTest starts the costliest first, and a fresh clone has no timings of its own yet,
# so without these it runs in the order the areas are listed and ends on long programs running alone (app_tests,
# the lost-reply shards and the package tests that share one lock come last in that order).
set(TESVAR_TEST_COSTS
  package_install_tests=175 package_install_trixie_tests=150 dataserver_tests=112 app_lost_reply_steps_tests=90 app_lost_reply_steps_tests_1=90 app_lost_reply_steps_tests_2=90
  app_once_only_server_tests_2=86 app_once_only_server_tests=81
  app_once_only_server_tests_1=79 hotel_audit_server_tests=77 app_tests=51 window_sizes_tests=50 package_tests=41
  health_nphies_tests=40 dataserver_once_only_tests=32 health_pharmacy_server_tests=31 property_server_tests=28
  company_whatsapp_browser_tests=27 printing_tests=25 trade_server_tests=25 trade_documents_synced_tests=24
  inventory_server_tests=22 reports_closing_tests=20 crm_tests=19 printing_labels_tests=19 company_tests=18
  hr_payroll_server_tests=17 migration_tests=16 inventory_tests=15 reports_exchange_tests=14 umrah_screens_tests=11
  app_list_plans_tests=10)

# tesvar_test_cost(<test>): the COST of a test program named in TESVAR_TEST_COSTS, in its own folder.
function(tesvar_test_cost name)
  foreach(entry IN LISTS TESVAR_TEST_COSTS)
    if(entry MATCHES "^${name}=([0-9]+)$")
      set_tests_properties(${name} PROPERTIES COST ${CMAKE_MATCH_1})
    endif()
  endforeach()
endfunction()

function(tesvar_add_tests name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  # Every test program fails a test that ends while a background job it started still runs.
  add_executable(${name} ${T_SOURCES} ${CMAKE_SOURCE_DIR}/ui/testing/background_jobs_check.cpp)
  # -fPIC as Qt asks of its programs, for every test alike, so they all share one precompiled header set.
  target_compile_options(${name} PRIVATE -O0 -fPIC)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(TESVAR_EATMYDATA)
    add_test(NAME ${name} COMMAND ${TESVAR_EATMYDATA} $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TESVAR_TEST=1;TESVAR_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    TIMEOUT 900)
  tesvar_test_cost(${name})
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

# Precompiled headers. The standard library, Qt Widgets and GoogleTest headers that nearly every source reads are
# compiled once for each kind of target and reused by every target of that kind: a header set compiled with other
# flags than the source that reads it is not used, so there is one per kind (libraries at -O2, screen libraries at
# -Os, test programs at -O0; with and without Qt Widgets, so an engine never sees a widget it did not include). The
# benchmarks share the libraries' set; other programs (the tools, a few sources each) build without.
set(TESVAR_PCH_STD
  <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdlib> <cstring> <exception> <filesystem> <functional>
  <map> <memory> <mutex> <optional> <set> <sstream> <stdexcept> <string> <string_view> <tuple> <unordered_map>
  <unordered_set> <utility> <variant> <vector>)
set(TESVAR_PCH_WIDGETS
  <QApplication> <QColor> <QDialog> <QHBoxLayout> <QLabel> <QLineEdit> <QPointer> <QPushButton> <QString>
  <QTimer> <QToolButton> <QVBoxLayout> <QWidget>)
# The test programs' set also holds the headers of this tree that most of their sources read (the data gateway,
# the schema, errors, texts, numbers, money and dates, the temporary folder): parsed once, not in each batch of
# each of some two hundred programs.
set(TESVAR_PCH_TESTS <gtest/gtest.h> <gmock/gmock.h>)
foreach(header core/errors/errors.h core/text/translation.h core/format/numbers.h core/format/money.h core/dates/dates.h
    core/testing/temp_folder.h database/gateway/data_gateway.h database/gateway/local_database.h
    database/gateway/server_database.h database/sync/synced_database.h database/schema/schema.h)
  list(APPEND TESVAR_PCH_TESTS ${CMAKE_SOURCE_DIR}/${header})
endforeach()

# The targets of a folder and all folders below it.
function(tesvar_targets_below dir out)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    tesvar_targets_below(${sub} below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Whether a target reaches Qt Widgets through what it links, directly or through other libraries.
function(tesvar_reaches_widgets target out)
  get_property(known GLOBAL PROPERTY tesvar_widgets_${target} SET)
  if(known)
    get_property(answer GLOBAL PROPERTY tesvar_widgets_${target})
    set(${out} ${answer} PARENT_SCOPE)
    return()
  endif()
  set_property(GLOBAL PROPERTY tesvar_widgets_${target} OFF)  # a cycle ends here
  set(answer OFF)
  get_target_property(links ${target} LINK_LIBRARIES)
  get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
  foreach(lib IN LISTS links interface)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
    if(lib STREQUAL "Qt6::Widgets")
      set(answer ON)
      break()
    endif()
    if(TARGET ${lib} AND NOT lib MATCHES "::")
      tesvar_reaches_widgets(${lib} sub)
      if(sub)
        set(answer ON)
        break()
      endif()
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY tesvar_widgets_${target} ${answer})
  set(${out} ${answer} PARENT_SCOPE)
endfunction()

function(tesvar_use_precompiled_headers)
  set(host_source ${CMAKE_BINARY_DIR}/tesvar_pch_host.cpp)
  # Written only when it differs: a new time on it at every configure relinked every program.
  file(CONFIGURE OUTPUT ${host_source} CONTENT "int main() { return 0; }\n")
  add_library(tesvar_pch_lib STATIC ${host_source})
  target_precompile_headers(tesvar_pch_lib PRIVATE ${TESVAR_PCH_STD})
  add_library(tesvar_pch_lib_widgets STATIC ${host_source})
  target_link_libraries(tesvar_pch_lib_widgets PRIVATE Qt6::Widgets)
  target_precompile_headers(tesvar_pch_lib_widgets PRIVATE ${TESVAR_PCH_STD} ${TESVAR_PCH_WIDGETS})
  add_executable(tesvar_pch_test ${host_source})
  target_compile_options(tesvar_pch_test PRIVATE -O0 -fPIC)
  target_link_libraries(tesvar_pch_test PRIVATE GTest::gtest GTest::gmock)
  target_precompile_headers(tesvar_pch_test PRIVATE ${TESVAR_PCH_STD} ${TESVAR_PCH_TESTS})
  add_executable(tesvar_pch_test_widgets ${host_source})
  target_compile_options(tesvar_pch_test_widgets PRIVATE -O0 -fPIC)
  target_link_libraries(tesvar_pch_test_widgets PRIVATE GTest::gtest GTest::gmock Qt6::Widgets)
  target_precompile_headers(tesvar_pch_test_widgets PRIVATE ${TESVAR_PCH_STD} ${TESVAR_PCH_TESTS} ${TESVAR_PCH_WIDGETS})
  add_library(tesvar_pch_lib_screens STATIC ${host_source})
  target_compile_options(tesvar_pch_lib_screens PRIVATE -Os)
  target_link_libraries(tesvar_pch_lib_screens PRIVATE Qt6::Widgets)
  target_precompile_headers(tesvar_pch_lib_screens PRIVATE ${TESVAR_PCH_STD} ${TESVAR_PCH_WIDGETS})
  foreach(host tesvar_pch_lib tesvar_pch_lib_widgets tesvar_pch_lib_screens tesvar_pch_test tesvar_pch_test_widgets)
    set_target_properties(${host} PROPERTIES UNITY_BUILD OFF EXCLUDE_FROM_ALL ON)
  endforeach()

  tesvar_targets_below(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    if(target MATCHES "^tesvar_pch_")
      continue()
    endif()
    get_target_property(type ${target} TYPE)
    get_target_property(options ${target} COMPILE_OPTIONS)
    tesvar_reaches_widgets(${target} widgets)
    if(type STREQUAL "STATIC_LIBRARY" AND "-Os" IN_LIST options)
      set(host tesvar_pch_lib_screens)
      set(widgets OFF)  # the screens' set holds the widgets already
    elseif(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "OBJECT_LIBRARY")
      set(host tesvar_pch_lib)
    elseif(type STREQUAL "EXECUTABLE" AND "-O0" IN_LIST options)
      set(host tesvar_pch_test)
    elseif(type STREQUAL "EXECUTABLE" AND "-fPIC" IN_LIST options)
      set(host tesvar_pch_lib)  # the benchmarks, compiled as the libraries are
    else()
      continue()
    endif()
    if(widgets)
      set(host ${host}_widgets)
    endif()
    set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM ${host})
  endforeach()
endfunction()

# tesvar_link_prebuilt_libraries(<build folder>): every library of this folder links the archive another build
# folder of the same sources and flags has made, instead of compiling its sources again. The package tests make
# their packages in a folder of their own beside the build they test, and compiling every area a second time
# there was the longest part of a cold run; what the programs' version changes (app_version, the programs' own
# sources) is still compiled here.
function(tesvar_link_prebuilt_libraries from)
  if(NOT EXISTS ${from}/CMakeCache.txt)
    message(FATAL_ERROR "TESVAR_PREBUILT_FROM: ${from} is not a build folder")
  endif()
  set(empty ${CMAKE_BINARY_DIR}/tesvar_prebuilt_empty.cpp)
  file(CONFIGURE OUTPUT ${empty} CONTENT "// The code of this library is linked from a build folder beside this one.\n")
  tesvar_targets_below(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "STATIC_LIBRARY" OR target MATCHES "^tesvar_pch_" OR target STREQUAL "app_version")
      continue()
    endif()
    get_target_property(dir ${target} BINARY_DIR)
    file(RELATIVE_PATH relative ${CMAKE_BINARY_DIR} ${dir})
    get_target_property(name ${target} OUTPUT_NAME)
    if(NOT name)
      set(name ${target})
    endif()
    set(archive ${from}/${relative}/lib${name}.a)
    if(NOT EXISTS ${archive})
      continue()  # a library that folder has not built is compiled here
    endif()
    set_target_properties(${target} PROPERTIES SOURCES ${empty} AUTOMOC OFF AUTORCC OFF AUTOUIC OFF)
    # First among what it links, so the archive comes before the libraries its code calls.
    get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
    if(NOT links)
      set(links "")
    endif()
    list(PREPEND links ${archive})
    set_target_properties(${target} PROPERTIES INTERFACE_LINK_LIBRARIES "${links}")
  endforeach()
endfunction()

# The screen libraries are optimised for size (-Os): their code builds widgets and wires them up, waits on the
# user and on the data it shows, and gains nothing measurable from -O2's inlining and unrolling, which cost about
# an eighth more of its compile time. The engines, whose loops the screens call, stay at -O2.
function(tesvar_optimise_screens_for_size)
  tesvar_targets_below(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "STATIC_LIBRARY" AND target MATCHES "_screens$")
      target_compile_options(${target} PRIVATE -Os)
    endif()
  endforeach()
endfunction()

# A screen library's sources (dialogs built of many small lambdas) cost several times more to optimise per line
# than an engine's, and CMake fills its batches with TESVAR_UNITY_BATCH sources whatever their size: one batch of
# them alone ran past half a minute and ended a two-core build on its own. A screen library of more than about
# 160 KB of source is cut into batches of at most that much, its sources spread evenly over them.
function(tesvar_size_unity_batches)
  tesvar_targets_below(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(unity ${target} UNITY_BUILD)
    if(NOT unity OR NOT target MATCHES "_screens$")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(dir ${target} SOURCE_DIR)
    set(count 0)
    set(bytes 0)
    foreach(source IN LISTS sources)
      if(NOT source MATCHES "\\.cpp$")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} OUTPUT_VARIABLE path)
      math(EXPR count "${count} + 1")
      if(EXISTS ${path})
        file(SIZE ${path} size)
        math(EXPR bytes "${bytes} + ${size}")
      endif()
    endforeach()
    math(EXPR batches "(${count} + ${TESVAR_UNITY_BATCH} - 1) / ${TESVAR_UNITY_BATCH}")
    math(EXPR by_size "(${bytes} + 159999) / 160000")
    if(by_size GREATER batches)
      math(EXPR size "(${count} + ${by_size} - 1) / ${by_size}")
      set_target_properties(${target} PROPERTIES UNITY_BUILD_BATCH_SIZE ${size})
    endif()
  endforeach()
endfunction()

# tesvar_find_xlsxwriter(<prefix>): libxlsxwriter as PkgConfig::<prefix>. Debian 13's xlsxwriter.pc asks for
# minizip, whose headers sit in /usr/include/minizip; given as a system folder that one would come before
# /usr/include, and `#include <zip.h>` would then find minizip's zip.h instead of libzip's. libxlsxwriter's
# own headers name minizip's as <minizip/…>, so the folder is dropped from what the target carries.
macro(tesvar_find_xlsxwriter prefix)
  pkg_check_modules(${prefix} REQUIRED IMPORTED_TARGET xlsxwriter)
  get_target_property(_tesvar_xlsx_dirs PkgConfig::${prefix} INTERFACE_INCLUDE_DIRECTORIES)
  if(_tesvar_xlsx_dirs)
    list(FILTER _tesvar_xlsx_dirs EXCLUDE REGEX "/minizip/?$")
    set_target_properties(PkgConfig::${prefix} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${_tesvar_xlsx_dirs}")
  endif()
endmacro()
