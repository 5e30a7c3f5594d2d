#include "tiktok_account/account.h"

#include "base/clock.h"
#include "base/files.h"
#include "base/jsonfile.h"
#include "base/logging.h"
#include "base/text.h"
#include "tiktok_account/client.h"

#include <boost/json/object.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <system_error>
#include <vector>

namespace trovalen {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kIdentifierMaxBytes = 128;
constexpr std::size_t kDisplayNameMaxChars = 80;
constexpr std::size_t kUsernameMaxBytes = 64;
constexpr std::size_t kAvatarMinBytes = 23;
constexpr std::size_t kAvatarMaxBytes = 210'000;
constexpr std::uint64_t kCounterMax = 10'000'000'000'000ULL;
constexpr std::array<std::string_view, 3> kAvatarPrefixes = {"data:image/jpeg;base64,", "data:image/png;base64,",
                                                             "data:image/webp;base64,"};
constexpr std::string_view kLoginPage = "login?s=";
constexpr std::size_t kChallengeDigits = 64;

const boost::json::string* string_member(const boost::json::object& object, std::string_view key) {
  const json::Json* value = object.if_contains(key);
  return value ? value->if_string() : nullptr;
}

std::string_view view(const boost::json::string& text) { return {text.data(), text.size()}; }

// An identifier: trimmed, 1 to 128 bytes, printable ASCII without the blank.
std::optional<std::string> identifier_text(const boost::json::object& object, std::string_view key) {
  const auto* text = string_member(object, key);
  if (!text) return std::nullopt;
  std::string_view trimmed = trim_white_space(view(*text));
  if (trimmed.empty() || trimmed.size() > kIdentifierMaxBytes) return std::nullopt;
  if (!std::all_of(trimmed.begin(), trimmed.end(), [](char c) { return c >= 33 && c <= 126; })) return std::nullopt;
  return std::string(trimmed);
}

bool is_username_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
}

bool is_base64_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=';
}

std::optional<std::string> avatar_text(const boost::json::object& object) {
  const auto* text = string_member(object, "avatar");
  if (!text) return std::nullopt;
  std::string_view avatar = view(*text);
  if (avatar.size() < kAvatarMinBytes || avatar.size() > kAvatarMaxBytes) return std::nullopt;
  for (std::string_view prefix : kAvatarPrefixes) {
    if (!avatar.starts_with(prefix)) continue;
    std::string_view data = avatar.substr(prefix.size());
    if (data.empty() || !std::all_of(data.begin(), data.end(), is_base64_char)) return std::nullopt;
    return std::string(avatar);
  }
  return std::nullopt;
}

// A counter: a non-negative JSON integer not above 10^13.
std::optional<std::uint64_t> counter(const boost::json::object& object, std::string_view key) {
  const json::Json* value = object.if_contains(key);
  if (!value) return std::nullopt;
  if (value->is_uint64() && value->get_uint64() <= kCounterMax) return value->get_uint64();
  if (value->is_int64() && value->get_int64() >= 0 && static_cast<std::uint64_t>(value->get_int64()) <= kCounterMax) {
    return static_cast<std::uint64_t>(value->get_int64());
  }
  return std::nullopt;
}

std::optional<TiktokStats> stats_of(const boost::json::object& object) {
  const json::Json* value = object.if_contains("stats");
  const auto* stats = value ? value->if_object() : nullptr;
  if (!stats) return std::nullopt;
  TiktokStats out{counter(*stats, "followers"), counter(*stats, "following"), counter(*stats, "likes"),
                  counter(*stats, "videos")};
  if (!out.followers && !out.following && !out.likes && !out.videos) return std::nullopt;
  return out;
}

bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

std::string error_text(const std::error_code& error) { return files::cause_text(error); }

}  // namespace

