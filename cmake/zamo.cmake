# Helpers shared by every module's CMakeLists.txt.

# zamo_library(NAME DIRS dir... [DEPS target...] [TEST_DEPS target...] [TEST_ENV VAR=value]
#              [TEST_SERIAL filter] [EXCLUDE file...] [CASE_PER_PROCESS])
# A static library of the *.cpp files of the given folders (relative to the
# calling CMakeLists.txt) less the EXCLUDE ones. Tests in each folder's tests/ (in the
# Windows build its tests/win/) become NAME_tests.
function(zamo_library name)
  cmake_parse_arguments(ARG "CASE_PER_PROCESS" "TEST_ENV;TEST_SERIAL" "DIRS;DEPS;TEST_DEPS;EXCLUDE" ${ARGN})
  set(test_folder tests)
  if(WIN32)
    set(test_folder tests/win)
  endif()
  if(NOT ARG_DIRS)
    set(ARG_DIRS .)
  endif()
  set(sources)
  set(tests)
  foreach(dir IN LISTS ARG_DIRS)
    # Normalised, so that EXCLUDE names match also for the folder ".".
    get_filename_component(base ${CMAKE_CURRENT_SOURCE_DIR}/${dir} ABSOLUTE)
    file(GLOB dir_sources CONFIGURE_DEPENDS ${base}/*.cpp)
    file(GLOB dir_tests CONFIGURE_DEPENDS ${base}/${test_folder}/*.cpp)
    list(APPEND sources ${dir_sources})
    list(APPEND tests ${dir_tests})
  endforeach()
  foreach(file IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/lib)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  if(tests)
    set(case_per_process)
    if(ARG_CASE_PER_PROCESS)
      set(case_per_process CASE_PER_PROCESS)
    endif()
    zamo_tests(${name}_tests SOURCES ${tests} DEPS ${name} ${ARG_TEST_DEPS} ENV ${ARG_TEST_ENV}
               SERIAL ${ARG_TEST_SERIAL} ${case_per_process})
  endif()
endfunction()

# zamo_tests(NAME SOURCES file... [DEPS target...] [ENV VAR=value] [SERIAL filter] [FIXTURE name]
#            [CASE_PER_PROCESS])
# ENV sets one variable for every test of the program (the discovery script splits lists).
# The tests the GoogleTest filter SERIAL names ("*": all of them) share machine-wide objects:
# they hold one resource lock and so never run at the same time. FIXTURE names the ctest
# fixture every test of the program needs. CASE_PER_PROCESS: the cases keep process-wide state
# (a log-on, files read once), so that a run of the program that selects several runs each in
# a process of its own.
function(zamo_tests name)
  cmake_parse_arguments(ARG "CASE_PER_PROCESS" "ENV;SERIAL;FIXTURE" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set(test_main GTest::gtest_main)
  if(ARG_CASE_PER_PROCESS)
    set(test_main zamo_case_per_process_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} zamo_test_support GTest::gtest GTest::gmock ${test_main})
  set(properties)
  if(ARG_ENV)
    list(APPEND properties ENVIRONMENT "${ARG_ENV}")
  endif()
  if(ARG_FIXTURE)
    list(APPEND properties FIXTURES_REQUIRED ${ARG_FIXTURE})
  endif()
  if(properties)
    list(PREPEND properties PROPERTIES)
  endif()
  set(discovery)
  if(CMAKE_CROSSCOMPILING)
    # Listing the tests runs the program under the emulator: at test time, not in the build.
    set(discovery DISCOVERY_MODE PRE_TEST)
  endif()
  if(ARG_SERIAL)
    if(NOT ARG_SERIAL STREQUAL "*")
      gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 ${discovery} TEST_FILTER "-${ARG_SERIAL}" ${properties})
    endif()
    if(NOT properties)
      set(properties PROPERTIES)
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 ${discovery} TEST_FILTER "${ARG_SERIAL}" ${properties}
                         RESOURCE_LOCK machine_wide_objects)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 ${discovery} ${properties})
  endif()
endfunction()

# zamo_fuzzer(NAME SOURCES file... DEPS target... [SECONDS n])
# A libFuzzer target, built only in the fuzz preset; a short run of it is a test labelled "fuzz".
function(zamo_fuzzer name)
  cmake_parse_arguments(ARG "" "SECONDS" "SOURCES;DEPS" ${ARGN})
  if(NOT ZAMO_FUZZ)
    return()
  endif()
  if(NOT ARG_SECONDS)
    set(ARG_SECONDS 30)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
  file(MAKE_DIRECTORY ${corpus})
  add_test(NAME ${name} COMMAND ${name} -max_total_time=${ARG_SECONDS} -rss_limit_mb=2048 ${corpus})
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 600)
endfunction()

# zamo_driver_library(NAME SOURCES file... EXPORTS symbol... [DEPS target...]
#                     [OUTPUT_NAME name] [OUTPUT_DIRECTORY dir] [DEFINES def...] [NO_EXPORT_TEST])
# An in-process driver library. It links only its sources, DEPS and the private copies of the
# chunk-stream module and the shared-memory forwarders (combo_private); everything else it
# uses binds at load time to the program, which exports it. The version script exports only
# EXPORTS and -Bsymbolic binds the library's own symbols to itself, so the loader's Set calls
# reach the library's copies, not the program's. Unless NO_EXPORT_TEST, the test NAME_exports
# checks that `nm -D --defined-only` lists exactly EXPORTS.
function(zamo_driver_library name)
  cmake_parse_arguments(ARG "NO_EXPORT_TEST" "OUTPUT_NAME;OUTPUT_DIRECTORY" "SOURCES;EXPORTS;DEPS;DEFINES" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}.map)
  list(JOIN ARG_EXPORTS ";\n    " globals)
  file(WRITE ${script} "{\n  global:\n    ${globals};\n  local: *;\n};\n")
  target_link_options(${name} PRIVATE -Wl,--version-script=${script} -Wl,-Bsymbolic)
  set_target_properties(${name} PROPERTIES LINK_DEPENDS ${script})
  target_link_libraries(${name} PRIVATE combo_private ${ARG_DEPS})
  if(ARG_DEFINES)
    target_compile_definitions(${name} PRIVATE ${ARG_DEFINES})
  endif()
  if(ARG_OUTPUT_NAME)
    set_target_properties(${name} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME})
  endif()
  if(ARG_OUTPUT_DIRECTORY)
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY})
  endif()
  if(NOT ARG_NO_EXPORT_TEST)
    add_test(NAME ${name}_exports
             COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:${name}> "-DEXPECTED=${ARG_EXPORTS}"
                     -P ${PROJECT_SOURCE_DIR}/cmake/check_exports.cmake)
  endif()
endfunction()
