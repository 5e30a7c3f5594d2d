// The linked TikTok account: its record and the rules that make one from the account-link
// service's answer, its file "tiktok-account.json", the store shared by the account commands
// (the account and the login in progress), and the guard that opens the service's login page.
#pragma once

#include "base/json_mapping.h"
#include "platform/browser.h"

#include <boost/describe/class.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen {

class Clock;
class AccountLinkClient;

inline constexpr std::string_view kAccountFileName = "tiktok-account.json";

// The account's public counters; each absent when the service did not give a usable number.
struct TiktokStats {
  std::optional<std::uint64_t> followers;
  std::optional<std::uint64_t> following;
  std::optional<std::uint64_t> likes;
  std::optional<std::uint64_t> videos;

  friend bool operator==(const TiktokStats&, const TiktokStats&) = default;
};
BOOST_DESCRIBE_STRUCT(TiktokStats, (), (followers, following, likes, videos))

// The linked account, as the interface and the file show it (absent fields written as null).
struct TiktokAccount {
  std::string open_id;
  std::optional<std::string> union_id;
  std::optional<std::string> display_name;
  std::optional<std::string> username;  // without a leading "@"
  std::optional<std::string> avatar;    // a data URL of the picture
  std::optional<TiktokStats> stats;
  std::uint64_t linked_at_ms = 0;

  friend bool operator==(const TiktokAccount&, const TiktokAccount&) = default;
};
BOOST_DESCRIBE_STRUCT(TiktokAccount, (), (open_id, union_id, display_name, username, avatar, stats, linked_at_ms))

// Reading a stored account: `open_id` is required (without it the file is unreadable); the other
// keys are optional, unknown keys ignored.
json::Status from_json_value(json::MapTag, const json::Json& value, TiktokAccount& out);

// The file's record.
struct AccountFile {
  std::uint64_t version = 1;
  std::optional<TiktokAccount> account;
};
BOOST_DESCRIBE_STRUCT(AccountFile, (), (version, account))
json::Status from_json_value(json::MapTag, const json::Json& value, AccountFile& out);

// The account described by a JSON object (the service's answer or a stored record), with
// `linked_at_ms` as its link time; nothing when `open_id` is not a usable identifier. Every other
// field that breaks its rule is left out.
[[nodiscard]] std::optional<TiktokAccount> account_from_json(const json::Json& value, std::uint64_t linked_at_ms);

// Opens the service's login page in the browser.
class LoginPageOpener {
 public:
  virtual ~LoginPageOpener() = default;
  // Nothing on success, else a French message.
  [[nodiscard]] virtual std::expected<void, std::string> open_login_page(std::string_view address) = 0;
};

// Whether `address` is exactly `base`, "login?s=" and 64 lower-case hexadecimal digits.
[[nodiscard]] bool is_login_page_address(std::string_view base, std::string_view address);

// The opener of the application: refuses every address but the login page of its base address
// ("adresse de connexion refusée") and hands an accepted one to the system's browser.
class BrowserLoginPageOpener final : public LoginPageOpener {
 public:
  // An empty launcher means the system's.
  explicit BrowserLoginPageOpener(std::string base, platform::BrowserLauncher launcher = {});
  [[nodiscard]] std::expected<void, std::string> open_login_page(std::string_view address) override;

 private:
  std::string base_;
  platform::BrowserLauncher launcher_;
};

// The monotonic time that dates a login in progress.
using MonotonicNow = std::function<std::chrono::steady_clock::time_point()>;

// The login in progress: its secret key (never shown, never put in an address) and its start.
struct PendingLogin {
  std::string key;
  std::chrono::steady_clock::time_point started;
};

// Where a poll starts from: no login, a login too old (now dropped), or the key to ask about.
struct PollStart {
  enum class Kind { idle, expired, pending };
  Kind kind = Kind::idle;
  std::string key;
};

// What the store is built from besides its file.
struct AccountStoreParts {
  std::string service_base;  // the login pages' base address (that of the link client)
  std::shared_ptr<AccountLinkClient> link_client;
  std::shared_ptr<LoginPageOpener> opener;
  std::shared_ptr<const Clock> clock;  // the link time of a new account
  MonotonicNow monotonic_now;          // empty: the steady clock
};

// The account and the login in progress, each behind its own lock; no operation holds both.
class TiktokAccountStore {
 public:
  TiktokAccountStore(std::filesystem::path path, AccountStoreParts parts, std::optional<TiktokAccount> account);

  const std::filesystem::path& path() const { return path_; }
  const std::string& service_base() const { return parts_.service_base; }
  AccountLinkClient& link_client() const { return *parts_.link_client; }
  LoginPageOpener& opener() const { return *parts_.opener; }
  std::uint64_t now_ms() const;

  // A copy of the linked account.
  [[nodiscard]] std::optional<TiktokAccount> account() const;
  // Writes {"version": 1, "account": ...} to the file, then makes the account current; on a
  // failure "Compte TikTok non enregistré : {}" and the account in memory stays as it was.
  [[nodiscard]] std::expected<void, std::string> save_account(const TiktokAccount& account);
  // Forgets the linked account in memory (the files are the caller's).
  void forget_account();
  // Deletes the file, its ".bak" copy and the set-aside "<name>.bak-*" copies, in that order;
  // missing files are skipped, and the first other failure stops with its text.
  [[nodiscard]] std::expected<void, std::string> remove_account_files() const;

  // Starts a login with this key now, replacing any earlier one.
  void set_pending_login(std::string key);
  [[nodiscard]] bool is_pending_login(std::string_view key) const;
  // Removes the pending login when its key is `key`; false (and no change) otherwise.
  bool take_pending_login(std::string_view key);
  void clear_pending_login();
  // Under one lock: nothing pending, a login at least `max_age` old (dropped), or its key.
  [[nodiscard]] PollStart begin_poll(std::chrono::steady_clock::duration max_age);

 private:
  std::chrono::steady_clock::time_point monotonic_now() const;

  std::filesystem::path path_;
  AccountStoreParts parts_;
  mutable std::mutex account_mutex_;
  std::optional<TiktokAccount> account_;
  mutable std::mutex login_mutex_;
  std::optional<PendingLogin> pending_;
};

struct AccountStoreLoad {
  std::shared_ptr<TiktokAccountStore> store;
  std::optional<std::string> notice;  // at most one start-up warning
};

// Loads "tiktok-account.json" from the data folder (missing: no account, silently; unreadable:
// set aside, ".bak" taken back when it parses, with one notice) and keeps only an account that
// passes the account rules. No login is pending.
[[nodiscard]] AccountStoreLoad load_account_store(const std::filesystem::path& data_folder, AccountStoreParts parts);

}  // namespace trovalen
