// The local link names: public host names that lead to 127.0.0.1, so that overlay addresses
// name the server as a browser source expects; the check that finds the first one that works on
// this PC (remembered in "overlay-link.json"), and the choice it leaves for the whole process.
#pragma once

#include "async/cancellation_token.h"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::overlay {

// The three names in order, a preferred one among them moved to the front.
[[nodiscard]] std::vector<std::string> local_link_hosts(std::optional<std::string_view> preferred);

// The addresses a name resolves to (text form), or nothing when the look-up failed or timed out.
using ResolveName = std::function<boost::asio::awaitable<std::optional<std::vector<std::string>>>(std::string name,
                                                                                                  std::uint16_t port)>;

// The system resolver with a time limit of `limit` per look-up.
[[nodiscard]] ResolveName system_resolver(std::chrono::milliseconds limit = std::chrono::milliseconds(2000));

// Not empty, and every address 127.x.x.x or exactly ::1.
[[nodiscard]] bool all_loopback(const std::vector<std::string>& addresses);

// The process-wide choice of the link name. Thread-safe.
class LinkHostChoice {
 public:
  struct State {
    bool decided = false;
    std::optional<std::string> name;  // decided: the name, or none when no name qualified
  };
  [[nodiscard]] State get() const;
  void set(std::optional<std::string> name);

 private:
  mutable std::shared_mutex mutex_;
  State state_;
};

// Runs the check: reads the preference, probes the names in order, records the choice, writes
// the preference when a new name was chosen. Returns the chosen name. Once `stop` (the program's
// token) is cancelled, a failed probe ends the check with nothing recorded: the stop gives the
// look-ups up, which says nothing about the names.
boost::asio::awaitable<std::optional<std::string>> choose_link_host(
    LinkHostChoice& choice, std::optional<std::filesystem::path> pref_path, const ResolveName& resolve,
    std::optional<async::CancellationToken> stop = std::nullopt);

}  // namespace trovalen::overlay
