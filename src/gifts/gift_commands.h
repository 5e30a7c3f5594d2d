// The gift catalogue's entry points for the pages: the commands get_gifts, refresh_gifts and
// get_gifts_status, and the payloads of the events gifts_updated and gifts_progress.
#pragma once

#include "commands/store_lookups.h"
#include "gifts/catalogue.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen {
class SettingsStore;
class UiEvents;
namespace commands {
class CommandTable;
}
}  // namespace trovalen

namespace trovalen::gifts {

// Every gift as the list shows it (no address, no file path), in display order.
[[nodiscard]] std::vector<commands::GiftListItem> gift_list_snapshot(const GiftCatalogue& catalogue);

// The reply of get_gifts: the snapshot as a JSON array.
[[nodiscard]] boost::json::value gift_list_json(const GiftCatalogue& catalogue);

// The reply of get_gifts_status.
struct GiftsStatus {
  std::uint64_t count = 0;
  std::uint64_t images_cached = 0;  // entries holding a picture
  std::uint64_t images_total = 0;   // entries with a picture or an address to fetch one from
  std::optional<std::int64_t> updated_at_ms;
  bool updating = false;  // a refresh holds the guard
};
[[nodiscard]] GiftsStatus gifts_status(const GiftCatalogue& catalogue);
[[nodiscard]] boost::json::value gifts_status_json(const GiftsStatus& status);

// The user name a refresh fetches for: the argument, else the setting, each trimmed and without
// one leading "@"; nothing when both are empty.
[[nodiscard]] std::optional<std::string> resolve_refresh_user(const std::optional<std::string>& argument,
                                                              const std::optional<std::string>& setting);

// The reply of refresh_gifts.
struct RefreshStart {
  bool started = false;
  std::string message;
};

// Starts a refresh on `executor` when none is running; never waits for the guard.
RefreshStart start_gift_refresh(const std::shared_ptr<GiftCatalogue>& catalogue, std::optional<std::string> user_name,
                                const boost::asio::any_io_executor& executor);

// The payloads of gifts_updated {reason, ok, message, count, partial, new_gifts} and
// gifts_progress {done, total}.
[[nodiscard]] boost::json::value gifts_updated_payload(const GiftsUpdated& update);
[[nodiscard]] boost::json::value gifts_progress_payload(std::uint64_t done, std::uint64_t total);

// Sends the two events to every window; a failure is logged.
void emit_gifts_updated(UiEvents& ui, const GiftsUpdated& update);
void emit_gifts_progress(UiEvents& ui, std::uint64_t done, std::uint64_t total);

// What the gift commands reach: the catalogue (none: they answer that it is unavailable) and the
// settings, whose user name a refresh fetches for when the page gives none.
struct GiftCommandDeps {
  std::shared_ptr<GiftCatalogue> catalogue;
  std::shared_ptr<SettingsStore> settings;
};

// get_gifts, refresh_gifts, get_gifts_status.
void register_gift_commands(commands::CommandTable& table, GiftCommandDeps deps);

}  // namespace trovalen::gifts
