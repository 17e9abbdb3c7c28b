# Compiler switches shared by every target.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter)

if(ZB_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Fuzzing (clang): instrument every library for libFuzzer's coverage; the fuzz
# programs themselves link with -fsanitize=fuzzer (fuzz/CMakeLists.txt).
if(ZB_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# zb_module(NAME SOURCES... DEPS ... PKG ...): one static library per module.
# Headers are included as "<module>/<Header>.h" from the module's parent folder.
function(zb_module name)
  cmake_parse_arguments(M "" "INCLUDE_ROOT" "SOURCES;DEPS;PKG" ${ARGN})
  add_library(${name} STATIC ${M_SOURCES})
  if(NOT M_INCLUDE_ROOT)
    get_filename_component(M_INCLUDE_ROOT ${CMAKE_CURRENT_SOURCE_DIR} DIRECTORY)
  endif()
  target_include_directories(${name} PUBLIC ${M_INCLUDE_ROOT})
  target_link_libraries(${name} PUBLIC ${M_DEPS})
  foreach(p ${M_PKG})
    target_link_libraries(${name} PUBLIC PkgConfig::${p})
  endforeach()
endfunction()

# zb_test(NAME SOURCES... DEPS ...): one GoogleTest program; each test is a CTest test.
function(zb_test name)
  cmake_parse_arguments(T "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/lsan_suppressions.cpp)
  target_link_libraries(${name} PRIVATE ${T_DEPS} zb_testsupport GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "ZB_SOURCE_DIR=${PROJECT_SOURCE_DIR}\\;ZB_BUILD_DIR=${PROJECT_BINARY_DIR}")
endfunction()
