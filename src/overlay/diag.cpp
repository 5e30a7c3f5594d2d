#include "overlay/diag.h"

#include "async/deadline.h"
#include "base/json.h"
#include "base/text.h"
#include "base/version.h"
#include "net/name_resolver.h"
#include "overlay/deployment.h"
#include "overlay/link_code.h"
#include "overlay/router.h"
#include "overlay/streams.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/system/system_error.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace trovalen::overlay {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using SteadyClock = std::chrono::steady_clock;

namespace {

std::uint64_t elapsed_ms(SteadyClock::time_point since) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - since).count());
}

boost::json::value probe_json(const DiagProbe& probe) {
  boost::json::object object;
  object["ok"] = probe.ok;
  object["ms"] = probe.ms;
  object["detail"] = probe.detail;
  return object;
}

struct Address {
  std::string host;  // a name or an IP literal (IPv6 without brackets)
  std::uint16_t port = 0;
  std::string prefix;      // the path part of the base ("/k/<code>"), empty when none
  std::string connect_to;  // the address to connect to when already resolved (the Host stays `host`)
};

// "http://host:port[/path]" as the status writes it; nothing otherwise.
std::optional<Address> parse_base(std::string_view base) {
  if (!base.starts_with("http://")) return std::nullopt;
  base.remove_prefix(7);
  auto slash = base.find('/');
  std::string_view authority = base.substr(0, slash);
  Address out;
  out.prefix = slash == std::string_view::npos ? std::string() : std::string(base.substr(slash));
  std::string_view port;
  if (authority.starts_with('[')) {
    auto close = authority.find(']');
    if (close == std::string_view::npos || close + 1 >= authority.size() || authority[close + 1] != ':') {
      return std::nullopt;
    }
    out.host = std::string(authority.substr(1, close - 1));
    port = authority.substr(close + 2);
  } else {
    auto colon = authority.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    out.host = std::string(authority.substr(0, colon));
    port = authority.substr(colon + 1);
  }
  unsigned value = 0;
  if (port.empty() || port.size() > 5) return std::nullopt;
  for (char c : port) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value == 0 || value > 65535 || out.host.empty()) return std::nullopt;
  out.port = static_cast<std::uint16_t>(value);
  return out;
}

std::string host_header(const Address& address) {
  if (address.host.find(':') != std::string::npos) return fmt::format("[{}]:{}", address.host, address.port);
  return fmt::format("{}:{}", address.host, address.port);
}

struct Fetched {
  int status = 0;
  std::string body;
  bool ended = false;  // the body ended (connection closed or length reached)
};

// A step that the probe's deadline cancelled throws, so that the deadline reports the time-out
// in its own words instead of the step's "Operation canceled".
void throw_if_cancelled(const boost::system::error_code& error) {
  if (error == asio::error::operation_aborted) throw boost::system::system_error(error);
}

// A failed step of a probe in French, as the check lines and the report show it (the system's own
// words are English).
std::string connection_failure_text(const boost::system::error_code& error) {
  namespace errc = boost::system::errc;
  if (error == asio::error::connection_refused) return "connexion refusée : rien n'écoute sur ce port";
  if (error == asio::error::host_not_found || error == asio::error::host_not_found_try_again) {
    return "nom introuvable";
  }
  if (error == asio::error::timed_out) return "délai dépassé";
  if (error == asio::error::connection_reset || error == asio::error::connection_aborted) return "connexion coupée";
  if (error == asio::error::eof) return "connexion fermée par le serveur";
  if (error == asio::error::network_unreachable || error == asio::error::host_unreachable) {
    return "réseau injoignable";
  }
  if (error == asio::error::access_denied || error == errc::permission_denied ||
      error == errc::operation_not_permitted) {
    return "connexion interdite par le système";
  }
  return fmt::format("erreur du système n° {}", error.value());
}

// The text of a failed step (one that the deadline cancelled throws instead).
std::string failure_text(const boost::system::error_code& error) {
  throw_if_cancelled(error);
  return connection_failure_text(error);
}

// What a reader decides after each piece of the body: go on, or stop here.
using BodyWatch = std::function<bool(const std::string& body)>;

