# Unity builds (TROVALEN_UNITY_BUILD, on in the ci preset): the .cpp files of each target compile
# in batches of TROVALEN_UNITY_BATCH_SIZE, each batch one generated file that includes them in
# turn. The headers they share are then parsed, and the templates and inline functions they share
# compiled, once per batch instead of once per file: that is most of the build's time under the
# sanitizers, and it grows with every file added.
#
# The generated files include the sources by paths relative to themselves, so that clones in other
# folders share the compiler cache (CMake's own unity build writes absolute paths).
#
# The files of one target must not define the same file-local name (in an anonymous namespace or
# static). A file that cannot share a batch sets SKIP_UNITY_BUILD_INCLUSION and compiles alone.
# The one such name the code base defines on purpose, a file's own logger (`constexpr auto log =
# ...`, see base/logging.h), is handled here: two files that define one never share a batch. The
# loggers of a target all live in its namespace, and a variable cannot be defined twice in one
# file even with the same value, so files that name the same logger are kept apart too. That bounds
# the libraries' batches: audio's 12 files take 76 s of processor time in 7 compilations, and
# would take 35 s in one.
#
# Batch sizes (the ci preset sets them): larger batches pay for the shared headers and templates
# fewer times, at the cost of fewer compilations to run side by side. Measured as the processor time
# (user + system) of every compilation of a cold ci build, ccache off: 8 files per batch,
# libraries 1772 s, tests 1499 s, benchmarks 120 s (3391 s); 16 per batch, 1723 / 1337 / 120 s
# (3180 s, -6 %); 16, and 32 for the test targets, 1723 / 1284 / 120 s (3128 s, -8 %). The
# targets whose batches changed were compiled again side by side in each setting, so that the
# machine's load weighs the same on all: overlay_live's tests 139 s at 8, 108 s at 16, 73 s at 32.
# 32 puts each test binary in one batch (the largest holds 28 files and needs 1.7 GB of memory to
# compile, 1.1 GB at 8). The libraries barely gain past 8: their loggers, above, already split them
# into small batches.
option(TROVALEN_UNITY_BUILD "Compile the files of each target in batches (unity build)" OFF)
set(TROVALEN_UNITY_BATCH_SIZE 8 CACHE STRING "Files per batch of a unity build")
set(TROVALEN_UNITY_TEST_BATCH_SIZE "" CACHE STRING
    "Files per batch of the targets linking GoogleTest (empty: TROVALEN_UNITY_BATCH_SIZE)")

# Batches every target of the project; called once, at the end of the top-level CMakeLists.txt.
function(trovalen_unity_build)
  if(TROVALEN_UNITY_BUILD)
    _trovalen_unity_directory(${PROJECT_SOURCE_DIR})
  endif()
endfunction()

function(_trovalen_unity_directory dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|EXECUTABLE)$")
      _trovalen_unity_target(${target} ${dir})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    _trovalen_unity_directory(${subdir})
  endforeach()
endfunction()

function(_trovalen_unity_target target dir)
  get_target_property(sources ${target} SOURCES)
  get_target_property(binary_dir ${target} BINARY_DIR)
  get_target_property(links ${target} LINK_LIBRARIES)
  set(per_batch ${TROVALEN_UNITY_BATCH_SIZE})
  if(TROVALEN_UNITY_TEST_BATCH_SIZE AND links MATCHES "GTest::")
    set(per_batch ${TROVALEN_UNITY_TEST_BATCH_SIZE})
  endif()
  set(loggers)
  set(others)
  foreach(src IN LISTS sources)
    cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${dir} NORMALIZE)
    if(NOT src MATCHES "\\.cpp$")
      continue()
    endif()
    get_source_file_property(skip ${src} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
    get_source_file_property(generated ${src} TARGET_DIRECTORY ${target} GENERATED)
    if(skip OR generated)
      continue()
    endif()
    file(STRINGS ${src} logger REGEX "^constexpr auto log = " LIMIT_COUNT 1)
    if(logger)
      list(APPEND loggers ${src})
    else()
      list(APPEND others ${src})
    endif()
  endforeach()
  # As many batches as the size asks for, and at least one per file with a logger; the files are
  # spread evenly over them.
  list(LENGTH loggers logger_count)
  list(LENGTH others other_count)
  math(EXPR total "${logger_count} + ${other_count}")
  math(EXPR count "(${total} + ${per_batch} - 1) / ${per_batch}")
  if(logger_count GREATER count)
    set(count ${logger_count})
  endif()
  if(count EQUAL 0)
    return()
  endif()
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    # Batch `index` holds the files from position first to position end - 1 of the even spread.
    math(EXPR first "${total} * ${index} / ${count}")
    math(EXPR end "${total} * (${index} + 1) / ${count}")
    math(EXPR size "${end} - ${first}")
    set(batch)
    if(loggers)
      list(POP_FRONT loggers logger_file)
      list(APPEND batch ${logger_file})
      math(EXPR size "${size} - 1")
    endif()
    if(size GREATER 0)
      foreach(unused RANGE 1 ${size})
        list(POP_FRONT others other_file)
        list(APPEND batch ${other_file})
      endforeach()
    endif()
    list(LENGTH batch batch_size)
    if(batch_size GREATER 1)
      _trovalen_unity_batch(${target} ${binary_dir}/unity/${target}/batch_${index}.cpp ${batch})
    endif()
  endforeach()
endfunction()

# Writes one batch file (only when its text changes, so that a new configure run rebuilds nothing)
# and compiles it in place of the files it includes.
function(_trovalen_unity_batch target file)
  cmake_path(GET file PARENT_PATH out_dir)
  set(text "// Generated by cmake/Unity.cmake: one batch of ${target}'s files.\n")
  foreach(src IN LISTS ARGN)
    file(RELATIVE_PATH relative ${out_dir} ${src})
    string(APPEND text "#include \"${relative}\"\n")
  endforeach()
  set(old "")
  if(EXISTS ${file})
    file(READ ${file} old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE ${file} "${text}")
  endif()
  target_sources(${target} PRIVATE ${file})
  # GCC takes the included files for headers, so a type from one file's anonymous namespace used in
  # a template would warn that a "header" type has no linkage; each file alone compiles clean.
  set_source_files_properties(${file} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
  set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
endfunction()
