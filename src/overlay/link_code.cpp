#include "overlay/link_code.h"

#include "base/files.h"
#include "base/json.h"
#include "base/jsonfile.h"
#include "base/logging.h"
#include "base/text.h"
#include "platform/random.h"

#include <fmt/format.h>
#include <openssl/sha.h>

#include <array>
#include <cstddef>

namespace trovalen::overlay {
namespace {

constexpr auto link_code_log = logging::logger<"trovalen_app::overlay::key">;

std::string hex_of(std::span<const std::byte> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::byte b : bytes) {
    auto v = static_cast<unsigned>(b);
    out.push_back(kDigits[v >> 4]);
    out.push_back(kDigits[v & 15]);
  }
  return out;
}

// The key file's text: {"key": code}, two-space indent.
std::string link_code_text(std::string_view code) {
  boost::json::object object;
  object["key"] = code;
  return json::to_pretty(object);
}

// What the streamer is told when the code in force is not the one a file there held (the reader's
// notice, before it, says what became of the files); `saved`: the new code is in the file.
std::string links_changed_text(bool saved) {
  std::string text =
      "Le code secret des liens d'overlay a changé : tes liens d'overlay (TikTok ZEZA Studio, OBS, dock) ne marchent "
      "plus, recopie-les depuis la page Overlay (« Copier le lien »).";
  if (!saved) {
    text +=
        " Le nouveau code n'a pas pu être enregistré : les liens copiés maintenant changeront encore au prochain "
        "démarrage.";
  }
  return text;
}

// The code a key file's text holds; the error says why it holds none. A text without a valid
// code is refused as a damaged one is: set aside, and never kept as the backup of a good one.
std::expected<std::string, std::string> code_of_text(std::string_view text) {
  auto value = json::parse_strict(text, {.reject_duplicate_keys = true});
  if (!value) return std::unexpected(value.error().to_string());
  if (value->is_object()) {
    if (const auto* key = value->as_object().if_contains("key"); key && key->is_string()) {
      std::string code(key->as_string());
      if (is_link_code(code)) return code;
    }
  }
  return std::unexpected(std::string("pas de code secret valide"));
}

// A start read the code in force from the file: a backup holding another code holds one that was
// replaced (by a renewal of an earlier version, or one stopped before its backup was written), and
// a start finding the file lost or damaged would take that revoked code back. It is made to hold
// the code in force. A backup that gives no code is left for the take-back's own handling.
void bring_backup_up_to(const std::filesystem::path& path, std::string_view code) {
  auto text = files::read_file(jsonfile::json_backup_path(path));
  if (!text) return;
  auto held = code_of_text(without_byte_order_mark(*text));
  if (!held || *held == code) return;
  jsonfile::replace_backup(path, link_code_text(code));
  link_code_log().info("copie de secours du code secret des liens d'overlay : un code remplacé par le code en vigueur");
}

// No key file, but maybe its backup: the file removed by hand, by a clean-up or a sync tool. The
// backup's code is the one every pasted link carries, so it is taken back; a backup that gives
// none is set aside, so that the new code's saves never replace it unseen.
LinkCodeFile read_backup_alone(const std::filesystem::path& path) {
  LinkCodeFile out;
  auto text = files::read_file(jsonfile::json_backup_path(path));
  if (!text && text.error().kind == files::FileErrorKind::not_found) return out;
  out.found = true;
  const std::string name = path.filename().string();
  std::string fault;
  if (text) {
    auto code = code_of_text(without_byte_order_mark(*text));
    if (code) {
      out.key = std::move(*code);
      out.from_backup = true;
      out.notice = fmt::format(
          "Le fichier {} manquait : le code secret des liens d'overlay a été repris de sa copie de secours {}.bak, "
          "tes liens d'overlay restent valables.",
          name, name);
      return out;
    }
    fault = std::move(code.error());
  } else {
    fault = text.error().detail;
  }
  out.notice = fmt::format("Le fichier {} manquait.{}", name, jsonfile::set_aside_unreadable_backup(path, fault));
  return out;
}

}  // namespace

bool is_link_code(std::string_view text) noexcept {
  if (text.size() != 40) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::string new_link_code() {
  std::array<std::byte, 20> bytes{};
  if (platform::fill_random_bytes(bytes)) return hex_of(bytes);
  // The fallback: two version-4 identifiers from the same source, 40 of their 64 digits.
  std::string joined;
  for (int round = 0; round < 2; ++round) {
    std::array<std::byte, 16> uuid{};
    if (!platform::fill_random_bytes(uuid)) {
      // Nothing random is to be had: no code can be made safely, and none is made up.
      throw std::runtime_error("source aléatoire du système indisponible");
    }
    uuid[6] = (uuid[6] & std::byte{0x0F}) | std::byte{0x40};
    uuid[8] = (uuid[8] & std::byte{0x3F}) | std::byte{0x80};
    joined += hex_of(uuid);
  }
  return joined.substr(0, 40);
}

std::string link_code_fingerprint(std::string_view code) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(code.data()), code.size(), digest.data());
  return hex_of(std::as_bytes(std::span(digest.data(), 3)));
}

std::expected<void, std::string> save_link_code(const std::filesystem::path& path, std::string_view code) {
  auto saved = jsonfile::save_json_file(path, link_code_text(code));
  if (!saved) return std::unexpected(fmt::format("{} : {}", path.string(), files::cause_text(saved.error())));
  return {};
}