json::Status from_json_value(json::MapTag, const json::Json& value, TiktokAccount& out) {
  const auto* object = value.if_object();
  if (!object) return std::unexpected(json::kind_mismatch("un objet", value));
  if (!object->contains("open_id")) return std::unexpected(json::MapError{"clé manquante", "open_id"});
  TiktokAccount account;
  json::Status status = json::read_member(*object, "open_id", account.open_id);
  if (status) status = json::read_member(*object, "union_id", account.union_id);
  if (status) status = json::read_member(*object, "display_name", account.display_name);
  if (status) status = json::read_member(*object, "username", account.username);
  if (status) status = json::read_member(*object, "avatar", account.avatar);
  if (status) status = json::read_member(*object, "stats", account.stats);
  if (status) status = json::read_member(*object, "linked_at_ms", account.linked_at_ms);
  if (!status) return status;
  out = std::move(account);
  return {};
}

json::Status from_json_value(json::MapTag, const json::Json& value, AccountFile& out) {
  const auto* object = value.if_object();
  if (!object) return std::unexpected(json::kind_mismatch("un objet", value));
  AccountFile file;
  // The version only labels the file; whatever it holds, the account is read the same way.
  const json::Json* version = object->if_contains("version");
  file.version = version && version->is_uint64() ? version->get_uint64()
                 : version && version->is_int64() && version->get_int64() >= 0
                     ? static_cast<std::uint64_t>(version->get_int64())
                     : 0;
  if (auto status = json::read_member(*object, "account", file.account); !status) return status;
  out = std::move(file);
  return {};
}

std::optional<TiktokAccount> account_from_json(const json::Json& value, std::uint64_t linked_at_ms) {
  const auto* object = value.if_object();
  if (!object) return std::nullopt;
  TiktokAccount account;
  auto open_id = identifier_text(*object, "open_id");
  if (!open_id) return std::nullopt;
  account.open_id = std::move(*open_id);
  if (const auto* name = string_member(*object, "display_name")) {
    std::string clean(trim_white_space(sanitize_text(view(*name), kDisplayNameMaxChars)));
    if (!clean.empty()) account.display_name = std::move(clean);
  }
  if (const auto* user = string_member(*object, "username")) {
    std::string_view trimmed = trim_white_space(view(*user));
    if (!trimmed.empty() && trimmed.size() <= kUsernameMaxBytes &&
        std::all_of(trimmed.begin(), trimmed.end(), is_username_char)) {
      account.username = std::string(trimmed);
    }
  }
  account.avatar = avatar_text(*object);
  account.union_id = identifier_text(*object, "union_id");
  account.stats = stats_of(*object);
  account.linked_at_ms = linked_at_ms;
  return account;
}

bool is_login_page_address(std::string_view base, std::string_view address) {
  if (address.size() != base.size() + kLoginPage.size() + kChallengeDigits) return false;
  if (!address.starts_with(base)) return false;
  if (address.substr(base.size(), kLoginPage.size()) != kLoginPage) return false;
  std::string_view digits = address.substr(base.size() + kLoginPage.size());
  return std::all_of(digits.begin(), digits.end(), is_lower_hex);
}

BrowserLoginPageOpener::BrowserLoginPageOpener(std::string base, platform::BrowserLauncher launcher)
    : base_(std::move(base)), launcher_(std::move(launcher)) {}

std::expected<void, std::string> BrowserLoginPageOpener::open_login_page(std::string_view address) {
  if (!is_login_page_address(base_, address)) return std::unexpected(std::string("adresse de connexion refusée"));
  if (launcher_) return platform::open_in_browser(address, launcher_);
  return platform::open_in_browser(address);
}

TiktokAccountStore::TiktokAccountStore(fs::path path, AccountStoreParts parts, std::optional<TiktokAccount> account)
    : path_(std::move(path)), parts_(std::move(parts)), account_(std::move(account)) {
  if (!parts_.link_client) parts_.link_client = std::make_shared<UnavailableLinkClient>();
}

std::uint64_t TiktokAccountStore::now_ms() const {
  if (parts_.clock) return parts_.clock->now_ms();
  return SystemClock().now_ms();
}

std::chrono::steady_clock::time_point TiktokAccountStore::monotonic_now() const {
  return parts_.monotonic_now ? parts_.monotonic_now() : std::chrono::steady_clock::now();
}

