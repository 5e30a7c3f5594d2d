// A file written where the user chose (an export): it ends with the whole new content or stays as
// it was, nothing else is made beside it (no backup, no temporary file left, even by a stop
// half-way), the file it replaces keeps its owner, its group and its access rights but its
// set-user-id and set-group-id bits (dropped, so that a program overwritten by an export never
// runs with its owner's or group's rights), and a symbolic link is never written through nor
// replaced. The stores follow another rule (jsonfile: a backup beside
// them, an unreadable version set aside), which this one leaves as it is.
#pragma once

#include "base/files.h"

#include <expected>
#include <filesystem>
#include <string_view>

namespace trovalen::files {

// Writes `bytes` as the whole content of the file at `path`, flushed to disk with its folder's
// entry. Refused before anything is written: a relative path (`relative`), a NUL character in it
// (`other`), a name that is itself a symbolic link (`link`; links among the folders on the way are
// followed, as a documents folder kept elsewhere may be one), anything but a regular file under
// the name (`not_regular`), a file the user may not write (`access_denied`), and a file whose
// owner or group the new content cannot keep (`access_denied`, its detail saying which and why:
// another account's file would become the user's; the user's own, in a group that is not one of
// theirs, would lose that group). The folder must exist.
[[nodiscard]] std::expected<void, FileError> write_exported_file(const std::filesystem::path& path,
                                                                 std::string_view bytes);

// While it lives, write_exported_file writes as on a file system that cannot make a file without
// a name (the new content under a hidden name beside the target until it takes its place): for
// tests of that way, which the test machine's file systems never take.
class NamelessFilesUnsupportedForTesting {
 public:
  NamelessFilesUnsupportedForTesting();
  NamelessFilesUnsupportedForTesting(const NamelessFilesUnsupportedForTesting&) = delete;
  NamelessFilesUnsupportedForTesting& operator=(const NamelessFilesUnsupportedForTesting&) = delete;
  ~NamelessFilesUnsupportedForTesting();
};

}  // namespace trovalen::files
