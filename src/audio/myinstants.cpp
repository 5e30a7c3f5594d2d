#define PCRE2_CODE_UNIT_WIDTH 8
#include "audio/myinstants.h"

#include "async/spawn_blocking.h"
#include "audio/library_names.h"
#include "audio/sound_commands.h"
#include "audio/sound_library.h"
#include "base/json_mapping.h"
#include "base/logging.h"
#include "base/text.h"
#include "commands/args.h"
#include "commands/command_table.h"
#include "net/http_clients.h"
#include "net/url_parts.h"

#include <boost/describe/class.hpp>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <pcre2.h>

#include <mutex>

namespace trovalen::audio {
namespace {

namespace asio = boost::asio;
using commands::CommandContext;
using commands::CommandError;
using commands::Json;

constexpr auto myinstants_log = logging::logger<"trovalen_app::overlays_v2">;

constexpr std::string_view kUnavailable = "MyInstants est indisponible.";
constexpr std::string_view kTimeout = "MyInstants ne répond pas (délai dépassé).";
constexpr std::string_view kTooLarge = "Réponse de MyInstants trop volumineuse (2 Mo maximum).";
constexpr std::string_view kPageChanged =
    "MyInstants a changé sa page de recherche : la recherche ne fonctionne plus. Mettez Trovalen ZEZA à jour.";
constexpr std::string_view kInvalidSound = "Son MyInstants invalide.";

// The patterns run on a remote page: a match limit keeps a hostile page from costing more than
// a bounded amount of work.
constexpr std::uint32_t kMatchLimit = 1'000'000;

// ---- patterns ----

struct Pattern {
  pcre2_code* code = nullptr;
};

struct Patterns {
  Pattern button;
  Pattern link;
  Pattern title;
  Pattern page;
  pcre2_match_context* context = nullptr;
};

Pattern compile(std::string_view text) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(),
                                   PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF, &error, &offset, nullptr);
  // Compiled to machine code when the platform allows it; the match limit still applies.
  if (code) pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  return Pattern{code};
}

const Patterns& patterns() {
  static const Patterns compiled = [] {
    Patterns p;
    p.button = compile(R"re(<button\b[^>]*\bonclick\s*=\s*"play\(\s*'([^'"]*)'[^"]*"[^>]*>)re");
    p.link = compile(
        R"re(<a\b[^>]*\bhref\s*=\s*"([^"]*)"[^>]*\bclass\s*=\s*"[^"]*\binstant-link\b[^"]*"[^>]*>([^<]*)</a>)re");
    p.title = compile(R"re(\btitle\s*=\s*"([^"]*)")re");
    p.page = compile(R"re(^/[a-z]{2}/instant/[A-Za-z0-9_%.-]+/?$)re");
    p.context = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(p.context, kMatchLimit);
    return p;
  }();
  return compiled;
}

struct Match {
  std::size_t start = 0;
  std::size_t end = 0;
  std::vector<std::optional<std::string_view>> groups;
};

// The first match at or after `from` in [0, until) of `text`.
std::optional<Match> find(const Pattern& pattern, std::string_view text, std::size_t from = 0) {
  if (!pattern.code) return std::nullopt;
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(pattern.code, nullptr);
  int rc = pcre2_match(pattern.code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), from, 0, data,
                       patterns().context);
  std::optional<Match> out;
  if (rc > 0) {
    PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
    Match m;
    m.start = ovector[0];
    m.end = ovector[1];
    for (int i = 1; i < rc; ++i) {
      if (ovector[2 * i] == PCRE2_UNSET) {
        m.groups.emplace_back(std::nullopt);
      } else {
        m.groups.emplace_back(text.substr(ovector[2 * i], ovector[2 * i + 1] - ovector[2 * i]));
      }
    }
    out = std::move(m);
  }
  pcre2_match_data_free(data);
  return out;
}

std::string_view group(const Match& m, std::size_t i) {
  return i < m.groups.size() && m.groups[i] ? *m.groups[i] : std::string_view();
}

std::optional<char32_t> numeric_reference(std::string_view name) {
  if (!name.starts_with('#')) return std::nullopt;
  name.remove_prefix(1);
  int base = 10;
  if (!name.empty() && (name[0] == 'x' || name[0] == 'X')) {
    base = 16;
    name.remove_prefix(1);
  }
  if (!name.empty() && name[0] == '+') name.remove_prefix(1);
  if (name.empty() || name.size() > 10) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : name) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    if (value > 0xFFFFFFFFU) return std::nullopt;
  }
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return static_cast<char32_t>(value);
}

class UnavailableFetcher final : public MyInstantsFetcher {
 public:
  std::expected<FetchAnswer, std::string> fetch(const std::string&) override {
    return std::unexpected(std::string(kUnavailable));
  }
};

class HttpFetcher final : public MyInstantsFetcher {
 public:
  explicit HttpFetcher(net::HttpClient client) : client_(std::move(client)) {}
  std::expected<FetchAnswer, std::string> fetch(const std::string& url) override {
    if (!is_myinstants_url(url)) return std::unexpected(std::string("Adresse hors de MyInstants refusée."));
    net::HttpRequest request;
    request.url = url;
    auto response = client_.perform(request);
    if (!response) return std::unexpected(myinstants_error_text(response.error()));
    return FetchAnswer{response->status, std::move(response->body)};
  }

 private:
  net::HttpClient client_;
};

std::string site_url(std::string_view path_and_query) {
  return "https://" + std::string(net::kMyInstantsWebHost) + std::string(path_and_query);
}

bool mentions_no_result(std::string_view text) {
  return text.find("Aucun résultat") != std::string_view::npos || text.find("No results") != std::string_view::npos;
}

}  // namespace