std::optional<TiktokAccount> TiktokAccountStore::account() const {
  std::lock_guard lock(account_mutex_);
  return account_;
}

std::expected<void, std::string> TiktokAccountStore::save_account(const TiktokAccount& account) {
  // The file is written without the lock; only the replacement in memory takes it.
  std::string text = json::to_pretty_json(AccountFile{1, account});
  if (auto saved = jsonfile::save_json_file(path_, text); !saved) {
    return std::unexpected(fmt::format("Compte TikTok non enregistré : {}", error_text(saved.error())));
  }
  std::lock_guard lock(account_mutex_);
  account_ = account;
  return {};
}

void TiktokAccountStore::forget_account() {
  std::lock_guard lock(account_mutex_);
  account_.reset();
}

std::expected<void, std::string> TiktokAccountStore::remove_account_files() const {
  std::vector<fs::path> doomed = {path_, jsonfile::json_backup_path(path_)};
  // The copies that loading set aside hold the account too.
  const std::string set_aside_prefix = path_.filename().string() + ".bak-";
  std::vector<fs::path> set_aside;
  std::error_code error;
  for (fs::directory_iterator it(path_.parent_path(), error), end; !error && it != end; it.increment(error)) {
    if (it->path().filename().string().starts_with(set_aside_prefix)) set_aside.push_back(it->path());
  }
  std::sort(set_aside.begin(), set_aside.end());
  doomed.insert(doomed.end(), set_aside.begin(), set_aside.end());

  for (const fs::path& file : doomed) {
    std::error_code removal;
    fs::remove(file, removal);
    if (removal && removal != std::errc::no_such_file_or_directory) return std::unexpected(error_text(removal));
  }
  return {};
}

void TiktokAccountStore::set_pending_login(std::string key) {
  std::lock_guard lock(login_mutex_);
  pending_ = PendingLogin{std::move(key), monotonic_now()};
}

bool TiktokAccountStore::is_pending_login(std::string_view key) const {
  std::lock_guard lock(login_mutex_);
  return pending_ && pending_->key == key;
}

bool TiktokAccountStore::take_pending_login(std::string_view key) {
  std::lock_guard lock(login_mutex_);
  if (!pending_ || pending_->key != key) return false;
  pending_.reset();
  return true;
}

void TiktokAccountStore::clear_pending_login() {
  std::lock_guard lock(login_mutex_);
  pending_.reset();
}

PollStart TiktokAccountStore::begin_poll(std::chrono::steady_clock::duration max_age) {
  std::lock_guard lock(login_mutex_);
  if (!pending_) return {};
  if (monotonic_now() - pending_->started >= max_age) {
    pending_.reset();
    return {PollStart::Kind::expired, {}};
  }
  return {PollStart::Kind::pending, pending_->key};
}

AccountStoreLoad load_account_store(const fs::path& data_folder, AccountStoreParts parts) {
  fs::path path = data_folder / kAccountFileName;
  auto loaded = jsonfile::load_json_store<AccountFile>(path, {.reject_duplicate_keys = true});
  std::optional<TiktokAccount> account;
  if (loaded.value && loaded.value->account) {
    // A stored account passes the same rules as a new one; one that fails them is dropped quietly.
    boost::json::object fields = json::to_json(*loaded.value->account).as_object();
    fields.erase("linked_at_ms");
    account = account_from_json(fields, loaded.value->account->linked_at_ms);
  }
  AccountStoreLoad out;
  out.store = std::make_shared<TiktokAccountStore>(std::move(path), std::move(parts), account);
  out.notice = std::move(loaded.notice);
  // An account taken back from the backup is written back at once: the damaged file was set
  // aside, and without a file the next start would have no account.
  if (loaded.from_backup && account) {
    if (auto saved = out.store->save_account(*account); !saved) {
      logging::logger<"trovalen_app::tiktok_account">().warn("{}", saved.error());
    }
  }
  return out;
}

}  // namespace trovalen
