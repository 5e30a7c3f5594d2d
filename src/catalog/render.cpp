#include "catalog/render.h"

#include "base/text.h"
#include "catalog/paths.h"

#include <fmt/format.h>

#include <algorithm>

namespace trovalen::catalog {

namespace {

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::string render_placeholders(std::string_view text, const PlaceholderResolver& resolve,
                                const LiteralMapper& map_literal) {
  auto literal = [&](std::string_view run) { return map_literal ? map_literal(run) : std::string(run); };
  std::string out;
  std::string_view rest = text;
  while (true) {
    std::size_t open = rest.find('{');
    if (open == std::string_view::npos) {
      out += literal(rest);
      return out;
    }
    std::size_t close = rest.find('}', open + 1);
    std::string_view name =
        close == std::string_view::npos ? std::string_view() : rest.substr(open + 1, close - open - 1);
    if (name.empty() || !std::all_of(name.begin(), name.end(), is_name_char)) {
      out += literal(rest.substr(0, open + 1));
      rest.remove_prefix(open + 1);
      continue;
    }
    out += literal(rest.substr(0, open));
    out += resolve(name);
    rest.remove_prefix(close + 1);
  }
}

std::string encode_url_component(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (is_unreserved(c)) {
      out += ch;
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

std::string render_path(std::string_view path, const PlaceholderResolver& resolve) {
  auto encoded = [&](std::string_view name) { return encode_url_component(resolve(name)); };
  auto colon = [](std::string_view run) {
    std::string out;
    for (char c : run) out += c == ':' ? std::string("%3A") : std::string(1, c);
    return out;
  };
  std::string out;
  std::size_t start = 0;
  while (true) {
    std::size_t end = path.find('/', start);
    std::string_view segment = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    out += placeholder_names(segment).empty() ? std::string(segment) : render_placeholders(segment, encoded, colon);
    if (end == std::string_view::npos) return out;
    out += '/';
    start = end + 1;
  }
}

std::expected<std::string, std::string> render_request_target(const RequestTemplate& request,
                                                              const PlaceholderResolver& resolve) {
  if (!request.path) return std::unexpected(std::string("l'action n'a pas de chemin de requête"));
  std::string target = render_path(*request.path, resolve);
  for (std::size_t i = 0; i < request.query.size(); ++i) {
    const auto& q = request.query[i];
    target += i == 0 ? '?' : '&';
    target += encode_url_component(q.name);
    target += '=';
    target += encode_url_component(render_placeholders(q.value, resolve));
  }
  auto bad = std::find_if(target.begin(), target.end(), [](char ch) {
    auto c = static_cast<unsigned char>(ch);
    return c < 0x21 || c > 0x7E;
  });
  if (bad != target.end()) {
    return std::unexpected(fmt::format("requête refusée : octet 0x{:02X} interdit dans la cible {}",
                                       static_cast<unsigned char>(*bad), quoted_text(target)));
  }
  return target;
}

}  // namespace trovalen::catalog