// One plain GET, as a browser source makes it: connect, send, read the head and then the body
// piece by piece until it ends or `watch` says stop. The error text on failure.
asio::awaitable<std::expected<Fetched, std::string>> fetch(Address address, std::string target,
                                                           std::chrono::milliseconds connect_limit, BodyWatch watch) {
  auto executor = co_await asio::this_coro::executor;
  net::NameResolver resolver(executor);
  // A name already resolved (a link name) is reached at the address it gave; the Host stays the name.
  const std::string& where = address.connect_to.empty() ? address.host : address.connect_to;
  auto [resolve_error, endpoints] =
      co_await resolver.async_resolve(where, std::to_string(address.port), asio::as_tuple(asio::use_awaitable));
  if (resolve_error) co_return std::unexpected(failure_text(resolve_error));
  tcp::socket socket(executor);
  auto connect = [&]() -> asio::awaitable<boost::system::error_code> {
    auto [ec, endpoint] = co_await asio::async_connect(socket, endpoints, asio::as_tuple(asio::use_awaitable));
    throw_if_cancelled(ec);
    co_return ec;
  };
  auto connected = co_await async::with_deadline(connect(), connect_limit);
  if (!connected) co_return std::unexpected(std::string("délai de connexion dépassé"));
  if (*connected) co_return std::unexpected(connection_failure_text(*connected));
  std::string request =
      fmt::format("GET {} HTTP/1.1\r\nHost: {}\r\nUser-Agent: Trovalen-ZEZA/{}\r\nConnection: close\r\n\r\n", target,
                  host_header(address), kAppVersion);
  auto [write_error, written] =
      co_await asio::async_write(socket, asio::buffer(request), asio::as_tuple(asio::use_awaitable));
  if (write_error) co_return std::unexpected(failure_text(write_error));

  std::string head;
  Fetched fetched;
  std::optional<std::size_t> length;
  std::array<char, 4096> piece{};
  bool in_body = false;
  for (;;) {
    auto [read_error, got] = co_await socket.async_read_some(asio::buffer(piece), asio::as_tuple(asio::use_awaitable));
    if (got > 0) {
      if (!in_body) {
        head.append(piece.data(), got);
        auto end = head.find("\r\n\r\n");
        if (end != std::string::npos) {
          in_body = true;
          fetched.body = head.substr(end + 4);
          head.resize(end);
          // "HTTP/1.1 200 OK"
          auto space = head.find(' ');
          if (space == std::string::npos || head.size() < space + 4)
            co_return std::unexpected(std::string("réponse illisible"));
          fetched.status = std::atoi(head.substr(space + 1, 3).c_str());
          std::string lower = ascii_lower(head);
          if (auto at = lower.find("\r\ncontent-length:"); at != std::string::npos) {
            length = static_cast<std::size_t>(std::strtoull(lower.c_str() + at + 17, nullptr, 10));
          }
          if (fetched.status < 200 || fetched.status > 299) co_return fetched;
        }
      } else {
        fetched.body.append(piece.data(), got);
      }
      if (in_body) {
        if (length && fetched.body.size() >= *length) {
          fetched.body.resize(*length);
          fetched.ended = true;
          co_return fetched;
        }
        if (watch && watch(fetched.body)) co_return fetched;
      }
    }
    if (read_error) {
      if (read_error == asio::error::eof && in_body) {
        fetched.ended = true;
        co_return fetched;
      }
      co_return std::unexpected(failure_text(read_error));
    }
  }
}

std::string cut_detail(std::string_view text, LinkCode* code) {
  std::string redacted = code ? code->redact(text) : std::string(text);
  return std::string(first_chars(redacted, 160));
}

// One GET under the request deadline: the answer with a 2xx status, or the failed probe.
asio::awaitable<std::expected<Fetched, DiagProbe>> get_2xx(const Address& base, std::string target,
                                                           const DiagTimings& timings, LinkCode* code,
                                                           SteadyClock::time_point start) {
  auto get = fetch(base, std::move(target), timings.connect, {});
  auto result = co_await async::with_deadline(std::move(get), timings.request);
  DiagProbe failed;
  failed.ms = elapsed_ms(start);
  if (!result) {
    failed.detail = "délai dépassé";
  } else if (!*result) {
    failed.detail = cut_detail(result->error(), code);
  } else if ((*result)->status < 200 || (*result)->status > 299) {
    failed.detail = fmt::format("HTTP {}", (*result)->status);
  } else {
    co_return std::move(**result);
  }
  co_return std::unexpected(std::move(failed));
}