// A result as the search answers it: its page's address null when it has none.
BOOST_DESCRIBE_STRUCT(MyInstantsResult, (), (title, mp3_url_path, page_url))

Json to_json(const std::vector<MyInstantsResult>& results) { return json::to_json(results); }

std::shared_ptr<MyInstantsFetcher> make_myinstants_fetcher(std::optional<net::HttpClientOptions> options) {
  net::HttpClientOptions chosen = options ? std::move(*options) : net::myinstants_client_options();
  chosen.max_response_bytes = kMaxMyInstantsBytes;
  auto client = net::HttpClient::create(std::move(chosen));
  if (!client) {
    myinstants_log().error("client MyInstants non créé : {}", client.error().message);
    return std::make_shared<UnavailableFetcher>();
  }
  return std::make_shared<HttpFetcher>(std::move(*client));
}

bool is_myinstants_url(std::string_view url) {
  auto parts = net::parse_url(url);
  return parts && parts->scheme == "https" && parts->host == net::kMyInstantsWebHost && !parts->explicit_port &&
         !parts->has_credentials;
}

bool is_myinstants_sound_path(std::string_view path) {
  constexpr std::string_view prefix = "/media/sounds/";
  if (path.size() < 19 || path.size() > 300 || !path.starts_with(prefix) || !path.ends_with(".mp3")) return false;
  for (char c : path.substr(prefix.size(), path.size() - prefix.size() - 4)) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '%' || c == '-' ||
              c == '.' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string myinstants_error_text(const net::HttpError& error) {
  switch (error.kind) {
    case net::HttpErrorKind::timeout: return std::string(kTimeout);
    case net::HttpErrorKind::too_large: return std::string(kTooLarge);
    case net::HttpErrorKind::too_many_redirects: return "MyInstants redirige en boucle : réessayez plus tard.";
    case net::HttpErrorKind::redirect_refused:
    case net::HttpErrorKind::scheme_refused: return "MyInstants a redirigé vers un autre site : refusé.";
    default: return "Impossible de joindre MyInstants : vérifiez la connexion Internet.";
  }
}

std::string decode_html_entities(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '&') {
      out.push_back(text[i++]);
      continue;
    }
    std::size_t semi = text.substr(i + 1, 11).find(';');
    if (semi == std::string_view::npos) {
      out.push_back(text[i++]);
      continue;
    }
    std::string_view name = text.substr(i + 1, semi);
    std::optional<std::string> replaced;
    if (name == "lt")
      replaced = "<";
    else if (name == "gt")
      replaced = ">";
    else if (name == "amp")
      replaced = "&";
    else if (name == "quot")
      replaced = "\"";
    else if (name == "apos")
      replaced = "'";
    else if (name == "nbsp")
      replaced = " ";
    else if (auto cp = numeric_reference(name)) {
      replaced.emplace();
      append_utf8(*replaced, *cp);
    }
    if (!replaced) {
      out.push_back(text[i++]);
      continue;
    }
    out += *replaced;
    i += semi + 2;
  }
  return out;
}

