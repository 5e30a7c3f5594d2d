#include "news/news_file.h"

#include "base/days.h"
#include "base/files.h"
#include "base/json.h"
#include "base/jsonfile.h"
#include "base/text.h"
#include "news/news_log.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <set>

namespace trovalen::news {
namespace {

namespace bj = boost::json;

constexpr std::size_t kIdChars = 64;
constexpr std::size_t kTitleChars = 120;
constexpr std::size_t kBodyChars = 1000;

bool known_kind(std::string_view kind) { return kind == "nouveau-mod" || kind == "mise-a-jour" || kind == "info"; }

// A real day written as "YYYY-MM-DD", that writes back the same.
bool valid_date(std::string_view text) {
  auto day = parse_day_key(text);
  return day && day_key(*day) == text;
}

// Each line cleaned (1000 characters at most), joined by line feeds, cut to 1000 characters,
// without white space at its end.
std::string clean_body(std::string_view text) {
  std::string out;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    if (start > 0) out += '\n';
    out += sanitize_text(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start),
                         kBodyChars);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  std::string cut(first_chars(out, kBodyChars));
  const std::string_view trimmed = trim_white_space(cut);
  // Only the end: white space at the start stays.
  cut.resize(static_cast<std::size_t>(trimmed.data() - cut.data()) + trimmed.size());
  return cut;
}

const bj::string* string_member(const bj::object& o, std::string_view key) {
  const bj::value* v = o.if_contains(key);
  return v ? v->if_string() : nullptr;
}

}  // namespace

std::expected<std::vector<NewsItem>, std::string> parse_news(std::string_view bytes) {
  if (bytes.size() > kNewsMaxBytes) return std::unexpected("fichier trop volumineux");
  auto parsed = json::parse_strict(without_byte_order_mark(bytes));
  if (!parsed) return std::unexpected("fichier illisible (JSON invalide)");
  const bj::object* root = parsed->if_object();
  const bj::value* version = root ? root->if_contains("version") : nullptr;
  const bool one = version && ((version->is_int64() && version->get_int64() == 1) ||
                               (version->is_uint64() && version->get_uint64() == 1));
  if (!one) return std::unexpected("version du fichier non prise en charge");
  const bj::value* items = root->if_contains("items");
  if (!items || !items->is_array()) return std::unexpected("liste « items » absente");

  std::vector<NewsItem> out;
  std::set<std::string, std::less<>> ids;
  for (const bj::value& element : items->get_array()) {
    const bj::object* o = element.if_object();
    if (!o || o->empty()) continue;
    const bj::string* id = string_member(*o, "id");
    const bj::string* date = string_member(*o, "date");
    const bj::string* kind = string_member(*o, "kind");
    const bj::string* title = string_member(*o, "title");
    const bj::string* body = string_member(*o, "body");
    if (!id || !date || !kind || !title || !body) continue;
    NewsItem item{sanitize_text(*id, kIdChars), std::string(*date), std::string(*kind),
                  sanitize_text(*title, kTitleChars), clean_body(*body)};
    if (!valid_date(item.date) || item.id.empty() || !known_kind(item.kind) || item.title.empty()) continue;
    // An item refused above does not take its id: a later valid one with it is read.
    if (!ids.insert(item.id).second) continue;
    out.push_back(std::move(item));
  }
  std::ranges::stable_sort(out, std::ranges::greater{}, &NewsItem::date);
  if (out.size() > kNewsMaxItems) out.resize(kNewsMaxItems);
  return out;
}

bj::value news_json(const std::vector<NewsItem>& items) {
  bj::array out;
  for (const NewsItem& item : items) {
    bj::object o;
    o["id"] = item.id;
    o["date"] = item.date;
    o["kind"] = item.kind;
    o["title"] = item.title;
    o["body"] = item.body;
    out.push_back(std::move(o));
  }
  return out;
}

std::string news_file_text(const std::vector<NewsItem>& items) {
  bj::object file;
  file["version"] = 1;
  file["items"] = news_json(items);
  return json::to_pretty(file);
}

std::vector<NewsItem> load_news_cache(const std::filesystem::path& path) {
  std::expected<std::string, std::string> bytes;
  if (auto size = files::regular_file_size(path); size && *size > kNewsMaxBytes) {
    bytes = std::unexpected(fmt::format("plus de {} octets", kNewsMaxBytes));
  } else if (auto read = files::read_file(path)) {
    bytes = std::move(*read);
  } else if (read.error().kind == files::FileErrorKind::not_found) {
    return {};
  } else {
    bytes = std::unexpected(read.error().detail);
  }
  if (!bytes) {
    news_log().warn("nouveautés : cache {} illisible ({})", path.string(), bytes.error());
    return {};
  }
  auto items = parse_news(*bytes);
  if (!items) {
    news_log().warn("nouveautés : cache {} ignoré ({})", path.string(), items.error());
    return {};
  }
  return std::move(*items);
}

std::expected<void, std::error_code> save_news_cache(const std::filesystem::path& path,
                                                     const std::vector<NewsItem>& items) {
  return jsonfile::save_json_file(path, news_file_text(items));
}

}  // namespace trovalen::news
