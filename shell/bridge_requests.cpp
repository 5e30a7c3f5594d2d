#include "shell/bridge_requests.h"

#include "base/text.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <iterator>

namespace trovalen::shell {
namespace {

using boost::json::object;
using boost::json::value;

std::string invalid(std::string_view key, std::string_view why) {
  return fmt::format("Options de la boîte de dialogue invalides : clé « {} » : {}", key, why);
}

std::expected<bool, std::string> flag(const object& o, std::string_view key) {
  auto it = o.find(key);
  if (it == o.end() || it->value().is_null()) return false;
  if (!it->value().is_bool()) return std::unexpected(invalid(key, "un booléen est attendu"));
  return it->value().get_bool();
}

std::expected<std::optional<std::string>, std::string> text(const object& o, std::string_view key) {
  auto it = o.find(key);
  if (it == o.end() || it->value().is_null()) return std::optional<std::string>();
  if (!it->value().is_string()) return std::unexpected(invalid(key, "un texte est attendu"));
  return std::optional<std::string>(std::string(it->value().get_string()));
}

// Keeps the characters that cannot break the native filter syntax.
std::string clean(std::string_view s, bool extension) {
  std::string out;
  for (char c : s) {
    if (c == '(' || c == ')' || c == ';' || c == '\n' || c == '\r') continue;
    if (extension && (c == ' ' || c == '.')) continue;
    out += c;
  }
  return out;
}

std::expected<std::vector<DialogFilter>, std::string> filters(const object& o) {
  std::vector<DialogFilter> out;
  auto it = o.find("filters");
  if (it == o.end() || it->value().is_null()) return out;
  if (!it->value().is_array()) return std::unexpected(invalid("filters", "une liste est attendue"));
  for (const value& f : it->value().get_array()) {
    if (!f.is_object()) return std::unexpected(invalid("filters", "chaque filtre est un objet {name, extensions}"));
    DialogFilter filter;
    auto name = text(f.get_object(), "name");
    if (!name) return std::unexpected(name.error());
    filter.name = name->value_or("");
    auto ext = f.get_object().find("extensions");
    if (ext != f.get_object().end() && !ext->value().is_null()) {
      if (!ext->value().is_array()) return std::unexpected(invalid("extensions", "une liste de textes est attendue"));
      for (const value& e : ext->value().get_array()) {
        if (!e.is_string()) return std::unexpected(invalid("extensions", "une liste de textes est attendue"));
        std::string cleaned = clean(e.get_string(), true);
        if (!cleaned.empty()) filter.extensions.push_back(std::move(cleaned));
      }
    }
    out.push_back(std::move(filter));
  }
  return out;
}

std::expected<FileDialogRequest, std::string> parse_common(const value& args, bool open) {
  static const object empty;
  if (!args.is_null() && !args.is_object())
    return std::unexpected(std::string("Options de la boîte de dialogue invalides : un objet est attendu."));
  const object& o = args.is_object() ? args.get_object() : empty;
  FileDialogRequest r;
  if (open) {
    auto multiple = flag(o, "multiple");
    if (!multiple) return std::unexpected(multiple.error());
    auto directory = flag(o, "directory");
    if (!directory) return std::unexpected(directory.error());
    r.multiple = *multiple;
    r.directory = *directory;
  }
  auto f = filters(o);
  if (!f) return std::unexpected(f.error());
  r.filters = std::move(*f);
  auto title = text(o, "title");
  if (!title) return std::unexpected(title.error());
  r.title = std::move(*title);
  auto path = text(o, "defaultPath");
  if (!path) return std::unexpected(path.error());
  r.default_path = std::move(*path);
  return r;
}

// Whether every filter of `filters` takes sounds only (and there is one).
bool sounds_only(const std::vector<DialogFilter>& filters) {
  static constexpr std::string_view kSounds[] = {"mp3", "ogg", "wav", "flac", "m4a", "aac", "opus", "oga", "wma"};
  bool any = false;
  for (const DialogFilter& f : filters) {
    for (const std::string& e : f.extensions) {
      const std::string lower = ascii_lower(e);
      if (std::find(std::begin(kSounds), std::end(kSounds), lower) == std::end(kSounds)) return false;
      any = true;
    }
  }
  return any;
}

}  // namespace

std::string unreadable_arguments(std::string_view what, const json::ParseError& error) {
  return fmt::format("Arguments illisibles pour {} : ce n'est pas un texte JSON (ligne {}, colonne {}).", what,
                     error.line, error.column);
}

bool valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
              c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::expected<FileDialogRequest, std::string> parse_open_dialog(const value& args) { return parse_common(args, true); }

std::expected<FileDialogRequest, std::string> parse_save_dialog(const value& args) { return parse_common(args, false); }

std::string dialog_name_filter(const DialogFilter& filter) {
  std::string patterns;
  for (const std::string& raw : filter.extensions) {
    std::string e = clean(raw, true);
    if (e.empty()) continue;
    if (!patterns.empty()) patterns += ' ';
    patterns += e == "*" ? "*" : "*." + e;
  }
  if (patterns.empty()) patterns = "*";
  std::string name = clean(filter.name, false);
  if (name.empty()) return fmt::format("({})", patterns);
  return fmt::format("{} ({})", name, patterns);
}

std::string dialog_default_suffix(const DialogFilter& filter) {
  for (const std::string& raw : filter.extensions) {
    std::string e = clean(raw, true);
    if (e.empty()) continue;
    if (e.find_first_of("*?[") != std::string::npos) return {};
    return e;
  }
  return {};
}

DialogStart dialog_start(const FileDialogRequest& request, const DialogFolders& folders) {
  namespace fs = std::filesystem;
  const bool sounds = !request.directory && sounds_only(request.filters);
  const fs::path base = sounds && !folders.music.empty() ? folders.music : folders.home;
  if (!request.default_path || request.default_path->empty()) return {base, {}};
  const fs::path named =
      fs::path(*request.default_path).is_absolute() ? fs::path(*request.default_path) : base / *request.default_path;
  std::error_code ec;
  if (request.directory || fs::is_directory(named, ec)) return {named, {}};
  return {named.parent_path(), named.filename().string()};
}

}  // namespace trovalen::shell
