# Compiler switches shared by every target, and the helpers that make modules
# (zb_module) and test programs (zb_test).
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  # ccache caches precompiled-header users only with this sloppiness.
  set(ZB_CCACHE ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${ZB_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${ZB_CCACHE})
endif()

# -pthread everywhere: the program is threaded, and one setting of _REENTRANT lets
# every target share the precompiled header.
add_compile_options(-pthread -Wall -Wextra -Wshadow -Wno-unused-parameter)
if(ZB_WERROR)
  add_compile_options(-Werror)
endif()

if(ZB_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # CTest starts a test program once per test, and tests start the tools: linked
  # at a fixed address, a sanitized program has no relocations for the loader to
  # apply, which halves its start. (Sanitized builds are never shipped.)
  string(APPEND CMAKE_EXE_LINKER_FLAGS " -no-pie")
  # The sanitizers' stacks need file and line only: line tables (-g1) compile the
  # test programs about a fifth faster than full debug information and link
  # smaller. ZB_DEBUG_INFO=-g brings back variables and types for a debugger.
  set(ZB_DEBUG_INFO "-g1" CACHE STRING "Debug information level of the sanitized build")
  if(ZB_DEBUG_INFO)
    add_compile_options(${ZB_DEBUG_INFO})
  endif()
endif()

# Fuzzing (clang): instrument every library for libFuzzer's coverage; the fuzz
# programs themselves link with -fsanitize=fuzzer (fuzz/CMakeLists.txt).
if(ZB_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# lld links the large sanitized test programs several times faster than ld.bfd.
if(ZB_FAST_LINK)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld ZB_HAVE_LLD)
  if(ZB_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# Unity builds: each target compiles its sources in batches of this many files.
# Helpers in anonymous namespaces therefore need names unique within a module.
# (A batch size of 0 puts a whole target in one file: a quick check for clashes.)
set(CMAKE_UNITY_BUILD ${ZB_UNITY})
set(CMAKE_UNITY_BUILD_BATCH_SIZE 8 CACHE STRING "Sources per unity batch")
# GCC's -Wsubobject-linkage is meant for headers: in a unity batch every source
# is an included file, so it would fire on every test fixture kept, rightly, in
# an anonymous namespace.
if(ZB_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
endif()

# Precompiled headers: the standard library and the platform's common headers,
# compiled once in zb_pch and reused by every module and tool (zb_pch_test adds
# GoogleTest for the test programs). Targets whose compile options differ from
# the shared ones (the fuzz programs) do without.
set(ZB_PCH_HEADERS
  <algorithm> <atomic> <chrono> <cmath> <cstdint> <cstdlib> <cstring> <functional> <map>
  <memory> <mutex> <optional> <string> <string_view> <thread> <utility> <vector>
  "${PROJECT_SOURCE_DIR}/platform/core/Value.h" "${PROJECT_SOURCE_DIR}/platform/core/Error.h")

if(ZB_PCH)
  file(WRITE ${PROJECT_BINARY_DIR}/zb_pch.cpp "// Owns the shared precompiled header.\n")
  add_library(zb_pch STATIC ${PROJECT_BINARY_DIR}/zb_pch.cpp)
  target_include_directories(zb_pch PRIVATE ${PROJECT_SOURCE_DIR}/platform)
  target_precompile_headers(zb_pch PRIVATE ${ZB_PCH_HEADERS})
endif()

# zb_use_pch(TARGET [TEST]): the target compiles with the shared precompiled header.
function(zb_use_pch target)
  if(NOT ZB_PCH)
    return()
  endif()
  if(ARGN STREQUAL "TEST")
    set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM zb_pch_test)
  else()
    set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM zb_pch)
  endif()
endfunction()

# zb_module(NAME SOURCES... DEPS ... PKG ... LIBS ...): one static library per module.
# Headers are included as "<module>/<Header>.h" from the module's parent folder
# (or INCLUDE_ROOT).
# - DEPS: our own modules whose headers this module's headers include (public).
# - PKG (pkg-config names found in platform/) and LIBS (other libraries): C libraries,
#   linked privately, so their include paths and flags stay inside this module.
function(zb_module name)
  cmake_parse_arguments(M "" "INCLUDE_ROOT" "SOURCES;DEPS;PKG;LIBS" ${ARGN})
  add_library(${name} STATIC ${M_SOURCES})
  if(NOT M_INCLUDE_ROOT)
    get_filename_component(M_INCLUDE_ROOT ${CMAKE_CURRENT_SOURCE_DIR} DIRECTORY)
  endif()
  target_include_directories(${name} PUBLIC ${M_INCLUDE_ROOT})
  foreach(d ${M_DEPS})
    if(NOT d MATCHES "^(platform|zb)_")
      message(FATAL_ERROR "zb_module(${name}): DEPS holds our modules only; put ${d} in PKG or LIBS")
    endif()
  endforeach()
  target_link_libraries(${name} PUBLIC ${M_DEPS})
  target_link_libraries(${name} PRIVATE ${M_LIBS})
  foreach(p ${M_PKG})
    target_link_libraries(${name} PRIVATE PkgConfig::${p})
  endforeach()
  zb_use_pch(${name})
endfunction()

# zb_test(PROGRAM SOURCES... DEPS ...): adds test sources to a GoogleTest program,
# making the program on first use; each suite is a CTest test. There is one program
# per layer (test_platform, test_services, test_toolkit); module folders add to it.
function(zb_test name)
  cmake_parse_arguments(T "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT TARGET ${name})
    add_executable(${name})
    target_link_libraries(${name} PRIVATE zb_testsupport zb_lsan_suppressions GTest::gtest_main)
    # One CTest test per suite: a process per test spent most of the run starting
    # sanitized programs, fonts and fake servers. Suites are listed when CTest runs.
    string(REGEX REPLACE "^test_" "" label ${name})
    set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
    file(GENERATE OUTPUT ${include_file} CONTENT
"set(ZB_SUITES_PROGRAM \"$<TARGET_FILE:${name}>\")
set(ZB_SUITES_LABEL ${label})
set(ZB_SUITES_ENV \"ZB_SOURCE_DIR=${PROJECT_SOURCE_DIR};ZB_BUILD_DIR=${PROJECT_BINARY_DIR}\")
include(\"${PROJECT_SOURCE_DIR}/cmake/TestSuites.cmake\")
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
    zb_use_pch(${name} TEST)
  endif()
  target_sources(${name} PRIVATE ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_DEPS})
endfunction()
