# Helpers that declare the project's libraries, tests and benchmarks the same way everywhere.
#
#   quivane_add_library(NAME <target> SOURCES ... [PUBLIC_LINKS ...] [PRIVATE_LINKS ...])
#       A static library (position-independent, so the shared library can absorb it) whose
#       headers are included from the repository root: #include "platform/mfc/CString.h".
#   quivane_add_test(NAME <target> LABEL <folder> SOURCES ... [LINKS ...])
#       A GoogleTest program registered with CTest, every test labelled with its folder. Each test
#       runs through testing/RunWithOwnDisplay.sh: one that draws gets a virtual display of its own.
#   quivane_add_benchmark(NAME <target> SOURCES ... [LINKS ...])
#       A Google Benchmark program (not run by CTest).
#   quivane_add_help_test(TARGET <program> LABEL <folder> EXPECT <text> ARGS ...)
#       A CTest test that runs the program with ARGS (among them --help) in an empty folder and
#       expects its usage: status 0, <text> in its output, nothing written (cmake/CheckHelpAnswer.cmake).
#   quivane_add_fuzz_driver(NAME <target> LABEL <folder> SOURCES ... [LINKS ...])
#       A fuzz driver of a reader (testing/fuzz/FuzzDriver.h), registered with CTest as a short
#       run labelled with its folder and "fuzz"; scripts/asan.sh runs the "fuzz" tests longer.

add_library(quivane_base INTERFACE)
target_include_directories(quivane_base INTERFACE
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
  $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/generated>)
target_compile_features(quivane_base INTERFACE cxx_std_17)
target_compile_options(quivane_base INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra>)
if(QUIVANE_ENABLE_TSAN)
  target_compile_options(quivane_base INTERFACE -fsanitize=thread -g)
  target_link_options(quivane_base INTERFACE -fsanitize=thread)
endif()
if(QUIVANE_ENABLE_ASAN)
  # Under ASan Eigen falls back to its own over-aligned allocator, which Debian's PCL (built without
  # ASan, on glibc's 16-byte-aligned malloc) does not use: memory would pass between the two and be
  # freed by the wrong one. Telling Eigen that malloc aligns keeps one allocator on both sides.
  target_compile_options(quivane_base INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined -g -DEIGEN_MALLOC_ALREADY_ALIGNED=1)
  target_link_options(quivane_base INTERFACE -fsanitize=address,undefined)
endif()

function(quivane_add_library)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;PUBLIC_LINKS;PRIVATE_LINKS" ${ARGN})
  add_library(${ARG_NAME} STATIC ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PUBLIC quivane_base ${ARG_PUBLIC_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
endfunction()

# Tests run with their own configuration and data folders so that they never touch the user's.
set(QUIVANE_TEST_HOME "${PROJECT_BINARY_DIR}/test-home")
# Tests that draw run on a virtual display of their own.
set(QUIVANE_TEST_LAUNCHER "${PROJECT_SOURCE_DIR}/testing/RunWithOwnDisplay.sh")

function(quivane_add_test)
  if(NOT QUIVANE_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "NAME;LABEL" "SOURCES;LINKS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE quivane_base ${ARG_LINKS} GTest::gtest GTest::gtest_main)
  # GoogleTest's discovery runs the tests (and their listing) through the target's emulator.
  set_target_properties(${ARG_NAME} PROPERTIES CROSSCOMPILING_EMULATOR "${QUIVANE_TEST_LAUNCHER}")
  gtest_discover_tests(${ARG_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    PROPERTIES
      LABELS "${ARG_LABEL}"
      ENVIRONMENT "XDG_CONFIG_HOME=${QUIVANE_TEST_HOME}/config;XDG_DATA_HOME=${QUIVANE_TEST_HOME}/data;QUIVANE_DATA_DIR=${QUIVANE_DATA_DIR}")
endfunction()

function(quivane_add_help_test)
  if(NOT QUIVANE_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "TARGET;LABEL;EXPECT" "ARGS" ${ARGN})
  string(REPLACE ";" "|" arguments "${ARG_ARGS}")
  add_test(NAME ${ARG_TARGET}.AnswersHelpWithItsUsage
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${ARG_TARGET}> "-DARGS=${arguments}"
      "-DEXPECT=${ARG_EXPECT}" -DWORK=${CMAKE_CURRENT_BINARY_DIR}/${ARG_TARGET}-help
      -P ${PROJECT_SOURCE_DIR}/cmake/CheckHelpAnswer.cmake)
  set_tests_properties(${ARG_TARGET}.AnswersHelpWithItsUsage PROPERTIES
    LABELS "${ARG_LABEL}"
    ENVIRONMENT "XDG_CONFIG_HOME=${QUIVANE_TEST_HOME}/config;XDG_DATA_HOME=${QUIVANE_TEST_HOME}/data;QT_QPA_PLATFORM=offscreen")
endfunction()

function(quivane_add_fuzz_driver)
  if(NOT QUIVANE_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "NAME;LABEL" "SOURCES;LINKS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE quivane_base ${ARG_LINKS} quivane_fuzz_main)
  add_test(NAME ${ARG_NAME} COMMAND ${ARG_NAME} --runs 300)
  set_tests_properties(${ARG_NAME} PROPERTIES
    LABELS "${ARG_LABEL};fuzz"
    ENVIRONMENT "XDG_CONFIG_HOME=${QUIVANE_TEST_HOME}/config;XDG_DATA_HOME=${QUIVANE_TEST_HOME}/data")
endfunction()

function(quivane_add_benchmark)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LINKS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE quivane_base ${ARG_LINKS} benchmark::benchmark)
endfunction()

#   quivane_add_engine_module(NAME <target> SOURCES ... [PUBLIC_LINKS ...] [PRIVATE_LINKS ...])
#       A module library of the processing library: built like quivane_add_library and absorbed
#       whole into the shared library `quivane`.
function(quivane_add_engine_module)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;PUBLIC_LINKS;PRIVATE_LINKS" ${ARGN})
  quivane_add_library(NAME ${ARG_NAME} SOURCES ${ARG_SOURCES}
    PUBLIC_LINKS ${ARG_PUBLIC_LINKS} PRIVATE_LINKS ${ARG_PRIVATE_LINKS})
  set_property(GLOBAL APPEND PROPERTY QUIVANE_ENGINE_MODULES ${ARG_NAME})
endfunction()
