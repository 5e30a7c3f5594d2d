# trovalen_module(<name> [DIR <folder>] [DEPS ...] [TEST_DEPS ...] [TESTS_WITHOUT_FAKES])
#   One module per folder (by default the folder of the calling CMakeLists.txt): a static library
#   from the folder's *.cpp files (tests and fuzzers excluded) and, when the folder holds
#   *_test.cpp files, one test binary `<name>_tests` registered with CTest. Folders add files
#   without touching CMake: the lists are re-globbed at build time.
# trovalen_library(<name> SOURCES ... [HEADERS ...] [TESTS ...] [DEPS ...] [TEST_DEPS ...]
#                  [TESTS_WITHOUT_FAKES])
#   The same for a module whose files are listed by name (castwell; HEADERS: its
#   headers that have no .cpp of the same name).
# DEPS are the module's own dependencies (public: its headers use them); TEST_DEPS what only its
# tests need (fakes, other modules the tests build). These lists are the dependency table:
# scripts/check-deps allows a module's files to include the modules of its DEPS, and its tests
# those of its TEST_DEPS too. TESTS_WITHOUT_FAKES: the test binary does not link the shared test
# helpers (tests/fakes), for a module whose tests use none of them.
# Every module is listed, in declaration order, in the global property TROVALEN_MODULES.
function(trovalen_module name)
  cmake_parse_arguments(M "TESTS_WITHOUT_FAKES" "DIR" "DEPS;TEST_DEPS" ${ARGN})
  if(NOT M_DIR)
    set(M_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${M_DIR}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "_(test|fuzzer)\\.cpp$")
  file(GLOB tests CONFIGURE_DEPENDS ${M_DIR}/*_test.cpp)
  set(flags)
  if(M_TESTS_WITHOUT_FAKES)
    set(flags TESTS_WITHOUT_FAKES)
  endif()
  trovalen_library(${name} SOURCES ${srcs} TESTS ${tests} DEPS ${M_DEPS} TEST_DEPS ${M_TEST_DEPS} ${flags})
endfunction()

function(trovalen_library name)
  cmake_parse_arguments(M "TESTS_WITHOUT_FAKES" "" "SOURCES;HEADERS;TESTS;DEPS;TEST_DEPS" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY TROVALEN_MODULES ${name})
  if(M_SOURCES)
    add_library(${name} STATIC ${M_SOURCES} ${M_HEADERS})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${M_DEPS})
  else()
    # A module that holds only headers so far.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${M_DEPS})
  endif()
  if(TROVALEN_BUILD_TESTS AND M_TESTS)
    add_executable(${name}_tests ${M_TESTS})
    set(support trovalen_test_support)
    if(M_TESTS_WITHOUT_FAKES)
      set(support)
    endif()
    target_link_libraries(${name}_tests PRIVATE ${name} ${M_TEST_DEPS} ${support} trovalen_test_locale GTest::gmock
                                                GTest::gtest_main)
    trovalen_add_test(${name}_tests)
    trovalen_add_french_test(${name}_tests)
  endif()
endfunction()

# Registers a test binary with CTest in a throw-away home: tests never touch the real user folders.
# Arguments after the target replace the default ones (GoogleTest's).
function(trovalen_add_test target)
  _trovalen_test_entry(${target} ${target} "" ${ARGN})
endfunction()

# Registers a GoogleTest binary once more, as the entry <target>_fr, on a French desktop: LC_ALL
# and TROVALEN_TEST_LOCALE name fr_FR.UTF-8, which a module's test binary takes from the
# environment before its tests run, numbers included (tests/fakes/environment_locale.cpp), as the
# program's application object takes the desktop's. What the back end writes and reads as text
# (an overlay's "1 PIÈCE = 1,5 SECONDE", a page's "12.5") must come out the same there.
function(trovalen_add_french_test target)
  _trovalen_test_entry(${target}_fr ${target} "${TROVALEN_FRENCH_ENVIRONMENT}" ${ARGN})
endfunction()

# Registers the cases of a GoogleTest binary that `filter` selects (GoogleTest's filter syntax) as
# the CTest entry `name`, in a home of its own.
function(trovalen_add_test_part name target filter)
  _trovalen_test_entry(${name} ${target} "" --gtest_color=no --gtest_filter=${filter})
endfunction()

# Registers a GoogleTest binary as `shards` CTest entries (<target>_1, <target>_2, ...), each
# running its share of the cases in a home of its own, so that a long binary keeps several
# cores busy instead of one.
function(trovalen_add_sharded_test target shards)
  math(EXPR last "${shards} - 1")
  foreach(index RANGE ${last})
    math(EXPR number "${index} + 1")
    _trovalen_test_entry(${target}_${number} ${target} "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}" ${ARGN})
  endforeach()
endfunction()

function(_trovalen_test_entry name target extra_env)
  set(home ${CMAKE_BINARY_DIR}/test-home/${name})
  # A private runtime folder per test entry: the program allows one instance per session. Private
  # as a session's is (0700): Qt refuses another and warns.
  file(MAKE_DIRECTORY ${home}/run)
  file(CHMOD ${home}/run DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set(env "HOME=${home};APPDATA=${home}/AppData/Roaming;LOCALAPPDATA=${home}/AppData/Local;USERPROFILE=${home};XDG_DATA_HOME=${home}/.local/share;XDG_CONFIG_HOME=${home}/.config;XDG_CACHE_HOME=${home}/.cache;XDG_RUNTIME_DIR=${home}/run;SDL_AUDIODRIVER=dummy")
  if(extra_env)
    list(APPEND env ${extra_env})
  endif()
  # The sanitizers' options: the project's first, then whatever the caller's environment gives
  # (`ASAN_OPTIONS=handle_abort=1 ctest ...`), so that the caller's win where both name an option:
  # a sanitizer reads its options in order, the last setting of one holding.
  # The leak checker's suppressions are in every program already (trovalen_sanitizer_defaults).
  set(sanitizer_options
      "ASAN_OPTIONS=string_prepend:detect_leaks=1:abort_on_error=0:"
      "UBSAN_OPTIONS=string_prepend:print_stacktrace=1:")
  if(TROVALEN_TSAN)
    # The first report fails the test; lock-order reports show where both locks were taken; the
    # suppressions cover false reports inside third-party code only.
    list(APPEND sanitizer_options
         "TSAN_OPTIONS=string_prepend:halt_on_error=1:second_deadlock_stack=1:suppressions=${PROJECT_SOURCE_DIR}/tests/tsan_suppressions.txt:")
  endif()
  set(args ${ARGN})
  if(NOT args)
    set(args --gtest_color=no)
  endif()
  # Through the watchdog (tests/fakes/test_watchdog.cpp): past its time limit the test's threads'
  # stacks are printed and its whole process group is killed, and nothing the test started (an X
  # server, the program under test) outlives the entry.
  add_test(NAME ${name} COMMAND trovalen_test_watchdog $<TARGET_FILE:${target}> ${args})
  # Building a test builds what runs it (a build of chosen targets, as the ThreadSanitizer one).
  if(TARGET trovalen_test_watchdog)
    add_dependencies(${target} trovalen_test_watchdog)
  endif()
  # Nothing of the desktop session CTest was started in (tests/session_variables.txt): its display,
  # its bus, its sound server are the developer's. The runtime folder is the entry's own (above).
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "${env}"
    ENVIRONMENT_MODIFICATION "${TROVALEN_SESSION_UNSET};TROVALEN_OVERLAY_PORT=unset:;SPDLOG_LEVEL=unset:;${sanitizer_options}")
  trovalen_test_time_limit(${TROVALEN_TEST_TIME_LIMIT} ${name})
endfunction()

# The French desktop's locale of the entries trovalen_add_french_test registers: the system's
# fr_FR.UTF-8 when it has one, else the same built by localedef into the build folder, from the
# locale sources of Debian's `locales` package (scripts/install-deps), and found there through
# LOCPATH; no root needed. A locale that still gives no decimal comma stops the configuration: the
# entries would run in "C" and test nothing.
function(_trovalen_french_locale)
  set(name fr_FR.UTF-8)
  set(environment "LC_ALL=${name};TROVALEN_TEST_LOCALE=${name}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=${name} locale -k decimal_point
                  OUTPUT_VARIABLE point ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT point STREQUAL "decimal_point=\",\"")
    set(folder ${CMAKE_BINARY_DIR}/locales)
    if(NOT EXISTS ${folder}/${name}/LC_NUMERIC)
      file(MAKE_DIRECTORY ${folder})
      # Its status is 1 for mere warnings; what counts is the locale it wrote, read below.
      execute_process(COMMAND localedef -i fr_FR -f UTF-8 ${folder}/${name} OUTPUT_QUIET ERROR_VARIABLE built)
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E env LOCPATH=${folder} LC_ALL=${name} locale -k decimal_point
                    OUTPUT_VARIABLE point ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT point STREQUAL "decimal_point=\",\"")
      message(FATAL_ERROR "The tests need the locale ${name}: the system has none, and localedef could not build it "
                          "into ${folder} (the package `locales` gives its sources: scripts/install-deps). ${built}")
    endif()
    list(APPEND environment "LOCPATH=${folder}")
  endif()
  set(TROVALEN_FRENCH_ENVIRONMENT "${environment}" PARENT_SCOPE)
endfunction()
if(TROVALEN_BUILD_TESTS)
  _trovalen_french_locale()
endif()

# The variables of a desktop session (tests/session_variables.txt), as CTest's environment
# modifications that unset them.
file(STRINGS ${PROJECT_SOURCE_DIR}/tests/session_variables.txt _trovalen_session_names REGEX "^[A-Za-z_][A-Za-z0-9_]*$")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/session_variables.txt)
list(TRANSFORM _trovalen_session_names APPEND "=unset:" OUTPUT_VARIABLE TROVALEN_SESSION_UNSET)

# trovalen_sanitizer_defaults(): under AddressSanitizer, every program of the build (the
# application, the test binaries, the page tests' bridge and servers) carries the leak checker's
# suppressions, tests/lsan_suppressions.txt, as its built-in ones (`__lsan_default_suppressions`):
# one list, the same however the program is started (by CTest, by a page test, by hand). Called
# once, at the end of the top-level CMakeLists.txt, once every program is declared.
function(trovalen_sanitizer_defaults)
  if(NOT TROVALEN_SANITIZE)
    return()
  endif()
  set(list ${PROJECT_SOURCE_DIR}/tests/lsan_suppressions.txt)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list})
  file(READ ${list} suppressions)
  set(source ${CMAKE_BINARY_DIR}/sanitizer_defaults/lsan_default_suppressions.cpp)
  file(CONFIGURE OUTPUT ${source} @ONLY CONTENT
"// Made by cmake/Modules.cmake from tests/lsan_suppressions.txt: the leak checker's suppressions.
extern \"C\" const char* __lsan_default_suppressions() {
  return R\"trovalen(@suppressions@)trovalen\";
}
")
  add_library(trovalen_sanitizer_defaults OBJECT ${source})
  trovalen_for_each_target(${PROJECT_SOURCE_DIR} _trovalen_sanitizer_defaults_target)
endfunction()

function(_trovalen_sanitizer_defaults_target target)
  get_target_property(type ${target} TYPE)
  get_target_property(options ${target} LINK_OPTIONS)
  # The plain programs (the watchdog, the stand-ins) have no sanitizer.
  if(type STREQUAL "EXECUTABLE" AND NOT options MATCHES "-fno-sanitize=all")
    target_link_libraries(${target} PRIVATE trovalen_sanitizer_defaults)
  endif()
endfunction()

# The time limit of a test entry when nothing else is said: the back-end entries take from under a
# second to 50 s on two cores held busy (four entries at a time). Entries that take longer set theirs
# beside their registration.
set(TROVALEN_TEST_TIME_LIMIT 180)

# How long an entry has to end once GoogleTest's summary said its tests ran (the watchdog's
# TROVALEN_TEST_EXIT_LIMIT): the checks at exit take seconds.
set(TROVALEN_TEST_EXIT_LIMIT 60)

# trovalen_test_time_limit(<seconds> <entry>...): the given CTest entries are stopped past
# `seconds`, their stacks printed. CTest's own limit comes later, leaving the watchdog the time to
# print the stacks and end the processes; it ends a watchdog that could not.
function(trovalen_test_time_limit seconds)
  set(exit_seconds ${TROVALEN_TEST_EXIT_LIMIT})
  if(TROVALEN_TSAN)
    # The same tests run several times slower under ThreadSanitizer than in the ci build, their
    # checks at exit too.
    math(EXPR seconds "${seconds} * 4")
    math(EXPR exit_seconds "${exit_seconds} * 4")
  endif()
  math(EXPR ctest_limit "${seconds} + 90")
  foreach(name IN LISTS ARGN)
    # The environment's last setting of a name is the one the test gets.
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "TROVALEN_TEST_TIME_LIMIT=${seconds}"
                 "TROVALEN_TEST_EXIT_LIMIT=${exit_seconds}")
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ctest_limit})
  endforeach()
endfunction()

# TROVALEN_TEST_OPTIMIZATION (the ci preset: -O0): the optimisation level of the test binaries' own
# sources, after the build type's flags, which the libraries, the benchmarks and the test helpers
# (tests/fakes) keep. The test code is mostly straight-line calls and assertions that run once: it
# gains little from the optimiser, which was most of its compile time (code generation: two thirds
# of a test batch at -Og under the sanitizers). The code under test stays as optimised as before.
set(TROVALEN_TEST_OPTIMIZATION "" CACHE STRING
    "Optimisation flag of the test binaries' own sources (empty: the build type's)")

# Applies it to every test binary (the executables linking GoogleTest); called once, at the end of
# the top-level CMakeLists.txt, before the precompiled headers are shared.
function(trovalen_test_optimization)
  if(TROVALEN_TEST_OPTIMIZATION)
    trovalen_for_each_target(${PROJECT_SOURCE_DIR} _trovalen_test_optimization_target)
  endif()
endfunction()

function(_trovalen_test_optimization_target target)
  get_target_property(type ${target} TYPE)
  get_target_property(links ${target} LINK_LIBRARIES)
  if(type STREQUAL "EXECUTABLE" AND links MATCHES "GTest::")
    target_compile_options(${target} PRIVATE ${TROVALEN_TEST_OPTIMIZATION})
  endif()
endfunction()

# Calls `command` with each target defined in `dir` and its subfolders, and the target's folder:
# the build-wide settings applied once, after every module is declared.
function(trovalen_for_each_target dir command)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    cmake_language(CALL ${command} ${target} ${dir})
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    trovalen_for_each_target(${subdir} ${command})
  endforeach()
endfunction()
