# zembrul_discover_tests(target [EACH_CASE] [DISCOVERY_TIMEOUT s] [PROPERTIES name value...])
#
# Registers a GoogleTest program's tests with CTest wherever the program can
# run: natively one entry per case, or in a cross build through
# CMAKE_CROSSCOMPILING_EMULATOR (the Windows builds under Wine). A cross
# build with nothing to run it only compiles and links its tests.
#
# Under Wine every process start costs a second or more (several under
# qemu-i386), more than most cases take: there each test suite is one entry
# (one process), named after the suite, and a failing case is named in its
# output. The suites are read from the program's sources (TEST, TEST_F,
# TEST_P), so the Windows tree never starts Wine to list them. EACH_CASE
# keeps one entry per case there too, for cases long enough that a suite in
# one process would outlast the emulator's limit on a process.
include(GoogleTest)

function(zembrul_discover_tests target)
  set(options ${ARGN})
  list(REMOVE_ITEM options EACH_CASE)
  if(NOT CMAKE_CROSSCOMPILING)
    gtest_discover_tests(${target} ${options})
    return()
  endif()
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    return()
  endif()
  cmake_parse_arguments(arg "EACH_CASE" "DISCOVERY_TIMEOUT" "PROPERTIES" ${ARGN})
  if(arg_EACH_CASE)
    # Listed when CTest starts rather than after each link, so building the
    # Windows tree never starts Wine.
    gtest_discover_tests(${target} ${options} DISCOVERY_MODE PRE_TEST)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(suites)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    if(NOT IS_ABSOLUTE "${source}")
      set(source "${source_dir}/${source}")
    endif()
    file(STRINGS "${source}" lines REGEX "^(TEST|TEST_F|TEST_P)\\(")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^TEST(_F|_P)?\\( *([A-Za-z0-9_]+).*" "\\2" suite "${line}")
      list(APPEND suites ${suite})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES suites)
  if(NOT suites)
    message(FATAL_ERROR "zembrul_discover_tests: no test suite found in the sources of ${target}")
  endif()
  foreach(suite IN LISTS suites)
    # A parameterized suite runs as Prefix/Suite.Case/Param.
    add_test(NAME ${suite} COMMAND ${target} "--gtest_filter=${suite}.*:*/${suite}.*")
    if(arg_PROPERTIES)
      set_tests_properties(${suite} PROPERTIES ${arg_PROPERTIES})
    endif()
  endforeach()
endfunction()
