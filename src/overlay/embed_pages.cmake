# The overlay pages' files compiled into a target. `pages_dir` holds one folder per page kind and
# a shared folder; every folder under it is embedded whole, so a new kind is a new folder and no
# file is named here. A file is served under its path inside its folder ("/o/assets/kb.css" for
# kb/kb.css), so the names are unique across folders; the table lists them in byte order of those
# names, kept byte for byte. A page, style sheet or script that names a file under "/o/assets/"
# (or a script that imports "./<file>") which no folder holds stops the build here, and so does a
# name that two folders hold. GENERATED lists the names that the build writes into the second
# table (trovalen_embed_overlay_fonts below): pages may name them, and no folder may hold them.
function(trovalen_embed_overlay_pages target pages_dir output)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "" "GENERATED")
  file(GLOB folders LIST_DIRECTORIES true RELATIVE ${pages_dir} CONFIGURE_DEPENDS ${pages_dir}/*)
  list(SORT folders)
  set(names "")
  set(sources "")
  foreach(folder IN LISTS folders)
    if(NOT IS_DIRECTORY ${pages_dir}/${folder})
      continue()
    endif()
    file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false RELATIVE ${pages_dir}/${folder}
      ${pages_dir}/${folder}/*)
    foreach(name IN LISTS files)
      if(DEFINED folder_of_${name})
        message(FATAL_ERROR "the overlay file \"${name}\" is in both ${folder_of_${name}}/ and ${folder}/")
      endif()
      if(name IN_LIST arg_GENERATED)
        message(FATAL_ERROR "the overlay file \"${name}\" of ${folder}/ is one the build writes")
      endif()
      set(folder_of_${name} ${folder})
      list(APPEND names ${name})
      list(APPEND sources ${pages_dir}/${folder}/${name})
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${pages_dir}/${folder}/${name})
    endforeach()
  endforeach()
  list(SORT names)
  set(rows "")
  foreach(name IN LISTS names)
    file(READ ${pages_dir}/${folder_of_${name}}/${name} hex HEX)
    string(LENGTH "${hex}" hex_length)
    math(EXPR length "${hex_length} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
    string(APPEND rows "    EmbeddedFile{\"${name}\", std::string_view(\"${escaped}\", ${length})},\n")
  endforeach()
  list(LENGTH names count)
  # Every file named by a page, a style sheet or a script must be embedded.
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.(html|css|js)$")
      continue()
    endif()
    file(READ ${source} text)
    string(REGEX MATCHALL "/o/assets/[A-Za-z0-9._/-]+" named "${text}")
    string(REGEX MATCHALL "[\"']\\./[A-Za-z0-9._/-]+[\"']" imported "${text}")
    foreach(reference IN LISTS named imported)
      string(REGEX REPLACE "^/o/assets/" "" reference "${reference}")
      string(REGEX REPLACE "^[\"']\\./" "" reference "${reference}")
      string(REGEX REPLACE "[\"']$" "" reference "${reference}")
      if(NOT reference IN_LIST names AND NOT reference IN_LIST arg_GENERATED)
        message(FATAL_ERROR "${source} names the overlay file \"${reference}\", which is not embedded")
      endif()
    endforeach()
  endforeach()
  file(CONFIGURE OUTPUT ${output} @ONLY CONTENT
"// Generated at configure time from the folders of ${pages_dir}; do not edit.
#include \"overlay/assets.h\"

#include <array>

namespace trovalen::overlay {

namespace {
constexpr std::array<EmbeddedFile, ${count}> kFiles{{
${rows}}};
}  // namespace

std::span<const EmbeddedFile> overlay_files() { return kFiles; }

}  // namespace trovalen::overlay
")
  target_sources(${target} PRIVATE ${output})
endfunction()

# The overlay pages' font files, gathered at build time from the npm packages that ui/package.json
# pins (ui/tools/overlay-fonts.mjs) into `folder` and embedded from there as the second table of
# files (embed_folder.cmake). A changed lock file, font table or tool gathers them again.
function(trovalen_embed_overlay_fonts target folder output)
  find_program(TROVALEN_NODE node REQUIRED)
  set(ui_dir ${PROJECT_SOURCE_DIR}/ui)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${TROVALEN_NODE} ${ui_dir}/tools/overlay-fonts.mjs ${folder}
    COMMAND ${CMAKE_COMMAND} -DFOLDER=${folder} -DOUTPUT=${output} -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/embed_folder.cmake
    DEPENDS ${ui_dir}/tools/overlay-fonts.mjs ${ui_dir}/package.json ${ui_dir}/package-lock.json
            ${PROJECT_SOURCE_DIR}/overlay-pages/shared/ov-styles.js ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/embed_folder.cmake
    COMMENT "Gathering and embedding the overlay pages' fonts"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
