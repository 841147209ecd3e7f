# zembrul_discover_tests(target [gtest_discover_tests options...])
#
# Registers a GoogleTest program's cases with CTest wherever the program can
# run: natively, or in a cross build through CMAKE_CROSSCOMPILING_EMULATOR
# (the Windows builds under Wine). A cross build with nothing to run it only
# compiles and links its tests.
include(GoogleTest)

function(zembrul_discover_tests target)
  if(NOT CMAKE_CROSSCOMPILING)
    gtest_discover_tests(${target} ${ARGN})
  elseif(CMAKE_CROSSCOMPILING_EMULATOR)
    # Listed when CTest starts rather than after each link, so building the
    # Windows tree never starts Wine.
    gtest_discover_tests(${target} ${ARGN} DISCOVERY_MODE PRE_TEST)
  endif()
endfunction()
