# Tests: natively with Debian's GoogleTest, discovered case by case; for Windows, GoogleTest is
# built from Debian's sources with mingw and each test program is one CTest test run under Wine
# (the emulator) in a prefix made fresh for the run and stopped at its end, even after a failure.

if(WIN32)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  set(ZX_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)

  add_test(NAME wine.prefix.init COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-prefix.sh init)
  add_test(NAME wine.prefix.stop COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-prefix.sh stop)
  set_tests_properties(wine.prefix.init PROPERTIES FIXTURES_SETUP wine ENVIRONMENT WINEPREFIX=${ZX_WINEPREFIX})
  set_tests_properties(wine.prefix.stop PROPERTIES FIXTURES_CLEANUP wine ENVIRONMENT WINEPREFIX=${ZX_WINEPREFIX})
else()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

# zx_add_test(target SOURCES... [LIBS ...]): a GoogleTest program of both builds.
function(zx_add_test target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest_main GTest::gmock)
  if(WIN32)
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES FIXTURES_REQUIRED wine
      ENVIRONMENT "WINEPREFIX=${ZX_WINEPREFIX};ZX_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  else()
    gtest_discover_tests(${target} PROPERTIES ENVIRONMENT "ZX_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  endif()
endfunction()
