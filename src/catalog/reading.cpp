#include "catalog/reading.h"

#include "base/json_mapping.h"
#include "catalog/validation.h"

#include <boost/json/basic_parser_impl.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <span>

namespace trovalen::catalog {

namespace {

namespace bj = boost::json;

// A reading failure: where it happened inside the entry ("actions[2].kind") and what it was.
struct Fail {
  std::string where;
  std::string message;
};
using Status = std::optional<Fail>;

Fail fail(std::string message) { return Fail{{}, std::move(message)}; }

std::string found_of(const Json& v) {
  switch (v.kind()) {
    case bj::kind::null: return "null";
    case bj::kind::bool_: return fmt::format("boolean `{}`", v.get_bool());
    case bj::kind::int64: return fmt::format("integer `{}`", v.get_int64());
    case bj::kind::uint64: return fmt::format("integer `{}`", v.get_uint64());
    case bj::kind::double_: return fmt::format("floating point `{}`", v.get_double());
    case bj::kind::string: return fmt::format("string \"{}\"", std::string_view(v.get_string()));
    case bj::kind::array: return "sequence";
    case bj::kind::object: return "map";
  }
  return "value";
}

Fail invalid_type(const Json& v, std::string_view expected) {
  return fail(fmt::format("invalid type: {}, expected {}", found_of(v), expected));
}

// ---- Values ----------------------------------------------------------------------------------

Status read_text(const Json& v, std::string& out) {
  if (!v.is_string()) return invalid_type(v, "a string");
  out.assign(v.get_string().data(), v.get_string().size());
  return std::nullopt;
}

Status read_opt_text(const Json& v, std::optional<std::string>& out) {
  if (v.is_null()) {
    out.reset();
    return std::nullopt;
  }
  out.emplace();
  return read_text(v, *out);
}

Status read_bool(const Json& v, bool& out) {
  if (!v.is_bool()) return invalid_type(v, "a boolean");
  out = v.get_bool();
  return std::nullopt;
}

Status read_texts(const Json& v, std::vector<std::string>& out) {
  if (!v.is_array()) return invalid_type(v, "a sequence");
  out.clear();
  for (std::size_t i = 0; i < v.get_array().size(); ++i) {
    if (auto f = read_text(v.get_array()[i], out.emplace_back())) {
      f->where = fmt::format("[{}]{}", i, f->where);
      return f;
    }
  }
  return std::nullopt;
}

// An unsigned whole number up to `max`: a JSON integer only (no fraction, exponent or string).
template <class T>
Status read_opt_unsigned(const Json& v, std::optional<T>& out, std::string_view type_name) {
  if (v.is_null()) {
    out.reset();
    return std::nullopt;
  }
  constexpr auto max = std::numeric_limits<T>::max();
  if (v.is_int64()) {
    auto n = v.get_int64();
    if (n < 0 || static_cast<std::uint64_t>(n) > max) {
      return fail(fmt::format("invalid value: integer `{}`, expected {}", n, type_name));
    }
    out = static_cast<T>(n);
    return std::nullopt;
  }
  if (v.is_uint64()) {
    auto n = v.get_uint64();
    if (n > max) return fail(fmt::format("invalid value: integer `{}`, expected {}", n, type_name));
    out = static_cast<T>(n);
    return std::nullopt;
  }
  return invalid_type(v, type_name);
}

Status read_opt_number(const Json& v, std::optional<double>& out) {
  if (v.is_null()) {
    out.reset();
    return std::nullopt;
  }
  if (v.is_int64()) {
    out = static_cast<double>(v.get_int64());
  } else if (v.is_uint64()) {
    out = static_cast<double>(v.get_uint64());
  } else if (v.is_double()) {
    out = v.get_double();
  } else {
    return invalid_type(v, "f64");
  }
  return std::nullopt;
}

Status read_opt_any(const Json& v, std::optional<Json>& out) {
  if (v.is_null()) {
    out.reset();
  } else {
    out = v;
  }
  return std::nullopt;
}

// An enumeration: its name as a string, or an object whose single member is the name with null.
template <class E, std::size_t N>
Status read_enum(const Json& v, E& out, const std::array<E, N>& values) {
  auto find = [&](std::string_view name) -> std::optional<E> {
    for (E e : values) {
      if (name_of(e) == name) return e;
    }
    return std::nullopt;
  };
  auto unknown = [&](std::string_view name) {
    std::string list;
    for (E e : values) list += fmt::format("{}`{}`", list.empty() ? "" : ", ", name_of(e));
    return fail(fmt::format("unknown variant `{}`, expected one of {}", name, list));
  };
  if (v.is_string()) {
    std::string_view name = v.get_string();
    auto e = find(name);
    if (!e) return unknown(name);
    out = *e;
    return std::nullopt;
  }
  if (v.is_object() && v.get_object().size() == 1) {
    const auto& member = *v.get_object().begin();
    auto e = find(member.key());
    if (!e) return unknown(member.key());
    if (!member.value().is_null()) return invalid_type(member.value(), "unit variant");
    out = *e;
    return std::nullopt;
  }
  return invalid_type(v, "a string or a map with a single member");
}

template <class E, std::size_t N>
Status read_opt_enum(const Json& v, std::optional<E>& out, const std::array<E, N>& values) {
  if (v.is_null()) {
    out.reset();
    return std::nullopt;
  }
  out.emplace();
  return read_enum(v, *out, values);
}

constexpr std::array kTransports{GameTransport::keyinput, GameTransport::webhook, GameTransport::rcon,
                                 GameTransport::none};
constexpr std::array kInstallerTypes{InstallerType::inno, InstallerType::nsis};
constexpr std::array kParamKinds{ParamKind::int_, ParamKind::float_, ParamKind::string, ParamKind::choice};
constexpr std::array kFormats{SettingsFormat::query, SettingsFormat::path, SettingsFormat::json, SettingsFormat::rcon};
constexpr std::array kMethods{SettingsMethod::post, SettingsMethod::put};
constexpr std::array kSettingKinds{SettingKind::bool_, SettingKind::int_,   SettingKind::float_, SettingKind::choice,
                                   SettingKind::text,  SettingKind::button, SettingKind::flags};

// ---- Records ---------------------------------------------------------------------------------

// One field of a record: its key, whether the entry must give it, and how its value is read.
template <class R>
struct Field {
  std::string_view key;
  bool required;
  Status (*read)(R&, const Json&);
};

// Reads a record from its object form (keys in any order, unknown keys skipped) or its
// positional form (the fields in record order; the fields after the last required one may be
// left off at the end).
template <class R, std::size_t N>
std::expected<R, Fail> read_record(const Json& v, const std::array<Field<R>, N>& fields, std::string_view name) {
  R record{};
  if (const auto* object = v.if_object()) {
    std::array<bool, N> seen{};
    for (const auto& member : *object) {
      for (std::size_t i = 0; i < N; ++i) {
        if (fields[i].key != member.key()) continue;
        if (auto f = fields[i].read(record, member.value())) {
          f->where = fmt::format(".{}{}", fields[i].key, f->where);
          return std::unexpected(std::move(*f));
        }
        seen[i] = true;
        break;
      }
    }
    for (std::size_t i = 0; i < N; ++i) {
      if (fields[i].required && !seen[i])
        return std::unexpected(fail(fmt::format("missing field `{}`", fields[i].key)));
    }
    return record;
  }
  if (const auto* array = v.if_array()) {
    std::size_t needed = 0;
    for (std::size_t i = 0; i < N; ++i) {
      if (fields[i].required) needed = i + 1;
    }
    if (array->size() < needed || array->size() > N) {
      return std::unexpected(
          fail(fmt::format("invalid length {}, expected struct {} with {} elements", array->size(), name, N)));
    }
    for (std::size_t i = 0; i < array->size(); ++i) {
      if (auto f = fields[i].read(record, (*array)[i])) {
        f->where = fmt::format("[{}]{}", i, f->where);
        return std::unexpected(std::move(*f));
      }
    }
    return record;
  }
  return std::unexpected(invalid_type(v, fmt::format("struct {}", name)));
}

template <class R, std::size_t N>
Status read_list(const Json& v, std::vector<R>& out, const std::array<Field<R>, N>& fields, std::string_view name) {
  if (!v.is_array()) return invalid_type(v, "a sequence");
  out.clear();
  const auto& array = v.get_array();
  out.reserve(array.size());
  for (std::size_t i = 0; i < array.size(); ++i) {
    auto record = read_record(array[i], fields, name);
    if (!record) {
      record.error().where = fmt::format("[{}]{}", i, record.error().where);
      return std::move(record.error());
    }
    out.push_back(std::move(*record));
  }
  return std::nullopt;
}

template <class R, std::size_t N>
Status read_opt_record(const Json& v, std::optional<R>& out, const std::array<Field<R>, N>& fields,
                       std::string_view name) {
  if (v.is_null()) {
    out.reset();
    return std::nullopt;
  }
  auto record = read_record(v, fields, name);
  if (!record) return std::move(record.error());
  out = std::move(*record);
  return std::nullopt;
}

// The member pointer of each field, so the tables below stay one line per field.
#define TEXT(R, f) [](R& r, const Json& v) { return read_text(v, r.f); }
#define OPT_TEXT(R, f) [](R& r, const Json& v) { return read_opt_text(v, r.f); }
#define BOOL(R, f) [](R& r, const Json& v) { return read_bool(v, r.f); }
#define TEXTS(R, f) [](R& r, const Json& v) { return read_texts(v, r.f); }
#define NUMBER(R, f) [](R& r, const Json& v) { return read_opt_number(v, r.f); }

const std::array<Field<Endpoint>, 4> kEndpointFields{{
    {"base_url", false, OPT_TEXT(Endpoint, base_url)},
    {"host", false, OPT_TEXT(Endpoint, host)},
    {"port", false, [](Endpoint& r, const Json& v) { return read_opt_unsigned(v, r.port, "u16"); }},
    {"password_file", false, OPT_TEXT(Endpoint, password_file)},
}};

const std::array<Field<Choice>, 3> kChoiceFields{{
    {"value", true, TEXT(Choice, value)},
    {"label", false, OPT_TEXT(Choice, label)},
    {"group", false, OPT_TEXT(Choice, group)},
}};

const std::array<Field<ParamDef>, 8> kParamFields{{
    {"name", true, TEXT(ParamDef, name)},
    {"label", true, TEXT(ParamDef, label)},
    {"kind", true, [](ParamDef& r, const Json& v) { return read_enum(v, r.kind, kParamKinds); }},
    {"default", false, [](ParamDef& r, const Json& v) { return read_opt_any(v, r.default_value); }},
    {"min", false, NUMBER(ParamDef, min)},
    {"max", false, NUMBER(ParamDef, max)},
    {"choices", false, [](ParamDef& r, const Json& v) { return read_list(v, r.choices, kChoiceFields, "Choice"); }},
    {"optional", false, BOOL(ParamDef, optional)},
}};

const std::array<Field<QueryParam>, 2> kQueryFields{{
    {"name", true, TEXT(QueryParam, name)},
    {"value", true, TEXT(QueryParam, value)},
}};

const std::array<Field<RequestTemplate>, 3> kRequestFields{{
    {"path", false, OPT_TEXT(RequestTemplate, path)},
    {"query", false,
     [](RequestTemplate& r, const Json& v) { return read_list(v, r.query, kQueryFields, "QueryParam"); }},
    {"commands", false, TEXTS(RequestTemplate, commands)},
}};

Status read_param_map(const Json& v, std::map<std::string, Json, std::less<>>& out) {
  if (!v.is_object()) return invalid_type(v, "a map");
  out.clear();
  for (const auto& member : v.get_object()) out.insert_or_assign(std::string(member.key()), member.value());
  return std::nullopt;
}

const std::array<Field<Replacement>, 2> kReplacementFields{{
    {"action", true, TEXT(Replacement, action)},
    {"params", false, [](Replacement& r, const Json& v) { return read_param_map(v, r.params); }},
}};

const std::array<Field<ActionDef>, 11> kActionFields{{
    {"id", true, TEXT(ActionDef, id)},
    {"label", true, TEXT(ActionDef, label)},
    {"category", true, TEXT(ActionDef, category)},
    {"params", false, [](ActionDef& r, const Json& v) { return read_list(v, r.params, kParamFields, "ParamDef"); }},
    {"binding", false, OPT_TEXT(ActionDef, binding)},
    {"description", false, OPT_TEXT(ActionDef, description)},
    {"icon", false, OPT_TEXT(ActionDef, icon)},
    {"dangerous", false, BOOL(ActionDef, dangerous)},
    {"request", false,
     [](ActionDef& r, const Json& v) { return read_opt_record(v, r.request, kRequestFields, "RequestTemplate"); }},
    {"hidden", false, BOOL(ActionDef, hidden)},
    {"replaced_by", false,
     [](ActionDef& r, const Json& v) { return read_opt_record(v, r.replaced_by, kReplacementFields, "Replacement"); }},
}};

const std::array<Field<SettingDef>, 14> kSettingFields{{
    {"key", true, TEXT(SettingDef, key)},
    {"label", true, TEXT(SettingDef, label)},
    {"kind", true, [](SettingDef& r, const Json& v) { return read_enum(v, r.kind, kSettingKinds); }},
    {"field", false, OPT_TEXT(SettingDef, field)},
    {"group", false, OPT_TEXT(SettingDef, group)},
    {"read", false, OPT_TEXT(SettingDef, read)},
    {"read_path", false, OPT_TEXT(SettingDef, read_path)},
    {"write", false, OPT_TEXT(SettingDef, write)},
    {"method", false, [](SettingDef& r, const Json& v) { return read_opt_enum(v, r.method, kMethods); }},
    {"min", false, NUMBER(SettingDef, min)},
    {"max", false, NUMBER(SettingDef, max)},
    {"step", false, NUMBER(SettingDef, step)},
    {"choices", false, [](SettingDef& r, const Json& v) { return read_list(v, r.choices, kChoiceFields, "Choice"); }},
    {"description", false, OPT_TEXT(SettingDef, description)},
}};

const std::array<Field<SettingsDef>, 7> kSettingsFields{{
    {"format", false, [](SettingsDef& r, const Json& v) { return read_enum(v, r.format, kFormats); }},
    {"read_path", false, OPT_TEXT(SettingsDef, read_path)},
    {"write_path", false, OPT_TEXT(SettingsDef, write_path)},
    {"write_template", false, OPT_TEXT(SettingsDef, write_template)},
    {"method", false, [](SettingsDef& r, const Json& v) { return read_opt_enum(v, r.method, kMethods); }},
    {"body", false, [](SettingsDef& r, const Json& v) { return read_opt_any(v, r.body); }},
    {"items", true, [](SettingsDef& r, const Json& v) { return read_list(v, r.items, kSettingFields, "SettingDef"); }},
}};

const std::array<Field<GameCatalog>, 27> kCatalogFields{{
    {"game", true, TEXT(GameCatalog, game)},
    {"label", true, TEXT(GameCatalog, label)},
    {"transport", true, [](GameCatalog& r, const Json& v) { return read_enum(v, r.transport, kTransports); }},
    {"endpoint", false,
     [](GameCatalog& r, const Json& v) { return read_opt_record(v, r.endpoint, kEndpointFields, "Endpoint"); }},
    {"steam_app_id", false, [](GameCatalog& r, const Json& v) { return read_opt_unsigned(v, r.steam_app_id, "u32"); }},
    {"game_steam_app_id", false,
     [](GameCatalog& r, const Json& v) { return read_opt_unsigned(v, r.game_steam_app_id, "u32"); }},
    {"installer_app_id", false, OPT_TEXT(GameCatalog, installer_app_id)},
    {"installer_type", false,
     [](GameCatalog& r, const Json& v) { return read_opt_enum(v, r.installer_type, kInstallerTypes); }},
    {"install_check_path", false, OPT_TEXT(GameCatalog, install_check_path)},
    {"companion_exe", false, OPT_TEXT(GameCatalog, companion_exe)},
    {"companion_required", false, BOOL(GameCatalog, companion_required)},
    {"companion_args", false, TEXTS(GameCatalog, companion_args)},
    {"own_game", false, BOOL(GameCatalog, own_game)},
    {"own_data", false, TEXTS(GameCatalog, own_data)},
    {"launch_relative_path", false, OPT_TEXT(GameCatalog, launch_relative_path)},
    {"game_process_names", false, TEXTS(GameCatalog, game_process_names)},
    {"uninstall_registry_key", false, OPT_TEXT(GameCatalog, uninstall_registry_key)},
    {"sandbox_session_path", false, OPT_TEXT(GameCatalog, sandbox_session_path)},
    {"connect_address", false, OPT_TEXT(GameCatalog, connect_address)},
    {"art", false, OPT_TEXT(GameCatalog, art)},
    {"tag", false, OPT_TEXT(GameCatalog, tag)},
    {"description", false, OPT_TEXT(GameCatalog, description)},
    {"mod_version", false, OPT_TEXT(GameCatalog, mod_version)},
    {"author", false, OPT_TEXT(GameCatalog, author)},
    {"pack", false, BOOL(GameCatalog, pack)},
    {"actions", true,
     [](GameCatalog& r, const Json& v) { return read_list(v, r.actions, kActionFields, "ActionDef"); }},
    {"settings", false,
     [](GameCatalog& r, const Json& v) { return read_opt_record(v, r.settings, kSettingsFields, "SettingsDef"); }},
}};

#undef TEXT
#undef OPT_TEXT
#undef BOOL
#undef TEXTS
#undef NUMBER

// ---- Repeated keys --------------------------------------------------------------------------

// The records of an entry, for the check of repeated keys in the text.
enum class Shape { none, catalog, endpoint, action, param, choice, request, query, replacement, settings, setting };

// What the value under a record's key holds: a record, a list of records, or neither.
struct Child {
  Shape shape = Shape::none;
  bool list = false;
};

template <class R, std::size_t N>
std::vector<std::string_view> keys_of(const std::array<Field<R>, N>& fields) {
  std::vector<std::string_view> keys;
  for (const auto& field : fields) keys.push_back(field.key);
  return keys;
}

// The keys of a record in field order (the positional form follows it).
const std::vector<std::string_view>& keys_of(Shape shape) {
  static const std::vector<std::string_view> kNone;
  static const std::array<std::vector<std::string_view>, 11> kKeys{
      kNone,
      keys_of(kCatalogFields),
      keys_of(kEndpointFields),
      keys_of(kActionFields),
      keys_of(kParamFields),
      keys_of(kChoiceFields),
      keys_of(kRequestFields),
      keys_of(kQueryFields),
      keys_of(kReplacementFields),
      keys_of(kSettingsFields),
      keys_of(kSettingFields),
  };
  return kKeys[static_cast<std::size_t>(shape)];
}

Child child_of(Shape parent, std::string_view key) {
  switch (parent) {
    case Shape::catalog:
      if (key == "endpoint") return {Shape::endpoint, false};
      if (key == "actions") return {Shape::action, true};
      if (key == "settings") return {Shape::settings, false};
      break;
    case Shape::action:
      if (key == "params") return {Shape::param, true};
      if (key == "request") return {Shape::request, false};
      if (key == "replaced_by") return {Shape::replacement, false};
      break;
    case Shape::param:
    case Shape::setting:
      if (key == "choices") return {Shape::choice, true};
      break;
    case Shape::request:
      if (key == "query") return {Shape::query, true};
      break;
    case Shape::settings:
      if (key == "items") return {Shape::setting, true};
      break;
    default: break;
  }
  return {};
}

// Follows the records of the entry through the text and stops at a key that one record gives
// twice. Keys a record does not declare, and the members of the values it keeps as they are
// (a replacement's parameter values, a default, a body), may repeat.
class RepeatedKeyHandler {
 public:
  static constexpr std::size_t max_object_size = std::size_t(-1);
  static constexpr std::size_t max_array_size = std::size_t(-1);
  static constexpr std::size_t max_key_size = std::size_t(-1);
  static constexpr std::size_t max_string_size = std::size_t(-1);