LinkCodeFile read_link_code_file(const std::filesystem::path& path) {
  LinkCodeFile out;
  std::string key;
  // What takes the place of a file set aside is a new code, which the links' notice tells.
  const jsonfile::LoadOptions options{.label = {.replaced = {}}};
  auto loaded = jsonfile::load_store(path, options, [&](std::string_view text) -> std::expected<void, std::string> {
    auto code = code_of_text(text);
    if (!code) return std::unexpected(std::move(code.error()));
    key = std::move(*code);
    return {};
  });
  if (!loaded.loaded && !loaded.notice) return read_backup_alone(path);
  out.found = true;
  out.notice = std::move(loaded.notice);
  out.from_backup = loaded.from_backup;
  if (loaded.loaded) out.key = std::move(key);
  return out;
}

bool constant_time_equal(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return diff == 0;
}

bool data_folder_predates_link_code(const std::filesystem::path& data_folder) {
  std::error_code ec;
  auto holds = [&](std::string_view name) { return std::filesystem::exists(data_folder / name, ec); };
  if (holds("overlay-key.json") || holds("overlay-key.json.bak")) return false;
  return holds("settings.json") || holds("presets.json") || holds("overlays.json");
}

void LinkCode::set_paths(const std::filesystem::path& data_folder) {
  {
    std::unique_lock lock(path_mutex_);
    if (!link_pref_path_) link_pref_path_ = data_folder / "overlay-link.json";
    key_path_ = data_folder / "overlay-key.json";
  }
  std::unique_lock lock(code_mutex_);
  code_.reset();
}

std::string LinkCode::load() { return load(nullptr); }

std::optional<std::string> LinkCode::load_for_start() {
  std::optional<std::string> notice;
  (void)load(&notice);
  return notice;
}

std::string LinkCode::load(std::optional<std::string>* start_notice) {
  {
    std::shared_lock lock(code_mutex_);
    if (code_) return *code_;
  }
  std::optional<std::filesystem::path> path;
  {
    std::shared_lock lock(path_mutex_);
    path = key_path_;
  }
  std::unique_lock lock(code_mutex_);
  if (code_) return *code_;
  if (!path) {
    code_ = new_link_code();
    return *code_;
  }
  LinkCodeFile file = read_link_code_file(*path);
  if (file.notice) link_code_log().warn("{}", *file.notice);
  if (is_link_code(file.key)) {
    link_code_log().info("code secret des liens d'overlay : lu ({})", link_code_fingerprint(file.key));
    // Taken back from the backup: written in place of the file set aside, or the next start
    // would make a new code and every overlay address would change.
    if (file.from_backup) {
      if (auto saved = save_link_code(*path, file.key); !saved)
        link_code_log().warn("code secret des liens d'overlay non réécrit : {}", saved.error());
    } else {
      bring_backup_up_to(*path, file.key);
    }
    code_ = std::move(file.key);
    if (start_notice) *start_notice = std::move(file.notice);
    return *code_;
  }
  std::string code = new_link_code();
  auto saved = save_link_code(*path, code);
  if (!saved) {
    link_code_log().warn("code secret des liens d'overlay non enregistré : {}", saved.error());
  } else if (read_link_code_file(*path).key != code) {
    link_code_log().warn("code secret des liens d'overlay : relu différent après l'enregistrement");
  } else {
    link_code_log().info("code secret des liens d'overlay : créé ({})", link_code_fingerprint(code));
  }
  // A file was there, so a code was made before: the links the streamer pasted carry it, and
  // from now on every one of them is refused. A first start has none to lose.
  if (file.found) {
    std::string changed = links_changed_text(saved.has_value());
    link_code_log().warn("{}", changed);
    if (start_notice) *start_notice = file.notice ? fmt::format("{} {}", *file.notice, changed) : std::move(changed);
  }
  code_ = std::move(code);
  return *code_;
}

std::expected<void, std::string> LinkCode::renew() {
  // Two renewals at once would leave the file and its backup on different codes.
  std::lock_guard renewing(renew_mutex_);
  std::string code = new_link_code();
  std::optional<std::filesystem::path> path;
  {
    std::shared_lock lock(path_mutex_);
    path = key_path_;
  }
  if (path) {
    const std::string text = link_code_text(code);
    auto saved = jsonfile::save_json_file(*path, text);
    if (!saved) return std::unexpected(files::cause_text(saved.error()));
    // The save kept the replaced code as the backup, which a start finding the file lost or
    // damaged takes back: the links the streamer meant to end would answer again, and those
    // copied since would not. The new code is the only one left to take back.
    jsonfile::replace_backup(*path, text);
  }
  {
    std::unique_lock lock(code_mutex_);
    code_ = std::move(code);
  }
  link_code_log().info("code secret des liens d'overlay changé");
  return {};
}

bool LinkCode::matches(std::string_view presented) { return constant_time_equal(presented, load()); }

std::string LinkCode::redact(std::string_view text) {
  std::string code = load();
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    auto hit = text.find(code, pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    out.append("…");
    pos = hit + code.size();
  }
  out.append(text.substr(pos));
  return out;
}

std::optional<std::filesystem::path> LinkCode::link_pref_path() const {
  std::shared_lock lock(path_mutex_);
  return link_pref_path_;
}

}  // namespace trovalen::overlay
