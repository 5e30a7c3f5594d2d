# The root certificates the program carries inside itself: Debian's copy of the Mozilla root
# program set (ca-certificates), embedded at configure time so the system store is never needed.
set(trovalen_root_dir /usr/share/ca-certificates/mozilla)
file(GLOB trovalen_root_files ${trovalen_root_dir}/*.crt)
list(SORT trovalen_root_files)
if(NOT trovalen_root_files)
  message(FATAL_ERROR "No root certificates in ${trovalen_root_dir} (install ca-certificates)")
endif()
set(trovalen_root_entries "")
foreach(crt IN LISTS trovalen_root_files)
  file(READ ${crt} pem)
  string(APPEND trovalen_root_entries "    R\"pem(${pem})pem\",\n")
endforeach()
list(LENGTH trovalen_root_files trovalen_root_count)
set(trovalen_roots_cpp ${CMAKE_CURRENT_BINARY_DIR}/generated/trust_anchors_data.cpp)
file(CONFIGURE OUTPUT ${trovalen_roots_cpp} @ONLY CONTENT
"// Generated at configure time from ${trovalen_root_dir}; do not edit.
#include \"net/trust_anchors.h\"

namespace trovalen::net {

namespace {
constexpr std::string_view kRoots[] = {
${trovalen_root_entries}};
}  // namespace

std::span<const std::string_view> carried_root_pems() { return kRoots; }

}  // namespace trovalen::net
")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${trovalen_root_dir})
target_sources(trovalen_net PRIVATE ${trovalen_roots_cpp})