  std::string repeated;

  bool on_document_begin(bj::error_code&) { return true; }
  bool on_document_end(bj::error_code&) { return true; }
  bool on_object_begin(bj::error_code&) {
    Child child = next_child();
    frames_.push_back({child.list || child.shape == Shape::none ? Kind::other : Kind::object, child.shape, 0, {}, {}});
    return true;
  }
  bool on_object_end(std::size_t, bj::error_code&) {
    frames_.pop_back();
    return true;
  }
  bool on_array_begin(bj::error_code&) {
    Child child = next_child();
    Kind kind = child.list ? Kind::list : child.shape == Shape::none ? Kind::other : Kind::positional;
    frames_.push_back({kind, child.shape, 0, {}, {}});
    return true;
  }
  bool on_array_end(std::size_t, bj::error_code&) {
    frames_.pop_back();
    return true;
  }
  bool on_key_part(bj::string_view s, std::size_t, bj::error_code&) {
    key_.append(s.data(), s.size());
    return true;
  }
  bool on_key(bj::string_view s, std::size_t, bj::error_code& ec) {
    key_.append(s.data(), s.size());
    auto& frame = frames_.back();
    frame.key = std::move(key_);
    key_.clear();
    if (frame.kind != Kind::object) return true;
    const auto& keys = keys_of(frame.shape);
    if (std::find(keys.begin(), keys.end(), frame.key) == keys.end()) return true;
    if (std::find(frame.seen.begin(), frame.seen.end(), frame.key) != frame.seen.end()) {
      repeated = frame.key;
      ec = bj::error::syntax;  // only stops the parser here
      return false;
    }
    frame.seen.push_back(frame.key);
    return true;
  }
  bool on_string_part(bj::string_view, std::size_t, bj::error_code&) { return begin_scalar(); }
  bool on_string(bj::string_view, std::size_t, bj::error_code&) { return begin_scalar() && end_scalar(); }
  bool on_number_part(bj::string_view, bj::error_code&) { return begin_scalar(); }
  bool on_int64(std::int64_t, bj::string_view, bj::error_code&) { return begin_scalar() && end_scalar(); }
  bool on_uint64(std::uint64_t, bj::string_view, bj::error_code&) { return begin_scalar() && end_scalar(); }
  bool on_double(double, bj::string_view, bj::error_code&) { return begin_scalar() && end_scalar(); }
  bool on_bool(bool, bj::error_code&) { return begin_scalar() && end_scalar(); }
  bool on_null(bj::error_code&) { return begin_scalar() && end_scalar(); }
  bool on_comment_part(bj::string_view, bj::error_code&) { return true; }
  bool on_comment(bj::string_view, bj::error_code&) { return true; }

