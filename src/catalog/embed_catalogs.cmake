# The catalogue texts compiled into a target: one row per "<game>.json" of a folder, in file name
# order, each text kept byte for byte (hex escapes, so line ends and every byte survive).
function(trovalen_embed_catalogs target dir output function_name)
  file(GLOB files CONFIGURE_DEPENDS ${dir}/*.json)
  list(SORT files)
  set(rows "")
  foreach(file IN LISTS files)
    get_filename_component(id ${file} NAME_WE)
    file(READ ${file} hex HEX)
    string(LENGTH "${hex}" hex_length)
    math(EXPR length "${hex_length} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
    string(APPEND rows "    BuiltinCatalog{\"${id}\", std::string_view(\"${escaped}\", ${length})},\n")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  endforeach()
  list(LENGTH files count)
  # The folder by its path in the tree: the clone's own folder in the source would keep the
  # compiler cache from serving the files that include it to a clone elsewhere.
  file(RELATIVE_PATH shown_dir ${PROJECT_SOURCE_DIR} ${dir})
  file(CONFIGURE OUTPUT ${output} @ONLY CONTENT
"// Generated at configure time from ${shown_dir}; do not edit.
#include \"catalog/builtin.h\"

#include <array>

namespace trovalen::catalog {

namespace {
constexpr std::array<BuiltinCatalog, ${count}> kRows{{
${rows}}};
}  // namespace

std::span<const BuiltinCatalog> ${function_name}() { return kRows; }

}  // namespace trovalen::catalog
")
  target_sources(${target} PRIVATE ${output})
endfunction()