std::string clean_result_title(std::string_view raw) {
  std::string clean = sanitize_text(decode_html_entities(raw), 200);
  std::string joined;
  bool space = false;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < clean.size() && chars < 100;) {
    auto lead = static_cast<unsigned char>(clean[i]);
    std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    n = std::min(n, clean.size() - i);
    std::string_view piece(clean.data() + i, n);
    if (trim_white_space(piece).empty()) {
      space = !joined.empty();
    } else {
      if (space) {
        joined.push_back(' ');
        space = false;
        if (++chars >= 100) break;
      }
      joined.append(piece);
      ++chars;
    }
    i += n;
  }
  return joined;
}

std::expected<std::vector<MyInstantsResult>, std::string> read_search_page(std::string_view html) {
  const Patterns& p = patterns();
  std::vector<Match> buttons;
  for (std::size_t at = 0; auto m = find(p.button, html, at);) {
    at = m->end > m->start ? m->end : m->end + 1;
    buttons.push_back(std::move(*m));
    if (at > html.size()) break;
  }
  if (buttons.empty()) {
    if (mentions_no_result(html)) return std::vector<MyInstantsResult>{};
    return std::unexpected(std::string(kPageChanged));
  }
  std::vector<MyInstantsResult> results;
  for (std::size_t b = 0; b < buttons.size() && results.size() < 100; ++b) {
    const Match& button = buttons[b];
    std::string path(group(button, 0));
    if (path.empty() || !is_myinstants_sound_path(path)) continue;
    if (std::any_of(results.begin(), results.end(), [&](const auto& r) { return r.mp3_url_path == path; })) continue;
    std::size_t zone_end = b + 1 < buttons.size() ? buttons[b + 1].start : html.size();
    std::string_view zone = html.substr(button.end, zone_end - button.end);
    auto link = find(p.link, zone);
    MyInstantsResult result;
    result.mp3_url_path = path;
    if (link) result.title = clean_result_title(group(*link, 1));
    if (result.title.empty()) {
      std::string_view tag = html.substr(button.start, button.end - button.start);
      if (auto tooltip = find(p.title, tag)) {
        std::string title = clean_result_title(group(*tooltip, 0));
        // The cleaning trims the tooltip, so a bare "Jouer le son de " arrives without its space.
        if (title.starts_with("Jouer le son de ")) {
          title.erase(0, 16);
        } else if (title == "Jouer le son de") {
          title.clear();
        }
        result.title = title;
      }
    }
    if (result.title.empty()) result.title = "Son MyInstants";
    if (link) {
      std::string href = decode_html_entities(group(*link, 0));
      if (find(p.page, href)) result.page_url = site_url(href);
    }
    results.push_back(std::move(result));
  }
  if (results.empty()) return std::unexpected(std::string(kPageChanged));
  return results;
}

