# Build step (cmake -P): turns a folder that the build wrote into a table of embedded overlay files,
# the second table that the asset route searches. Each file is pulled in whole by the assembler's
# .incbin, so the size of the folder costs no compile time; the source names each file's SHA-256,
# so a changed file changes the source and no compiler cache hands back stale bytes.
#   cmake -DFOLDER=<folder> -DOUTPUT=<file.cpp> -P embed_folder.cmake
if(NOT FOLDER OR NOT OUTPUT)
  message(FATAL_ERROR "usage: cmake -DFOLDER=<folder> -DOUTPUT=<file.cpp> -P embed_folder.cmake")
endif()
if(FOLDER MATCHES "[\"\\\\]")
  message(FATAL_ERROR "${FOLDER}: a folder whose path the assembler cannot quote")
endif()
file(GLOB_RECURSE names LIST_DIRECTORIES false RELATIVE ${FOLDER} ${FOLDER}/*)
list(SORT names)
set(assembly "")
set(declarations "")
set(rows "")
set(index 0)
foreach(name IN LISTS names)
  if(NOT name MATCHES "^[A-Za-z0-9._/-]+$")
    message(FATAL_ERROR "${FOLDER}/${name}: a name the asset route could not serve")
  endif()
  set(path ${FOLDER}/${name})
  file(SIZE ${path} size)
  file(SHA256 ${path} digest)
  set(symbol trovalen_overlay_generated_${index})
  string(APPEND assembly
    "    \".globl ${symbol}\\n\"\n"
    "    \".hidden ${symbol}\\n\"\n"
    "    \".type ${symbol}, @object\\n\"\n"
    "    \"${symbol}:\\n\"\n"
    "    \".incbin \\\"${path}\\\"\\n\"\n"
    "    \"# sha256 ${digest}\\n\"\n")
  string(APPEND declarations "extern \"C\" const char ${symbol}[];\n")
  string(APPEND rows "    EmbeddedFile{\"${name}\", std::string_view(${symbol}, ${size})},\n")
  math(EXPR index "${index} + 1")
endforeach()
if(index EQUAL 0)
  message(FATAL_ERROR "${FOLDER} holds no file to embed")
endif()
file(WRITE ${OUTPUT}
"// Written by the build from ${FOLDER}; do not edit.
#include \"overlay/assets.h\"

#include <array>

__asm__(
    \".section .rodata\\n\"
${assembly}    \".previous\\n\");

${declarations}
namespace trovalen::overlay {

namespace {
constexpr std::array<EmbeddedFile, ${index}> kGeneratedFiles{{
${rows}}};
}  // namespace

std::span<const EmbeddedFile> overlay_generated_files() { return kGeneratedFiles; }

}  // namespace trovalen::overlay
")
