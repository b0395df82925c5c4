# The Windows build of the runtime: the Windows-only files in, the POSIX-only ones out
# (System V shared memory, ELF checks, the glibc backtrace, private files by mode).
include(windows_sources.cmake)
# The performance block, the prefix's kelo\bin and the registry are the machine's own, and so
# are the shared-memory mappings, whose 16-bit keys the tests' roots may share.
zamo_library(runtime DIRS al_1 hal tz vers mb DEPS ws2_32 EXCLUDE ${ZAMO_RUNTIME_POSIX_ONLY}
             TEST_SERIAL "PerfCounters.*:Registry.*:ProcessAffinity.*:SharedArea.*:SharedAreaKeys.*")
target_compile_options(runtime PUBLIC -include ${CMAKE_CURRENT_SOURCE_DIR}/hal/hal_win_posix.h)
# The POSIX headers MinGW lacks (sys/mman.h, sys/times.h), as thin forms over Win32.
target_include_directories(runtime PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/hal/win_include)
# windows.h without the OLE headers, whose names (SF_ERROR) clash with the runtime's.
target_compile_definitions(runtime PUBLIC WIN32_LEAN_AND_MEAN)
include(vers/build_ident.cmake)

# ICU is bound at run time, so its C headers are all the build needs; Debian has no MinGW
# ICU, and its own headers are the same for every platform. Only that folder is taken.
set(icu_headers ${CMAKE_CURRENT_BINARY_DIR}/icu-headers)
file(MAKE_DIRECTORY ${icu_headers})
file(CREATE_LINK /usr/include/unicode ${icu_headers}/unicode SYMBOLIC)
target_include_directories(runtime SYSTEM PUBLIC ${icu_headers})

add_dependencies(runtime_tests UxsConvert)
target_compile_definitions(runtime_tests PRIVATE UXS_CONVERT_LIBRARY_DIR="$<TARGET_FILE_DIR:UxsConvert>")
# The resource strings of the test program.
enable_language(RC)
target_sources(runtime_tests PRIVATE al_1/tests/win/strings.rc)
