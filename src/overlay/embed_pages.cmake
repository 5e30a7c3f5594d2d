# The overlay pages' files compiled into a target. `pages_dir` holds one folder per page kind and
# a shared folder; every folder under it is embedded whole, so a new kind is a new folder and no
# file is named here. A file is served under its folder ("/o/assets/kb/kb.css" for kb/kb.css), and
# pages, style sheets and scripts name it so: a script imports the file's real place
# ("./kb-state.js" beside it, "../shared/dom.js" in another folder). The name inside its folder
# alone ("/o/assets/kb.css"), which pages used before and stored pages may still name, stays unique
# across folders and keeps answering: the same bytes, or for a script a module that re-exports the
# one at the folder's address, so that a page never runs a script twice under two addresses. The
# tables list the files in byte order of their paths, and those names in byte order, kept byte for
# byte. A page, style sheet or script that names a file under "/o/assets/" (or a script that
# imports "./<file>" or "../<folder>/<file>") which no folder holds stops the build here, and so
# does a name that two folders hold. GENERATED lists the names that the build writes into the
# second table (trovalen_embed_overlay_fonts below): pages may name them, and no folder may hold
# them or be named as their first segment.
function(trovalen_embed_overlay_pages target pages_dir output)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "" "GENERATED")
  file(GLOB folders LIST_DIRECTORIES true RELATIVE ${pages_dir} CONFIGURE_DEPENDS ${pages_dir}/*)
  list(SORT folders)
  set(generated_roots "")
  foreach(name IN LISTS arg_GENERATED)
    string(REGEX REPLACE "/.*" "" root "${name}")
    list(APPEND generated_roots ${root})
  endforeach()
  set(names "")
  set(paths "")
  foreach(folder IN LISTS folders)
    if(NOT IS_DIRECTORY ${pages_dir}/${folder})
      continue()
    endif()
    if(folder IN_LIST generated_roots)
      message(FATAL_ERROR "the overlay folder \"${folder}\" is named as files the build writes")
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
      list(APPEND paths ${folder}/${name})
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${pages_dir}/${folder}/${name})
    endforeach()
  endforeach()
  # A name inside a sub-folder ("team-badges/lv1.svg") must not read as a folder's file.
  foreach(name IN LISTS names)
    if(name IN_LIST paths)
      message(FATAL_ERROR "the overlay file \"${folder_of_${name}}/${name}\" has a name that is also a folder's file")
    endif()
  endforeach()
  list(SORT names)
  list(SORT paths)
  set(bytes "")
  set(rows "")
  set(index 0)
  foreach(path IN LISTS paths)
    file(READ ${pages_dir}/${path} hex HEX)
    string(LENGTH "${hex}" hex_length)
    math(EXPR length "${hex_length} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
    string(APPEND bytes "constexpr std::string_view kFile${index}(\"${escaped}\", ${length});\n")
    string(APPEND rows "    EmbeddedFile{\"${path}\", kFile${index}},\n")
    string(MAKE_C_IDENTIFIER "${path}" id)
    set(index_of_${id} ${index})
    math(EXPR index "${index} + 1")
  endforeach()
  set(flat_rows "")
  foreach(name IN LISTS names)
    set(path ${folder_of_${name}}/${name})
    string(MAKE_C_IDENTIFIER "${path}" id)
    set(forward "std::string_view()")
    if(name MATCHES "\\.js$")
      set(forward "\"export * from \\\"/o/assets/${path}\\\";\\n\"")
    endif()
    string(APPEND flat_rows "    FlatName{\"${name}\", \"${path}\", kFile${index_of_${id}}, ${forward}},\n")
  endforeach()
  list(LENGTH paths count)
  # Every file named by a page, a style sheet or a script must be embedded where it is named.
  foreach(path IN LISTS paths)
    if(NOT path MATCHES "\\.(html|css|js)$")
      continue()
    endif()
    file(READ ${pages_dir}/${path} text)
    get_filename_component(here "${path}" DIRECTORY)
    string(REGEX MATCHALL "/o/assets/[A-Za-z0-9._/-]+" named "${text}")
    foreach(reference IN LISTS named)
      string(REGEX REPLACE "^/o/assets/" "" reference "${reference}")
      if(NOT reference IN_LIST paths AND NOT reference IN_LIST names AND NOT reference IN_LIST arg_GENERATED)
        message(FATAL_ERROR "${pages_dir}/${path} names the overlay file \"${reference}\", which is not embedded")
      endif()
    endforeach()
    string(REGEX MATCHALL "[\"']\\.\\.?/[A-Za-z0-9._/-]+[\"']" imported "${text}")
    foreach(reference IN LISTS imported)
      string(REGEX REPLACE "^[\"']" "" reference "${reference}")
      string(REGEX REPLACE "[\"']$" "" reference "${reference}")
      cmake_path(APPEND here "${reference}" OUTPUT_VARIABLE joined)
      cmake_path(NORMAL_PATH joined)
      if(NOT joined IN_LIST paths)
        message(FATAL_ERROR "${pages_dir}/${path} imports \"${reference}\", which is no embedded file at that place")
      endif()
    endforeach()
  endforeach()
  # The folder by its path in the tree: the clone's own folder in the source would keep the
  # compiler cache from serving the batch that includes it to a clone elsewhere.
  file(RELATIVE_PATH shown_dir ${PROJECT_SOURCE_DIR} ${pages_dir})
  file(CONFIGURE OUTPUT ${output} @ONLY CONTENT
"// Generated at configure time from the folders of ${shown_dir}; do not edit.
#include \"overlay/assets.h\"

#include <array>

namespace trovalen::overlay {

namespace {
${bytes}
constexpr std::array<EmbeddedFile, ${count}> kFiles{{
${rows}}};
constexpr std::array<FlatName, ${count}> kFlatNames{{
${flat_rows}}};
}  // namespace

std::span<const EmbeddedFile> overlay_files() { return kFiles; }
std::span<const FlatName> overlay_flat_names() { return kFlatNames; }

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
