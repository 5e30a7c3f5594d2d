#include "base/file_owner.h"

#include <fmt/format.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace trovalen {
namespace {

std::string account_name(uid_t uid) {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_name != nullptr && *found->pw_name != '\0') {
    return fmt::format("« {} »", found->pw_name);
  }
  return fmt::format("« n° {} »", uid);
}

}  // namespace

std::optional<OtherAccount> other_account_owning(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  if (info.st_uid == ::geteuid()) return std::nullopt;
  return OtherAccount{static_cast<std::uint32_t>(info.st_uid), account_name(info.st_uid)};
}

}  // namespace trovalen
