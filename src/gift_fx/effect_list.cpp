#include "gift_fx/effect_list.h"

#include "base/json.h"
#include "base/logging.h"
#include "base/text.h"
#include "net/network_failure.h"

#include <arpa/inet.h>
#include <boost/json.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <set>

namespace trovalen::gift_fx {

namespace {

constexpr auto effect_list_log = logging::logger<"trovalen_app::gift_fx">;

constexpr std::string_view kEffectsPath = "/webcast/assets/effects/";

std::string origin(const net::Url& url) {
  std::string out = url.scheme + "://" + url.host;
  if (url.port) out += fmt::format(":{}", *url.port);
  return out;
}

bool is_ip_literal(std::string_view host) {
  if (host.starts_with('[')) return true;
  in_addr v4{};
  const std::string text(host);
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return true;
  // Shortened forms ("127.1") that some resolvers take for addresses.
  return !host.empty() &&
         std::all_of(host.begin(), host.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

bool is_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

std::optional<std::uint64_t> element_id(const boost::json::value* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_uint64()) return value->get_uint64();
  if (value->is_int64()) {
    if (value->get_int64() < 0) return std::nullopt;
    return static_cast<std::uint64_t>(value->get_int64());
  }
  if (!value->is_string()) return std::nullopt;
  std::string_view text = value->get_string();
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t id = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (id > (UINT64_MAX - digit) / 10) return std::nullopt;
    id = id * 10 + digit;
  }
  return id;
}

std::optional<std::string> element_md5(const boost::json::value* value) {
  if (value == nullptr || !value->is_string() || value->get_string().size() != 32) return std::nullopt;
  std::string text(value->get_string());
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
  }
  return ascii_lower(text);
}

std::uint64_t element_size(const boost::json::value* value) {
  if (value == nullptr) return 0;
  std::uint64_t size = 0;
  if (value->is_uint64()) {
    size = value->get_uint64();
  } else if (value->is_int64() && value->get_int64() >= 0) {
    size = static_cast<std::uint64_t>(value->get_int64());
  }
  return std::min(size, kMaxArchiveBytes);
}

std::string form_encode(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (is_alnum(c) || c == '-' || c == '.' || c == '_' || c == '*') {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += fmt::format("%{:02X}", static_cast<unsigned char>(c));
    }
  }
  return out;
}

}  // namespace

std::expected<void, std::string> check_effects_url(const net::Url& url, const EffectHosts& hosts) {
  if (url.has_userinfo) return std::unexpected(std::string("identifiants refusés"));
  if (ascii_iequals(url.host, hosts.webcast_host) && url.scheme == "https" && url.port_in_use == 443 &&
      url.path == kEffectsPath) {
    return {};
  }
  return std::unexpected("point d'accès non autorisé : " + origin(url));
}

std::expected<net::Url, std::string> check_effect_download_url(std::string_view text, const EffectHosts& hosts) {
  auto url = net::parse_address(trim_white_space(text));
  if (!url) return std::unexpected("URL invalide (" + url.error() + ")");
  if (url->has_userinfo) return std::unexpected(std::string("URL avec identifiants refusée"));
  if (url->scheme != "https") return std::unexpected("schéma refusé : " + url->scheme);
  if (url->port_in_use != 443) return std::unexpected(std::string("port non standard refusé"));
  if (url->host.empty()) return std::unexpected(std::string("URL sans hôte"));
  if (is_ip_literal(url->host)) return std::unexpected(std::string("adresse IP refusée"));
  const std::string host = ascii_lower(url->host);
  const std::string suffix = "-" + ascii_lower(hosts.cdn_domain);
  const bool host_ok = host.size() > suffix.size() && host.ends_with(suffix) && host.size() - suffix.size() <= 32 &&
                       std::all_of(host.begin(), host.end() - static_cast<std::ptrdiff_t>(suffix.size()), is_alnum);
  if (!host_ok) return std::unexpected("hôte non autorisé : " + host);
  if (!ascii_lower(url->path).ends_with(".zip")) return std::unexpected(std::string("ce n'est pas une archive zip"));
  return url;
}

net::RedirectPolicy effect_redirect_policy(EffectHosts hosts) {
  return net::RedirectPolicy::rule(
      [hosts = std::move(hosts)](const std::string& target,
                                 const std::vector<std::string>& visited) -> std::expected<void, net::RedirectRefusal> {
        if (visited.size() >= 3) return std::unexpected(net::RedirectRefusal::too_many("trop de redirections"));
        auto checked = check_effect_download_url(target, hosts);
        if (!checked) return std::unexpected(net::RedirectRefusal::target("redirection refusée : " + checked.error()));
        return {};
      });
}

