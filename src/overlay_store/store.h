// The instance list and overlays.json: an immutable snapshot that readers take by reference, and
// changes that copy it, save the copy and only then put it in place. The writers' lock orders
// whole changes and is held across the file write; the list lock is held only to take or replace
// the snapshot, always inside the writers' lock.
#pragma once

#include "overlay_store/instance.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::overlay_store {

inline constexpr std::string_view kInstancesFileName = "overlays.json";

using InstanceList = std::vector<OverlayInstance>;
using InstanceSnapshot = std::shared_ptr<const InstanceList>;

// Writes the list to overlays.json (two-space pretty form) through the atomic store writer; the
// error is the writer's text.
[[nodiscard]] std::expected<void, std::string> save_overlay_instances(const std::filesystem::path& path,
                                                                      const InstanceList& instances);

// "Impossible d'enregistrer les overlays : " and the cause.
[[nodiscard]] std::string save_failed_text(std::string_view cause);

class OverlayInstanceStore {
 public:
  // `default_boards`: the list is the default boards, not read from the file.
  OverlayInstanceStore(std::filesystem::path path, InstanceList instances, bool default_boards);

  const std::filesystem::path& path() const { return path_; }

  [[nodiscard]] InstanceSnapshot snapshot() const;
  [[nodiscard]] std::optional<OverlayInstance> find(std::string_view id) const;
  // Set while the list is the default boards made at start-up and no list was saved since.
  [[nodiscard]] bool default_boards() const;

  // The result of a change: the new list to save and put in place, and what the command answers.
  template <class T>
  struct Changed {
    InstanceList list;
    T answer;
  };

  // Runs `edit` on a copy of the list under the writers' lock. `edit` gives Changed<T> or a
  // French refusal; a new list is saved, then put in place (the default-boards mark cleared). A
  // failed save answers save_failed_text and leaves everything as it was.
  template <class T, class Edit>
  std::expected<T, std::string> change(Edit&& edit) {
    std::lock_guard writer(writer_mutex_);
    InstanceList copy = *snapshot();
    std::expected<Changed<T>, std::string> result = std::forward<Edit>(edit)(std::move(copy));
    if (!result) return std::unexpected(std::move(result.error()));
    if (auto saved = save_locked(result->list); !saved) return std::unexpected(std::move(saved.error()));
    return std::move(result->answer);
  }

  // Adds an instance at the end under a fresh id, created at `now_ms`, made valid; refused at 100.
  [[nodiscard]] std::expected<OverlayInstance, std::string> persist(OverlayInstance instance, std::uint64_t now_ms);

  // Called with the list after each change that publish_changed announces.
  void set_change_listener(std::function<void(const InstanceList&)> listener);
  void publish_changed() const;

  // Saves the list when a save at start-up failed (at exit); nothing otherwise.
  [[nodiscard]] std::expected<void, std::string> save_if_pending();
  // Marks the list as still to be saved (a write at start-up failed).
  void mark_pending() { pending_save_ = true; }

 private:
  // Saves `list` and makes it the snapshot; the writers' lock is held.
  std::expected<void, std::string> save_locked(InstanceList& list);

  std::filesystem::path path_;
  std::mutex writer_mutex_;
  mutable std::mutex list_mutex_;
  InstanceSnapshot list_;
  bool default_boards_ = false;
  bool pending_save_ = false;  // under the writers' lock
  std::function<void(const InstanceList&)> listener_;
};

struct LoadedInstances {
  std::shared_ptr<OverlayInstanceStore> store;
  std::vector<std::string> notices;
};

// Reads overlays.json from the data folder: older elements brought up to date (the file written
// back when that changed it), unreadable elements dropped and counted, the default boards when
// there is no usable file. A damaged file gives way to its ".bak"; a file whose elements would be
// lost by the next save is copied aside first. Never fails.
[[nodiscard]] LoadedInstances load_overlay_instances(const std::filesystem::path& data_folder, std::uint64_t now_ms);

}  // namespace trovalen::overlay_store
