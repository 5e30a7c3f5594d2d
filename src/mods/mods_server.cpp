#include "mods/mods_server.h"

#include "base/files.h"
#include "base/json.h"
#include "base/logging.h"
#include "base/text.h"
#include "net/network_failure.h"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>
#include <system_error>

namespace trovalen::mods {
namespace {

constexpr auto mods_server_log = logging::logger<"trovalen_app::mods">;

namespace fs = std::filesystem;

constexpr std::string_view kSignatureHeader = "x-mod-signature-mods";
constexpr std::string_view kPackageTooLarge = "Le paquet de ce mod est trop gros.";

std::string base_text(std::string_view base) {
  while (base.ends_with('/')) base.remove_suffix(1);
  return std::string(base);
}

// A header value of printable ASCII and tabs only.
bool printable_header(std::string_view value) {
  return std::ranges::all_of(value, [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7e); });
}

struct Origin {
  std::string scheme;
  std::string host;
  std::uint16_t port = 0;
  bool operator==(const Origin&) const = default;
};

Origin origin_of(const boost::urls::url_view& url) {
  Origin origin{ascii_lower(url.scheme()), ascii_lower(std::string_view(url.encoded_host())), url.port_number()};
  if (!url.has_port()) origin.port = origin.scheme == "https" ? 443 : origin.scheme == "http" ? 80 : 0;
  return origin;
}

std::optional<std::uint64_t> content_length(const net::HttpHeaders& headers) {
  const auto text = headers.get("Content-Length");
  if (!text) return std::nullopt;
  const std::string_view value = trim_white_space(*text);
  std::uint64_t length = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
  if (error != std::errc() || end != value.data() + value.size() || value.empty()) return std::nullopt;
  return length;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

net::HttpClientOptions mods_client_options() {
  net::HttpClientOptions options;
  options.user_agent = "Trovalen-ZEZA/1.0.94";
  options.connect_timeout = std::chrono::seconds(15);
  options.redirects = net::RedirectPolicy::none();
  return options;
}

std::string mods_server_error_text(const net::HttpError& error) {
  if (error.kind == net::HttpErrorKind::timeout) return "Le serveur des mods ne répond pas : réessaie plus tard.";
  if (error.kind == net::HttpErrorKind::cancelled) return std::string(kModsRequestCancelled);
  if (error.kind == net::HttpErrorKind::connect && error.connection_refused) {
    return "Serveur des mods injoignable : vérifie ta connexion Internet.";
  }
  // The transfer's own text (English, naming the host) is for the log; the streamer reads the cause.
  mods_server_log().info("serveur des mods : requête échouée ({})", error.message);
  return fmt::format("Téléchargement interrompu ({}).",
                     net::request_failure_text(error, "serveur des mods injoignable"));
}

std::optional<std::string> download_status_error(int status) {
  if (status == 200) return std::nullopt;
  if (status == 404) return "Ce mod n'est pas disponible au téléchargement pour le moment (statut 404).";
  if (status == 429) return "Trop de téléchargements : réessaie dans quelques minutes.";
  return fmt::format("Téléchargement impossible (statut {}).", status);
}

std::expected<std::map<std::string, std::string>, std::string> parse_versions_reply(std::string_view body) {
  const std::string unreadable = "réponse des versions illisible";
  // "versions" given twice is refused; inside it a later entry of a mod replaces an earlier one.
  const auto parsed = json::parse_strict(body, {.reject_duplicate_keys = true, .last_key_wins_depth = 2});
  if (!parsed || !parsed->is_object()) return std::unexpected(unreadable);
  const auto* versions = parsed->as_object().if_contains("versions");
  if (versions == nullptr || !versions->is_object()) return std::unexpected(unreadable);
  std::map<std::string, std::string> out;
  for (const auto& [key, value] : versions->as_object()) {
    // An entry that breaks a rule is left out; the others stay.
    const std::string_view game = key;
    const bool id_ok = !game.empty() && game.size() <= 64 && std::ranges::all_of(game, [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
    if (!id_ok) continue;
    std::string text;
    if (value.is_string()) {
      text = std::string(value.as_string());
    } else if (value.is_int64()) {
      text = std::to_string(value.as_int64());
    } else if (value.is_uint64()) {
      text = std::to_string(value.as_uint64());
    } else if (value.is_double()) {
      text = fmt::format("{}", value.as_double());
    } else {
      continue;
    }
    const std::string_view trimmed = trim_white_space(text);
    if (trimmed.empty() || trimmed.size() > 32 ||
        !std::ranges::all_of(trimmed, [](char c) { return c >= '!' && c <= '~'; })) {
      continue;
    }
    out.insert_or_assign(std::string(game), std::string(trimmed));
  }
  return out;
}

std::expected<std::map<std::string, std::string>, std::string> fetch_mod_versions(const ModsServer& server,
                                                                                  ModsState* mods,
                                                                                  const net::CancelFlag* cancel) {
  const std::string url = base_text(server.base) + "/mods/versions";
  if (!boost::urls::parse_absolute_uri(url) || !server.client) {
    return std::unexpected("adresse du serveur des mods invalide");
  }
  net::HttpRequest request;
  request.url = url;
  request.max_response_bytes = kVersionsMaxBytes;
  request.idle_timeout = server.timings.idle;
  request.total_timeout = server.timings.versions_total;
  const net::HttpResult reply = server.client->perform(request, cancel);
  if (!reply) {
    if (reply.error().kind == net::HttpErrorKind::too_large) {
      if (reply.error().status != 0 && reply.error().status != 200) {
        return std::unexpected(fmt::format("versions des mods indisponibles (statut {})", reply.error().status));
      }
      return std::unexpected("réponse des versions trop grosse");
    }
    return std::unexpected(mods_server_error_text(reply.error()));
  }
  if (reply->status != 200)
    return std::unexpected(fmt::format("versions des mods indisponibles (statut {})", reply->status));
  if (reply->body.size() > kVersionsMaxBytes) return std::unexpected("réponse des versions trop grosse");
  auto versions = parse_versions_reply(reply->body);
  if (versions && mods != nullptr) mods->store_latest_versions(*versions);
  return versions;
}

std::expected<DownloadedPackage, std::string> download_mod_package(const ModsServer& server, const std::string& game,
                                                                   const fs::path& file,
                                                                   const DownloadProgress& progress,
                                                                   const net::CancelFlag* cancel) {
  const std::string unknown = "Mod inconnu : « " + text_excerpt(game) + " ».";
  const bool id_ok = !game.empty() && game.size() <= 64 && std::ranges::all_of(game, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
  if (!id_ok || !server.client) return std::unexpected(unknown);
  const std::string first_text = base_text(server.base) + "/mods/download/" + game;
  const auto first = boost::urls::parse_absolute_uri(first_text);
  if (!first || !first->has_authority()) return std::unexpected(unknown);
  const Origin origin = origin_of(*first);
  boost::urls::url current(*first);

  // What the body sink met, read once the transfer ended.
  struct Sink {
    std::unique_ptr<std::FILE, FileCloser> out;
    std::optional<std::uint64_t> announced;
    std::optional<std::string> signature;
    std::uint64_t total = 0;
    int last_percent = -1;
    std::optional<std::string> failure;
  };

  for (int round = 1;; ++round) {
    auto sink = std::make_shared<Sink>();
    net::HttpRequest request;
    request.url = std::string(current.buffer());
    // One byte over the package's bound tells a body too large even without announced length.
    request.max_response_bytes = kPackageMaxBytes + 1;
    // No whole bound: a package of up to 2 GiB may take long on a slow line, but never silence.
    request.idle_timeout = server.timings.idle;
    request.body_sink.on_head = [sink, &file](int, const net::HttpHeaders& headers) {
      sink->announced = content_length(headers);
      if (sink->announced && *sink->announced > kPackageMaxBytes) {
        sink->failure = std::string(kPackageTooLarge);
        return false;
      }
      if (auto signature = headers.get(kSignatureHeader); signature && printable_header(*signature)) {
        sink->signature = std::string(trim_white_space(*signature));
      }
      sink->out.reset(files::open_stream(file, "wb"));
      if (!sink->out) {
        sink->failure = fmt::format("fichier temporaire impossible : {}",
                                    files::cause_text(std::error_code(errno, std::generic_category())));
        return false;
      }
      return true;
    };
    request.body_sink.on_piece = [sink, &progress](std::string_view piece) {
      sink->total += piece.size();
      if (sink->total > kPackageMaxBytes) {
        sink->failure = std::string(kPackageTooLarge);
        return false;
      }
      if (!piece.empty() && std::fwrite(piece.data(), 1, piece.size(), sink->out.get()) != piece.size()) {
        sink->failure = fmt::format("écriture du téléchargement impossible : {}",
                                    files::cause_text(std::error_code(errno, std::generic_category())));
        return false;
      }
      if (sink->announced && *sink->announced != 0) {
        const auto percent = static_cast<int>(std::min(sink->total, *sink->announced) * 100 / *sink->announced);
        if (percent != sink->last_percent) {
          sink->last_percent = percent;
          if (progress) progress(percent);
        }
      }
      return true;
    };
    const net::HttpResult reply = server.client->perform(request, cancel);
    if (sink->failure) return std::unexpected(*sink->failure);
    if (!reply) {
      if (reply.error().kind == net::HttpErrorKind::too_large) return std::unexpected(std::string(kPackageTooLarge));
      // A body that ended before its announced length.
      if (reply.error().kind == net::HttpErrorKind::other && sink->announced && sink->total < *sink->announced) {
        return std::unexpected("Téléchargement interrompu : réessaie.");
      }
      return std::unexpected(mods_server_error_text(reply.error()));
    }
    if (reply->status >= 300 && reply->status <= 399) {
      if (round == 6) return std::unexpected("Téléchargement impossible (trop de redirections).");
      const auto location = reply->headers.get("Location");
      const std::string invalid = "Téléchargement impossible (redirection invalide).";
      if (!location || !printable_header(*location)) return std::unexpected(invalid);
      const auto reference = boost::urls::parse_uri_reference(trim_white_space(*location));
      if (!reference) return std::unexpected(invalid);
      boost::urls::url next;
      if (!boost::urls::resolve(current, *reference, next) || !next.has_authority() || next.encoded_host().empty()) {
        return std::unexpected(invalid);
      }
      if (origin_of(next) != origin && ascii_lower(next.scheme()) != "https") {
        return std::unexpected("Téléchargement refusé (redirection non sécurisée).");
      }
      current = std::move(next);
      continue;
    }
    if (auto refused = download_status_error(reply->status)) return std::unexpected(std::move(*refused));
    if (sink->out && std::fflush(sink->out.get()) != 0) {
      return std::unexpected(fmt::format("écriture du téléchargement impossible : {}",
                                         files::cause_text(std::error_code(errno, std::generic_category()))));
    }
    sink->out.reset();
    if (sink->announced && sink->total != *sink->announced)
      return std::unexpected("Téléchargement interrompu : réessaie.");
    if (sink->total == 0) return std::unexpected("Le serveur a envoyé un paquet vide.");
    return DownloadedPackage{sink->total, sink->signature};
  }
}

}  // namespace trovalen::mods
