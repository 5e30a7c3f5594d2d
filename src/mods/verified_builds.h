// The verified mod builds list: for each game, the Steam build numbers its mod is known to work
// with; read from the update service's reply and from "mod-builds.json".
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::mods {

using VerifiedBuilds = std::map<std::string, std::vector<std::uint64_t>>;

inline constexpr std::size_t kBuildsMaxBytes = 65'536;

enum class BuildCheck { verified, unverified, unknown };

[[nodiscard]] std::string_view name_of(BuildCheck check);

// The list a text holds; nothing for a text that is not a list (over 64 KiB, not JSON, another
// format number, no "builds" object).
[[nodiscard]] std::optional<VerifiedBuilds> read_verified_builds(std::string_view text);

// The same with an empty list for what is not a list.
[[nodiscard]] VerifiedBuilds parse_verified_builds(std::string_view text);

// The list of "mod-builds.json": a file (a link to one is followed) of at most 64 KiB; empty
// otherwise.
[[nodiscard]] VerifiedBuilds load_verified_builds(const std::filesystem::path& path);

// Writes the list as {"v": 1, "builds": {...}}; the failure's text.
[[nodiscard]] std::expected<void, std::string> save_verified_builds(const std::filesystem::path& path,
                                                                    const VerifiedBuilds& builds);

[[nodiscard]] BuildCheck check_game_build(const VerifiedBuilds& builds, const std::string& game,
                                          std::optional<std::uint64_t> build);

}  // namespace trovalen::mods
