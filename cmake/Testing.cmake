# Tests: natively with Debian's GoogleTest, discovered case by case; for Windows, GoogleTest is
# built from Debian's sources with mingw and each test program is one CTest test run under Wine
# (the emulator) in a prefix made fresh for the run and stopped at its end, even after a failure.
# The Wine tests carry the label "wine": the wow64 test preset runs them again in a 64-bit prefix
# (ZX_WINEARCH=win64, scripts/wine-env.sh).

if(WIN32)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  set(ZX_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)

  add_test(NAME wine.prefix.init COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-prefix.sh init)
  add_test(NAME wine.prefix.stop COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-prefix.sh stop)
  # WINEPREFIX is emptied so that scripts/wine-env.sh picks this build's prefix of the run's kind.
  set(ZX_WINE_ENVIRONMENT "WINEPREFIX=;ZX_WINEPREFIX_BASE=${ZX_WINEPREFIX}")
  set_tests_properties(wine.prefix.init PROPERTIES FIXTURES_SETUP wine LABELS wine ENVIRONMENT "${ZX_WINE_ENVIRONMENT}")
  set_tests_properties(wine.prefix.stop PROPERTIES FIXTURES_CLEANUP wine LABELS wine ENVIRONMENT "${ZX_WINE_ENVIRONMENT}")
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
    set_tests_properties(${target} PROPERTIES FIXTURES_REQUIRED wine LABELS wine
      ENVIRONMENT "${ZX_WINE_ENVIRONMENT};ZX_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  else()
    gtest_discover_tests(${target} PROPERTIES ENVIRONMENT "ZX_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  endif()
endfunction()

# zx_add_pe_check(target ARGS...): the built Windows file checked as Windows sees it
# (tests/pe/check_pe.py: i386, only system DLLs, plus what ARGS ask).
function(zx_add_pe_check target)
  if(WIN32)
    add_test(NAME ${target}.pe
      COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tests/pe/check_pe.py $<TARGET_FILE:${target}> ${ARGN})
  endif()
endfunction()

# zx_add_wine_script_test(NAME name COMMAND cmd...): a host script that drives Windows programs
# through scripts/wine-run.sh in the run's prefix.
function(zx_add_wine_script_test)
  cmake_parse_arguments(ARG "" "NAME" "COMMAND" ${ARGN})
  add_test(NAME ${ARG_NAME} COMMAND ${ARG_COMMAND})
  set_tests_properties(${ARG_NAME} PROPERTIES FIXTURES_REQUIRED wine LABELS wine
    ENVIRONMENT "${ZX_WINE_ENVIRONMENT};ZX_SOURCE_DIR=${PROJECT_SOURCE_DIR};ZX_WINE_RUN=${PROJECT_SOURCE_DIR}/scripts/wine-run.sh")
endfunction()

# zx_add_benchmark(target SOURCES... [LIBS ...]): a Google Benchmark program of the native build,
# run by scripts/bench.sh, not a test; nothing when ZX_BENCHMARKS is off or the build is for Windows.
function(zx_add_benchmark target)
  if(WIN32 OR NOT ZX_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
endfunction()