std::expected<std::vector<EffectAsset>, std::string> parse_effects_answer(std::string_view body,
                                                                          const EffectHosts& hosts) {
  auto parsed = json::parse_strict(body);
  if (!parsed) return std::unexpected(std::string("réponse illisible (JSON attendu)"));
  const auto* root = parsed->if_object();
  const std::int64_t code = json::whole_int64(json::member(root, "status_code")).value_or(0);
  const auto* data = json::member(root, "data");
  const auto* data_object = data != nullptr ? data->if_object() : nullptr;
  if (code != 0) {
    std::optional<std::string> message;
    if (const auto* m = json::member(data_object, "message"); m != nullptr && m->is_string()) {
      message = std::string(m->get_string());
    } else if (const auto* r = json::member(root, "message"); r != nullptr && r->is_string()) {
      message = std::string(r->get_string());
    }
    std::string text = fmt::format("TikTok a refusé la liste des animations (code {}", code);
    if (message && !message->empty()) text += " : " + std::string(first_chars(*message, 120));
    return std::unexpected(text + ")");
  }
  const auto* assets = json::member(data_object, "assets");
  if (assets == nullptr || !assets->is_array()) {
    return std::unexpected(std::string("liste des animations : format inconnu"));
  }
  std::vector<EffectAsset> out;
  std::set<std::uint64_t> retained;
  for (const auto& element : assets->get_array()) {
    const auto* object = element.if_object();
    if (object == nullptr) continue;
    const auto id = element_id(json::member(object, "id"));
    if (!id || *id == 0) continue;
    const auto* type = json::member(object, "resource_type");
    if (type == nullptr || !(type->is_int64() || type->is_uint64()) || json::whole_int64(type) != 4) continue;
    if (retained.contains(*id)) continue;
    const auto* resource = json::member(object, "resource_url");
    const auto* list = json::member(resource != nullptr ? resource->if_object() : nullptr, "url_list");
    if (list == nullptr || !list->is_array()) continue;
    std::optional<std::string> url;
    for (const auto& candidate : list->get_array()) {
      if (candidate.is_string() && check_effect_download_url(candidate.get_string(), hosts)) {
        url = std::string(candidate.get_string());
        break;
      }
    }
    if (!url) continue;
    retained.insert(*id);
    out.push_back(EffectAsset{.id = *id,
                              .md5 = element_md5(json::member(object, "md5")),
                              .url = std::move(*url),
                              .size = element_size(json::member(object, "size"))});
  }
  return out;
}

boost::asio::awaitable<std::expected<std::vector<EffectAsset>, std::string>> UnavailableEffectSource::fetch_effects(
    std::vector<std::uint64_t>) const {
  co_return std::unexpected(std::string("animations TikTok indisponibles"));
}

WebcastEffectSource::WebcastEffectSource(EffectHosts hosts, net::Url base, net::HttpClient client,
                                         boost::asio::any_io_executor pool)
    : hosts_(std::move(hosts)), base_(std::move(base)), client_(std::move(client)), pool_(std::move(pool)) {}

std::expected<std::shared_ptr<WebcastEffectSource>, std::string> WebcastEffectSource::create(
    EffectHosts hosts, boost::asio::any_io_executor pool, net::HttpClientOptions tune) {
  auto base = net::parse_address("https://" + hosts.webcast_host + std::string(kEffectsPath));
  if (!base) return std::unexpected(base.error());
  if (auto checked = check_effects_url(*base, hosts); !checked) return std::unexpected(checked.error());
  net::HttpClientOptions options = std::move(tune);
  options.connect_timeout = std::chrono::seconds(8);
  options.total_timeout = std::chrono::seconds(8);
  options.redirects = net::RedirectPolicy::none();
  options.schemes = net::AllowedSchemes::https_only;
  options.max_response_bytes = kMaxEffectListBytes;
  auto client = net::HttpClient::create(std::move(options));
  if (!client) return std::unexpected(client.error().message);
  return std::make_shared<WebcastEffectSource>(std::move(hosts), std::move(*base), std::move(*client), std::move(pool));
}

boost::asio::awaitable<std::expected<std::vector<EffectAsset>, std::string>> WebcastEffectSource::fetch_effects(
    std::vector<std::uint64_t> ids) const {
  std::erase(ids, 0);
  std::vector<EffectAsset> out;
  for (std::size_t start = 0; start < ids.size(); start += kEffectBatch) {
    std::string joined;
    for (std::size_t i = start; i < std::min(ids.size(), start + kEffectBatch); ++i) {
      if (!joined.empty()) joined += ',';
      joined += std::to_string(ids[i]);
    }
    net::Url url = base_;
    url.query = "aid=1233&effect_ids=" + form_encode(joined);
    if (auto checked = check_effects_url(url, hosts_); !checked) co_return std::unexpected(checked.error());
    net::HttpRequest request;
    request.url = origin(url) + url.target();
    request.headers = net::HttpHeaders{{"Accept", "application/json"}, {"User-Agent", "Mozilla/5.0"}};
    auto response = co_await client_.async_perform(std::move(request), pool_);
    if (!response) {
      // The transfer's own text (English, naming the host) is for the log; the streamer reads the cause.
      effect_list_log().info("liste des animations TikTok : requête échouée ({})", response.error().message);
      co_return std::unexpected(net::request_failure_text(response.error(), "TikTok injoignable"));
    }
    if (response->status < 200 || response->status > 299)
      co_return std::unexpected(fmt::format("HTTP {}", response->status));
    auto batch = parse_effects_answer(response->body, hosts_);
    if (!batch) co_return std::unexpected(std::move(batch.error()));
    std::move(batch->begin(), batch->end(), std::back_inserter(out));
  }
  co_return out;
}

}  // namespace trovalen::gift_fx
