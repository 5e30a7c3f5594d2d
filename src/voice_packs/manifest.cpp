#include "voice_packs/manifest.h"

#include "base/text.h"
#include "voice_packs/builtin_data.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace trovalen::voice_packs {
namespace {

bool component_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '!' ||
         c == '-' || c == '.' || c == '_';
}
bool first_component_byte(char c) { return component_byte(c) && c != ' ' && c != '.'; }

bool is_component(std::string_view component) {
  if (component.empty() || component.size() > 100) return false;
  if (!first_component_byte(component.front()) || component.back() == ' ') return false;
  return std::all_of(component.begin(), component.end(), component_byte);
}

std::optional<std::size_t> slot_of(std::string_view pack) {
  for (std::size_t i = 0; i < kVoicePacks.size(); ++i) {
    if (kVoicePacks[i].id == pack) return i;
  }
  return std::nullopt;
}

int rank_of(std::string_view path) {
  if (path.starts_with("piper-")) return 0;
  if (path.starts_with("licences/")) return 1;
  return 2;
}

std::optional<std::uint8_t> hex_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  return std::nullopt;
}

std::optional<Sha256> digest_of_hex(std::string_view text) {
  if (text.size() != 64) return std::nullopt;
  Sha256 digest{};
  for (std::size_t i = 0; i < digest.size(); ++i) {
    const auto high = hex_value(text[2 * i]);
    const auto low = hex_value(text[2 * i + 1]);
    if (!high || !low) return std::nullopt;
    digest[i] = static_cast<std::uint8_t>(*high << 4 | *low);
  }
  return digest;
}

std::optional<std::uint64_t> decimal_of(std::string_view text) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

}  // namespace

std::optional<std::size_t> VoiceManifest::find(std::string_view path) const {
  const auto it = std::lower_bound(files.begin(), files.end(), path,
                                   [](const VoicePackFile& file, std::string_view p) { return file.path < p; });
  if (it == files.end() || it->path != path) return std::nullopt;
  return static_cast<std::size_t>(it - files.begin());
}

std::uint64_t VoiceManifest::total_bytes() const {
  std::uint64_t total = 0;
  for (const VoicePackFile& file : files) total += file.size;
  return total;
}

bool is_manifest_path(std::string_view path) {
  if (path.empty() || path.size() > 200) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = path.find('/', start);
    if (!is_component(path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start))) {
      return false;
    }
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

std::expected<VoiceManifest, std::string> make_voice_manifest(std::vector<VoicePackFile> files, std::uint32_t version) {
  if (files.empty()) return std::unexpected(std::string("manifeste des voix invalide"));
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!is_manifest_path(files[i].path) || (i > 0 && !(files[i - 1].path < files[i].path))) {
      return std::unexpected(fmt::format("manifeste des voix : chemin refusé ({})", files[i].path));
    }
  }
  return VoiceManifest{std::move(files), version};
}

std::expected<BuiltinVoicePacks, std::string> parse_voice_pack_data(std::string_view text) {
  std::optional<std::uint32_t> version;
  std::string host;
  std::vector<VoicePackFile> files;
  std::size_t number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++number;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty() || line.starts_with('#')) continue;
    auto wrong = [number] { return std::unexpected(fmt::format("données des voix, ligne {} illisible", number)); };
    if (line.starts_with("version ")) {
      const auto value = decimal_of(line.substr(8));
      if (!value || *value > 0xFFFFFFFFu) return wrong();
      version = static_cast<std::uint32_t>(*value);
      continue;
    }
    if (line.starts_with("host ")) {
      host = std::string(line.substr(5));
      if (host.empty() || host.find_first_of(" /:@") != std::string::npos) return wrong();
      continue;
    }
    const std::size_t first_space = line.find(' ');
    const std::size_t second_space =
        first_space == std::string_view::npos ? std::string_view::npos : line.find(' ', first_space + 1);
    if (second_space == std::string_view::npos) return wrong();
    const auto digest = digest_of_hex(line.substr(0, first_space));
    const auto size = decimal_of(line.substr(first_space + 1, second_space - first_space - 1));
    if (!digest || !size) return wrong();
    files.push_back(VoicePackFile{std::string(line.substr(second_space + 1)), *size, *digest});
  }
  if (!version || host.empty()) return std::unexpected(std::string("données des voix incomplètes"));
  auto manifest = make_voice_manifest(std::move(files), *version);
  if (!manifest) return std::unexpected(std::move(manifest.error()));
  return BuiltinVoicePacks{std::make_shared<const VoiceManifest>(std::move(*manifest)), std::move(host)};
}

const std::optional<BuiltinVoicePacks>& builtin_voice_packs() {
  static const std::optional<BuiltinVoicePacks> builtin = []() -> std::optional<BuiltinVoicePacks> {
    if (trim_white_space(kBuiltinVoicePackData).empty()) return std::nullopt;
    auto parsed = parse_voice_pack_data(kBuiltinVoicePackData);
    if (!parsed) {
      // The program's own table is wrong: nothing sensible can run on it.
      std::fprintf(stderr, "%s\n", parsed.error().c_str());
      std::abort();
    }
    return std::move(*parsed);
  }();
  return builtin;
}

PackTable::PackTable(std::optional<std::filesystem::path> voices_dir, std::filesystem::path temp_folder)
    : voices_dir_(std::move(voices_dir)), temp_folder_(std::move(temp_folder)) {
  std::error_code ignored;
  std::filesystem::remove_all(temp_folder_, ignored);
}

bool PackTable::voice_pack_state(std::string_view pack) const { return pack_state(pack).installed; }

PackState PackTable::pack_state(std::string_view pack) const {
  const auto slot = slot_of(pack);
  if (!slot) return {};
  return states_.with([&](const auto& states) { return states[*slot]; });
}

std::filesystem::path PackTable::pack_dir(std::string_view pack) const {
  if (!voices_dir_ || voices_dir_->empty()) return std::filesystem::path(pack);
  return *voices_dir_ / pack;
}

void PackTable::update_pack_states(const VoiceManifest& manifest, std::span<const std::uint8_t> ok) {
  for (std::size_t slot = 0; slot < kVoicePacks.size(); ++slot) {
    const std::string prefix = fmt::format("{}/", kVoicePacks[slot].id);
    bool any = false;
    bool all = true;
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < manifest.files.size(); ++i) {
      if (!manifest.files[i].path.starts_with(prefix)) continue;
      any = true;
      if (i >= ok.size() || ok[i] == 0) all = false;
      bytes += manifest.files[i].size;
    }
    const PackState state{any && all, any && all ? bytes : 0};
    states_.with([&](auto& states) { states[slot] = state; });
  }
}

bool pack_file_order(const VoiceManifest& manifest, std::size_t a, std::size_t b) {
  const int rank_a = rank_of(manifest.files[a].path);
  const int rank_b = rank_of(manifest.files[b].path);
  return rank_a < rank_b || (rank_a == rank_b && a < b);
}

}  // namespace trovalen::voice_packs
