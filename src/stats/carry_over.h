// Whether the live data of a store carries over when a live connects. Every store that keeps
// data of the current live saves with it its owner (the account name, normalised) and the time
// of its last activity; a live of the same account within 10 minutes of that activity continues
// it, also across a restart of the application. Each store applies the test at most once per
// run (at the first new live); from then on every new live starts it anew.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace trovalen::stats {

// Within this long of the last activity, a live of the same account carries over.
inline constexpr std::uint64_t kCarryOverWindowMs = 600'000;

// Trimmed of white space, every leading "@" removed, lower-cased. May be empty.
std::string normalize_owner_name(std::string_view account);

// The carry-over test: an owner and a last activity are stored, the account normalises to a
// non-empty name equal to the normalised owner, and less than 10 minutes passed since the last
// activity (a last activity in the future counts as no time passed).
bool continues_previous_zeza(const std::optional<std::string>& owner, std::optional<std::uint64_t> last_activity_ms,
                             std::string_view account, std::uint64_t now_ms);

// The begin-live step of an account-bound store, under the store's lock: the first call of the
// run applies the carry-over test (and `extra_condition` must hold as well), later calls never
// carry over; without carry-over `reset` empties the live data; then the owner becomes the
// normalised account, the last activity `now_ms`, and the store is marked changed. Returns
// whether the data carried over.
template <class S>
concept AccountBoundStore = requires(S& s, std::string owner, std::uint64_t ms) {
  s.owner_compared = true;
  s.owner = owner;
  { s.owner } -> std::convertible_to<std::optional<std::string>>;
  s.last_activity_ms = ms;
  { s.last_activity_ms } -> std::convertible_to<std::optional<std::uint64_t>>;
  s.changed = true;
};

template <AccountBoundStore Store, std::invocable Reset>
bool begin_zeza_store(Store& store, std::string_view account, std::uint64_t now_ms, Reset&& reset,
                      bool extra_condition = true) {
  bool carry = false;
  if (!store.owner_compared) {
    store.owner_compared = true;
    carry = extra_condition && continues_previous_zeza(store.owner, store.last_activity_ms, account, now_ms);
  }
  if (!carry) std::forward<Reset>(reset)();
  store.owner = normalize_owner_name(account);
  store.last_activity_ms = now_ms;
  store.changed = true;
  return carry;
}

}  // namespace trovalen::stats
