#include "overlay_store/jar_state.h"

#include "base/logging.h"
#include "base/saturating.h"
#include "base/text.h"

#include <boost/mp11/algorithm.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace trovalen::overlay_store {
namespace {

namespace fs = std::filesystem;

constexpr auto jar_state_log = logging::logger<"trovalen_app::overlays_v2::jars">;

void add_coin(JarState& jar, std::uint64_t gift_id) {
  jar.next = add_saturating(jar.next, 1);
  jar.coins.push_back({jar.next, gift_id});
}

// Reads a described record given as an object or as the array of its fields in declared order.
// In an array, missing trailing fields keep their defaults unless `all_required`.
template <class T>
json::Status read_record_or_fields(json::MapTag tag, const Json& json, T& out, bool all_required) {
  using Members = json::detail::RecordMembers<T>;
  constexpr std::size_t kCount = boost::mp11::mp_size<Members>::value;
  T record{};
  json::Status status;
  if (const auto* array = json.if_array()) {
    if (array->size() > kCount || (all_required && array->size() != kCount)) {
      return std::unexpected(json::MapError{all_required ? fmt::format("liste de {} valeurs attendue", kCount)
                                                         : fmt::format("liste de {} valeurs au plus attendue", kCount),
                                            {}});
    }
    std::size_t i = 0;
    boost::mp11::mp_for_each<Members>([&](auto member) {
      if (!status || i >= array->size()) return;
      const auto step = tag.element_step(i);
      status = json::read_value(tag.at(step), (*array)[i], record.*member.pointer);
      if (!status) status.error().in_index(i);
      ++i;
    });
  } else if (const auto* object = json.if_object()) {
    boost::mp11::mp_for_each<Members>([&](auto member) {
      if (!status) return;
      status = json::read_member(tag, *object, member.name, record.*member.pointer,
                                 all_required ? json::Presence::required : json::Presence::optional);
    });
  } else {
    return std::unexpected(json::kind_mismatch("un objet", json));
  }
  if (!status) return status;
  out = std::move(record);
  return {};
}

}  // namespace

void add_gift_coins(JarState& jar, std::uint32_t capacity, JarWhenFull when_full, const JarGift& gift) {
  const std::uint64_t coins = std::max<std::uint64_t>(gift.coins, 1);
  if (when_full == JarWhenFull::keep) {
    const std::size_t room = std::max<std::size_t>(capacity, jar.coins.size());
    for (std::uint64_t i = 0; i < coins && jar.coins.size() < room; ++i) add_coin(jar, gift.gift_id);
  } else {
    for (std::uint64_t i = 0; i < coins; ++i) {
      if (jar.coins.size() >= capacity) {
        jar.coins.clear();
        if (jar.fills < std::numeric_limits<std::uint32_t>::max()) ++jar.fills;
        ++jar.empty_seq;  // wraps on purpose: pages only look for a change
      }
      add_coin(jar, gift.gift_id);
    }
  }
  if (jar.coins.size() > kMaxJarCoins) {
    jar.coins.erase(jar.coins.begin(), jar.coins.end() - static_cast<std::ptrdiff_t>(kMaxJarCoins));
  }
  jar.total_gifts = add_saturating(jar.total_gifts, std::max<std::uint64_t>(gift.count, 1));
  jar.total_diamonds = add_saturating(jar.total_diamonds, gift.diamonds);
}

void empty_jar(JarState& jar) {
  jar.coins.clear();
  jar.total_diamonds = 0;
  jar.total_gifts = 0;
  jar.fills = 0;
  ++jar.empty_seq;
}

json::Status from_json_value(json::MapTag tag, const Json& json, JarCoin& out) {
  return read_record_or_fields(tag, json, out, true);
}

json::Status from_json_value(json::MapTag tag, const Json& json, JarState& out) {
  return read_record_or_fields(tag, json, out, false);
}

json::Status from_json_value(json::MapTag tag, const Json& json, JarsFile& out) {
  return read_record_or_fields(tag, json, out, false);
}

std::expected<JarsFile, std::string> parse_jars_file(std::string_view text) {
  auto file = json::read_document<JarsFile>(without_byte_order_mark(text));
  if (!file) return std::unexpected(file.error().to_string());
  return std::move(*file);
}

std::expected<void, std::string> save_jars_file(JarsStore& store) {
  return store.save([](const JarStates& jars, bool changed) -> std::optional<Json> {
    if (!changed) return std::nullopt;
    return json::to_json(JarsFile{jars});
  });
}

LoadedStateFile<JarsStore> load_jars(const fs::path& data_folder, async::ChangeSignal changes) {
  const fs::path path = data_folder / kJarsFileName;
  JarsFile file;
  auto outcome = jsonfile::load_store(path, {}, [&](std::string_view text) -> std::expected<void, std::string> {
    auto parsed = parse_jars_file(text);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    file = std::move(*parsed);
    return {};
  });
  if (!outcome.loaded) file = {};
  LoadedStateFile<JarsStore> result{std::make_shared<JarsStore>(path, std::move(file.jars), std::move(changes)),
                                    std::move(outcome.notice)};
  // The damaged file was set aside: without a write the next start would find no file at all.
  if (outcome.loaded && outcome.from_backup) {
    result.store->change([](JarStates&) {});
    if (auto saved = save_jars_file(*result.store); !saved) {
      jar_state_log().warn("{}: bocaux repris non enregistrés : {}", path.string(), saved.error());
    }
  }
  return result;
}

}  // namespace trovalen::overlay_store
