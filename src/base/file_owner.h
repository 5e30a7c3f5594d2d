// Who owns an entry of a folder: a file of the user's data that another account owns was put
// there by that account (while the folder let it write), and is never taken as the user's own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace trovalen {

// An account other than the one the program runs as.
struct OtherAccount {
  std::uint32_t uid = 0;
  std::string name;  // « bob », or « n° 1001 » when the system has no name for it
};

// The account owning the entry at `path` itself (a link is not followed) when it is not the
// program's own; nothing for the program's own entry and for a missing one.
[[nodiscard]] std::optional<OtherAccount> other_account_owning(const std::filesystem::path& path);

}  // namespace trovalen