std::expected<std::vector<MyInstantsResult>, std::string> myinstants_search(MyInstantsFetcher& fetcher,
                                                                            std::string_view query,
                                                                            std::optional<std::int64_t> page) {
  std::string_view text = trim_white_space(query);
  if (text.empty()) return std::unexpected(std::string("Tapez ce que vous cherchez."));
  std::size_t chars = 0;
  for (char c : text) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  if (chars > 100) return std::unexpected(std::string("Recherche trop longue (100 caractères maximum)."));
  std::int64_t number = page.value_or(1);
  if (number < 1 || number > 50) return std::unexpected(std::string("Page de résultats invalide."));
  std::string url = site_url("/fr/search/?name=" + net::form_encode(text) + "&page=" + std::to_string(number));
  auto answer = fetcher.fetch(url);
  if (!answer) return std::unexpected(answer.error());
  std::string body = utf8_lossy(answer->body);
  if (answer->status == 404) {
    if (mentions_no_result(body) || (number >= 2 && body.find("<title>Not Found</title>") != std::string::npos)) {
      return std::vector<MyInstantsResult>{};
    }
    myinstants_log().warn("MyInstants : réponse 404 inattendue pour une recherche ({} octets)", answer->body.size());
    return std::unexpected(std::string(kPageChanged));
  }
  if (answer->status != 200) {
    return std::unexpected(fmt::format("MyInstants ne répond pas correctement (HTTP {}).", answer->status));
  }
  return read_search_page(body);
}

std::expected<std::string, std::string> download_myinstants_sound(MyInstantsFetcher& fetcher, std::string_view path) {
  if (!is_myinstants_sound_path(path)) return std::unexpected(std::string(kInvalidSound));
  std::string url = site_url(path);
  if (!net::parse_url(url)) return std::unexpected(std::string(kInvalidSound));
  auto answer = fetcher.fetch(url);
  if (!answer) return std::unexpected(answer.error());
  if (answer->status != 200) {
    return std::unexpected(fmt::format("Son MyInstants introuvable (HTTP {}).", answer->status));
  }
  if (answer->body.size() > kMaxMyInstantsBytes) return std::unexpected(std::string(kTooLarge));
  if (sniff_sound_format(answer->body) != SoundFormat::mp3) {
    return std::unexpected(std::string("Ce son MyInstants n'est pas un mp3 valide."));
  }
  return std::move(answer->body);
}

void register_myinstants_commands(commands::CommandTable& table, MyInstantsCommandDeps deps) {
  table.add("myinstants_search", [deps](CommandContext& ctx, const boost::json::object& args) -> asio::awaitable<Json> {
    auto query = commands::arg<std::string>(args, "query");
    auto page = commands::opt_arg<std::int64_t>(args, "page");
    auto work = [fetcher = deps.fetcher, query, page] { return myinstants_search(*fetcher, query, page); };
    auto results = co_await async::spawn_blocking(ctx.blocking, std::move(work));
    if (!results) throw CommandError(results.error());
    co_return to_json(*results);
  });
  table.add("myinstants_preview",
            [deps](CommandContext& ctx, const boost::json::object& args) -> asio::awaitable<Json> {
              auto path = commands::arg<std::string>(args, "path");
              auto work = [fetcher = deps.fetcher, path] { return download_myinstants_sound(*fetcher, path); };
              auto bytes = co_await async::spawn_blocking(ctx.blocking, std::move(work));
              if (!bytes) throw CommandError(bytes.error());
              co_return Json(data_url("audio/mpeg", *bytes));
            });
  table.add("myinstants_add", [deps](CommandContext& ctx, const boost::json::object& args) -> asio::awaitable<Json> {
    auto path = commands::arg<std::string>(args, "path");
    auto title = commands::arg<std::string>(args, "title");
    auto work = [deps, path, title] {
      auto bytes = download_myinstants_sound(*deps.fetcher, path);
      if (!bytes) throw CommandError(bytes.error());
      auto item = deps.library->import(*bytes, SoundFormat::mp3, title);
      if (!item) throw CommandError(item.error());
      return std::move(*item);
    };
    SoundItem item = co_await async::spawn_blocking(ctx.blocking, std::move(work));
    co_await emit_sounds_changed(ctx.ui, deps.library, ctx.blocking);
    co_return json::to_json(item);
  });
}

}  // namespace trovalen::audio
