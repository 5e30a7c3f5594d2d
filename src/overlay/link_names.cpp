#include "overlay/link_names.h"

#include "async/deadline.h"
#include "base/json.h"
#include "base/jsonfile.h"
#include "base/logging.h"
#include "net/name_resolver.h"
#include "overlay/deployment.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/json/object.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <mutex>

namespace trovalen::overlay {

namespace asio = boost::asio;

namespace {

constexpr auto link_names_log = logging::logger<"trovalen_app::overlay::mod">;

// The remembered name; `from_backup` tells that it came from the ".bak" (the file was set aside).
std::optional<std::string> read_preference(const std::filesystem::path& path, bool& from_backup) {
  auto loaded = jsonfile::load_json_value(path, {.reject_duplicate_keys = true});
  from_backup = loaded.from_backup;
  if (!loaded.value || !loaded.value->is_object()) return std::nullopt;
  const auto* host = loaded.value->as_object().if_contains("host");
  if (!host || !host->is_string()) return std::nullopt;
  return std::string(host->as_string());
}

asio::awaitable<std::optional<std::vector<std::string>>> resolve_with_system(std::string name, std::uint16_t port) {
  net::NameResolver resolver(co_await asio::this_coro::executor);
  auto [ec, results] = co_await resolver.async_resolve(name, std::to_string(port), asio::as_tuple(asio::use_awaitable));
  if (ec) co_return std::nullopt;
  std::vector<std::string> out;
  for (const auto& entry : results) out.push_back(entry.endpoint().address().to_string());
  co_return out;
}

}  // namespace

std::vector<std::string> local_link_hosts(std::optional<std::string_view> preferred) {
  std::vector<std::string> names(kLinkHosts.begin(), kLinkHosts.end());
  if (preferred) {
    auto it = std::find(names.begin() + 1, names.end(), *preferred);
    if (it != names.end()) std::rotate(names.begin(), it, it + 1);
  }
  return names;
}

ResolveName system_resolver(std::chrono::milliseconds limit) {
  return [limit](std::string name, std::uint16_t port) -> asio::awaitable<std::optional<std::vector<std::string>>> {
    // The time limit gives the wait up; the look-up itself ends on its own thread.
    auto found = co_await async::with_deadline(resolve_with_system(std::move(name), port), limit);
    if (!found) co_return std::nullopt;
    co_return std::move(*found);
  };
}

bool all_loopback(const std::vector<std::string>& addresses) {
  if (addresses.empty()) return false;
  return std::all_of(addresses.begin(), addresses.end(), [](const std::string& text) {
    boost::system::error_code ec;
    auto address = asio::ip::make_address(text, ec);
    if (ec) return false;
    if (address.is_v4()) return address.to_v4().to_bytes()[0] == 127;
    return address.to_v6() == asio::ip::address_v6::loopback();
  });
}

LinkHostChoice::State LinkHostChoice::get() const {
  std::shared_lock lock(mutex_);
  return state_;
}

void LinkHostChoice::set(std::optional<std::string> name) {
  std::unique_lock lock(mutex_);
  state_.decided = true;
  state_.name = std::move(name);
}

asio::awaitable<std::optional<std::string>> choose_link_host(LinkHostChoice& choice,
                                                             std::optional<std::filesystem::path> pref_path,
                                                             const ResolveName& resolve,
                                                             std::optional<async::CancellationToken> stop) {
  std::optional<std::string> preferred;
  bool from_backup = false;
  if (pref_path) preferred = read_preference(*pref_path, from_backup);
  std::optional<std::string> chosen;
  for (const auto& name : local_link_hosts(preferred)) {
    auto addresses = co_await resolve(name, 80);
    if (addresses && all_loopback(*addresses)) {
      chosen = name;
      break;
    }
    // The program's stop gave the look-up up: that is no answer about the names.
    if (stop && stop->is_cancelled()) co_return std::nullopt;
  }
  choice.set(chosen);
  if (!chosen) {
    link_names_log().warn("aucun nom local public ne mène à 127.0.0.1 : liens d'overlay en 127.0.0.1");
  } else if (pref_path && (chosen != preferred || from_backup)) {
    // A new choice, or the remembered one taken back from the backup, which has no file any more.
    boost::json::object object;
    object["host"] = *chosen;
    if (auto saved = jsonfile::save_json_file(*pref_path, json::to_pretty(object)); !saved) {
      link_names_log().warn("nom des liens d'overlay non enregistré : {}", saved.error().message());
    }
  }
  co_return chosen;
}

}  // namespace trovalen::overlay
