// The checks a downloaded gift-animation archive passes before anything of it reaches the disk:
// its MD5 against the effect list, a zip reader over the bytes in memory (entry count, local
// headers, names, sizes announced and received), the layout file and the video; then the store of
// the verified video and its record in the effect cache folder.
#pragma once

#include <boost/json/value.hpp>

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::gift_fx {

inline constexpr std::size_t kMaxArchiveEntries = 32;
inline constexpr std::uint64_t kMaxConfigBytes = 65'536;
inline constexpr std::uint64_t kMaxVideoBytes = 41'943'040;
inline constexpr std::uint32_t kMaxFrames = 100'000;

// What an archive's layout file says of its video.
struct VapConfig {
  std::string path;                      // the video entry at the archive's root; empty when read back from the store
  std::array<std::uint32_t, 4> rgb{};    // x, y, width, height of the colour picture
  std::array<std::uint32_t, 4> alpha{};  // x, y, width, height of the transparency mask
  std::uint32_t video_w = 0;
  std::uint32_t video_h = 0;
  std::uint32_t w = 0;
  std::uint32_t h = 0;
  std::uint32_t frames = 0;
  bool has_audio = false;
  friend bool operator==(const VapConfig&, const VapConfig&) = default;
};

// An archive that passed every check: its layout and the bytes of its video.
struct VerifiedEffect {
  VapConfig config;
  std::string video;
};

// The MD5 of the bytes, 32 lower-case hexadecimal digits.
[[nodiscard]] std::string md5_hex(std::string_view bytes);

// A JSON value read leniently as an unsigned 32-bit number (whole numbers, numeric texts).
[[nodiscard]] std::optional<std::uint32_t> config_u32(const boost::json::value& value);

// The layout of a config.json text, or the French reason it is refused.
[[nodiscard]] std::expected<VapConfig, std::string> parse_effect_config(std::string_view bytes);

// Every check of an archive held in memory; the expected MD5 (any letter case) is compared
// when given. The French reason of the first check that fails.
[[nodiscard]] std::expected<VerifiedEffect, std::string> verify_effect_archive(
    std::string_view archive, const std::optional<std::string>& expected_md5);

// Writes "<id>.mp4" then "<id>.json" into `folder` (created when missing), the old record removed
// first, so that a record on disk always goes with a whole video. Each file is flushed and renamed
// into place from "<name>.<uuid>.tmp".
[[nodiscard]] std::expected<void, std::string> store_verified_effect(const std::filesystem::path& folder,
                                                                     std::uint64_t id, const VapConfig& config,
                                                                     std::string_view video,
                                                                     const std::optional<std::string>& expected_md5);

// Replaces the file with `bytes` through a flushed "<name>.<uuid>.tmp" beside it.
[[nodiscard]] std::expected<void, std::string> write_file_atomic(const std::filesystem::path& path,
                                                                 std::string_view bytes);

}  // namespace trovalen::gift_fx
