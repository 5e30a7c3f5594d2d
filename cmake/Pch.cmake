# Precompiled headers (TROVALEN_PCH, on in the ci preset): the test binaries share cmake/pch/tests.h
# (the standard library, fmt, spdlog, Boost.JSON, Asio's common parts, GoogleTest), the
# application's libraries and the benchmarks cmake/pch/code.h (the same without GoogleTest); each
# is built once. With the unity batches this takes the parsing of the common headers out of their
# compilations (the libraries' batches: about 6 % less processor time). The cost: in the ci build a
# library file that forgot to include one of those headers still compiles. The release build
# (scripts/run) and the ThreadSanitizer build have no forced header and show it; in the ci build
# the unity batches hid most such omissions already (a file compiles after the other files of its
# batch and sees their includes).
#
# GCC uses a precompiled header only in a compilation with the same macro definitions, so every
# target that reuses one links what it was built with (the headers' libraries and their
# definitions, harmless where unused); -Werror=invalid-pch turns a mismatch into an error instead
# of a silent, slower build. A file that must define something before its first include cannot
# take a forced header: it sets SKIP_PRECOMPILE_HEADERS. The Qt targets and those linking the
# shell (position-independent code) compile without.

option(TROVALEN_PCH "Reuse precompiled headers across the libraries, tests and benchmarks" OFF)

function(trovalen_precompiled_headers)
  if(NOT TROVALEN_PCH)
    return()
  endif()
  # What each header's users share: the headers' libraries with the definitions they ask for, and
  # SDL's _REENTRANT, which a few targets get from its flags.
  add_library(trovalen_pch_code_usage INTERFACE)
  target_link_libraries(trovalen_pch_code_usage INTERFACE trovalen_boost_impl Boost::headers Boost::json
                                                          Boost::url fmt::fmt spdlog::spdlog)
  target_compile_definitions(trovalen_pch_code_usage INTERFACE _REENTRANT)
  # The libraries take the code header too, so it is built whenever anything is.
  set(kinds code)
  if(TROVALEN_BUILD_TESTS)
    add_library(trovalen_pch_tests_usage INTERFACE)
    target_link_libraries(trovalen_pch_tests_usage INTERFACE trovalen_pch_code_usage GTest::gtest GTest::gmock)
    list(APPEND kinds tests)
  endif()
  # The header is named as CMake writes it into the generated cmake_pch.hxx, and found on the include
  # path: an absolute path there would make that file, and so the compiled header and every
  # compilation that loads it, differ from one clone's folder to another's, and the compiler cache
  # would serve none of them to a new clone.
  target_include_directories(trovalen_pch_code_usage INTERFACE ${PROJECT_SOURCE_DIR}/cmake)
  foreach(kind IN LISTS kinds)
    add_library(trovalen_pch_${kind} STATIC ${PROJECT_SOURCE_DIR}/cmake/pch/empty.cpp)
    target_link_libraries(trovalen_pch_${kind} PRIVATE trovalen_pch_${kind}_usage)
    target_precompile_headers(trovalen_pch_${kind} PRIVATE "\"pch/${kind}.h\"")
  endforeach()
  # The tests' header is built at the tests' optimisation level (cmake/Modules.cmake): GCC refuses
  # a header built with another one (__OPTIMIZE__ differs).
  if(TARGET trovalen_pch_tests AND TROVALEN_TEST_OPTIMIZATION)
    target_compile_options(trovalen_pch_tests PRIVATE ${TROVALEN_TEST_OPTIMIZATION})
  endif()
  trovalen_for_each_target(${PROJECT_SOURCE_DIR} _trovalen_pch_target)
endfunction()

function(_trovalen_pch_target target)
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "STATIC_LIBRARY" AND NOT type STREQUAL "EXECUTABLE")
    return()
  endif()
  if(target MATCHES "^trovalen_pch_" OR target STREQUAL "trovalen_boost_impl")
    return()
  endif()
  get_target_property(automoc ${target} AUTOMOC)
  get_target_property(options ${target} COMPILE_OPTIONS)
  if(automoc OR options MATCHES "-fno-sanitize=all")
    return()
  endif()
  get_target_property(links ${target} LINK_LIBRARIES)
  if(links MATCHES "Qt6::|trovalen_shell")
    return()
  endif()
  if(links MATCHES "GTest::" AND TARGET trovalen_pch_tests)
    set(kind tests)
  else()
    set(kind code)
  endif()
  target_link_libraries(${target} PRIVATE trovalen_pch_${kind}_usage)
  target_compile_options(${target} PRIVATE -Werror=invalid-pch)
  target_precompile_headers(${target} REUSE_FROM trovalen_pch_${kind})
endfunction()
