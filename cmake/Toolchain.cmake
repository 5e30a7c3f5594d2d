# Compiler launcher, linker and warnings shared by every target.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  # Clones in other folders share the cache: ccache hashes the paths under the source tree relative
  # to it, the debug information names the build folder "." instead of its absolute path (without
  # that, ccache hashes the build folder into every compilation with -g), and no generated file that
  # a compilation reads names the clone's folder: the unity batches include their files by relative
  # paths (cmake/Unity.cmake), the precompiled headers' generated header finds its header on the
  # include path (cmake/Pch.cmake; by its absolute path, the compiled header and every compilation
  # that loads it would differ in each clone), and the embedded catalogues and overlay pages name
  # their folders by their paths in the tree. A compilation whose command names the folder (a
  # test's definition of where its programs or data lie) misses in a new clone, as it must, and so
  # do the two small files whose assembler pulls a built file in by its absolute path. A result
  # found keeps the names of the files it was compiled from: the debug information and __FILE__ of
  # an object from the cache may name the folder of the clone that compiled it first.
  # Depend mode: ccache keys a result on the files the compiler's own dependency list (-MD, which
  # Ninja asks for) names, and never runs the preprocessor. Otherwise every miss preprocesses its
  # file once more before compiling it (about a second per batch of the shared headers), which is
  # what a cold build (CI's) pays on each of its compilations.
  set(launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_DEPEND=1)
  if(TROVALEN_PCH)
    # ccache caches compilations that use a precompiled header only when told that the header's
    # macros and time stamps may be taken as they are (cmake/Pch.cmake); the header itself is hashed.
    list(APPEND launcher CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime)
  endif()
  list(APPEND launcher ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
  add_compile_options(-fdebug-prefix-map=${CMAKE_BINARY_DIR}=.)
endif()

include(CheckLinkerFlag)
find_program(MOLD_PROGRAM mold)
if(MOLD_PROGRAM)
  check_linker_flag(CXX "-fuse-ld=mold" TROVALEN_HAS_MOLD)
  if(TROVALEN_HAS_MOLD)
    add_link_options(-fuse-ld=mold)
  endif()
endif()

add_compile_options(-Wall -Wextra -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC 12 warns about its own standard headers with coroutines and ranges.
  add_compile_options(-Wno-maybe-uninitialized -Wno-mismatched-new-delete -fdiagnostics-color=auto)
endif()

# The sanitizers' cost is in compilation: at -O0 some checks instrument every pointer use and every
# temporary of the template-heavy asynchronous code, and the ci build took 23 minutes on two cores.
# Left out, for what they find here:
# - UndefinedBehaviorSanitizer's alignment, null and pointer-overflow checks (the overlay server's
#   largest batch: 75 s to 42 s): a null dereference faults and AddressSanitizer reports it with
#   its stack, x86 takes misaligned reads and our byte readers copy, and a pointer moved out of its
#   object is AddressSanitizer's to see when it is used.
# - AddressSanitizer's use-after-scope poisoning (a test batch: 26 s to 19 s): it guards stack
#   objects after their block ends; coroutine locals live in heap frames, where use after free is
#   still caught, as are stack and heap overflows, use after free and leaks.
# Integer overflow, shifts, division, bounds, bool and enum loads, missing returns and wrong
# dynamic types (vptr) stay checked.
# The ci preset compiles at -Og rather than -O0: the optimiser drops much of what the
# instrumentation adds before it is emitted, so the application's libraries compile faster (three
# modules' 15 batches: 210 s of processor time at -O0, 172 s at -Og; the test batches the same)
# and the tests run faster, with the same checks and line numbers in the reports.
# AddressSanitizer's checks are calls into its run-time library instead of inline code at every
# memory access (--param asan-instrumentation-with-call-threshold=0; GCC does so by itself in
# functions with more than 7,000 accesses): the same checks and reports, much less code for the
# compiler to optimise and emit (nine library and test batches: 6 % less processor time, up to
# 12 % for one), at a small cost in the tests' running time.
if(TROVALEN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=alignment,null,pointer-overflow
    -fno-sanitize-address-use-after-scope -fno-omit-frame-pointer -fno-sanitize-recover=undefined
    --param=asan-instrumentation-with-call-threshold=0)
  add_link_options(-fsanitize=address,undefined)
endif()

# ThreadSanitizer instruments every target of the build, Asio's and Beast's compiled implementation
# and the test fakes included: code built without it hides the synchronisation it performs and
# makes TSan report races that do not exist. It cannot share a build with AddressSanitizer.
# -Wno-tsan: Asio's headers use memory fences, which TSan does not model; GCC warns about them in
# every file that includes Asio, and the false reports they cause are listed in
# tests/tsan_suppressions.txt.
if(TROVALEN_TSAN)
  if(TROVALEN_SANITIZE)
    message(FATAL_ERROR "TROVALEN_TSAN and TROVALEN_SANITIZE cannot be combined (ThreadSanitizer and AddressSanitizer exclude each other)")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -Wno-tsan)
  add_link_options(-fsanitize=thread)
endif()
