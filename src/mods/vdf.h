// Steam's key-values text format (its library list and application manifests): a small, strict
// reader, and the bounded read of such a file.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace trovalen::mods {

struct VdfValue;
// Entries in file order; duplicate keys stay, look-ups take the first.
using VdfObject = std::vector<std::pair<std::string, VdfValue>>;

struct VdfValue {
  std::variant<std::string, VdfObject> value;

  [[nodiscard]] const std::string* text() const { return std::get_if<std::string>(&value); }
  [[nodiscard]] const VdfObject* object() const { return std::get_if<VdfObject>(&value); }
};

// The first entry of `object` whose key equals `key` ignoring ASCII case.
[[nodiscard]] const VdfValue* vdf_find(const VdfObject& object, std::string_view key);

// The root object (read without braces), or the reader's error text.
[[nodiscard]] std::expected<VdfObject, std::string> parse_vdf(std::string_view text);

// The largest Steam file read.
inline constexpr std::uintmax_t kSteamFileMaxBytes = 4 * 1024 * 1024;

// A regular file of at most 4 MiB, decoded as UTF-8 (invalid sequences replaced); nothing for a
// missing file, a folder, a larger file or a read failure.
[[nodiscard]] std::optional<std::string> read_small_text_file(const std::filesystem::path& path);

}  // namespace trovalen::mods
