# The build's identification values for the version banner, written into a generated header
# that lib/vers/build_ident.cpp includes. Called from lib/CMakeLists.txt after the runtime target.
cmake_host_system_information(RESULT ZAMO_BUILD_HOST QUERY HOSTNAME)
string(TIMESTAMP ZAMO_BUILD_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP ZAMO_BUILD_TIME "%H:%M:%S" UTC)
string(TOUPPER "${CMAKE_BUILD_TYPE}" _zamo_build_type)
string(STRIP "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${_zamo_build_type}}" ZAMO_BUILD_CFLAGS)
string(STRIP "${CMAKE_EXE_LINKER_FLAGS} ${CMAKE_EXE_LINKER_FLAGS_${_zamo_build_type}}" ZAMO_BUILD_LDFLAGS)
math(EXPR ZAMO_BUILD_POINTER_BITS "${CMAKE_SIZEOF_VOID_P} * 8")

set(ZAMO_BUILD_BRANCH "unknown")
set(ZAMO_BUILD_COMMIT "unknown")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --abbrev-ref HEAD
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE _branch OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE _branch_result ERROR_QUIET)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse HEAD
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE _commit OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE _commit_result ERROR_QUIET)
  if(_branch_result EQUAL 0)
    set(ZAMO_BUILD_BRANCH "${_branch}")
  endif()
  if(_commit_result EQUAL 0)
    set(ZAMO_BUILD_COMMIT "${_commit}")
  endif()
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_ident_values.h.in
               ${CMAKE_CURRENT_BINARY_DIR}/generated/vers/build_ident_values.h @ONLY)
target_include_directories(runtime PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated)
