// The download of a pack's archive into its resumable ".part" file: a Range request from what the
// file holds, every size checked against the manifest, a pause while a live runs (unless the
// streamer allowed the install during it, then a paced download), three attempts at most, and the
// byte progress in the pack's status.
#pragma once

#include "async/cancellation_token.h"
#include "game_packs/installer.h"
#include "game_packs/records.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::game_packs {

// An attempt's failure when no connection to the service can be made.
inline constexpr std::string_view kConnectionFailedText = "connexion impossible (Internet ?)";

// Returns when the ".part" file holds exactly the manifest's size, when the attempts are spent
// (the last failure's French text), or when `install` is cancelled (kCancelledText). The ".part"
// file stays for a later resume unless a failure says otherwise.
[[nodiscard]] boost::asio::awaitable<std::expected<void, std::string>> download_game_pack(
    std::shared_ptr<GamePackInstaller> installer, std::string game, std::filesystem::path part, PackManifest manifest,
    async::CancellationToken install);

// The pacing of a download while a live runs and the install was allowed during it: the bytes
// received during the live, at the pacing rate, counted from the live's first piece (a download
// that ran at full speed before the live began is paced from then on, not from its start).
class LivePacer {
 public:
  // How long to wait after a piece of `bytes` received at `now`; `live` says whether a live runs
  // (without one nothing waits and the count starts again).
  [[nodiscard]] std::chrono::steady_clock::duration after_piece(std::chrono::steady_clock::time_point now,
                                                                std::uint64_t bytes, bool live,
                                                                std::uint64_t bytes_per_second);

 private:
  std::optional<std::chrono::steady_clock::time_point> live_started_;
  std::uint64_t live_bytes_ = 0;
};

// The address of a pack's archive: the manifest's own (a collaborator's, which must be a public
// https address) or the service's "<game>/v<version>/<file>"; nothing when the check refuses it.
[[nodiscard]] std::optional<std::string> archive_address(const GamePackConfig& config, std::string_view game,
                                                         const PackManifest& manifest);

}  // namespace trovalen::game_packs
