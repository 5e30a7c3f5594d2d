#include "overlay/status.h"

#include "base/logging.h"
#include "base/ui_events.h"
#include "overlay/deployment.h"
#include "overlay/instance_stream.h"
#include "overlay/link_code.h"
#include "overlay/link_names.h"
#include "overlay/server.h"
#include "platform/hosts_file.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/json/object.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>

namespace trovalen::overlay {

namespace asio = boost::asio;

namespace {

constexpr auto status_log = logging::logger<"trovalen_app::overlay::server">;

}  // namespace

boost::json::value status_to_json(const OverlayServerStatus& status) {
  boost::json::object object;
  object["addr"] = status.addr;
  object["port"] = status.port;
  object["base_url"] = status.base_url;
  object["link_base_url"] = status.link_base_url;
  object["link_blocked"] = status.link_blocked;
  object["link_pending"] = status.link_pending;
  // Whether this system can repair blocked links (pages offer the repair only then).
  object["link_repair"] = platform::can_add_hosts_entry();
  object["hosted_base_url"] = status.hosted_base_url;
  if (status.error) {
    object["error"] = *status.error;
  } else {
    object["error"] = nullptr;
  }
  // Another program holds the port and the server tries again until it is free: the pages say
  // that it comes back by itself, not that it stopped.
  object["port_held"] = status.state == ServerState::port_held;
  // Why it stopped for good, for the pages' words of what the streamer can do.
  if (status.stop_cause == StopCause::none) {
    object["stop_cause"] = nullptr;
  } else {
    object["stop_cause"] = stop_cause_key(status.stop_cause);
  }
  return object;
}

std::uint16_t overlay_port_from(std::optional<std::string_view> value) {
  if (!value) return kDefaultOverlayPort;
  std::string_view digits = *value;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  auto port = parse_decimal(digits, 65535);
  if (!port || *port == 0) return kDefaultOverlayPort;
  return static_cast<std::uint16_t>(*port);
}

std::uint16_t overlay_port() {
  const char* value = std::getenv("TROVALEN_OVERLAY_PORT");
  if (!value) return overlay_port_from(std::nullopt);
  return overlay_port_from(std::string_view(value));
}

namespace {

void apply_link_choice(OverlayServerStatus& status, const LinkHostChoice& choice) {
  auto state = choice.get();
  status.link_pending = !state.decided;
  if (state.decided && state.name) {
    status.link_base_url = fmt::format("http://{}:{}", *state.name, status.port);
    status.link_blocked = false;
  } else if (state.decided) {
    status.link_base_url = status.base_url;
    status.link_blocked = true;
  } else {
    // No name until a check chose one: the first name may yet be dropped for 127.0.0.1.
    status.link_base_url.clear();
    status.link_blocked = false;
  }
}

}  // namespace

OverlayServerStatus initial_overlay_status(std::uint16_t port, const LinkHostChoice& choice,
                                           std::string_view hosted_base_url) {
  OverlayServerStatus status;
  status.addr = fmt::format("127.0.0.1:{}", port);
  status.port = port;
  status.base_url = fmt::format("http://{}", status.addr);
  status.hosted_base_url = std::string(hosted_base_url);
  while (status.hosted_base_url.ends_with('/')) status.hosted_base_url.pop_back();
  apply_link_choice(status, choice);
  return status;
}

std::string with_link_code(std::string_view base, std::string_view code) {
  if (auto cut = base.find("/k/"); cut != std::string_view::npos) base = base.substr(0, cut);
  while (base.ends_with('/')) base.remove_suffix(1);
  if (base.empty()) return {};
  return fmt::format("{}/k/{}", base, code);
}

OverlayServerStatus overlay_status_view(OverlayStatusSlot& status, const LinkHostChoice& choice, LinkCode& code) {
  return status.with([&](OverlayServerStatus& stored) {
    OverlayServerStatus view = stored;
    apply_link_choice(view, choice);
    std::string current = code.load();
    view.base_url = with_link_code(view.base_url, current);
    view.link_base_url = with_link_code(view.link_base_url, current);
    return view;
  });
}

std::string overlay_stop_message(std::string_view addr, std::uint16_t port, std::string_view error,
                                 bool address_in_use) {
  // A held port is said the way a stop for good is (the server, its address, why), then what the
  // streamer can do: another port gives other links, which must be copied again.
  if (address_in_use) {
    const int example = port == kDefaultOverlayPort + 1 ? kDefaultOverlayPort + 2 : kDefaultOverlayPort + 1;
    return fmt::format(
        "Serveur d'overlays {} en attente : un autre programme occupe ce port. Ferme-le, ou lance Trovalen ZEZA "
        "avec un autre port (variable d'environnement TROVALEN_OVERLAY_PORT, par exemple {}), puis recopie tes "
        "liens d'overlay.",
        addr, example);
  }
  return fmt::format("Serveur d'overlays {} arrêté : {}", addr, error);
}

std::string socket_failure_text(const BindError& error) {
  switch (error.kind) {
    case SocketFailure::address_in_use: return "port déjà utilisé par un autre programme";
    case SocketFailure::access_denied:
#ifdef _WIN32
      return "Windows réserve ce port ou l'interdit à Trovalen ZEZA";
#else
      return "Linux interdit ce port à Trovalen ZEZA";
#endif
    case SocketFailure::address_unavailable: return "l'adresse 127.0.0.1 n'existe pas sur ce PC";
    case SocketFailure::no_descriptors: return "trop de fichiers et de connexions ouverts sur le PC";
    case SocketFailure::no_memory: return "le système manque de mémoire pour le réseau";
    case SocketFailure::network_down: return "le réseau du PC est coupé";
    case SocketFailure::other: break;
  }
  if (error.code == 0) return "erreur inconnue du système";
  return fmt::format("erreur du système n° {}", error.code);
}

StopCause stop_cause_of(const BindError& error) {
  switch (error.kind) {
    case SocketFailure::access_denied: return StopCause::port_refused;
    case SocketFailure::address_unavailable: return StopCause::address_missing;
    default: return StopCause::failed;
  }
}

std::string_view stop_cause_key(StopCause cause) {
  switch (cause) {
    case StopCause::port_refused: return "port_refused";
    case StopCause::address_missing: return "address_missing";
    case StopCause::failed: return "failed";
    case StopCause::none: break;
  }
  return "";
}

std::string overlay_stop_advice(StopCause cause) {
  switch (cause) {
    case StopCause::port_refused:
      return "Relancer sur ce port n'y change rien : lance Trovalen ZEZA avec un autre port (variable "
             "d'environnement TROVALEN_OVERLAY_PORT, par exemple 17911), puis recopie tes liens d'overlay.";
    case StopCause::address_missing:
      return "Relancer n'y change rien tant que 127.0.0.1 manque : réactive l'interface réseau locale (loopback) "
             "du PC, puis relance Trovalen ZEZA.";
    case StopCause::failed:
    case StopCause::none: break;
  }
  return "Relance Trovalen ZEZA pour le retrouver.";
}

void emit_overlay_status(UiEvents* ui, const OverlayServerStatus& status) {
  if (!ui) return;
  (void)ui->emit("overlay_status", status_to_json(status));
}

void OverlayStatusSlot::on_change(ChangeListener listener) {
  listeners_.with([&](std::vector<ChangeListener>& all) { all.push_back(std::move(listener)); });
}

OverlayServerStatus OverlayStatusSlot::change(const std::function<void(OverlayServerStatus&)>& change) {
  OverlayServerStatus after = with([&](OverlayServerStatus& stored) {
    change(stored);
    return stored;
  });
  for (const ChangeListener& listener : listeners_.snapshot()) listener(after);
  return after;
}

bool OverlayStatusSlot::serving() const {
  return with([](const OverlayServerStatus& s) { return s.state == ServerState::serving; });
}

void OverlayStatusSlot::on_link_code_renewed(std::function<void()> listener) {
  renewal_listeners_.with([&](std::vector<std::function<void()>>& all) { all.push_back(std::move(listener)); });
}

void OverlayStatusSlot::link_code_renewed() {
  for (const auto& listener : renewal_listeners_.snapshot()) listener();
}

void record_server_failure(std::string_view addr, std::uint16_t port, const BindError& error,
                           OverlayStatusSlot& status) {
  status_log().error("serveur d'overlays sur {} arrêté : {}", addr, error.text);
  status.change([&](OverlayServerStatus& stored) {
    stored.state = ServerState::stopped;
    stored.stop_cause = stop_cause_of(error);
    stored.error = overlay_stop_message(addr, port, socket_failure_text(error), false);
  });
}

std::expected<Listener, BindError> bind_overlay_port(asio::any_io_executor executor, std::uint16_t port,
                                                     OverlayStatusSlot& status,
                                                     const std::function<void(std::uint16_t)>& on_bound) {
  const std::string addr = fmt::format("127.0.0.1:{}", port);
  auto bound = Listener::bind(std::move(executor), "127.0.0.1", port);
  const ServerState before = status.with([](const OverlayServerStatus& s) { return s.state; });
  if (bound) {
    if (before == ServerState::port_held) {
      status_log().info("port des overlays {} libéré : overlays servis sur {}", port, addr);
    }
    // Told first: the shell lets its windows load the pages of that port only.
    if (on_bound) on_bound(bound->port());
    status.change([](OverlayServerStatus& stored) {
      stored.state = ServerState::serving;
      stored.error.reset();
    });
    return bound;
  }
  const BindError& error = bound.error();
  if (!error.address_in_use) {
    record_server_failure(addr, port, error, status);
  } else if (before != ServerState::port_held) {
    // Once per holding: the attempts that follow change nothing and say nothing.
    status_log().warn("port des overlays {} occupé : overlays non servis, nouvel essai jusqu'à ce qu'il se libère",
                      port);
    status.change([&](OverlayServerStatus& stored) {
      stored.state = ServerState::port_held;
      stored.error = overlay_stop_message(addr, port, error.text, true);
    });
  }
  return bound;
}

asio::awaitable<void> overlay_server_task(std::uint16_t port, PageContext context,
                                          std::shared_ptr<OverlayStatusSlot> status, async::CancellationToken token,
                                          ServerTaskTimings timings, std::function<void(std::uint16_t)> on_bound,
                                          std::optional<std::expected<Listener, BindError>> first) {
  auto executor = co_await asio::this_coro::executor;
  // Both listeners share the instance feeds, so a page's engine runs once whichever it came by.
  if (!context.feeds) context.feeds = std::make_shared<InstanceFeeds>(token);
  // ... and one cap on their connections.
  if (!context.connections) context.connections = std::make_shared<ConnectionTable>();
  std::string addr = fmt::format("127.0.0.1:{}", port);
  std::expected<Listener, BindError> attempt =
      first ? std::move(*first) : bind_overlay_port(executor, port, *status, on_bound);
  // However long the port is held: the program runs for hours, and the streamer who closes the
  // other program expects the overlays back without a restart.
  std::chrono::milliseconds wait = timings.first_retry;
  int attempts = 1;
  while (!attempt && attempt.error().address_in_use) {
    if (timings.attempted_for_testing) timings.attempted_for_testing(attempts);
    ++attempts;
    if (!co_await async::sleep_for(token, wait)) {
      // The application's normal stop, the port still held: nothing failed on this side.
      status_log().info(
          "serveur d'overlays sur {} arrêté avec l'application : son port était encore occupé par un "
          "autre programme",
          addr);
      status->change([&](OverlayServerStatus& stored) {
        stored.state = ServerState::stopped;
        stored.error = overlay_stop_message(addr, port, attempt.error().text, true);
      });
      co_return;
    }
    wait = std::min(wait * 2, std::max(timings.longest_retry, timings.first_retry));
    attempt = bind_overlay_port(executor, port, *status, on_bound);
  }
  // Any other failure was final, and reported.
  if (!attempt) co_return;
  Listener& listener = *attempt;
  auto local = listener.local_address();
  if (!local) {
    record_server_failure(addr, port, local.error(), *status);
    co_return;
  }
  std::uint16_t bound_port = listener.port();
  if (*local == "127.0.0.1") {
    auto v6 = Listener::bind(executor, "::1", bound_port);
    if (!v6) {
      status_log().info("serveur d'overlays : pas d'écoute sur [::1]:{} ({})", bound_port, v6.error().text);
    } else {
      auto serve_v6 = [listener = std::move(*v6), context, token]() mutable -> asio::awaitable<void> {
        auto error = co_await listener.serve(context, token);
        if (error) status_log().warn("serveur d'overlays [::1] : {}", error->text);
      };
      asio::co_spawn(executor, std::move(serve_v6), asio::detached);
    }
  }
  auto error = co_await listener.serve(std::move(context), token);
  if (error) record_server_failure(addr, port, *error, *status);
}

}  // namespace trovalen::overlay