asio::awaitable<DiagProbe> probe_ping(const Address& base, const DiagTimings& timings, LinkCode* code) {
  auto start = SteadyClock::now();
  auto answer = co_await get_2xx(base, base.prefix + "/o/ping", timings, code, start);
  if (!answer) co_return answer.error();
  DiagProbe probe;
  probe.ms = elapsed_ms(start);
  if (auto parsed = json::parse_strict(answer->body); !parsed) {
    probe.detail = "réponse illisible";
  } else if (const auto* object = parsed->if_object();
             !object || !object->if_contains("ok") || !object->at("ok").is_bool() || !object->at("ok").as_bool()) {
    probe.detail = "réponse inattendue";
  } else {
    probe.ok = true;
    probe.detail = fmt::format("HTTP {}", answer->status);
  }
  co_return probe;
}

asio::awaitable<DiagProbe> probe_port(const Address& base, const DiagTimings& timings, LinkCode* code) {
  auto start = SteadyClock::now();
  DiagProbe probe;
  auto executor = co_await asio::this_coro::executor;
  boost::system::error_code parse_error;
  auto ip = asio::ip::make_address(base.host, parse_error);
  if (parse_error) ip = asio::ip::make_address("127.0.0.1");
  tcp::socket socket(executor);
  auto connect = [&]() -> asio::awaitable<boost::system::error_code> {
    auto [ec] = co_await socket.async_connect(tcp::endpoint(ip, base.port), asio::as_tuple(asio::use_awaitable));
    throw_if_cancelled(ec);
    co_return ec;
  };
  auto outcome = co_await async::with_deadline(connect(), timings.connect);
  probe.ms = elapsed_ms(start);
  if (!outcome) {
    probe.detail = "délai dépassé";
  } else if (*outcome) {
    probe.detail = cut_detail(connection_failure_text(*outcome), code);
  } else {
    probe.ok = true;
    probe.detail = "en écoute";
  }
  co_return probe;
}

asio::awaitable<DiagProbe> probe_page(const Address& base, const std::string& page_path, const DiagTimings& timings,
                                      LinkCode* code) {
  auto start = SteadyClock::now();
  auto answer = co_await get_2xx(base, base.prefix + page_path + "?apercu=1", timings, code, start);
  if (!answer) co_return answer.error();
  DiagProbe probe;
  probe.ms = elapsed_ms(start);
  if (answer->body.find("<script") != std::string::npos) {
    probe.ok = true;
    probe.detail = fmt::format("HTTP {}", answer->status);
  } else {
    probe.detail = "page vide (overlay inconnu du serveur)";
  }
  co_return probe;
}

constexpr std::size_t kStreamBufferLimit = 1024 * 1024;

bool has_snapshot(const std::string& body) {
  return body.find("event: snapshot") != std::string::npos || body.find("event:snapshot") != std::string::npos;
}
bool has_gone(const std::string& body) {
  return body.find("event: gone") != std::string::npos || body.find("event:gone") != std::string::npos;
}

asio::awaitable<DiagProbe> probe_stream(const Address& base, const std::string& page_path, const DiagTimings& timings,
                                        LinkCode* code) {
  auto start = SteadyClock::now();
  DiagProbe probe;
  BodyWatch watch = [](const std::string& body) {
    return has_snapshot(body) || has_gone(body) || body.size() > kStreamBufferLimit;
  };
  auto get = fetch(base, base.prefix + page_path + "/events?apercu=1", timings.connect, std::move(watch));
  auto result = co_await async::with_deadline(std::move(get), timings.stream);
  probe.ms = elapsed_ms(start);
  if (!result) {
    probe.detail = fmt::format("aucun snapshot en {} s", timings.stream.count() / 1000);
  } else if (!*result) {
    probe.detail = cut_detail(result->error(), code);
  } else if ((*result)->status < 200 || (*result)->status > 299) {
    probe.detail = fmt::format("HTTP {}", (*result)->status);
  } else if (has_snapshot((*result)->body)) {
    probe.ok = true;
    probe.detail = "snapshot reçu";
  } else if (has_gone((*result)->body)) {
    probe.detail = "« gone » reçu (overlay inconnu)";
  } else {
    probe.detail = "flux fermé sans snapshot";
  }
  co_return probe;
}

}  // namespace

std::string diag_page_path(const std::optional<std::string>& page_id) {
  if (page_id && !page_id->empty() && page_id->size() <= 40 &&
      std::all_of(page_id->begin(), page_id->end(),
                  [](char c) { return c == '-' || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); })) {
    return "/o/w/" + *page_id;
  }
  return "/o/top/gifteur";
}

