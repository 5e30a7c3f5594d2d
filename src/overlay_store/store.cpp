#include "overlay_store/store.h"

#include "base/files.h"
#include "base/json.h"
#include "base/jsonfile.h"
#include "base/logging.h"
#include "base/text.h"

#include <fmt/format.h>

#include <chrono>
#include <system_error>

namespace trovalen::overlay_store {
namespace {

namespace fs = std::filesystem;

constexpr auto store_log = logging::logger<"trovalen_app::overlays_v2::instance">;

// Copies the file beside itself under a set-aside name (the file stays in place; an earlier copy
// is never written over); the copy's name, or nothing when it could not be made.
std::optional<std::string> copy_aside(const fs::path& path) {
  auto copied = jsonfile::copy_file_aside(path);
  if (!copied) {
    store_log().warn("{}: copie de côté impossible : {}", path.string(), copied.error().message());
    return std::nullopt;
  }
  return std::move(*copied);
}

struct ReadElements {
  InstanceList kept;
  std::size_t unreadable = 0;
  std::size_t dropped = 0;
  bool changed = false;
};

ReadElements read_elements(json::Document& document) {
  ReadElements result;
  auto& elements = document.value.get_array();
  const json::detail::ReadStep root{.repeated = &document.repeated};
  const json::MapTag tag{document.repeated.empty() ? nullptr : &root};
  for (std::size_t i = 0; i < elements.size(); ++i) {
    Json& element = elements[i];
    switch (migrate_overlay_value(element)) {
      case Migration::drop: ++result.dropped; continue;
      case Migration::changed: result.changed = true; break;
      case Migration::unchanged: break;
    }
    const auto step = tag.element_step(i);
    auto repr = parse_instance_repr(element, tag.at(step));
    auto instance = repr ? instance_from_repr(std::move(*repr)) : std::unexpected(repr.error().to_string());
    const bool kept = instance && valid_stored_id(instance->id) && result.kept.size() < kMaxInstances &&
                      std::none_of(result.kept.begin(), result.kept.end(),
                                   [&](const OverlayInstance& other) { return other.id == instance->id; });
    if (!kept) {
      ++result.unreadable;
      continue;
    }
    result.kept.push_back(normalize_overlay_instance(std::move(*instance)));
  }
  return result;
}

}  // namespace

std::string save_failed_text(std::string_view cause) {
  return fmt::format("Impossible d'enregistrer les overlays : {}", cause);
}

std::expected<void, std::string> save_overlay_instances(const fs::path& path, const InstanceList& instances) {
  auto saved = jsonfile::save_json_file(path, json::to_pretty(write_overlay_instances(instances)));
  if (!saved) return std::unexpected(files::cause_text(saved.error()));
  return {};
}

OverlayInstanceStore::OverlayInstanceStore(fs::path path, InstanceList instances, bool default_boards)
    : path_(std::move(path)),
      list_(std::make_shared<const InstanceList>(std::move(instances))),
      default_boards_(default_boards) {}

InstanceSnapshot OverlayInstanceStore::snapshot() const {
  std::lock_guard lock(list_mutex_);
  return list_;
}

std::optional<OverlayInstance> OverlayInstanceStore::find(std::string_view id) const {
  std::lock_guard lock(list_mutex_);
  for (const auto& instance : *list_) {
    if (instance.id == id) return instance;
  }
  return std::nullopt;
}

bool OverlayInstanceStore::default_boards() const {
  std::lock_guard lock(list_mutex_);
  return default_boards_;
}

std::expected<void, std::string> OverlayInstanceStore::save_locked(InstanceList& list) {
  if (auto saved = save_overlay_instances(path_, list); !saved) return std::unexpected(save_failed_text(saved.error()));
  auto next = std::make_shared<const InstanceList>(std::move(list));
  std::lock_guard lock(list_mutex_);
  list_ = std::move(next);
  default_boards_ = false;
  pending_save_ = false;
  return {};
}

std::expected<OverlayInstance, std::string> OverlayInstanceStore::persist(OverlayInstance instance,
                                                                          std::uint64_t now_ms) {
  instance.id = new_overlay_id();
  instance.created_ms = now_ms;
  instance = normalize_overlay_instance(std::move(instance));
  return change<OverlayInstance>([&](InstanceList list) -> std::expected<Changed<OverlayInstance>, std::string> {
    if (list.size() >= kMaxInstances) return std::unexpected(fmt::format("{} overlays au maximum.", kMaxInstances));
    list.push_back(instance);
    return Changed<OverlayInstance>{std::move(list), instance};
  });
}

void OverlayInstanceStore::set_change_listener(std::function<void(const InstanceList&)> listener) {
  listener_ = std::move(listener);
}

void OverlayInstanceStore::publish_changed() const {
  if (listener_) listener_(*snapshot());
}

std::expected<void, std::string> OverlayInstanceStore::save_if_pending() {
  std::lock_guard writer(writer_mutex_);
  if (!pending_save_) return {};
  InstanceList list = *snapshot();
  return save_locked(list);
}

LoadedInstances load_overlay_instances(const fs::path& data_folder, std::uint64_t now_ms) {
  const fs::path path = data_folder / kInstancesFileName;
  LoadedInstances result;
  auto outcome = jsonfile::load_array_store(path);
  if (outcome.notice) result.notices.push_back(std::move(*outcome.notice));
  if (!outcome.value) {
    result.store = std::make_shared<OverlayInstanceStore>(path, default_board_overlays(now_ms), true);
    return result;
  }

  ReadElements read = read_elements(*outcome.value);
  if (read.unreadable > 0) {
    store_log().warn("{}: {} overlay(s) ignored", path.string(), read.unreadable);
    // The next save of the list would delete the unreadable elements for good: the file as it is
    // goes aside first, and the notice says where.
    std::string notice = fmt::format("{} overlay(s) illisible(s) ignoré(s) dans overlays.json.", read.unreadable);
    if (auto aside = fs::exists(path) ? copy_aside(path) : std::nullopt) {
      notice += fmt::format(" Le fichier d'origine est conservé sous le nom {}.", *aside);
    }
    result.notices.push_back(std::move(notice));
  }
  if (read.dropped > 0)
    store_log().info("{}: {} overlay(s) d'un type disparu supprimé(s)", path.string(), read.dropped);

  result.store = std::make_shared<OverlayInstanceStore>(path, std::move(read.kept), false);
  // A list taken from the backup is written back at once: the file itself was set aside.
  if (read.dropped > 0 || read.changed || outcome.from_backup) {
    if (auto saved = save_overlay_instances(path, *result.store->snapshot()); !saved) {
      store_log().warn("{}: overlays mis à jour non enregistrés : {}", path.string(), saved.error());
      result.store->mark_pending();
    }
  }
  return result;
}

}  // namespace trovalen::overlay_store