 private:
  enum class Kind { object, positional, list, other };
  struct Frame {
    Kind kind;
    Shape shape;
    std::size_t index;
    std::string key;
    std::vector<std::string> seen;
  };

  // What the value that begins now holds, from its place in the enclosing frame.
  Child next_child() {
    if (frames_.empty()) return {Shape::catalog, false};
    auto& frame = frames_.back();
    switch (frame.kind) {
      case Kind::object: return child_of(frame.shape, frame.key);
      case Kind::positional: {
        const auto& keys = keys_of(frame.shape);
        std::size_t index = frame.index++;
        return index < keys.size() ? child_of(frame.shape, keys[index]) : Child{};
      }
      case Kind::list: return {frame.shape, false};
      case Kind::other: return {};
    }
    return {};
  }
  bool begin_scalar() {
    if (!in_scalar_) {
      in_scalar_ = true;
      next_child();
    }
    return true;
  }
  bool end_scalar() {
    in_scalar_ = false;
    return true;
  }

  std::vector<Frame> frames_;
  std::string key_;
  bool in_scalar_ = false;
};

// The first key a record of the entry gives twice, with its line and column.
std::optional<std::string> find_repeated_key(std::string_view text) {
  bj::parse_options limits;
  limits.max_depth = json::kMaxDepth;
  bj::basic_parser<RepeatedKeyHandler> parser(limits);
  bj::error_code ec;
  const std::size_t used = parser.write_some(false, text.data(), text.size(), ec);
  const std::string& key = parser.handler().repeated;
  if (key.empty()) return std::nullopt;
  const json::TextPosition at = json::text_position(text, used);
  return fmt::format("duplicate key \"{}\" at line {} column {}", key, at.line, at.column);
}

// The place of a failure as a member path ("actions[2].kind").
std::string_view path_of(const Fail& f) {
  std::string_view where = f.where;
  if (where.starts_with('.')) where.remove_prefix(1);
  return where;
}

std::string describe(const Fail& f) {
  if (f.where.empty()) return f.message;
  return fmt::format("{}: {}", path_of(f), f.message);
}

// ---- Writing ---------------------------------------------------------------------------------

void put_text(bj::object& o, std::string_view key, const std::optional<std::string>& v) {
  if (v) o[key] = *v;
}
void put_true(bj::object& o, std::string_view key, bool v) {
  if (v) o[key] = true;
}
void put_texts(bj::object& o, std::string_view key, const std::vector<std::string>& v) {
  if (v.empty()) return;
  bj::array a;
  for (const auto& s : v) a.emplace_back(s);
  o[key] = std::move(a);
}
void put_number(bj::object& o, std::string_view key, const std::optional<double>& v) {
  if (v) o[key] = *v;
}

Json choice_json(const Choice& c) {
  bj::object o;
  o["value"] = c.value;
  put_text(o, "label", c.label);
  put_text(o, "group", c.group);
  return o;
}

template <class R>
Json list_json(const std::vector<R>& list, Json (*one)(const R&)) {
  bj::array a;
  for (const auto& r : list) a.push_back(one(r));
  return a;
}

Json param_json(const ParamDef& p) {
  bj::object o;
  o["name"] = p.name;
  o["label"] = p.label;
  o["kind"] = name_of(p.kind);
  if (p.default_value) o["default"] = *p.default_value;
  put_number(o, "min", p.min);
  put_number(o, "max", p.max);
  if (!p.choices.empty()) o["choices"] = list_json(p.choices, choice_json);
  put_true(o, "optional", p.optional);
  return o;
}

Json query_json(const QueryParam& q) {
  bj::object o;
  o["name"] = q.name;
  o["value"] = q.value;
  return o;
}

Json action_json(const ActionDef& a) {
  bj::object o;
  o["id"] = a.id;
  o["label"] = a.label;
  o["category"] = a.category;
  o["params"] = list_json(a.params, param_json);
  o["binding"] = a.binding ? Json(*a.binding) : Json(nullptr);
  put_text(o, "description", a.description);
  put_text(o, "icon", a.icon);
  put_true(o, "dangerous", a.dangerous);
  if (a.request) {
    bj::object r;
    put_text(r, "path", a.request->path);
    if (!a.request->query.empty()) r["query"] = list_json(a.request->query, query_json);
    put_texts(r, "commands", a.request->commands);
    o["request"] = std::move(r);
  }
  put_true(o, "hidden", a.hidden);
  if (a.replaced_by) {
    bj::object r;
    r["action"] = a.replaced_by->action;
    if (!a.replaced_by->params.empty()) {
      bj::object params;
      for (const auto& [key, value] : a.replaced_by->params) params[key] = value;
      r["params"] = std::move(params);
    }
    o["replaced_by"] = std::move(r);
  }
  return o;
}

Json setting_json(const SettingDef& s) {
  bj::object o;
  o["key"] = s.key;
  o["label"] = s.label;
  o["kind"] = name_of(s.kind);
  put_text(o, "field", s.field);
  put_text(o, "group", s.group);
  put_text(o, "read", s.read);
  put_text(o, "read_path", s.read_path);
  put_text(o, "write", s.write);
  if (s.method) o["method"] = name_of(*s.method);
  put_number(o, "min", s.min);
  put_number(o, "max", s.max);
  put_number(o, "step", s.step);
  if (!s.choices.empty()) o["choices"] = list_json(s.choices, choice_json);
  put_text(o, "description", s.description);
  return o;
}

}  // namespace

std::string_view name_of(GameTransport value) {
  switch (value) {
    case GameTransport::keyinput: return "keyinput";
    case GameTransport::webhook: return "webhook";
    case GameTransport::rcon: return "rcon";
    case GameTransport::none: return "none";
  }
  return "none";
}

std::string_view name_of(InstallerType value) { return value == InstallerType::nsis ? "nsis" : "inno"; }

std::string_view name_of(ParamKind value) {
  switch (value) {
    case ParamKind::int_: return "int";
    case ParamKind::float_: return "float";
    case ParamKind::string: return "string";
    case ParamKind::choice: return "choice";
  }
  return "int";
}

std::string_view name_of(SettingsFormat value) {
  switch (value) {
    case SettingsFormat::query: return "query";
    case SettingsFormat::path: return "path";
    case SettingsFormat::json: return "json";
    case SettingsFormat::rcon: return "rcon";
  }
  return "query";
}

std::string_view name_of(SettingsMethod value) { return value == SettingsMethod::put ? "PUT" : "POST"; }

std::string_view name_of(SettingKind value) {
  switch (value) {
    case SettingKind::bool_: return "bool";
    case SettingKind::int_: return "int";
    case SettingKind::float_: return "float";
    case SettingKind::choice: return "choice";
    case SettingKind::text: return "text";
    case SettingKind::button: return "button";
    case SettingKind::flags: return "flags";
  }
  return "bool";
}

namespace {

std::expected<GameCatalog, Fail> read_catalog(const Json& value) {
  if (!value.is_object() && !value.is_array()) return std::unexpected(invalid_type(value, "struct GameCatalog"));
  return read_record(value, kCatalogFields, "GameCatalog");
}

}  // namespace

std::expected<GameCatalog, std::string> parse_game_catalog_value(const Json& value) {
  auto catalog = read_catalog(value);
  if (!catalog) return std::unexpected(describe(catalog.error()));
  return std::move(*catalog);
}

std::expected<GameCatalog, std::string> parse_game_catalog_text(std::string_view text) {
  auto value = json::parse_strict(text);
  if (!value) return std::unexpected(value.error().to_string());
  if (auto repeated = find_repeated_key(text)) return std::unexpected(std::move(*repeated));
  auto catalog = read_catalog(*value);
  if (!catalog) {
    std::string message = describe(catalog.error());
    if (auto at = json::value_position(text, path_of(catalog.error()))) {
      message += fmt::format(" at line {} column {}", at->line, at->column);
    }
    return std::unexpected(std::move(message));
  }
  if (auto refusal = validate_catalog(*catalog)) return std::unexpected(std::move(*refusal));
  return std::move(*catalog);
}

Json to_json(const GameCatalog& c) {
  bj::object o;
  o["game"] = c.game;
  o["label"] = c.label;
  o["transport"] = name_of(c.transport);
  if (c.endpoint) {
    bj::object e;
    put_text(e, "base_url", c.endpoint->base_url);
    put_text(e, "host", c.endpoint->host);
    if (c.endpoint->port) e["port"] = *c.endpoint->port;
    put_text(e, "password_file", c.endpoint->password_file);
    o["endpoint"] = std::move(e);
  }
  if (c.steam_app_id) o["steam_app_id"] = *c.steam_app_id;
  if (c.game_steam_app_id) o["game_steam_app_id"] = *c.game_steam_app_id;
  put_text(o, "installer_app_id", c.installer_app_id);
  if (c.installer_type) o["installer_type"] = name_of(*c.installer_type);
  put_text(o, "install_check_path", c.install_check_path);
  put_text(o, "companion_exe", c.companion_exe);
  put_true(o, "companion_required", c.companion_required);
  put_texts(o, "companion_args", c.companion_args);
  put_true(o, "own_game", c.own_game);
  put_texts(o, "own_data", c.own_data);
  put_text(o, "launch_relative_path", c.launch_relative_path);
  put_texts(o, "game_process_names", c.game_process_names);
  put_text(o, "uninstall_registry_key", c.uninstall_registry_key);
  put_text(o, "sandbox_session_path", c.sandbox_session_path);
  put_text(o, "connect_address", c.connect_address);
  put_text(o, "art", c.art);
  put_text(o, "tag", c.tag);
  put_text(o, "description", c.description);
  put_text(o, "mod_version", c.mod_version);
  put_text(o, "author", c.author);
  put_true(o, "pack", c.pack);
  o["actions"] = list_json(c.actions, action_json);
  if (c.settings) {
    const auto& s = *c.settings;
    bj::object so;
    if (s.format != SettingsFormat::query) so["format"] = name_of(s.format);
    put_text(so, "read_path", s.read_path);
    put_text(so, "write_path", s.write_path);
    put_text(so, "write_template", s.write_template);
    if (s.method) so["method"] = name_of(*s.method);
    if (s.body) so["body"] = *s.body;
    so["items"] = list_json(s.items, setting_json);
    o["settings"] = std::move(so);
  }
  return o;
}

}  // namespace trovalen::catalog