boost::json::value diag_report_to_json(const OverlayDiagReport& report) {
  boost::json::object object;
  object["app_version"] = report.app_version;
  object["status"] = status_to_json(report.status);
  object["port_open"] = probe_json(report.port_open);
  object["ping"] = probe_json(report.ping);
  object["page_path"] = report.page_path;
  object["page"] = probe_json(report.page);
  object["stream"] = probe_json(report.stream);
  boost::json::array links;
  for (const auto& link : report.links) {
    boost::json::object entry;
    entry["host"] = link.host;
    boost::json::array ips;
    for (const auto& ip : link.ips) ips.push_back(boost::json::value(ip));
    entry["ips"] = std::move(ips);
    entry["loopback"] = link.loopback;
    if (link.ping) {
      entry["ping"] = probe_json(*link.ping);
    } else {
      entry["ping"] = nullptr;
    }
    links.push_back(std::move(entry));
  }
  object["links"] = std::move(links);
  object["streams_open"] = report.streams_open;
  object["streams_max"] = report.streams_max;
  boost::json::array pages;
  for (const auto& [key, count] : report.zeza_pages)
    pages.push_back(boost::json::array{boost::json::value(key), count});
  object["zeza_pages"] = std::move(pages);
  boost::json::array refusals;
  for (const auto& record : report.refusals) refusals.push_back(refusal_to_json(record));
  object["refusals"] = std::move(refusals);
  return object;
}

asio::awaitable<OverlayDiagReport> run_overlay_diag(DiagInputs inputs) {
  OverlayDiagReport report;
  report.app_version = kAppVersion;
  LinkCode* code = inputs.link_code.get();
  std::uint16_t default_port = overlay_port();
  Address address{"127.0.0.1", default_port, {}, {}};
  if (auto colon = inputs.status.addr.rfind(':'); colon != std::string::npos) {
    if (auto parsed = parse_base("http://" + inputs.status.addr)) address = {parsed->host, parsed->port, {}, {}};
  }
  report.page_path = diag_page_path(inputs.page_id);
  Address base = parse_base(inputs.status.base_url).value_or(Address{address.host, address.port, {}, {}});
  ResolveName resolve = inputs.resolve ? inputs.resolve : system_resolver(inputs.timings.resolve);

  report.port_open = co_await probe_port(address, inputs.timings, code);
  // While the server does not serve, what listens on the port (if anything) is another
  // program's: no request carrying the link code goes there.
  const bool serving = !inputs.status.error;
  const DiagProbe not_asked{.ok = false, .ms = 0, .detail = "non testé : le serveur d'overlays ne sert pas"};
  if (serving) {
    report.ping = co_await probe_ping(base, inputs.timings, code);
    report.page = co_await probe_page(base, report.page_path, inputs.timings, code);
    report.stream = co_await probe_stream(base, report.page_path, inputs.timings, code);
  } else {
    report.ping = report.page = report.stream = not_asked;
  }

  for (auto name : kLinkHosts) {
    LinkCheck check;
    std::string_view trimmed = name;
    while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\t')) trimmed.remove_prefix(1);
    check.host = std::string(trimmed);
    auto addresses = co_await resolve(check.host, address.port);
    if (addresses) {
      for (const auto& ip : *addresses) {
        if (check.ips.empty() || check.ips.back() != ip) check.ips.push_back(ip);
      }
    }
    check.loopback = all_loopback(check.ips);
    if (check.loopback && serving) {
      Address through{check.host, address.port, base.prefix, check.ips.front()};
      check.ping = co_await probe_ping(through, inputs.timings, code);
    } else if (check.loopback) {
      check.ping = not_asked;
    }
    report.links.push_back(std::move(check));
  }

  if (inputs.streams) {
    report.streams_open = inputs.streams->open_streams();
    report.streams_max = inputs.streams->max_open_streams();
  }
  if (inputs.open_pages) {
    for (const auto& [key, count] : inputs.open_pages->snapshot()) report.zeza_pages.emplace_back(key, count);
    std::sort(report.zeza_pages.begin(), report.zeza_pages.end());
  }
  if (inputs.refusals) report.refusals = inputs.refusals->recent();
  report.status = std::move(inputs.status);
  if (code) {
    report.status.base_url = code->redact(report.status.base_url);
    report.status.link_base_url = code->redact(report.status.link_base_url);
  }
  co_return report;
}

}  // namespace trovalen::overlay
