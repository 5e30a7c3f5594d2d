# The overlay pages' files compiled into a target: every file of the static folder (styles,
# templates, pictures, fonts) and of the script folder, in byte order of their relative paths,
# kept byte for byte. A page, style sheet or script that names a file under "/o/assets/" (or a
# script that imports "./<file>") which neither folder holds stops the build here.
function(trovalen_embed_overlay_pages target static_dir scripts_dir output)
  set(body "")
  set(known "")
  set(dir_static ${static_dir})
  set(dir_scripts ${scripts_dir})
  foreach(kind static scripts)
    set(dir ${dir_${kind}})
    file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false RELATIVE ${dir} ${dir}/*)
    list(SORT files)
    set(rows_${kind} "")
    set(count_${kind} 0)
    foreach(relative IN LISTS files)
      file(READ ${dir}/${relative} hex HEX)
      string(LENGTH "${hex}" hex_length)
      math(EXPR length "${hex_length} / 2")
      string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
      string(APPEND rows_${kind} "    EmbeddedFile{\"${relative}\", std::string_view(\"${escaped}\", ${length})},\n")
      math(EXPR count_${kind} "${count_${kind}} + 1")
      list(APPEND known ${relative})
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${dir}/${relative})
    endforeach()
  endforeach()
  # Every file named by a page, a style sheet or a script must be embedded.
  foreach(kind static scripts)
    set(dir ${dir_${kind}})
    file(GLOB_RECURSE sources LIST_DIRECTORIES false ${dir}/*.html ${dir}/*.css ${dir}/*.js)
    foreach(source IN LISTS sources)
      file(READ ${source} text)
      string(REGEX MATCHALL "/o/assets/[A-Za-z0-9._/-]+" named "${text}")
      string(REGEX MATCHALL "[\"']\\./[A-Za-z0-9._/-]+[\"']" imported "${text}")
      foreach(reference IN LISTS named imported)
        string(REGEX REPLACE "^/o/assets/" "" reference "${reference}")
        string(REGEX REPLACE "^[\"']\\./" "" reference "${reference}")
        string(REGEX REPLACE "[\"']$" "" reference "${reference}")
        if(NOT reference IN_LIST known)
          message(FATAL_ERROR "${source} names the overlay file \"${reference}\", which is not embedded")
        endif()
      endforeach()
    endforeach()
  endforeach()
  file(CONFIGURE OUTPUT ${output} @ONLY CONTENT
"// Generated at configure time from ${static_dir} and ${scripts_dir}; do not edit.
#include \"overlay/assets.h\"

#include <array>

namespace trovalen::overlay {

namespace {
constexpr std::array<EmbeddedFile, ${count_static}> kStaticFiles{{
${rows_static}}};
constexpr std::array<EmbeddedFile, ${count_scripts}> kScriptFiles{{
${rows_scripts}}};
}  // namespace

std::span<const EmbeddedFile> overlay_static_files() { return kStaticFiles; }
std::span<const EmbeddedFile> overlay_script_files() { return kScriptFiles; }

}  // namespace trovalen::overlay
")
  target_sources(${target} PRIVATE ${output})
endfunction()
