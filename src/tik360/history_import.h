// The import of TIK360's whole gift history into the gift boards (`gift_boards_tik360_history`):
// not during a live and one at a time; the widget channel opened, the gifts TIK360 knows found by
// asking about every gift id up to a bound, then their days read with the gifts the application
// already knows, and the days saved as the TIK360 day history. Until that save nothing changes.
#pragma once

#include "async/cancellation_token.h"
#include "base/locked.h"
#include "giftboards/tik360_tallies.h"
#include "tik360/history_reading.h"
#include "tik360/widget_channel.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace trovalen {
class DayClock;
class ZezaStatusSlot;
}  // namespace trovalen
namespace trovalen::commands {
class CommandTable;
}
namespace trovalen::giftboards {
class GiftBoardsState;
}

namespace trovalen::tik360 {

struct HistoryImportDeps {
  std::shared_ptr<giftboards::GiftBoardsState> boards;
  std::function<std::vector<std::uint64_t>()> catalogue_gift_ids;  // the gift catalogue's ids; empty: none
  std::shared_ptr<const ZezaStatusSlot> zeza_status;               // null: never live
  std::shared_ptr<const DayClock> dates;                           // today and its zone
  // Opens the widget channel (the system's: 127.0.0.1:8082, its listener a TIK360).
  std::function<boost::asio::awaitable<std::expected<std::unique_ptr<WidgetSource>, std::string>>()> connect;
  std::uint64_t probed_gift_ids = 3'000'000;  // every id from 1 to this one is asked about
  std::uint64_t probe_report_every = 20'000;
  std::size_t probes_at_once = 64;
  // Whether an import runs, for the whole program.
  std::shared_ptr<Locked<bool>> running = std::make_shared<Locked<bool>>(false);
  async::CancellationToken token;  // the program's end: the import stops and changes nothing
};

inline constexpr std::string_view kHistoryDuringLive =
    "Pas pendant un live : importe ton historique TIK360 après le live.";
inline constexpr std::string_view kHistoryBusy = "Un import TIK360 est déjà en cours.";
inline constexpr std::string_view kHistoryNothing = "TIK360 ne connaît aucun cadeau reçu : rien à importer.";
inline constexpr std::string_view kDiscoveryStep = "Recherche de tes cadeaux dans TIK360…";

// The import; `blocking` runs the save. The report, or the French error.
[[nodiscard]] boost::asio::awaitable<std::expected<giftboards::Tik360HistoryReport, std::string>>
import_tik360_gift_history(const HistoryImportDeps& deps, HistoryReporter report,
                           boost::asio::any_io_executor blocking);

[[nodiscard]] boost::json::value tik360_history_report_json(const giftboards::Tik360HistoryReport& report);

// The widget channel of this computer, as the import opens it.
[[nodiscard]] std::function<boost::asio::awaitable<std::expected<std::unique_ptr<WidgetSource>, std::string>>()>
system_widget_connector(boost::asio::any_io_executor executor, boost::asio::any_io_executor pool);

void register_gift_history_command(commands::CommandTable& table, std::shared_ptr<const HistoryImportDeps> deps);

}  // namespace trovalen::tik360
